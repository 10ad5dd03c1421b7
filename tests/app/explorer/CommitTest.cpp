/*
 * Drives commits along two roads, the inspector panel's form and the commit dialog, on real
 * repositories in a temporary folder, and checks the results mostly with the git command line. A
 * test builds a history with RepoBuilder, changes files, lets the Corvane explorer commit, and
 * then compares HEAD, the index and the prompts that were shown. Prompts land in a ScriptedPrompts
 * record; a DialogPrompts placed in front of it fills the dialog at the moment exec is called.
 * CommitWorkerTest reuses the same fixture but calls commitWorker directly on a libgit2 handle.
 * The last test needs no repository and checks how paths are read from diff headers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolButton>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFileSystemWatcher>
#include <QSignalBlocker>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

#include <git2.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommitDialog.h"
#include "HttpFake.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "CommitInspectorWidget.h"
#include "CommitWorker.h"
#include "CommitIdentity.h"
#include "GitHome.h"
#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "CorvaneForm.h"
#include "DiffHeaders.h"
#include "GitTestSupport.h"
#include "Libgit2Support.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"

namespace {

using brantel::ai::CommitInspectorWidget;
using brantel::explorer::CommitResult;
using brantel::explorer::commitWorker;
using brantel::git::RepositoryHandle;
using brantel::explorer::test::LogCapture;
using brantel::explorer::test::text;
using brantel::test::RepoBuilder;
using brantel::test::runGit;
using brantel::test::ScriptedPrompts;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Delegates to the scripted answerer but runs a hook on the dialog in place of exec, the way a
// user fills the commit dialog before accepting it.
class DialogPrompts final : public brantel::Prompts {
public:
    // Constructing the object makes it the current prompts, and the destructor hands that role to
    // the scripted answerer, which must therefore outlive it. Tests declare it as a local, so the
    // switch ends with the scope.
    explicit DialogPrompts(ScriptedPrompts& scripted) : scripted(scripted) { brantel::setPrompts(this); }
    ~DialogPrompts() override { brantel::setPrompts(&scripted); }

    // Its return value is what the code opening the dialog sees as the result. Left empty, every
    // dialog counts as cancelled.
    std::function<int(QDialog*)> onExec;

    // This and the other plain questions go to the scripted answerer unchanged, so a warning
    // raised after the dialog lands in the same prompts.shown list, behind the dialog's own entry.
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        return scripted.message(parent, icon, title, text, buttons, defaultButton);
    }
    QString text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode echo,
                 const QString& initial, bool* ok) override
    {
        return scripted.text(parent, title, label, echo, initial, ok);
    }
    QString item(QWidget* parent, const QString& title, const QString& label, const QStringList& items, int current,
                 bool editable, bool* ok) override
    {
        return scripted.item(parent, title, label, items, current, editable, ok);
    }
    int integer(QWidget* parent, const QString& title, const QString& label, int value, int minimum, int maximum,
                int step, bool* ok) override
    {
        return scripted.integer(parent, title, label, value, minimum, maximum, step, ok);
    }
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override
    {
        return scripted.openFileName(parent, caption, folder, filter);
    }
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override
    {
        return scripted.saveFileName(parent, caption, folder, filter);
    }
    QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) override
    {
        return scripted.existingFolder(parent, caption, folder);
    }
    int exec(QDialog* dialog) override
    {
        // Called for its record, an entry of kind "exec" that the tests count; its answer is
        // dropped, and the hook's result is returned instead.
        scripted.exec(dialog);
        return onExec ? onExec(dialog) : QDialog::Rejected;
    }

private:
    // Borrowed, not owned; in these tests it is the fixture's own prompts member.
    ScriptedPrompts& scripted;
};

// Shared ground for the commit tests: a temporary home, one repository named "repo", an explorer
// pointed at it and a record of the prompts. The explorer is made in SetUp and destroyed in
// TearDown, so it lives strictly inside the life of the other members.
class CommitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The commit dialog asks the collaboration server for a message: never the real one.
        savedBaseUrl = text(brantel::collaborationServerBaseUrl);
        // Loopback port 1 keeps a dialog opened by a test on this machine. A test that wants an
        // answer points this global at its own fake server and puts it back afterwards.
        brantel::collaborationServerBaseUrl = Vantorel::Str("http://127.0.0.1:1");
        // A subfolder rather than the temporary folder itself: a second repository can stand
        // beside it, and its name, "repo", is what the dialog's title is expected to show.
        repo = std::make_unique<RepoBuilder>(dir.path() + QStringLiteral("/repo"));
        explorer = std::make_unique<Corvane>(nullptr, false);
        // The path goes straight into the line edit, without setLocalPath. Tests that need the
        // attached panel filled call setLocalPath themselves and wait for the index refresh.
        explorer->ui->lineEditPath->setText(repo->path());
    }
    void TearDown() override
    {
        // The explorer must go first: prompts is declared after it and would otherwise be
        // destroyed before it, and its repository folder should still exist while it shuts down.
        explorer.reset();
        brantel::collaborationServerBaseUrl = Vantorel::Str(savedBaseUrl.c_str());
    }

    // The text comes back without its outer whitespace. An unstaged change, which git prints as "
    // M a.txt", is therefore expected as "M a.txt" with one space, while a staged one would keep
    // two spaces after the M.
    QString git(const QStringList& arguments) const { return repo->git(arguments); }
    // Takes a git pretty format, such as "%an|%ae" for the author's name and email, and applies it
    // to the commit at HEAD.
    QString lastCommit(const QString& format) const { return git({"log", "-1", "--format=" + format}); }
    void expectFsckClean() const
    {
        // Dangling objects are left out because resets and abandoned index entries leave them
        // behind in a healthy repository. Whatever else fsck prints counts as a failure, even when
        // its exit code is zero.
        const brantel::test::GitOutput fsck = runGit(repo->path(), {"fsck", "--strict", "--no-dangling"});
        EXPECT_EQ(fsck.exitCode, 0) << fsck.err.toStdString();
        EXPECT_TRUE(fsck.out.trimmed().isEmpty()) << fsck.out.toStdString();
    }

    // Fills the inspector's form and clicks its commit button, wired as the main window wires it.
    void commitFromInspector(const QString& message, const QString& name, const QString& email)
    {
        // The widget lives for this one call and is not attached with setCommitInspector. The
        // connection is direct, as both objects are in the same thread, so the commit has run by
        // the time the click returns and callers can look at the repository at once.
        CommitInspectorWidget inspector;
        QObject::connect(&inspector, &CommitInspectorWidget::commitMessageReady, explorer.get(),
                         &Corvane::commitMessage);
        inspector.findChild<QTextEdit*>("textEditMessage")->setPlainText(message);
        inspector.findChild<QLineEdit*>("lineEditName")->setText(name);
        inspector.findChild<QLineEdit*>("lineEditEmail")->setText(email);
        inspector.showCommitEditor(true);
        QTest::mouseClick(inspector.findChild<QToolButton*>("toolButtonCommit"), Qt::LeftButton);
    }

    // A conflicted merge of the branch "other" into main on a.txt.
    void makeConflict()
    {
        // Both branches change the single line of a.txt, "base" to "theirs" on one and to "ours"
        // on the other, so git cannot merge them by itself.
        repo->file("a.txt", "base\n").commitAll("base").branch("other").checkout("other");
        repo->file("a.txt", "theirs\n").commitAll("theirs").checkout("main");
        repo->file("a.txt", "ours\n").commitAll("ours");
        // A non-zero exit is the wanted outcome, since git merge reports a conflict that way; the
        // unmerged index entries listed next confirm that it stopped for the conflict. A failed
        // assertion here leaves this helper, not the calling test.
        ASSERT_NE(runGit(repo->path(), {"merge", "other"}).exitCode, 0);
        ASSERT_FALSE(git({"ls-files", "-u"}).isEmpty());
    }

    // Declared first, so it is in place before the other members are built and is the last to be
    // destroyed.
    brantel::test::TempHome home;
    QTemporaryDir dir;
    // A copy of the address in force before the test, taken because SetUp overwrites the global;
    // TearDown writes it back.
    std::string savedBaseUrl;
    std::unique_ptr<RepoBuilder> repo;
    std::unique_ptr<Corvane> explorer;
    // Exists before SetUp creates the explorer. Its shown list grows in the order the prompts
    // appear, so tests index into it to check the sequence.
    ScriptedPrompts prompts;
};

// The refresh a click on the repository's row makes (the panel cleared, the repository shown
// again) keeps the typed message; a successful commit and another repository end it.
TEST_F(CommitTest, TypedMessageOutlivesARefreshOfTheSameRepository)
{
    repo->file("a.txt", "one\n").commitAll("first");
    repo->file("a.txt", "two\n");
    // This repository too is left with an uncommitted change to a tracked file, so switching to it
    // shows a repository in the same state as the first.
    RepoBuilder another(dir.path() + QStringLiteral("/another"));
    another.file("x.txt", "x\n").commitAll("first").file("x.txt", "y\n");
    CommitInspectorWidget inspector;
    QObject::connect(&inspector, &CommitInspectorWidget::commitMessageReady, explorer.get(), &Corvane::commitMessage);
    explorer->setCommitInspector(&inspector);
    auto* message = inspector.findChild<QTextEdit*>("textEditMessage");
    // Clears the panel, sets the path and waits for the index refresh; without the wait the checks
    // that follow could still see the previous state. A failed assertion ends the lambda, not the
    // test.
    const auto showRepository = [&](const QString& path) {
        explorer->clear();
        explorer->setLocalPath(brantel::explorer::test::str(path));
        ASSERT_TRUE(brantel::test::indexRefreshed(*explorer));
    };

    showRepository(repo->path());
    ASSERT_EQ(inspector.editor(), CommitInspectorWidget::Editor::NewCommit);
    message->setPlainText("Half-written message");
    // The same path again: clear() alone must not throw the draft away.
    showRepository(repo->path());
    EXPECT_EQ(message->toPlainText(), "Half-written message");

    inspector.findChild<QLineEdit*>("lineEditName")->setText("Ada");
    inspector.findChild<QLineEdit*>("lineEditEmail")->setText("ada@example.com");
    QTest::mouseClick(inspector.findChild<QToolButton*>("toolButtonCommit"), Qt::LeftButton);
    EXPECT_EQ(lastCommit("%s"), "Half-written message");
    // The commit left the tree clean, so a new change is made before the refresh; the empty editor
    // then shows that the commit ended the draft, not that there was nothing to commit.
    repo->file("a.txt", "three\n");
    showRepository(repo->path());
    EXPECT_EQ(message->toPlainText(), QString());

    message->setPlainText("Meant for the first repository");
    showRepository(another.path());
    EXPECT_EQ(message->toPlainText(), QString());
    // Coming back does not revive the draft: it was dropped on the switch, not stored for its
    // repository.
    showRepository(repo->path());
    EXPECT_EQ(message->toPlainText(), QString());
    // The inspector is a local and dies before the fixture's explorer, so it is detached here to
    // leave the explorer no pointer to a destroyed widget.
    explorer->setCommitInspector(nullptr);
}

// With nothing typed in the program, the panel commits as git would: the user's git
// configuration where the repository names no one, shown as such and never copied into the
// program's own identity; and the repository's identity changed while the panel stands is
// shown at once and carried by the next commit.
TEST_F(CommitTest, ThePanelCommitsAsGitWouldWithNothingTyped)
{
    // Set up before the panel first reads an identity, so that the .gitconfig written below is
    // found as the user's global configuration.
    const brantel::test::GlobalGitConfigFolder userConfigHere(home.path());
    {
        // The inner block closes the file, which flushes it, before git or the panel reads it.
        QFile global(home.path() + "/.gitconfig");
        ASSERT_TRUE(global.open(QIODevice::WriteOnly));
        global.write("[user]\n\tname = Global User\n\temail = global@example.com\n");
    }
    repo->file("a.txt", "one\n").commitAll("first");
    repo->file("a.txt", "two\n");
    CommitInspectorWidget inspector;
    QObject::connect(&inspector, &CommitInspectorWidget::commitMessageReady, explorer.get(), &Corvane::commitMessage);
    explorer->setCommitInspector(&inspector);
    auto* message = inspector.findChild<QTextEdit*>("textEditMessage");
    auto* name = inspector.findChild<QLineEdit*>("lineEditName");
    auto* email = inspector.findChild<QLineEdit*>("lineEditEmail");
    const auto showRepository = [&] {
        explorer->clear();
        explorer->setLocalPath(brantel::explorer::test::str(repo->path()));
        ASSERT_TRUE(brantel::test::indexRefreshed(*explorer));
    };
    showRepository();
    EXPECT_EQ(name->text(), "Global User");
    EXPECT_EQ(email->text(), "global@example.com");
    EXPECT_EQ(inspector.findChild<QLabel*>("labelIdentitySource")->text(), "Name and email from your git configuration");
    message->setPlainText("As git's identity");
    QTest::mouseClick(inspector.findChild<QToolButton*>("toolButtonCommit"), Qt::LeftButton);
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.value(0).text.toStdString();
    // Author and committer both carry git's identity, so all four fields are compared.
    EXPECT_EQ(lastCommit("%an|%ae|%cn|%ce"), "Global User|global@example.com|Global User|global@example.com");
    // The program's own identity must still be incomplete after the commit; if the panel had
    // stored what it showed, git's later changes would be hidden behind the copy.
    EXPECT_FALSE(brantel::commitIdentity().isComplete()) << "git's identity stays git's";

    // The first commit took the earlier change, so the second one needs something new to commit.
    repo->file("a.txt", "three\n");
    showRepository();
    git({"config", "user.name", "Repo Owner"});
    git({"config", "user.email", "owner@example.com"});
    // The panel learns of the new configuration through the event loop, so the name is waited for,
    // up to ten seconds. The email was written before the wait began and is checked straight after
    // it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->text() == "Repo Owner"; }, 10000)) << name->text().toStdString();
    EXPECT_EQ(email->text(), "owner@example.com");
    // Changed again, with no moment for the panel to see it: the commit reads it itself.
    const QSignalBlocker quiet(inspector.findChild<QFileSystemWatcher*>());
    git({"config", "user.email", "owner2@example.com"});
    message->setPlainText("As the repository's identity");
    QTest::mouseClick(inspector.findChild<QToolButton*>("toolButtonCommit"), Qt::LeftButton);
    EXPECT_EQ(lastCommit("%an|%ae"), "Repo Owner|owner2@example.com");
    explorer->setCommitInspector(nullptr);
}

TEST_F(CommitTest, InspectorCommitStagesEveryTrackedChangeAndRemovesDeletedFiles)
{
    repo->file("a.txt", "one\n").file("b.txt", "gone soon\n").file("semi;colon.txt", "x\n").commitAll("first");
    // One change of each kind: two edits, one deletion and one new file. The first three belong in
    // the commit because git tracks those paths; c.txt is untracked and must stay out.
    repo->file("a.txt", "two\n").file("semi;colon.txt", "y\n").remove("b.txt").file("c.txt", "untracked\n");

    commitFromInspector("Second commit\n\nWith a body.", "Ada Lovelace", "ada@example.com");

    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(lastCommit("%B").trimmed(), "Second commit\n\nWith a body.");
    // The typed identity is used for the committer as well as the author.
    EXPECT_EQ(lastCommit("%an|%ae|%cn|%ce"), "Ada Lovelace|ada@example.com|Ada Lovelace|ada@example.com");
    EXPECT_EQ(git({"rev-list", "--count", "HEAD"}), "2");
    // A file name holding ';' is committed as one path.
    EXPECT_EQ(git({"show", "--format=", "--name-status", "HEAD"}), "M\ta.txt\nD\tb.txt\nM\tsemi;colon.txt");
    EXPECT_EQ(git({"status", "--porcelain"}), "?? c.txt");
    expectFsckClean();
    // The commit must leave the explorer's repository closed, with the depth count back at zero
    // and the handle null, or a later operation would start from a half-open state.
    EXPECT_EQ(explorer->repoDepth, 0);
    EXPECT_EQ(explorer->repository, nullptr);
}

TEST_F(CommitTest, InspectorRefusesIncompleteRequestsWithoutCommitting)
{
    repo->file("a.txt", "one\n").commitAll("first");
    repo->file("a.txt", "two\n");
    const QString head = repo->head();
    // The log text is given separately for the info and the warning channel because the two are
    // not the same string in every case.
    struct Case {
        const char* label;
        QString message, author, email;
        std::string info, warning;
    };
    // A log entry has to equal these strings in full, spelling and trailing newline included. The
    // text "(null)" as a name is treated like a missing name.
    const std::vector<Case> cases = {
        {"empty message", "", "Ada", "ada@example.com", "Commit message is empty\n", "Commit message is empty\n"},
        {"null author", "msg", "(null)", "ada@example.com", "Author name is empty\n", "Authore name is empty\n"},
        {"empty email", "msg", "Ada", "", "Email is empty\n", "Email is empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new capture for each case, so a line logged by an earlier case cannot satisfy a later
        // one.
        LogCapture capture;
        // Calls the slot directly, past the form, so the values arrive exactly as the table gives
        // them.
        explorer->commitMessage(c.message, c.author, c.email);
        EXPECT_THAT(capture.info(), Contains(c.info));
        EXPECT_THAT(capture.warning(), Contains(c.warning));
        EXPECT_EQ(repo->head(), head);
        // The file is still modified but unstaged: the refusal comes before the index is touched.
        EXPECT_EQ(git({"status", "--porcelain"}), "M a.txt");
    }
    // These refusals go to the log alone; no message box is raised for them.
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(CommitTest, InspectorShowsACommitFailureToTheUser)
{
    repo->file("a.txt", "one\n").commitAll("first");
    repo->file("a.txt", "two\n");
    const QString head = repo->head();
    // Another git holds the index lock: the index cannot be written, and the commit says so
    // before it stages anything.
    QFile lock(repo->path() + "/.git/index.lock");
    // The file's existence is the lock, so it can be empty and closed at once.
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    QProcess otherGit;
    otherGit.setWorkingDirectory(repo->path());
    // With --batch, cat-file waits for object names on its standard input, so this process stays
    // alive, with the repository as its working folder, for as long as the test needs it. The
    // refusal is expected to name its process id.
    otherGit.start("git", {"cat-file", "--batch"});
    ASSERT_TRUE(otherGit.waitForStarted(10000));

    commitFromInspector("msg", "Ada", "ada@example.com");

    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Git is working in this repository");
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Commit cannot start while a Git program (process %1) is working in "
                                                    "this repository. Try again when it has finished.")
                                         .arg(otherGit.processId()));
    EXPECT_EQ(repo->head(), head);
    // An empty list of staged names shows that a.txt was not added before the commit gave up.
    EXPECT_EQ(git({"diff", "--cached", "--name-only"}), QString());
    // End of input makes cat-file leave by itself, so the process is finished before its object is
    // destroyed.
    otherGit.closeWriteChannel();
    otherGit.waitForFinished(10000);
    QFile::remove(lock.fileName());
}

TEST_F(CommitTest, OneConflictedFileIsRefusedByTheInspectorAndOpensTheCommitDialog)
{
    makeConflict();
    const QString head = repo->head();
    // The unmerged entries are kept as text and compared at the end, to show that neither road
    // altered the conflict.
    const QString conflicted = git({"ls-files", "-u"});

    commitFromInspector("resolve", "Ada", "ada@example.com");
    explorer->commit();

    // One entry from each road, in calling order: first the inspector's message, then the dialog
    // opened by commit(). No DialogPrompts stands in front here, so the scripted answerer itself
    // replies to the dialog.
    ASSERT_EQ(prompts.shown.size(), 2);
    // The inspector refuses and names the road that resolves the file; the commit button takes it:
    // its dialog opens (cancelled here) instead of a refusal.
    EXPECT_EQ(prompts.shown[0].kind, "message");
    EXPECT_EQ(prompts.shown[0].title, "Merge commit");
    EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Information);
    EXPECT_EQ(prompts.shown[0].text,
              "Merge commit with conflict is WIP!\nOnly one conflict can be resolved in UI\n\na.txt is in conflict. "
              "Commit in the tool bar shows it under Diff Details: edit it there, Save and mark as resolved, then "
              "Commit Changes.");
    EXPECT_EQ(prompts.shown[1].kind, "exec");
    EXPECT_EQ(repo->head(), head);
    EXPECT_EQ(git({"ls-files", "-u"}), conflicted);
}

TEST_F(CommitTest, MergeInProgressIsCommittedWithBothParentsAndItsStateCleanedUp)
{
    // Each side adds a different file, so the merge has no conflict; --no-commit then stops it
    // with MERGE_HEAD written and the result staged, ready for the inspector to finish.
    repo->file("a.txt", "base\n").commitAll("base").branch("other").checkout("other");
    repo->file("b.txt", "theirs\n").commitAll("theirs").checkout("main");
    repo->file("c.txt", "ours\n").commitAll("ours");
    const QString ours = repo->head();
    const QString theirs = git({"rev-parse", "other"});
    ASSERT_EQ(runGit(repo->path(), {"merge", "--no-commit", "--no-ff", "other"}).exitCode, 0);
    ASSERT_TRUE(QFile::exists(repo->path() + "/.git/MERGE_HEAD"));

    commitFromInspector("Merge branch 'other'", "Ada", "ada@example.com");

    EXPECT_TRUE(prompts.shown.isEmpty());
    // rev-list prints the commit followed by its parents, and mid(1) drops the commit itself. The
    // order counts: the branch that was checked out must be the first parent.
    EXPECT_EQ(git({"rev-list", "--parents", "-1", "HEAD"}).split(' ').mid(1), QStringList({ours, theirs}));
    // If MERGE_HEAD stayed behind, git would still consider the merge unfinished and give the next
    // commit a second parent.
    EXPECT_FALSE(QFile::exists(repo->path() + "/.git/MERGE_HEAD"));
    EXPECT_FALSE(QFile::exists(repo->path() + "/.git/MERGE_MSG"));
    EXPECT_EQ(git({"ls-tree", "--name-only", "HEAD"}), "a.txt\nb.txt\nc.txt");
    EXPECT_TRUE(git({"status", "--porcelain"}).isEmpty());
    expectFsckClean();
}

TEST_F(CommitTest, CommitButtonCommitsTheCheckedFilesOnItsWorker)
{
    repo->file("a.txt", "one\n").file("b.txt", "one\n").file("d.txt", "doomed\n").commitAll("first");
    // b.txt changes size: git trusts an entry's time and size once the index is written a second
    // later than the file, and a same-size edit within the first commit's second would look clean.
    repo->file("a.txt", "two\n").file("b.txt", "two, longer\n").remove("d.txt");
    // The hook below sets neither name nor email, so the author of the commit has to come from
    // these stored credentials.
    Vantorel::DicVar* credentials = brantel::credentialsDocument.getVar("Credentials");
    credentials->get("name")->setValue("Grace Hopper");
    credentials->get("email")->setValue("grace@example.com");

    DialogPrompts dialogPrompts(prompts);
    QStringList listed;
    QString title;
    dialogPrompts.onExec = [&](QDialog* shown) {
        // The cast gives null for another kind of dialog, which is then answered as cancelled
        // instead of being filled in.
        auto* dialog = qobject_cast<brantel::views::CommitDialog*>(shown);
        if (!dialog)
            return int(QDialog::Rejected);
        title = dialog->windowTitle();
        auto* files = dialog->findChild<QTreeWidget*>("treeWidget_Cherry");
        // Notes each row and unchecks b.txt alone, so a.txt and the deleted d.txt are what gets
        // committed.
        for (int i = 0; i < files->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = files->topLevelItem(i);
            listed << item->text(0);
            if (item->text(0) == "b.txt")
                item->setCheckState(0, Qt::Unchecked);
        }
        dialog->setMessage("From the dialog");
        return int(QDialog::Accepted);
    };

    LogCapture capture;
    explorer->commit();

    EXPECT_EQ(title, "Commit Changes - repo (main)");
    // The deleted file is listed with the edited ones, so a deletion can be chosen or left out
    // like an edit.
    EXPECT_EQ(listed, QStringList({"a.txt", "b.txt", "d.txt"}));
    ASSERT_EQ(prompts.shown.size(), 1) << prompts.shown.last().text.toStdString();
    EXPECT_EQ(prompts.shown[0].kind, "exec");
    EXPECT_EQ(lastCommit("%B").trimmed(), "From the dialog");
    EXPECT_EQ(lastCommit("%an|%ae"), "Grace Hopper|grace@example.com");
    // b.txt is absent from the commit, and the status checked next still shows it as an unstaged
    // change: unchecking a file leaves its edit alone.
    EXPECT_EQ(git({"show", "--format=", "--name-status", "HEAD"}), "M\ta.txt\nD\td.txt");
    EXPECT_EQ(git({"status", "--porcelain"}), "M b.txt");
    EXPECT_THAT(capture.info(), Contains(StartsWith("Commit dialog created commit " + repo->head().toStdString())));
    expectFsckClean();
    EXPECT_EQ(explorer->repoDepth, 0);
    EXPECT_EQ(explorer->repository, nullptr);
}

// A file whose name is not UTF-8 cannot be named to libgit2 through the lists (the name holds a
// replacement character): both roads refuse before anything is staged, naming the file as git
// does; left unchecked in the dialog, it stays out of the commit and the rest is committed.
TEST_F(CommitTest, AFileNameThatIsNotUtf8IsRefusedNamingIt)
{
    repo->file("a.txt", "one\n").commitAll("first");
    // In Latin-1 the byte 0xE9 is an accented e, but followed by "." it is not valid UTF-8. The
    // array must outlive the guard declared next, which holds a pointer into it and removes the
    // file by that name when the test ends.
    const QByteArray latin1 = QFile::encodeName(repo->path()) + "/caf\xe9.txt";
    // Nor can QTemporaryDir remove it.
    const std::unique_ptr<const char, void (*)(const char*)> removeLatin1(latin1.constData(),
                                                                           [](const char* name) { ::unlink(name); });
    // Qt cannot name the file (its names are UTF-16): the bytes go to the system as they are.
    const auto writeLatin1 = [&](const QByteArray& bytes) {
        // O_TRUNC makes the second call replace the contents, so "changed" is a real edit of the
        // committed "x".
        const int file = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        EXPECT_EQ(::write(file, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(file);
    };
    writeLatin1("x\n");
    // git itself adds and commits the file, which makes it tracked; the later edit is then a
    // change that both roads would pick up.
    git({"add", "-A"});
    git({"commit", "-q", "-m", "latin1 name"});
    writeLatin1("changed\n");
    repo->file("a.txt", "two\n");
    const QString head = repo->head();
    // git writes such a byte in octal: 0xE9 is 233, which is 3*64 + 5*8 + 1, hence \351. The
    // doubled backslash puts a literal one in the expected text.
    const QString refusal = "The file name \"caf\\351.txt\" is not UTF-8, so Brantel cannot stage it. Rename it, "
                            "or commit it with git.";

    commitFromInspector("msg", "Ada", "ada@example.com");
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Commit Changes");
    EXPECT_EQ(prompts.shown[0].text, refusal);
    EXPECT_EQ(repo->head(), head);
    // a.txt could be staged without trouble, yet it is not: the refusal covers the whole commit.
    EXPECT_EQ(git({"diff", "--cached", "--name-only"}), QString());

    // The checked pass comes first because it is refused and changes nothing, so the unchecked
    // pass starts from the same two edits. The other order would commit a.txt before the refusal
    // could be tested.
    for (const bool uncheck : {false, true}) {
        SCOPED_TRACE(uncheck ? "unchecked" : "checked");
        prompts.shown.clear();
        DialogPrompts dialogPrompts(prompts);
        dialogPrompts.onExec = [&](QDialog* shown) {
            auto* dialog = qobject_cast<brantel::views::CommitDialog*>(shown);
            if (!dialog)
                return int(QDialog::Rejected);
            QTreeWidget* files = dialog->fileTree();
            // The odd file is picked out as whatever is not a.txt, since its displayed name does
            // not hold the original byte and is awkward to compare.
            for (int i = 0; i < files->topLevelItemCount(); ++i)
                if (uncheck && files->topLevelItem(i)->text(0) != "a.txt")
                    files->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
            dialog->setMessage("From the dialog");
            dialog->setName("Ada");
            dialog->setEmail("ada@example.com");
            return int(QDialog::Accepted);
        };
        explorer->commit();
        if (!uncheck) {
            // The dialog's own entry comes first, so the refusal is the second one.
            ASSERT_EQ(prompts.shown.size(), 2);
            EXPECT_EQ(prompts.shown[1].title, "Commit Changes");
            EXPECT_EQ(prompts.shown[1].text, refusal);
            EXPECT_EQ(repo->head(), head);
            EXPECT_EQ(git({"diff", "--cached", "--name-only"}), QString());
        } else {
            EXPECT_EQ(git({"show", "--format=", "--name-only", "HEAD"}), "a.txt");
            // The file is still modified and unstaged, shown by git in its quoted octal form.
            EXPECT_EQ(git({"status", "--porcelain"}), "M \"caf\\351.txt\"");
        }
    }
}

// Staged deletions and renames, committed from the dialog with every row checked and from the
// inspector: the new commit's tree is the one git would commit from the same index.
TEST_F(CommitTest, StagedDeletionsAndRenamesAreCommittedAsGitCommitsThem)
{
    // The dialog passes set no name or email and take them from here; the inspector passes type
    // the same identity by hand.
    Vantorel::DicVar* credentials = brantel::credentialsDocument.getVar("Credentials");
    credentials->get("name")->setValue("Grace Hopper");
    credentials->get("email")->setValue("grace@example.com");
    struct Case {
        const char* name;
        QStringList command;
        const char* changes; // git's name-status of the commit git would make
    };
    // The rename is expected as one addition and one deletion because the check runs with
    // --no-renames, which does not depend on git's similarity guess.
    const std::vector<Case> cases = {
        {"untracked from the index, kept on disk", {"rm", "-q", "--cached", "tests/README.md"}, "D\ttests/README.md"},
        {"removed from index and disk", {"rm", "-q", "tests/README.md"}, "D\ttests/README.md"},
        {"renamed", {"mv", "tests/README.md", "moved.md"}, "A\tmoved.md\nD\ttests/README.md"},
    };
    for (const bool fromDialog : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fromDialog ? " (dialog)" : " (inspector)"));
            // Returns the repository to a known state between passes: the index and tracked files
            // go back to HEAD, untracked leftovers are deleted, and moved.md, which an earlier
            // rename pass committed, is removed so that the next base commit drops it.
            runGit(repo->path(), {"reset", "-q", "--hard"}); // fails before the first commit
            runGit(repo->path(), {"clean", "-q", "-fd"});
            runGit(repo->path(), {"rm", "-q", "-f", "--ignore-unmatch", "moved.md"});
            // The text names the case and the road, so the file's content differs on every pass.
            repo->file("tests/README.md", QByteArray("readme ") + c.name + (fromDialog ? " d\n" : " i\n"))
                .file("keep.txt", "keep\n")
                .commitAll("base");
            git(c.command);
            // write-tree stores the tree of the index as it stands without making a commit, which
            // gives exactly the tree git would commit now. It must run before the program touches
            // the index.
            const QString expectedTree = git({"write-tree"});
            const QString before = repo->head();
            if (fromDialog) {
                DialogPrompts dialogPrompts(prompts);
                dialogPrompts.onExec = [](QDialog* shown) {
                    auto* dialog = qobject_cast<brantel::views::CommitDialog*>(shown);
                    if (!dialog)
                        return int(QDialog::Rejected);
                    dialog->setMessage("staged changes");
                    return int(QDialog::Accepted);
                };
                explorer->commit();
            } else {
                commitFromInspector("staged changes", "Grace Hopper", "grace@example.com");
            }
            // Compared first and fatally, because without a new commit the checks below would
            // describe the base commit.
            ASSERT_NE(repo->head(), before) << (prompts.shown.isEmpty() ? "" : prompts.shown.last().text.toStdString());
            EXPECT_EQ(git({"rev-parse", "HEAD^{tree}"}), expectedTree);
            EXPECT_EQ(git({"show", "--format=", "--name-status", "--no-renames", "HEAD"}), c.changes);
            // In the first case the file is still on disk, so a road that staged from the working
            // folder would bring it back into the index; it must stay out.
            EXPECT_TRUE(git({"ls-files", "tests/README.md"}).isEmpty());
            expectFsckClean();
        }
    }
}

TEST_F(CommitTest, OpeningTheDialogAsksTheCollaborationServerForTheMessage)
{
    repo->file("a.txt", "one\n").commitAll("first");
    repo->file("a.txt", "two\n");
    Vantorel::DicVar* credentials = brantel::credentialsDocument.getVar("Credentials");
    credentials->get("name")->setValue("Grace Hopper");
    credentials->get("email")->setValue("grace@example.com");
    brantel::test::HttpFake fake;
    ASSERT_TRUE(fake.listen());
    // The JSON value decodes to "Change a" with the quotation marks as part of the string. The
    // dialog is expected to show it without them.
    fake.route("POST", "/generate_commit_message",
               brantel::test::HttpResponse{200, "application/json", R"({"commit_message":"\"Change a\""})"});
    // Holds the unreachable address from SetUp, which is put back as soon as the commit is done.
    const Vantorel::Str previous = brantel::collaborationServerBaseUrl;
    brantel::collaborationServerBaseUrl = Vantorel::Str(fake.baseUrl().toUtf8().constData());

    DialogPrompts dialogPrompts(prompts);
    // The hook replaces the dialog's own event loop, so the wait inside it is what lets the
    // server's reply arrive.
    dialogPrompts.onExec = [&](QDialog* shown) {
        auto* dialog = qobject_cast<brantel::views::CommitDialog*>(shown);
        if (!dialog)
            return int(QDialog::Rejected);
        // The request left when the dialog opened; the user only waits and commits.
        EXPECT_TRUE(QTest::qWaitFor([dialog] { return dialog->getMessage() == "Change a"; }, 10000))
            << dialog->getMessage().toStdString();
        return int(QDialog::Accepted);
    };
    explorer->commit();
    brantel::collaborationServerBaseUrl = previous;

    // Fatal, because the next line takes the first request; it also shows that opening the dialog
    // asks once.
    ASSERT_EQ(fake.requests().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(fake.requests().first().body).object();
    // The diff is the sole field sent: no name, email or path stands beside it.
    EXPECT_EQ(body.keys(), QStringList{"diff"});
    EXPECT_THAT(body.value("diff").toString().toStdString(), HasSubstr("diff --git a/a.txt b/a.txt"));
    EXPECT_EQ(lastCommit("%B").trimmed(), "Change a");
}

TEST_F(CommitTest, CommitButtonShowsAWorkerFailureAndACancelCommitsNothing)
{
    repo->file("a.txt", "one\n").commitAll("first");
    repo->file("a.txt", "two\n");
    const QString head = repo->head();

    DialogPrompts dialogPrompts(prompts);
    explorer->commit(); // no hook: the dialog is cancelled
    EXPECT_EQ(repo->head(), head);

    dialogPrompts.onExec = [](QDialog* shown) {
        // Spaces and a line break count as no message. The text shown for it is the same one that
        // commitWorker reports for a blank message.
        static_cast<brantel::views::CommitDialog*>(shown)->setMessage("  \n ");
        return int(QDialog::Accepted);
    };
    explorer->commit();

    // The entries are the cancelled dialog, the accepted dialog and then the warning, so the
    // warning is at index 2.
    ASSERT_EQ(prompts.shown.size(), 3);
    EXPECT_EQ(prompts.shown[2].title, "Commit Changes");
    EXPECT_EQ(prompts.shown[2].text, "Commit message is empty.");
    EXPECT_EQ(prompts.shown[2].icon, QMessageBox::Warning);
    EXPECT_EQ(repo->head(), head);
    EXPECT_EQ(git({"status", "--porcelain"}), "M a.txt");
    EXPECT_EQ(explorer->repoDepth, 0);
}

// commitWorker on its own, on a handle of the test's.
class CommitWorkerTest : public CommitTest {
protected:
    // Opens a handle separate from the explorer's and wraps it for the caller. If opening fails
    // the pointer stays null and the expectation records libgit2's message, but the test goes on.
    RepositoryHandle open() const
    {
        git_repository* raw = nullptr;
        EXPECT_EQ(git_repository_open(&raw, repo->path().toUtf8().constData()), 0)
            << brantel::git::lastGitErrorMessage();
        return RepositoryHandle(raw);
    }
};

TEST_F(CommitWorkerTest, ReportsStepsAndCommitsWithoutParentInAnEmptyRepository)
{
    // Nothing is committed beforehand, so HEAD has no commit to point to and the new one must be a
    // root commit.
    repo->file("a.txt", "one\n");
    RepositoryHandle handle = open();
    CommitResult result;
    QStringList steps;
    // The first list holds paths to stage and the second paths to remove. The callback is
    // optional; other calls here leave it out.
    ASSERT_TRUE(commitWorker(handle.get(), {"a.txt"}, {}, "Ada", "ada@example.com", "  first \n", result,
                             [&steps](const QString& step) { steps << step; }))
        << result.error.toStdString();
    // The steps are reported in this order, and the deletion step is reported even though the
    // removal list is empty.
    EXPECT_THAT(steps, ElementsAre("Preparing commit signature...", "Staging deleted files...",
                                   "Staging selected files...", "Writing tree...", "Creating commit object..."));
    EXPECT_EQ(result.commitId, repo->head());
    EXPECT_TRUE(result.error.isEmpty());
    // With --parents a root commit prints its own id and nothing more, so equality with HEAD
    // proves both that there is one commit and that it has no parent.
    EXPECT_EQ(git({"rev-list", "--parents", "HEAD"}), repo->head());
    // The message is kept untrimmed.
    EXPECT_EQ(runGit(repo->path(), {"cat-file", "-p", "HEAD"}).out.section("\n\n", 1), "  first \n");
}

TEST_F(CommitWorkerTest, FailuresLeaveHeadAndReportTheirText)
{
    repo->file("a.txt", "one\n").file("b.txt", "two\n").commitAll("first");
    const QString head = repo->head();
    struct Case {
        const char* label;
        QStringList stage, remove;
        QString name, message;
        std::string error;
    };
    // The first two cases fail before anything is removed. The last gets past the removal of b.txt
    // and fails on missing.txt, so b.txt ends up gone from the index while still on disk, which
    // git shows as deleted and untracked at once. Errors are matched by their beginning because
    // the staging error continues with further detail.
    const std::vector<Case> cases = {
        {"blank message", {"a.txt"}, {}, "Ada", " \n\t", "Commit message is empty."},
        {"no name", {"a.txt"}, {}, "", "msg",
         "Unable to create a commit signature. Please verify author name and email."},
        {"missing file", {"missing.txt"}, {"b.txt"}, "Ada", "msg", "Unable to stage missing.txt: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh handle for each case, so no index loaded by an earlier failure is carried over.
        RepositoryHandle handle = open();
        CommitResult result;
        EXPECT_FALSE(commitWorker(handle.get(), c.stage, c.remove, c.name, "ada@example.com", c.message, result));
        EXPECT_FALSE(result.ok);
        EXPECT_THAT(result.error.toStdString(), StartsWith(c.error));
        EXPECT_TRUE(result.commitId.isEmpty());
        EXPECT_EQ(repo->head(), head);
    }
    // The removals of the failed run stay written to the index, the additions do not.
    EXPECT_EQ(git({"status", "--porcelain"}), "D  b.txt\n?? b.txt");

    CommitResult result;
    // A null repository is reported through the result like other failures, with false returned.
    EXPECT_FALSE(commitWorker(nullptr, {}, {}, "Ada", "a@b", "m", result));
    EXPECT_EQ(result.error, "Repository is not available.");
}

TEST_F(CommitWorkerTest, APathInBothListsIsOnlyRemovedAndUnknownRemovalsPassSilently)
{
    repo->file("a.txt", "one\n").file("b.txt", "two\n").commitAll("first");
    repo->file("a.txt", "changed\n").file("b.txt", "changed\n");
    RepositoryHandle handle = open();
    CommitResult result;
    // b.txt is in both lists and changed on disk, yet removal wins: it is committed as deleted
    // instead of modified. The unknown path in the removal list is not an error.
    ASSERT_TRUE(commitWorker(handle.get(), {"a.txt", "b.txt"}, {"b.txt", "never-there.txt"}, "Ada",
                             "ada@example.com", "second", result))
        << result.error.toStdString();
    EXPECT_EQ(git({"show", "--format=", "--name-status", "HEAD"}), "M\ta.txt\nD\tb.txt");
    expectFsckClean();
}

TEST_F(CommitTest, CommitHeadFillsTheNodeFromHead)
{
    // Without a commit there is no head to read, so the result is empty and the node keeps an
    // empty id.
    RevNode empty;
    EXPECT_EQ(text(explorer->commitHead(&empty)), "");
    EXPECT_EQ(text(empty.id), "");

    repo->file("a.txt", "one\n").commitAll("first message");
    RevNode node;
    // The node is optional: with null the id is still returned and there is nothing to fill.
    EXPECT_EQ(text(explorer->commitHead(nullptr)), repo->head().toStdString());
    EXPECT_EQ(text(explorer->commitHead(&node)), repo->head().toStdString());
    EXPECT_EQ(text(node.id), repo->head().toStdString());
    // The message is the commit's full text, including the newline git puts at its end.
    EXPECT_EQ(text(node.message), "first message\n");
    EXPECT_EQ(text(node.authorName), lastCommit("%an").toStdString());
    EXPECT_EQ(text(node.authorEmail), lastCommit("%ae").toStdString());
    // The date is compared with the committer date in local time, to the second.
    EXPECT_EQ(text(node.date),
              git({"log", "-1", "--date=format-local:%Y-%m-%d %H:%M:%S", "--format=%cd"}).toStdString());
    // Ten characters of date, a space and eight of time, which rules out a trailing zone or
    // fraction.
    EXPECT_EQ(node.date.length(), 19);
    EXPECT_EQ(explorer->repoDepth, 0);
}

TEST(DiffFilePaths, ListsEachHeaderPathOnceUnquotedAndWithoutSidePrefix)
{
    // The header lines give src/x.cpp, then my file.txt without quotes, then new.txt, the new side
    // of the rename. The index line is skipped, the repeated src/x.cpp is not listed again, and
    // the last line does not count because the header text is not at its start.
    const QString patch = "diff --git a/src/x.cpp b/src/x.cpp\n"
                          "index 1..2\n"
                          "diff --git \"a/my file.txt\" \"b/my file.txt\"\n"
                          "diff --git a/old.txt b/new.txt\n"
                          "diff --git a/src/x.cpp b/src/x.cpp\n"
                          "not a diff --git line\n";
    const Vantorel::List<Vantorel::Str> paths = brantel::explorer::diffFilePaths(patch);
    std::vector<std::string> texts;
    for (int i = 0; i < paths.getCount(); ++i)
        texts.push_back(text(paths.get(i)));
    EXPECT_THAT(texts, ElementsAre("src/x.cpp", "my file.txt", "new.txt"));

    // Filled beforehand to show that a header that cannot be parsed clears both outputs instead of
    // leaving old values in them.
    QString oldPath = "stale", newPath = "stale";
    EXPECT_FALSE(brantel::explorer::parseDiffGitHeader("diff --git onlyone", oldPath, newPath));
    EXPECT_TRUE(oldPath.isEmpty());
    EXPECT_TRUE(newPath.isEmpty());
}

} // namespace
