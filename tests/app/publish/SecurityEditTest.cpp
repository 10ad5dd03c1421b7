// Historical security file edits (the reader's limits, the bytes a replacement is written as,
// the rewrite of a leaked file, with and without its later deletion) and the sanitized export.
#include "HistoricalFile.h"
#include "HistoryPublishingReviewDialog.h"
#include "HistoryRewriteEngine.h"

#include "AppData.h"
#include "AppTestSupport.h"
#include "PublishTestSupport.h"
#include "ScriptedPrompts.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

using namespace brantel;
using namespace brantel::publish;
using namespace brantel::test;

namespace {

// The same bytes are planted in the repository, replaced in the editor and searched for in the
// history and the exported plan. They are plain ASCII, so the fromLatin1 conversions used for
// QString arguments lose nothing.
const QByteArray kSecret = "sk-live-PLANTED-5f1c9e";

// Fills the buffer with 'a' and puts a newline at index 79, 159 and so on, which makes full lines
// of 80 bytes. For 2097152 bytes that is 26214 full lines and a last piece of 32 bytes without a
// newline. There is no NUL or carriage return in it, so size is the only property that can get
// such a file refused.
QByteArray lines(qint64 size) {
    QByteArray bytes(size, 'a');
    for (qint64 i = 79; i < size; i += 80)
        bytes[i] = '\n';
    return bytes;
}

// commit "files": every kind of path the reader must tell apart; "leak": the secret added.
class SecurityEditTest : public ::testing::Test {
protected:
    // Builds a straight history of root, files, leak and later work. Tests rely on these
    // positions: after a rewrite of this history, HEAD~2 is the counterpart of "files". A commit
    // added here shifts those offsets.
    void SetUp() override {
        setProgramFolder(binaryDir() + "/app");
        repo = fixture.repository();
        repo->file("readme.txt", "readme\n").commitAll("root");
        // The NUL file passes an explicit length, because a plain C string would end at the NUL.
        // The no-break space literal is split before the b, because a hex escape takes every hex
        // digit that follows and would swallow it.
        repo->file("crlf.txt", "line one\r\nline two\r\nline three\r\n")
            .file("latin1.txt", "caf\xe9\n")
            .file("mixed.txt", "one\r\ntwo\n")
            .file("nbsp.txt", "a\xc2\xa0" "b\n")
            .file("nul.txt", QByteArray("a\0b\n", 4))
            .file("exact.txt", lines(2097152))
            .file("over.txt", lines(2097153))
            .file("dir/inner.txt", "inner\n");
        // The target is relative, so on Unix Git stores a symbolic link whose content is the text
        // readme.txt, not a copy of that file.
        QFile::link("readme.txt", repo->path() + "/link");
        repo->stage();
        // Mode 160000 is how Git's index marks a submodule entry. Git does not need the named
        // commit to belong to a real submodule, so the current head serves. The entry goes
        // straight into the index, as there is no nested repository that could be staged.
        repo->git({"update-index", "--add", "--cacheinfo", "160000," + repo->head() + ",mod"});
        repo->commit("files");
        // Git accepts an empty directory at a submodule's path as one that is not checked out.
        // With no directory at all it would report the entry as deleted, and a later commit of all
        // changes could drop it.
        QDir().mkpath(repo->path() + "/mod"); // an uninitialised submodule
        repo->file("secret.env", "API_KEY=" + kSecret + "\nMODE=prod\n").commitAll("leak");
        repo->file("later.txt", "later\n").commitAll("later work");
    }
    // The dialog goes first, while the application, the fixture and the prompts still exist. The
    // reader test never opens one, and deleting a null pointer does nothing.
    void TearDown() override {
        delete dialog;
        setProgramFolder(QString());
    }
    QString id(const char* subject) const { return commitWithSubject(*repo, subject); }
    // Waits first for the commits to be listed and then for the preflight to end, so that a test
    // starts with a quiet dialog. ASSERT macros return from the function they stand in, so this
    // helper has to be void.
    void open() {
        dialog = new publish::HistoryPublishingReviewDialog(repo->path());
        // Closing must not delete the object, since TearDown deletes it through the same pointer.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->reviewedCommits().isEmpty(); }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isPreflightRunning(); }, 60000));
    }
    // Finds the row by the subject in column 6. The loop does not stop at a match, so the last of
    // several equal subjects ends up selected, and an unknown subject leaves the selection as it
    // was.
    void select(const char* subject) {
        auto* table = dialog->findChild<QTableWidget*>("CommitTable");
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 6)->text() == subject) {
                table->selectRow(row);
                table->setCurrentCell(row, 0);
            }
        // Called directly so that the handler also runs when the row was selected already, a case
        // in which the table signals no change.
        dialog->commitSelectionChanged();
    }
    // Takes the steps a user would: pick the commit, enter the path, load, alter the text, queue.
    // The callback receives the text as the editor holds it after loading, so returning it
    // untouched stands for a user who changed nothing.
    void edit(const char* subject, const QString& path, const std::function<QString(QString)>& change) {
        select(subject);
        dialog->findChild<QComboBox*>()->setEditText(path);
        dialog->loadSecurityFile();
        auto* editor = dialog->findChild<QPlainTextEdit*>("CodeEditor");
        editor->setPlainText(change(editor->toPlainText()));
        dialog->queueSecurityEdit();
    }
    QStringList titles() const {
        QStringList list;
        for (const ScriptedPrompts::Shown& shown : prompts.shown)
            list << shown.title;
        return list;
    }

    // Members are destroyed in reverse order, so the application object, declared first, outlives
    // the others. The dialog is a raw pointer that only TearDown deletes.
    OffscreenApp app;
    PublishFixture fixture;
    ScriptedPrompts prompts;
    std::unique_ptr<RepoBuilder> repo;
    publish::HistoryPublishingReviewDialog* dialog = nullptr;
};

