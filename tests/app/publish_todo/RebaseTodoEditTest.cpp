#include "RebaseTodoEdit.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <random>
#include <string>

using brantel::publish::editRebaseTodo;

namespace {

// Three distinct ids of 40 lower-case hexadecimal digits, the length of a full SHA-1 commit id.
const std::string A(40, 'a');
const std::string B = std::string(39, 'b') + "1";
const std::string C = std::string(39, 'c') + "2";

// What git writes for a replay that keeps merges: labels, resets, picks, a merge, comments.
std::string sampleTodo() {
    // The first id stands in a pick and again in the merge line, and only the pick may count. The
    // bytes ff fe are not valid UTF-8, so the list has to be handled as bytes, without decoding
    // and encoding it again.
    return "label onto\n\n# Branch topic\nreset onto\npick " + A + " first\npick " + B +
           " second \xff\xfe not UTF-8\nlabel topic\n\nreset onto\npick " + C + "\nmerge -C " + A +
           " topic # Merge topic\n\n# Rebase ... onto ...\n#\n# Commands:\n# p, pick <commit> = use commit\n";
}

TEST(RebaseTodoEdit, ChangesOnlyTheCommandWordsOfPlannedPicks) {
    // A plan has one line per commit: id, one blank, edit or drop, and a line feed. The refused
    // rows each break one rule of the plan or the list. In the row with a longer word, the 40
    // digits are followed by ff, so a mere prefix match must not count as the planned pick.
    const struct {
        const char* name;
        std::string todo;
        std::string plan;
        bool ok;
        std::string expected; // the edited list, or a part of the error
    } rows[] = {
        {"planned and unplanned picks", sampleTodo(), B + " drop\n" + C + " edit\n", true, [] {
             // pick, drop and edit all have four letters, so the replacement moves no other byte
             // of the list.
             std::string t = sampleTodo();
             t.replace(t.find("pick " + B), 4, "drop");
             t.replace(t.find("pick " + C), 4, "edit");
             return t;
         }()},
        {"a pick without subject and an empty commit", "pick " + A + "\npick " + B + " # empty\n",
         A + " edit\n" + B + " drop\n", true, "edit " + A + "\ndrop " + B + " # empty\n"},
        {"carriage returns stay", "pick " + A + " one\r\npick " + B + "\r\n", A + " edit\n" + B + " edit\n", true,
         "edit " + A + " one\r\nedit " + B + "\r\n"},
        {"a last line without line feed", "pick " + A + " x", A + " drop\n", true, "drop " + A + " x"},
        {"the id inside a subject is not a pick", "pick " + B + " reverts " + A + "\npick " + A + " x\n",
         A + " edit\n", true, "pick " + B + " reverts " + A + "\nedit " + A + " x\n"},
        {"a longer word than one id", "pick " + A + "ff x\n", A + " edit\n", false, "has no pick line"},
        {"a planned id missing", sampleTodo(), std::string(40, 'd') + " edit\n", false, "has no pick line"},
        {"a planned id picked twice", "pick " + A + " x\npick " + A + " y\n", A + " edit\n", false,
         "more than one pick line"},
        {"an id planned twice", sampleTodo(), A + " edit\n" + A + " drop\n", false, "planned twice"},
        {"an exec line", "pick " + A + " x\nexec touch pwned\n", A + " edit\n", false, "unexpected instruction"},
        {"an abbreviated command", "p " + A + " x\n", A + " edit\n", false, "unexpected instruction"},
        {"a fixup line", "pick " + A + " x\nfixup " + B + " y\n", A + " edit\n", false, "unexpected instruction"},
        {"upper-case id in the plan", "pick " + A + " x\n", std::string(40, 'A') + " edit\n", false, "malformed"},
        {"an unknown action", "pick " + A + " x\n", A + " reword\n", false, "malformed"},
        {"a plan without its last line feed", "pick " + A + " x\n", A + " edit", false, "not ended"},
        {"an empty plan", "pick " + A + " x\n", "", false, "empty"},
        {"a plan line with a blank in front", "pick " + A + " x\n", " " + A + " edit\n", false, "malformed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's text is compared whole on success, but only searched for in the error on
        // failure, so the rest of the message may change.
        const brantel::publish::RebaseTodoEdit edit = editRebaseTodo(row.todo, row.plan);
        EXPECT_EQ(edit.ok, row.ok) << edit.error;
        if (row.ok)
            EXPECT_EQ(edit.todo, row.expected);
        else
            EXPECT_NE(edit.error.find(row.expected), std::string::npos) << edit.error;
    }
}

// The program beside the main program: the list is replaced on success and left byte for byte
// on every failure.
TEST(RebaseTodoProgram, ReplacesTheListOrLeavesItUntouched) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when the lambda returns, so the data is on disk before the program
    // starts. Writing to an existing name replaces its content.
    auto write = [&](const QString& name, const std::string& data) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data.data(), static_cast<qint64>(data.size()));
        return file.fileName();
    };
    auto run = [&](const QStringList& arguments) {
        QProcess helper;
        helper.start(brantel::test::rebaseTodoHelper(), arguments);
        EXPECT_TRUE(helper.waitForFinished(30000));
        // A crash is reported as -1, which none of the exit codes expected below can be mistaken
        // for.
        return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
    };
    auto read = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    };
    const QString todo = write("git-rebase-todo", sampleTodo());
    const QString bad = write("bad-plan", std::string(40, 'd') + " edit\n");
    // The plan is well formed but names a commit the list does not pick, which ends with code 4.
    // The calls below give 3 for a plan file that cannot be read and 2 for a missing argument.
    EXPECT_EQ(run({bad, todo}), 4);
    EXPECT_EQ(read(todo), sampleTodo());
    EXPECT_EQ(run({dir.filePath("missing-plan"), todo}), 3);
    EXPECT_EQ(run({todo}), 2);
    EXPECT_EQ(read(todo), sampleTodo());
    const QString plan = write("plan", A + " edit\n");
    EXPECT_EQ(run({plan, todo}), 0);
    std::string expected = sampleTodo();
    // The search finds the pick line and not the merge line that names the same id.
    expected.replace(expected.find("pick " + A), 4, "edit");
    EXPECT_EQ(read(todo), expected);
    // The three are the list, bad-plan and plan; missing-plan was never created.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "no temporary file stays behind";

    // Damaged files through the program itself: it edits exactly as the library does or exits
    // with an error and the list as it was.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        std::string damagedTodo = sampleTodo();
        std::string damagedPlan = A + " edit\n" + B + " drop\n";
        // Odd rounds damage the list and even rounds the plan, so one of the two is always intact.
        std::string& target = round % 2 ? damagedTodo : damagedPlan;
        // Three single bytes are overwritten. A byte may be hit twice or get its old value again,
        // so a round can also leave the text valid.
        for (int i = 0; i < 3; ++i)
            target[random() % target.size()] = static_cast<char>(random() % 256);
        const QString damaged = write("damaged-todo", damagedTodo);
        const QString damagedPlanFile = write("damaged-plan", damagedPlan);
        const int code = run({damagedPlanFile, damaged});
        // The library's result for the same bytes decides what the program must do, so no outcome
        // has to be worked out by hand.
        const brantel::publish::RebaseTodoEdit expected = editRebaseTodo(damagedTodo, damagedPlan);
        EXPECT_EQ(code == 0, expected.ok);
        EXPECT_EQ(read(damaged), expected.ok ? expected.todo : damagedTodo);
    }
}

