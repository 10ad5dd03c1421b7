/*
 * The diff of a working folder against its index, made by diffWorkdirToText, is checked against
 * the answers of the git program for the same repository. RepoBuilder commits a first state and
 * then changes files; diffOf opens the folder with libgit2 and returns the text, the counts by
 * path and the last progress value. The expected counts come from numstat or rawNumstat, which
 * parse git's own output. LogLines collects what is logged meanwhile, and one environment sets up
 * the home, the application and libgit2 before the first test runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>

#include <git2.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DiffWorkdir.h"
#include "Log.h"
#include "RepoBuilder.h"
#include "TempHome.h"

namespace {

using brantel::test::RepoBuilder;
using brantel::views::DiffWorkdirResult;
using brantel::views::diffWorkdirToText;
using ::testing::Contains;
using ::testing::HasSubstr;

// A home of its own before libgit2 first reads the user's configuration, and the core
// application that the git runner's processes want.
class ViewsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        home = std::make_unique<brantel::test::TempHome>();
        // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these must outlast this function.
        static int argc = 1;
        static char name[] = "brantel_app_views_tests";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QCoreApplication>(argc, argv);
        git_libgit2_init();
    }
    void TearDown() override {
        // Reverse order of SetUp: the application goes while its home still exists.
        application.reset();
        home.reset();
    }

private:
    std::unique_ptr<brantel::test::TempHome> home;
    std::unique_ptr<QCoreApplication> application;
};

// GoogleTest takes ownership of the environment and deletes it. Registering it from a static
// initialiser puts it in place before the tests are run; the pointer itself is needed for nothing
// else.
[[maybe_unused]] ::testing::Environment* const viewsEnvironment =
    ::testing::AddGlobalTestEnvironment(new ViewsEnvironment);

std::mutex linesLock;
// The log takes plain functions as callbacks, which carry no object, so these pointers say which
// vectors receive the messages. They are null while no LogLines exists.
std::vector<std::string>* infoLines = nullptr;
std::vector<std::string>* errorLines = nullptr;

// Collects Info and Error messages for as long as it lives. Only one may exist at a time, since a
// second would take over the callbacks and the two pointers, and the end of either clears them for
// both.
class LogLines {
public:
    LogLines() {
        std::lock_guard<std::mutex> guard(linesLock);
        infoLines = &info;
        errorLines = &error;
        Vantorel::Log::registerCallback(&onInfo, Vantorel::Log::Info);
        Vantorel::Log::registerCallback(&onError, Vantorel::Log::Error);
    }
    ~LogLines() {
        // A null callback ends the collecting before the vectors are destroyed with this object.
        Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Info);
        Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Error);
        std::lock_guard<std::mutex> guard(linesLock);
        infoLines = nullptr;
        errorLines = nullptr;
    }
    std::vector<std::string> info, error;

private:
    static void onInfo(Vantorel::Str message) { add(infoLines, message); }
    static void onError(Vantorel::Str message) { add(errorLines, message); }
    static void add(std::vector<std::string>* lines, const Vantorel::Str& message) {
        std::lock_guard<std::mutex> guard(linesLock);
        // A message without a buffer is stored as an empty string, since std::string must not be
        // built from a null pointer.
        if (lines)
            lines->push_back(message.c_str() ? std::string(message.c_str(), message.length())
                                             : std::string());
    }
};

// Parses lines of the form added, tab, deleted, tab, path: "3\t0\ta.txt" gives {3, 0} for "a.txt".
// Git quotes unusual names in this form and they would stay quoted here, so it suits plain names
// only.
std::map<QByteArray, std::pair<int, int>> numstat(const RepoBuilder& repo) {
    std::map<QByteArray, std::pair<int, int>> counts;
    for (const QString& line : repo.git({"diff", "--numstat"}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        counts[fields.value(2).toUtf8()] = {fields.value(0).toInt(), fields.value(1).toInt()};
    }
    return counts;
}

// What one run gave: the result, and the last progress value stored. A progress of -1 means that
// none was reported.
struct Diffed {
    DiffWorkdirResult result;
    float progress = -1;
};

// Runs one diff on a repository handle of its own, opened from the path. The checks here are
// EXPECT and not ASSERT, because an ASSERT cannot return from a function that has a result.
Diffed diffOf(const QString& path, const std::atomic<bool>* cancel = nullptr) {
    Diffed diffed;
    git_repository* repository = nullptr;
    EXPECT_EQ(git_repository_open(&repository, path.toUtf8().constData()), 0);
    git_index* index = nullptr;
    EXPECT_EQ(git_repository_index(&index, repository), 0);
    std::atomic<float> progress{-1.0f};
    diffed.result = diffWorkdirToText(repository, index, &progress, cancel);
    diffed.progress = progress.load();
    git_repository_free(repository);
    return diffed;
}

class DiffWorkdirTest : public ::testing::Test {
protected:
    // Repositories are made below the test's own temporary home, so equal folder names in two
    // tests do not meet.
    QString folder(const char* name) const { return QDir(home.path()).filePath(QString::fromLatin1(name)); }
    brantel::test::TempHome home;
};

TEST_F(DiffWorkdirTest, CountsAndTextMatchGit) {
    RepoBuilder repo(folder("repo"));
    repo.file("a.txt", "one\ntwo\nthree\n")
        .file("dir/sub/c.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n")
        .file("gone.txt", "x\ny\n")
        .file("staged.txt", "s\n")
        .file("emptied.txt", "q\n")
        .commitAll("first");
    // Against the index, a.txt gains 3 lines, c.txt changes 2, gone.txt loses 2 and emptied.txt
    // loses 1: four entries. The change to staged.txt is already in the index, so it shows no
    // difference there.
    repo.file("a.txt", "one\ntwo\nthree\nfour\nfive\nsix\n")
        .file("dir/sub/c.txt", "1\n2\nTHREE\n4\n5\n6\n7\n8\nNINE\n10\n")
        .remove("gone.txt")
        .file("staged.txt", "s\nt\n")
        .stage({"staged.txt"})
        .file("emptied.txt", "")
        .file("untracked.txt", "u\n");

    LogLines log;
    const Diffed diffed = diffOf(repo.path());

    // Only the working folder against the index: neither the staged change nor the untracked file.
    EXPECT_EQ(diffed.result.lineCounts, numstat(repo));
    EXPECT_EQ(diffed.result.lineCounts.size(), 4u);
    // RepoBuilder::git returns the output without its final line feed, so it is put back for the
    // comparison.
    EXPECT_EQ(diffed.result.diffText.toStdString(), (repo.git({"diff"}) + "\n").toStdString());
    EXPECT_GT(diffed.progress, 0.0f);
    EXPECT_LE(diffed.progress, 100.0f);
    // The log line gives the added lines first and then the deleted ones.
    EXPECT_THAT(log.info, Contains("File: a.txt + 3 - 0"));
    EXPECT_THAT(log.info, Contains("File: gone.txt + 0 - 2"));
    EXPECT_TRUE(log.error.empty());
}

// `git diff --numstat -z` of the working folder: its paths as they are, unquoted.
std::map<QByteArray, std::pair<int, int>> rawNumstat(const RepoBuilder& repo) {
    // The output is taken as raw bytes: its records end in NUL and its names may hold tabs, line
    // feeds and UTF-8.
    QProcess git;
    git.setWorkingDirectory(repo.path());
    // With -z, a rename would be written as a record with two further paths; without rename
    // detection, every record has the same three parts.
    git.start(QStringLiteral("git"), {"diff", "--numstat", "-z", "--no-renames"});
    EXPECT_TRUE(git.waitForFinished(60000));
    std::map<QByteArray, std::pair<int, int>> counts;
    for (const QByteArray& record : git.readAllStandardOutput().split('\0')) {
        const QList<QByteArray> fields = record.split('\t');
        // Splitting leaves an empty piece after the last NUL; it has one field and is passed over.
        if (fields.size() >= 3) {
            // The path is whatever follows the second tab, not the third field, because a name may
            // hold tabs itself. For "1\t1\ttab\there.txt" the offset is 1 + 1 + 2 = 4, which keeps
            // "tab\there.txt" whole.
            std::pair<int, int>& entry = counts[record.mid(fields[0].size() + fields[1].size() + 2)];
            // Git writes "-" for both counts of a binary file; toInt turns that into 0.
            entry.first += fields[0].toInt();
            entry.second += fields[1].toInt();
        }
    }
    return counts;
}

// The counts come from the patch's hunks and match git's own count of every kind of change and
// path: lines that look like the patch's own headers, a last line without its end, a file
// emptied or gone, a binary file, a change of mode only, and names that the patch quotes (a
// space, a tab, a new line, a quote, a backslash, UTF-8) or writes as they are.
TEST_F(DiffWorkdirTest, CountsFromThePatchMatchGitsForEveryKindOfChangeAndName) {
    struct Change {
        const char* path;
        QByteArray before;
        QByteArray after; // "gone": removed; "mode": made executable
    };
    // In headers.txt the added line "++ d" appears in the patch as "+++ d", just like a header.
    // The folder "far b" puts " b/" inside a path, where the two names of a "diff --git" line
    // would seem to part. The binary contents have their lengths given, since they hold NUL bytes.
    const std::vector<Change> changes{
        {"headers.txt", "a\n--- b\n+++ c\n", "a\n--- B\n+++ c\n++ d\n-- e\n"},
        {"no end.txt", "one\ntwo", "one\nTWO"},
        {"grows.txt", "1\n", "1\n2\n3\n4\n"},
        {"emptied.txt", "x\ny\n", ""},
        {"gone.txt", "p\nq\nr\n", "gone"},
        {"binary.bin", QByteArray("a\0b", 3), QByteArray("a\0c\0", 4)},
        {"mode.sh", "echo\n", "mode"},
        {"tab\there.txt", "t\n", "T\n"},
        {"new\nline.txt", "n\n", "N\nm\n"},
        {"quote\"and\\slash.txt", "q\n", "Q\n"},
        {"\xc3\xa9t\xc3\xa9/d\xc3\xa9j\xc3\xa0.txt", "u\n", "U\nv\n"},
        {"d/sub/far b/x.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "1\nTWO\n3\n4\n5\n6\n7\n8\nNINE\n10\n11\n"},
    };
    RepoBuilder repo(folder("kinds"));
    for (const Change& change : changes)
        repo.file(QString::fromUtf8(change.path), change.before);
    repo.commitAll("first");
    // The changes come after the commit and are not staged, so they show in the diff of the
    // working folder against the index.
    for (const Change& change : changes) {
        const QString path = QString::fromUtf8(change.path);
        if (change.after == "gone")
            repo.remove(path);
        else if (change.after == "mode")
            repo.setExecutable(path);
        else
            repo.file(path, change.after);
    }
    const auto expected = rawNumstat(repo);
    // Every row must show up in git's own answer, the mode change and the binary file with counts
    // of 0 included; otherwise the comparison below would cover less than the table promises.
    ASSERT_EQ(expected.size(), changes.size());
    const Diffed diffed = diffOf(repo.path());
    EXPECT_EQ(diffed.result.lineCounts, expected);
    // Counted by hand, apart from git: "--- B", "++ d" and "-- e" are added and "--- b" is
    // deleted, so 3 and 1.
    EXPECT_EQ(diffed.result.lineCounts.at("headers.txt"), std::make_pair(3, 1));
    EXPECT_FALSE(diffed.result.diffText.isEmpty());
}

TEST_F(DiffWorkdirTest, CleanWorkingTreeGivesEmptyRecord) {
    RepoBuilder repo(folder("clean"));
    repo.file("a.txt", "a\n").commitAll("first");
    const Diffed diffed = diffOf(repo.path());
    // Nothing changed since the commit, so neither an entry with zero counts nor a lone line feed
    // may appear.
    EXPECT_TRUE(diffed.result.lineCounts.empty());
    EXPECT_TRUE(diffed.result.diffText.isEmpty());
}

TEST_F(DiffWorkdirTest, CancelledDiffIsReportedAndEmpty) {
    RepoBuilder repo(folder("cancel"));
    repo.file("a.txt", "a\n").file("b.txt", "b\n").commitAll("first");
    repo.file("a.txt", "changed\n");
    // Set before the diff starts, so the outcome does not depend on timing. The repository does
    // have a change, so an empty result comes from the cancelling.
    const std::atomic<bool> cancel{true};

    LogLines log;
    const Diffed diffed = diffOf(repo.path(), &cancel);
    EXPECT_TRUE(diffed.result.lineCounts.empty());
    EXPECT_TRUE(diffed.result.diffText.isEmpty());
    // The same message is expected at both levels; only its start is fixed, as the rest is the
    // error's own text.
    EXPECT_THAT(log.error, Contains(HasSubstr("Error creating diff: ")));
    EXPECT_THAT(log.info, Contains(HasSubstr("Error creating diff: ")));
}

} // namespace