TEST_F(SecurityEditTest, TheReaderTakesTextFilesOnlyAndSaysWhy) {
    const QString files = id("files");
    // The messages name a commit by the first ten characters of its id.
    const QString at = files.left(10);
    const QString unchanged = "This file cannot be edited here without changing bytes you did not edit (%1).";
    // An empty error means the file must load, so one column drives both expectations below. Paths
    // are judged after their dots are resolved: dir/../readme.txt stays inside the repository and
    // loads, while dir/../../readme.txt climbs above the root and is refused.
    const struct {
        const char* path;
        QString error; // empty: loads
    } rows[] = {
        {"exact.txt", ""},
        {"over.txt", "The historical file is 2097153 bytes. Security editing is limited to text files no larger than 2097152 bytes."},
        {"/etc/passwd", "Enter a valid repository-relative file path."},
        {"..", "Enter a valid repository-relative file path."},
        {"../readme.txt", "Enter a valid repository-relative file path."},
        {"dir/../../readme.txt", "Enter a valid repository-relative file path."},
        {"  ", "Enter a valid repository-relative file path."},
        {"dir/../readme.txt", ""},
        {"dir\\inner.txt", ""},
        {"dir", "dir is not a regular file in commit " + at + "."},
        {"mod", "mod is not a regular file in commit " + at + "."},
        {"link", "link is not a regular file in commit " + at + "."},
        {"missing.txt", "missing.txt is not a regular file in commit " + at + "."},
        {"nul.txt", "Binary files cannot be edited in the text-based security editor."},
        {"latin1.txt", unchanged.arg("it is not valid UTF-8 text")},
        {"mixed.txt", unchanged.arg("it mixes line endings or holds a lone carriage return")},
        {"nbsp.txt", unchanged.arg("it contains no-break spaces, which the editor turns into blanks")},
        {"crlf.txt", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const HistoricalFileText file = loadHistoricalFileText("git", repo->path(), files, row.path);
        EXPECT_EQ(file.ok, row.error.isEmpty());
        EXPECT_EQ(file.error, row.error);
    }
    const HistoricalFileText crlf = loadHistoricalFileText("git", repo->path(), files, "crlf.txt");
    EXPECT_TRUE(crlf.crlf);
    EXPECT_EQ(crlf.editorText, "line one\nline two\nline three\n");
    // The editor text has bare newlines. Turning them back with the CRLF flag must give the stored
    // bytes exactly, otherwise saving one edited line would alter all the others.
    EXPECT_EQ(replacementContent(crlf.editorText, true).toUtf8(), crlf.bytes);
    // A backslash path loads too, and the result reports it with forward slashes, the form Git
    // uses.
    EXPECT_EQ(loadHistoricalFileText("git", repo->path(), files, "dir\\inner.txt").path, "dir/inner.txt");
    // The limit is inclusive: 2097152 bytes load in full, and one byte more is refused in the
    // table above.
    EXPECT_EQ(loadHistoricalFileText("git", repo->path(), files, "exact.txt").bytes.size(), 2097152);
}

TEST_F(SecurityEditTest, ACrlfFileChangesOnlyInTheEditedLine) {
    open();
    // Handing the text back unchanged has to end in the notice and not in a queued edit, although
    // the editor shows the file without its carriage returns.
    edit("files", "crlf.txt", [](QString text) { return text; });
    EXPECT_EQ(titles().last(), "No content change") << "an unedited CRLF file is unchanged";
    edit("files", "crlf.txt", [](QString text) { return text.replace("line two", "line 2"); });
    const RewritePlan plan = dialog->rewritePlan();
    ASSERT_EQ(plan.size(), 1);
    // The plan already holds the final bytes with CRLF restored, so the rewrite has no line
    // endings left to convert.
    EXPECT_EQ(plan.value(id("files")).fileEdits.value("crlf.txt").content, "line one\r\nline 2\r\nline three\r\n");

    // Looked up before the rewrite, so that it names the blob of the original commit.
    const QString oldBlob = repo->git({"rev-parse", id("files") + ":crlf.txt"});
    const RewriteResult result = runHistoryRewrite(reviewJob(*repo, plan), kTestBackup, {});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // Two commits, leak and later work, sit on top of the edited one, so its rewritten form is
    // HEAD~2.
    const QString newBlob = repo->git({"rev-parse", "HEAD~2:crlf.txt"});
    QFile oldFile(fixture.path("old.txt")), newFile(fixture.path("new.txt"));
    // Opened without the Text flag, so no carriage return is added or removed on the way to disk.
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly) && newFile.open(QIODevice::WriteOnly));
    oldFile.write(gitBytes(repo->path(), {"cat-file", "blob", oldBlob}));
    newFile.write(gitBytes(repo->path(), {"cat-file", "blob", newBlob}));
    // Closing flushes the buffered bytes, which must be on disk before the separate Git process
    // reads both files.
    oldFile.close();
    newFile.close();
    // With --no-index Git compares two plain files and exits with 1 when they differ, so the check
    // goes by the output and not by the exit code. -U0 leaves out context lines.
    const GitOutput diff = runGit(fixture.path(""), {"diff", "--no-index", "--no-color", "-U0", "old.txt", "new.txt"});
    QStringList changed;
    // Drops the two file header lines and keeps removed and added content. Splitting at the
    // newline leaves the carriage return at the end of each line, where the expectation can see
    // it.
    for (const QString& line : diff.out.split('\n'))
        if ((line.startsWith('-') || line.startsWith('+')) && !line.startsWith("---") && !line.startsWith("+++"))
            changed << line;
    EXPECT_EQ(changed, QStringList({"-line two\r", "+line 2\r"}));
}