// Truncated and mutated lists and plans: an edited list differs from its input only in the
// command words of planned picks, or the edit fails. Under the sanitizers nothing is reported.
TEST(RebaseTodoEdit, SurvivesDamagedListsAndPlans) {
    std::mt19937 random(20260303);
    const std::string todo = sampleTodo();
    const std::string plan = A + " edit\n" + B + " drop\n" + C + " edit\n";
    // Line ends, blanks, letters of the command words, digits of the ids, NUL and a non-ASCII
    // byte. Drawing from these gives nearly valid text far more often than arbitrary bytes would.
    // The array has no closing NUL, so its sizeof is the number of entries.
    const char alphabet[] = {'\n', '\r', ' ', '#', 'p', 'i', 'c', 'k', 'a', 'b', '1', '\0', '\xff', 'e', 'x'};
    // Takes its text by value, so the intact list and plan stay as they are for the next round.
    auto mutate = [&](std::string text) {
        switch (random() % 4) {
        case 0:
            // The added 1 lets the cut fall anywhere from 0, which leaves nothing, to the full
            // size, which leaves the text whole.
            return text.substr(0, random() % (text.size() + 1));
        case 1:
            // Overwrites one to four bytes. The test for an empty text keeps the modulo below from
            // dividing by zero.
            for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n && !text.empty(); ++i)
                text[random() % text.size()] = alphabet[random() % sizeof alphabet];
            return text;
        case 2:
            text.insert(random() % (text.size() + 1), 1, alphabet[random() % sizeof alphabet]);
            return text;
        default:
            if (!text.empty())
                text.erase(random() % text.size(), 1 + random() % 8);
            return text;
        }
    };
    int edited = 0;
    for (int round = 0; round < 20000; ++round) {
        // Of three rounds, the first damages both texts, the second only the plan and the third
        // only the list.
        const std::string damagedTodo = round % 3 == 1 ? todo : mutate(todo);
        const std::string damagedPlan = round % 3 == 2 ? plan : mutate(plan);
        const brantel::publish::RebaseTodoEdit edit = editRebaseTodo(damagedTodo, damagedPlan);
        if (!edit.ok) {
            // A failed edit must give a reason and no list, so that a caller cannot write out a
            // half-edited one.
            ASSERT_FALSE(edit.error.empty());
            ASSERT_TRUE(edit.todo.empty());
            continue;
        }
        ++edited;
        // Command words keep their length, so the sizes agree; the comparison by index below
        // depends on it.
        ASSERT_EQ(edit.todo.size(), damagedTodo.size());
        for (std::size_t i = 0; i < damagedTodo.size(); ++i) {
            if (edit.todo[i] == damagedTodo[i])
                continue;
            // A changed byte lies in a command word at a line start that was "pick".
            const std::size_t lineStart = damagedTodo.rfind('\n', i == 0 ? 0 : i - 1);
            const std::size_t start = lineStart == std::string::npos || i == 0 ? 0 : lineStart + 1;
            // Offsets 0 to 3 are the command word; a change from 4 on would touch the blank, the
            // id or the subject.
            ASSERT_LT(i - start, 4u);
            ASSERT_EQ(damagedTodo.compare(start, 4, "pick"), 0);
            const std::string word = edit.todo.substr(start, 4);
            ASSERT_TRUE(word == "edit" || word == "drop") << word;
        }
    }
    // Without a lower bound the loop would also pass if every list were refused.
    EXPECT_GT(edited, 100) << "the damage left some lists editable";
}

} // namespace