// Every other path of every rewritten commit keeps its blob.
void expectOnlyPathChanged(const RepoBuilder& repo, const QString& oldTip, const QString& newTip, const QString& path) {
    // Both histories are listed oldest first and compared position by position, which works
    // because these histories are linear and a rewrite keeps the number of commits. A different
    // count ends the check before the loop can index past the shorter list.
    const QStringList oldCommits = repo.git({"rev-list", "--reverse", oldTip}).split('\n');
    const QStringList newCommits = repo.git({"rev-list", "--reverse", newTip}).split('\n');
    ASSERT_EQ(oldCommits.size(), newCommits.size());
    for (int i = 0; i < oldCommits.size(); ++i) {
        QStringList oldTree = repo.git({"ls-tree", "-r", oldCommits[i]}).split('\n');
        QStringList newTree = repo.git({"ls-tree", "-r", newCommits[i]}).split('\n');
        // A line of ls-tree ends in a tab and the full path, so matching the tab as well removes
        // only this exact path and not, say, the same file name inside a folder. Recursive listing
        // shows files and no folder ids, which would change along with an edited file inside them.
        oldTree.removeIf([&](const QString& line) { return line.endsWith("\t" + path); });
        newTree.removeIf([&](const QString& line) { return line.endsWith("\t" + path); });
        EXPECT_EQ(oldTree, newTree) << i;
    }
}

TEST_F(SecurityEditTest, ALeakedFileIsReplacedWhereItWasAdded) {
    open();
    // Kept from before the rewrite, because the branch points to new commits afterwards. The old
    // commits can still be read by id.
    const QString original = repo->head();
    edit("leak", "secret.env", [](QString text) { return text.replace(QString::fromLatin1(kSecret), "REDACTED"); });
    const RewriteResult result = runHistoryRewrite(reviewJob(*repo, dialog->rewritePlan()), kTestBackup, {});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // The -S search lists commits that change how often the text occurs. No output means that no
    // commit reachable from main adds or removes the secret.
    EXPECT_EQ(repo->git({"log", "-p", "-S" + QString::fromLatin1(kSecret), "main"}), "");
    EXPECT_EQ(repo->git({"show", "HEAD:secret.env"}), "API_KEY=REDACTED\nMODE=prod");
    expectOnlyPathChanged(*repo, original, "main", "secret.env");
}

TEST_F(SecurityEditTest, ALaterDeletionOfTheReplacedFileIsKept) {
    // Puts two commits on top of the shared history: the removal, which becomes HEAD~1, and one
    // after it that shows the replay goes on past the deletion.
    repo->remove("secret.env").commitAll("remove secret");
    repo->file("after.txt", "after\n").commitAll("after");
    open();
    const QString original = repo->head();
    const QString removal = id("remove secret");
    edit("leak", "secret.env", [](QString text) { return text.replace(QString::fromLatin1(kSecret), "REDACTED"); });
    const RewriteResult result = runHistoryRewrite(reviewJob(*repo, dialog->rewritePlan()), kTestBackup, {});
    ASSERT_TRUE(result.ok) << result.error.toStdString() << result.log.join('\n').toStdString();
    EXPECT_EQ(repo->git({"log", "-p", "-S" + QString::fromLatin1(kSecret), "main"}), "");
    // Once the file is gone, nothing distinguishes old and new content, so the trees from the
    // removal onwards must have identical ids although the commits are new.
    EXPECT_EQ(repo->git({"rev-parse", "HEAD~1^{tree}"}), repo->git({"rev-parse", removal + "^{tree}"}));
    EXPECT_EQ(repo->git({"rev-parse", "HEAD^{tree}"}), repo->git({"rev-parse", original + "^{tree}"}));
    expectOnlyPathChanged(*repo, original, "main", "secret.env");
    // Replaying a deletion onto a file with different content is a modify/delete conflict for Git.
    // The rewrite has to settle it as a deletion and report it, under the original commit id, both
    // in the result and in the audit file.
    ASSERT_EQ(result.resolvedDeletions.size(), 1);
    EXPECT_EQ(result.resolvedDeletions[0].commit, removal);
    EXPECT_EQ(result.resolvedDeletions[0].path, "secret.env");
    QFile audit(result.auditPath);
    ASSERT_TRUE(audit.open(QIODevice::ReadOnly));
    const QJsonArray resolved = QJsonDocument::fromJson(audit.readAll()).object()["resolved_deletions"].toArray();
    ASSERT_EQ(resolved.size(), 1);
    EXPECT_EQ(resolved[0].toObject()["path"].toString(), "secret.env");
    EXPECT_EQ(resolved[0].toObject()["commit"].toString(), removal);
}

TEST_F(SecurityEditTest, ALaterChangeOfTheReplacedFileStopsAndRestores) {
    // Changes the line right below the secret. The replay finds that neighbour replaced, and Git
    // treats changes to adjacent lines as a conflict.
    repo->file("secret.env", "API_KEY=" + kSecret + "\nMODE=test\n").commitAll("change secret");
    open();
    const QString original = repo->head();
    edit("leak", "secret.env", [](QString text) { return text.replace(QString::fromLatin1(kSecret), "REDACTED"); });
    const RewriteResult result = runHistoryRewrite(reviewJob(*repo, dialog->rewritePlan()), kTestBackup, {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Git encountered replay conflicts in: secret.env. No conflict resolution is attempted automatically.");
    // A failed rewrite must leave no trace: the restore is verified, the head is the old one and
    // the work tree has no pending changes.
    EXPECT_TRUE(result.restoreVerified);
    EXPECT_EQ(repo->head(), original);
    EXPECT_EQ(repo->git({"status", "--porcelain"}), "");
}

TEST_F(SecurityEditTest, TheExportedPlanHoldsNoReplacementAndNoSecret) {
    open();
    // An empty replacement is an edit too, so this one must appear in the plan with zero bytes. It
    // is queued before the edit of the older commit, which lets the check further down prove that
    // export sorts by history and not by queueing order.
    edit("leak", "secret.env", [](QString) { return QString(); });
    edit("files", "dir/inner.txt", [](QString) { return QStringLiteral("grüße\n"); });
    select("later work");
    // Blanks before and after the subject show the two treatments. The message loses the leading
    // ones but keeps those at the end of its first line, while the subject loses both.
    dialog->findChild<QPlainTextEdit*>("MessageEditor")->setPlainText("  Later work, cleaned  \n\nbody line");
    dialog->queueMessageEdit();
    const QString target = fixture.path("out/plan.json");
    QDir().mkpath(fixture.path("out"));
    // The answer has to be waiting before the export starts, because the export asks for its
    // target while it runs.
    prompts.answer(target);
    dialog->exportPlan();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << titles().join(',').toStdString();
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains(kSecret));
    EXPECT_FALSE(bytes.contains("grüße"));
    EXPECT_EQ(repo->git({"status", "--porcelain"}), "");
    const QJsonObject plan = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(plan["schema"].toString(), "brantel.history-publishing-plan.v1");
    // QJsonObject returns its keys sorted, hence the alphabetical list. Comparing the whole list
    // makes any additional field in the export fail here.
    EXPECT_EQ(plan.keys(), QStringList({"actions", "branch", "generated_at_utc", "local_only", "original_head",
                                        "replacement_contents_included", "repository", "schema"}));
    const QJsonArray actions = plan["actions"].toArray();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0].toObject()["commit"].toString(), id("files")) << "oldest first";
    const QJsonObject inner = actions[0].toObject()["security_file_edits"].toArray()[0].toObject();
    EXPECT_EQ(inner["path"].toString(), "dir/inner.txt");
    // The two accented letters take two bytes each and the other four characters one, so six
    // characters make 2 * 2 + 4 = 8 bytes.
    EXPECT_EQ(inner["replacement_bytes"].toInt(), 8) << "UTF-8 bytes, not characters";
    EXPECT_EQ(inner["replacement_sha256"].toString(),
              QString::fromLatin1(QCryptographicHash::hash(QString("grüße\n").toUtf8(), QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(inner["original_sha256"].toString(),
              QString::fromLatin1(QCryptographicHash::hash("inner\n", QCryptographicHash::Sha256).toHex()));
    const QJsonObject leak = actions[1].toObject()["security_file_edits"].toArray()[0].toObject();
    EXPECT_EQ(leak["replacement_bytes"].toInt(), 0);
    EXPECT_EQ(leak["replacement_sha256"].toString(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The default of true makes a missing or non-boolean field fail, so the plan has to state
    // false explicitly.
    EXPECT_FALSE(leak["replacement_content_included"].toBool(true));
    const QJsonObject reworded = actions[2].toObject();
    EXPECT_EQ(reworded["new_message"].toString(), "Later work, cleaned  \n\nbody line");
    EXPECT_EQ(reworded["new_subject"].toString(), "Later work, cleaned");
    EXPECT_EQ(reworded["original_subject"].toString(), "(replaced)") << "a replaced subject is withheld";
    EXPECT_EQ(actions[1].toObject()["original_subject"].toString(), "leak");
    EXPECT_TRUE(dialog->activityLines().last().endsWith("Exported sanitized rewrite plan to " + target + "."));

    // A folder that cannot be written (a file stands where it should be), and a target inside
    // the work tree.
    QFile blocker(fixture.path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prompts.answer(fixture.path("blocker/plan.json"));
    dialog->exportPlan();
    EXPECT_EQ(prompts.shown.last().title, "Plan export failed");
    EXPECT_EQ(prompts.shown.last().text, "Could not write " + fixture.path("blocker/plan.json") + ".");
    EXPECT_EQ(QFileInfo(fixture.path("blocker")).size(), 0);
    QDir().mkpath(fixture.path("out2"));
    const QStringList before = QDir(fixture.path("out")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    EXPECT_EQ(before, QStringList({"plan.json"})) << "no temporary file left beside the plan";
    // A target inside the work tree is refused before anything is written, which keeps the
    // repository status empty.
    prompts.answer(repo->path() + "/plan.json");
    dialog->exportPlan();
    EXPECT_EQ(prompts.shown.last().title, "Choose a folder outside the repository");
    EXPECT_FALSE(QFile::exists(repo->path() + "/plan.json"));
    EXPECT_EQ(repo->git({"status", "--porcelain"}), "");
}

} // namespace
