// A rewrite never takes away work it did not make: killed while git itself writes, stopped and
// restored after the user went on working, with references that other programs move meanwhile.
// Every row checks the references, the reflog, every work-tree file, the index and fsck.
#include "HistoryPublishingReviewDialog.h"
#include "HistoryRewriteEngine.h"
#include "RewriteJournal.h"
#include "RewriteReadinessCheck.h"
#include "SafetySnapshot.h"

#include "AppData.h"
#include "AppTestSupport.h"
#include "GitExecutable.h"
#include "PrivacyAuditJob.h"
#include "PublishTestSupport.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

#include <csignal>
#include <functional>
#include <optional>

#include <unistd.h>

using namespace brantel;
using namespace brantel::publish;
using namespace brantel::test;

namespace {

// A file as a safety snapshot keeps it: tracked work in its tree, an untracked file in its third
// parent, as `git stash -u` keeps them.
QByteArray keptInSnapshot(const QString& repo, const QString& snapshot, const QString& path) {
    // A probe by exit code, since "cat-file -e" prints no content and exits 0 when the object
    // exists. For a.txt edited in the work tree, snapshot:a.txt exists and is read; for an
    // untracked c.txt the probe fails and snapshot^3:c.txt is read. A probe that times out also
    // leads to the third parent.
    QProcess probe;
    probe.setWorkingDirectory(repo);
    probe.start(QStringLiteral("git"), {"cat-file", "-e", snapshot + ":" + path});
    const bool inTree = probe.waitForFinished(60000) && probe.exitCode() == 0;
    return gitBytes(repo, {"show", (inTree ? snapshot : snapshot + "^3") + ":" + path});
}

// Everything of a repository that an outcome speaks about.
struct RepoState {
    // Keyed by full ref name with the object id as value, so two states can be compared as one
    // text, and a ref that appeared or vanished shows up just as one that moved.
    QMap<QString, QString> refs;
    QStringList mainReflog;
    QMap<QString, QByteArray> files; // every work-tree file: tracked, untracked and ignored
    QString index;                   // "git ls-files -s"
    QString headRef;                 // "git symbolic-ref HEAD", empty when detached
    QString head;
};

// Reads the disk and not git, so that a file git ignores or does not track is compared as strictly
// as a tracked one. The keys are relative to the root, with QMap keeping them sorted, which makes
// the text of two states comparable.
QMap<QString, QByteArray> workTreeFiles(const QString& root) {
    QMap<QString, QByteArray> files;
    // Hidden is needed for .gitignore, which the iterator would otherwise pass over.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        // Compares ".git" as a whole name and ".git/" as a prefix, so git's own data is skipped
        // while .gitignore stays in the map.
        if (relative == ".git" || relative.startsWith(".git/"))
            continue;
        QFile file(path);
        // A marker takes the place of the bytes when a file cannot be opened; an empty value would
        // make it look like an empty file.
        files.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

// Taken several times in a test, before the rewrite, before the restore and after it. It must run
// while no git is at work in the repository, because the values are read by separate git calls one
// after the other.
RepoState stateOf(const RepoBuilder& repo) {
    RepoState state;
    state.refs = refs(repo);
    state.mainReflog = reflog(repo, "refs/heads/main");
    state.files = workTreeFiles(repo.path());
    state.index = repo.git({"ls-files", "-s"});
    // With -q, symbolic-ref prints nothing and exits non-zero on a detached HEAD. A rebase that
    // stopped half way leaves HEAD detached, so this is an ordinary case here and the empty output
    // is the value wanted.
    state.headRef = runGit(repo.path(), {"symbolic-ref", "-q", "HEAD"}).out.trimmed();
    state.head = repo.head();
    return state;
}

// The history every row rewrites: a committed secret, an ignored build log beside the tracked
// files, another branch and a remote-tracking ref.
void buildHistory(RepoBuilder& repo) {
    // Four commits on main, with one file new in most steps: a.txt in "root", secret.txt in "add
    // secret", b.txt in "c2", c.txt in "c3". The rows depend on this order: a file that a later
    // commit adds is not there yet while the rebase is stopped at an earlier one.
    repo.file(".gitignore", "*.log\n").file("a.txt", "a\n").commitAll("root");
    repo.file("secret.txt", "token=abc\n").commitAll("add secret");
    repo.file("b.txt", "b\n").commitAll("c2");
    repo.file("c.txt", "c\n").commitAll("c3");
    repo.branch("keep");
    // HEAD is c3 here, so the remote-tracking ref stands on c2, a commit the plans rewrite. A
    // rewrite must leave this ref on the old c2.
    repo.git({"update-ref", "refs/remotes/origin/main", repo.git({"rev-parse", "HEAD~1"})});
    // Written after the last commitAll and matched by "*.log", so no commit holds it. Lost once,
    // it could not be brought back from git, which is why the file comparisons include it.
    repo.file("build.log", "ignored build output\n");
}

// The content edit stops the rebase at the second commit, and the message edit follows on the
// third. "root" keeps its id, while "add secret", "c2" and "c3" get new ones, the last just
// because its parent changed.
RewritePlan secretPlan(const RepoBuilder& repo) {
    RewritePlan plan;
    plan.insert(commitWithSubject(repo, "add secret"), fileEntry("secret.txt", "token=\n"));
    plan.insert(commitWithSubject(repo, "c2"), messageEntry("c2 reworded"));
    return plan;
}

// The same two edits as secretPlan, written as JSON because the driver is a process of its own and
// gets the plan by path. Keep both in step: the rows look for "c2 reworded" and for the old
// subjects in the questions.
void writePlanFile(const QString& path, const RepoBuilder& repo) {
    QJsonArray plan;
    plan.append(QJsonObject{{"commit", commitWithSubject(repo, "add secret")},
                            {"edits", QJsonArray{QJsonObject{{"path", "secret.txt"}, {"content", "token=\n"}}}}});
    plan.append(QJsonObject{{"commit", commitWithSubject(repo, "c2")}, {"message", "c2 reworded"}});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(plan).toJson());
}

// The safety snapshot a text names ("refs/brantel/safety/<date>-<time>"); empty when none.
QString snapshotNamedIn(const QString& text) {
    // The last group allows a counter after the time, so 20200101-000000 and 20200101-000000-2
    // both match in full. Without a match captured(0) is empty, which the callers take as "no
    // snapshot was named".
    static const QRegularExpression ref(QStringLiteral("refs/brantel/safety/[0-9]{8}-[0-9]{6}(-[0-9]+)?"));
    return ref.match(text).captured(0);
}

// Readable in a failure message.
std::string lines(const QMap<QString, QString>& refs) {
    QStringList text;
    for (auto ref = refs.cbegin(); ref != refs.cend(); ++ref)
        text << ref.key() + ' ' + ref.value();
    return text.join('\n').toStdString();
}

// This text is also what the tests compare, so contents count without the whitespace at their
// start and end. Where the exact bytes matter, a test compares the QByteArray itself.
std::string lines(const QMap<QString, QByteArray>& files) {
    QStringList text;
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        text << file.key() + ": " + QString::fromUtf8(file.value()).trimmed();
    return text.join('\n').toStdString();
}

// These branches are where a restore puts a branch tip that had moved before it resets the branch.
// An empty list therefore means that the restore found nothing to keep this way.
QStringList restoreRefs(const QMap<QString, QString>& refs) {
    QStringList names;
    for (const QString& ref : refs.keys())
        if (ref.startsWith("refs/heads/brantel/history-restore-"))
            names << ref;
    return names;
}

// In the order the boxes were shown since prompts.shown was last cleared; the tests compare whole
// lists, so an extra or repeated box fails them too.
QStringList shownTitles(const ScriptedPrompts& prompts) {
    QStringList titles;
    for (const ScriptedPrompts::Shown& shown : prompts.shown)
        titles << shown.title;
    return titles;
}

// The restore from the journal of a failed run, confirmed as the user confirms its question.
RewriteResult confirmedRestore(const RepoBuilder& repo, const RewriteJob& job, const RewriteResult& failed) {
    // The confirmation hands back inspectedState and restoreRef from the failed result, which ties
    // the answer to the state the question was asked about. The journal is read again from disk,
    // as a later session of the program would have to do.
    QString damage;
    const std::optional<RewriteJournal> journal = readRewriteJournal(job.gitDir, &damage);
    // EXPECT and an early return, because googletest's ASSERT macros work only in functions that
    // return void. The caller then gets a default result next to the recorded failure.
    EXPECT_TRUE(journal) << damage.toStdString();
    if (!journal)
        return RewriteResult{};
    return restoreInterruptedRewrite("git", repo.path(), *journal, {},
                                     RestoreConfirmation{failed.inspectedState, failed.restoreRef});
}

// Killed at a point of a rewrite (the driver's whole process group, git and all), maybe after
// the user went on working; then Stop and Restore from the review window. Where the restore
// would take away work it asks first: cancelled it changes nothing; confirmed it keeps later
// commits on a branch of their own and puts everything else back as it was.
TEST(RewriteSafety, StopAndRestoreTakesNothingTheRewriteDidNotMake) {
    OffscreenApp app;
    // Process-wide setting; it is put back at the end of the test so that later tests do not
    // inherit it.
    setProgramFolder(binaryDir() + "/app");
    struct Row {
        const char* name;
        QString pattern;
        QString stopPath; // git stops while it writes this file; empty: the wrapper blocks
        bool after;       // block once the real git has run
        std::function<void(RepoBuilder&)> laterWork;
        bool asks;
        QStringList lostFiles;
        bool keepsCommits;
        QString untrackedStays = {}; // a file the user made that no commit tracks: it stays
    };
    // The pattern picks the moment of the kill. At "rebase --interactive" or "--continue" git is
    // still replaying. After "commit --amend" the rebase is stopped with HEAD detached and main
    // still on its old tip. At "merge-base --is-ancestor" the replay is over and main already
    // points to the rewritten commits. That last difference decides further down whether a branch
    // with the moved tip is expected.
    const Row rows[] = {
        {"killed while git writes the first replayed commit", "*\"rebase --interactive\"*", "secret.txt", false, nullptr,
         false, {}, false},
        {"killed while git writes a commit replayed by rebase --continue", "*\"rebase --continue\"*", "b.txt", false,
         nullptr, false, {}, false},
        {"new commits after the rewrite finished", "*\"merge-base --is-ancestor\"*", QString(), false,
         [](RepoBuilder& repo) { repo.file("d.txt", "later\n").commitAll("later work"); }, true, {}, true},
        {"tracked edits after the rewrite finished", "*\"merge-base --is-ancestor\"*", QString(), false,
         [](RepoBuilder& repo) { repo.file("a.txt", "edited by the user\n"); }, true, {"a.txt"}, false},
        {"the user aborted the rebase and committed", "*\"commit --amend\"*", QString(), true,
         [](RepoBuilder& repo) {
             // The abort puts HEAD back on main at its old tip, so the commit that follows sits on
             // the original c3. The tip then differs from the recorded one through the user's work
             // alone, with no rewritten commit below it.
             repo.git({"rebase", "--abort"});
             repo.file("d.txt", "later\n").commitAll("later work");
         },
         true, {}, true},
        {"a tracked edit on another branch the user switched to", "*\"merge-base --is-ancestor\"*", QString(), false,
         [](RepoBuilder& repo) { repo.checkout("keep").file("b.txt", "edited on keep\n"); }, true, {"b.txt"}, false},
        {"a new file staged on the stopped rebase", "*\"commit --amend\"*", QString(), true,
         [](RepoBuilder& repo) { repo.file("n.txt", "new\n").stage({"n.txt"}); }, true, {"n.txt"}, false},
        {"the user amended the rewritten tip with a file change", "*\"merge-base --is-ancestor\"*", QString(), false,
         [](RepoBuilder& repo) {
             // Amending replaces the rewritten c3 with a commit that is the user's own. The
             // restore has to see it as later work although it stands in the place of one of the
             // rewrite's commits.
             repo.file("a.txt", "amended by the user\n");
             // As a user does it: now, after the rewrite started (the fixture's commits are dated 2023).
             QProcess amend;
             amend.setWorkingDirectory(repo.path());
             amend.start("git", {"commit", "-q", "-a", "--amend", "-m", "c3 amended by the user"});
             // Gives git an end of file on its standard input, so that it cannot sit waiting for
             // input until the timeout.
             amend.closeWriteChannel();
             ASSERT_TRUE(amend.waitForFinished(60000));
             ASSERT_EQ(amend.exitCode(), 0) << amend.readAllStandardError().toStdString();
         },
         true, {}, true},
        {"an untracked file that no commit tracks, made on the stopped rebase", "*\"commit --amend\"*", QString(), true,
         [](RepoBuilder& repo) { repo.file("notes.txt", "the user's notes\n"); }, false, {}, false, "notes.txt"},
        {"an untracked file where the original branch tracks one", "*\"commit --amend\"*", QString(), true,
         [](RepoBuilder& repo) { repo.file("c.txt", "the user's own c\n"); }, true, {"c.txt"}, false},
    };
    // Each row builds a fresh repository, since a row ends with a backup branch and perhaps a
    // snapshot that would change the refs expected by the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PublishFixture fixture;
        auto repo = fixture.repository();
        buildHistory(*repo);
        const RepoState before = stateOf(*repo);
        const QString gitDir = repo->git({"rev-parse", "--absolute-git-dir"});
        writePlanFile(fixture.path("plan.json"), *repo);
        const QString wrapperFolder = fixture.path("wrapper");
        QDir().mkpath(wrapperFolder);
        // A stopPath wins over the after flag. The first row has "secret.txt" and so stops inside
        // git's own checkout; the "commit --amend" rows let the real amend finish and then block;
        // the "merge-base" rows block before the real command runs.
        const QString snippet = !row.stopPath.isEmpty() ? stopWhileWritingSnippet(wrapperFolder, row.stopPath)
                                : row.after            ? blockAfterSnippet()
                                                       : blockBeforeSnippet();
        const QString wrapper = writeGitWrapper(wrapperFolder, {{row.pattern, snippet}});

        QProcess driver;
        // The rewrite runs in a separate program because it is to die by SIGKILL, which no handler
        // or destructor sees. What is left on disk is then what a crash would leave.
        driver.setProgram(programDir() + "/brantel_rewrite_driver");
        driver.setArguments({repo->path(), wrapper, rebaseTodoHelper(), kTestBackup, fixture.path("plan.json")});
        // setsid runs in the child before the program starts and makes it leader of a new process
        // group whose id is its own pid. Without it the driver would share the test's group, and
        // there would be no group of its own to kill.
        driver.setChildProcessModifier([] { ::setsid(); });
        driver.start();
        ASSERT_TRUE(driver.waitForStarted(10000));
        // The kill must not come earlier: until the wrapper or git reports that it is blocked, the
        // rewrite may not have reached the row's point.
        ASSERT_TRUE(waitForBlocked(wrapperFolder)) << driver.readAllStandardError().toStdString();
        // A negative pid addresses the whole group, so the wrapper's shell and the git below it
        // die together with the driver and cannot go on writing while the state is read.
        ASSERT_EQ(::kill(-static_cast<pid_t>(driver.processId()), SIGKILL), 0);
        ASSERT_TRUE(driver.waitForFinished(10000));
        if (!row.stopPath.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(gitDir + "/index.lock")) << "git was killed while it held the index";
        }
        // The journal is what a restore starts from. If it were missing, the review window would
        // have no interrupted rewrite to offer Stop and Restore for.
        ASSERT_TRUE(QFileInfo::exists(rewriteJournalPath(gitDir)));
        // The user's git commands would refuse to work while index.lock exists, so the locks of
        // the killed git go first, as a user would have to remove them. Rows without later work
        // keep theirs and meet the question about lock files instead.
        if (row.laterWork) {
            for (const QString& lock : leftoverGitLockFiles(gitDir))
                QFile::remove(lock);
            row.laterWork(*repo);
        }
        // The state just before the restore. A cancelled restore must leave precisely this, and
        // the bytes expected in the safety snapshot come from here too.
        const RepoState worked = stateOf(*repo);
        QString fsck;
        EXPECT_TRUE(fsckClean(*repo, &fsck)) << fsck.toStdString();

        ScriptedPrompts prompts;
        auto* dialog = openReadyReview(repo->path());
        ASSERT_NE(dialog, nullptr);
        QPushButton* stopAndRestore = buttonWithText(*dialog, "Stop and Restore");
        ASSERT_NE(stopAndRestore, nullptr);
        ASSERT_TRUE(stopAndRestore->isEnabled());
        // Clears the earlier boxes, queues a Yes in case the lock question comes first, and then
        // waits for one of the boxes that end the attempt. The lock question is not among them,
        // because the restore goes on after it.
        auto clickAndWait = [&] {
            prompts.shown.clear();
            if (!leftoverGitLockFiles(gitDir).isEmpty())
                prompts.answer(QMessageBox::Yes); // "Git lock files left behind"
            stopAndRestore->click();
            return QTest::qWaitFor(
                [&] {
                    // Both conditions are needed: the restore runs in the background after the
                    // click, and a box seen while it still runs would let the test read a half
                    // restored repository.
                    return !dialog->isRewriteRunning() &&
                           (shownTitles(prompts).contains("Later work would be lost") ||
                            shownTitles(prompts).contains("History restored") ||
                            shownTitles(prompts).contains("History rewrite not restored"));
                },
                120000);
        };

        if (row.asks) {
            // Queued before the click and meant for the first box. The rows that ask all have
            // later work, so their lock files are already gone and no lock question can take this
            // answer.
            prompts.answer(QMessageBox::Cancel);
            ASSERT_TRUE(clickAndWait());
            // Lets pending events run, so that a second box waiting in the event queue would show
            // up in the list compared next.
            QTest::qWait(0);
            ASSERT_EQ(shownTitles(prompts), QStringList{"Later work would be lost"});
            const QString question = prompts.shown.last().text;
            // The question lists a path on a line of its own, indented by two spaces. Matching the
            // indent and both line ends keeps "a.txt" from being found inside a longer name.
            for (const QString& path : row.lostFiles)
                EXPECT_TRUE(question.contains("\n  " + path + "\n")) << question.toStdString();
            // The subject is read from the tip as the user left it, so the same check serves
            // "later work" and "c3 amended by the user".
            if (row.keepsCommits) {
                const QString later = repo->git({"log", "-1", "--format=%s", worked.refs.value("refs/heads/main")});
                EXPECT_TRUE(question.contains(" " + later + "\n")) << question.toStdString();
            }
            // The leading space and the line end make these match a whole last word or subject: "
            // c3\n" finds a listed commit "c3" but not "c3 amended by the user", which is the
            // user's commit and belongs in the question.
            for (const char* own : {" c3\n", " c2 reworded\n", " add secret\n"})
                EXPECT_FALSE(question.contains(own)) << "the rewrite's own commit is not later work: " << question.toStdString();
            EXPECT_TRUE(QFileInfo::exists(rewriteJournalPath(gitDir)));
            // Cancelling is compared with the state after the user's work, not with the one before
            // the rewrite: refs, files, index and HEAD stay as they are, and the journal stays so
            // that the restore can be started again.
            const RepoState declined = stateOf(*repo);
            EXPECT_EQ(lines(declined.refs), lines(worked.refs));
            EXPECT_EQ(lines(declined.files), lines(worked.files));
            EXPECT_EQ(declined.index, worked.index);
            EXPECT_EQ(declined.head, worked.head);
            EXPECT_EQ(declined.headRef, worked.headRef);
            EXPECT_TRUE(dialog->statusText().startsWith("Stop and Restore cancelled; nothing was changed."));
            prompts.answer(QMessageBox::Yes);
            prompts.shown.clear();
            stopAndRestore->click();
            // The size test ends the wait also when an unforeseen second box comes; the comparison
            // after it then fails at once with the titles instead of running into the timeout.
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownTitles(prompts).contains("History restored") ||
                                                     shownTitles(prompts).contains("History rewrite not restored") ||
                                                     shownTitles(prompts).size() > 1; },
                                        120000))
                << shownTitles(prompts).join(", ").toStdString();
            EXPECT_EQ(shownTitles(prompts), QStringList({"Later work would be lost", "History restored"}));
        } else {
            ASSERT_TRUE(clickAndWait());
            QStringList expected;
            // Only the rows killed while git was writing reach this point with a lock file; the
            // row with the untracked notes had its locks removed before the later work.
            if (!row.stopPath.isEmpty())
                expected << "Git lock files left behind";
            expected << "History restored";
            EXPECT_EQ(shownTitles(prompts), expected);
        }

        const RepoState after = stateOf(*repo);
        // Starts from the refs before the rewrite and adds just what the row allows: the backup
        // branch, a named snapshot, a branch for a moved tip. Comparing the full set means that a
        // stray ref left behind fails the row as well.
        QMap<QString, QString> expectedRefs = before.refs;
        expectedRefs.insert("refs/heads/" + kTestBackup, before.head);
        // The files the confirmed restore replaced wait in the safety snapshot the box names.
        const QString snapshot = snapshotNamedIn(prompts.shown.last().text);
        // Snapshot and lost files go together in both directions: a restore that replaces no file
        // of the user must not name one.
        EXPECT_EQ(snapshot.isEmpty(), row.lostFiles.isEmpty()) << prompts.shown.last().text.toStdString();
        for (const QString& path : row.lostFiles)
            EXPECT_EQ(keptInSnapshot(repo->path(), snapshot, path), worked.files.value(path)) << path.toStdString();
        // The id of the snapshot cannot be known beforehand, so it is taken from the repository.
        // The check still bites: were the ref missing, the expected set would hold a name that the
        // other lacks.
        if (!snapshot.isEmpty())
            expectedRefs.insert(snapshot, after.refs.value(snapshot));
        const QStringList kept = restoreRefs(after.refs);
        // A branch tip that moved, to the rewrite's commits or to the user's, is kept.
        const QString tipBeforeRestore = worked.refs.value("refs/heads/main");
        // Guards the row table itself: a row that claims kept commits must really have moved main,
        // otherwise the branch checks that follow would be skipped.
        if (row.keepsCommits) {
            EXPECT_NE(tipBeforeRestore, before.head);
        }
        // Wider than keepsCommits. In the row with tracked edits after the rewrite the user
        // committed nothing, yet main already points to the rewritten commits, so that tip is kept
        // on a branch as well.
        if (tipBeforeRestore != before.head) {
            ASSERT_EQ(kept.size(), 1);
            // mid(11) drops "refs/heads/", which is 11 characters long, because the box names the
            // branch in its short form.
            EXPECT_TRUE(prompts.shown.last().text.contains("on branch " + kept.first().mid(11) + "."))
                << prompts.shown.last().text.toStdString();
            EXPECT_EQ(after.refs.value(kept.first()), tipBeforeRestore);
            expectedRefs.insert(kept.first(), tipBeforeRestore);
        } else {
            EXPECT_TRUE(kept.isEmpty());
        }
        EXPECT_EQ(lines(after.refs), lines(expectedRefs));
        EXPECT_EQ(after.headRef, "refs/heads/main");
        EXPECT_EQ(after.head, before.head);
        // The expected files are those before the rewrite, not those before the restore: the
        // edited a.txt must be back to "a\n", while a file that no commit tracks, such as
        // notes.txt, stays beside them with its contents.
        QMap<QString, QByteArray> expectedFiles = before.files;
        if (!row.untrackedStays.isEmpty())
            expectedFiles.insert(row.untrackedStays, worked.files.value(row.untrackedStays));
        EXPECT_EQ(lines(after.files), lines(expectedFiles)) << "tracked, untracked and ignored files as before the rewrite";
        EXPECT_EQ(after.index, before.index);
        // Reflogs list the newest entry first, so the old entries must form the tail. With 4
        // entries before and 6 after, mid(2) is compared: the restore may add entries on top but
        // must not drop or rewrite older ones.
        EXPECT_EQ(after.mainReflog.mid(after.mainReflog.size() - before.mainReflog.size()), before.mainReflog);
        // This folder holds the state of an interactive rebase. As long as it exists git reports a
        // rebase in progress, even with the branch back in place.
        EXPECT_FALSE(QFileInfo::exists(gitDir + "/rebase-merge"));
        EXPECT_TRUE(leftoverGitLockFiles(gitDir).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(rewriteJournalPath(gitDir)));
        EXPECT_TRUE(fsckClean(*repo, &fsck)) << fsck.toStdString();
        // The window closes and pending events run before the row's fixture goes away, so that
        // nothing of the window still works on a repository whose folder is being removed.
        dialog->close();
        QTest::qWait(0);
    }
    setProgramFolder(QString());
}

// The user works in the repository while the rewrite runs (after the engine's first amend a
// line is added to a tracked file, or a file is made where a later commit puts one): git
// refuses to go on, the failure says so in the program's words, and the run's own restore
// resets nothing, leaves the work as it is and returns the question. Answered, the restore
// from the journal puts the branch back.
TEST(RewriteSafety, WorkDoneWhileTheRewriteRunsIsLeftAloneAndAskedAbout) {
    // The two ways git can refuse. a.txt is tracked since "root", so the added line makes the work
    // tree dirty. c.txt comes with c3, which is not replayed yet when "add secret" is amended, so
    // at that moment the new file is untracked and lies where c3 must write.
    const struct {
        const char* name;
        QString path;
        QByteArray bytes; // appended to the file
        QString error;    // how the error begins
        QString said;     // what it says after a commit's short id
    } rows[] = {
        {"a line added to a tracked file", "a.txt", "added by the user\n",
         "Git stopped the rewrite unexpectedly: the work tree holds changes that the rewrite did not make: a.txt\n\n", {}},
        {"a file made where a later commit puts one", "c.txt", "made by the user\n", "Git stopped the rewrite unexpectedly: commit ",
         " (c3) could not be replayed: files that Git does not track are in the way: c.txt\n\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PublishFixture fixture;
        auto repo = fixture.repository();
        buildHistory(*repo);
        const RepoState before = stateOf(*repo);
        // The path is absolute because it goes into the wrapper's shell text. That text runs the
        // real amend first, saves its status in s, and appends the line once, with the "worked"
        // file as the marker, before it exits with git's status. The bytes lose their line end for
        // the shell text and get it back from printf: "added by the user" plus "\n".
        const QString file = QDir(repo->path()).filePath(row.path);
        // The first amend only: the one at the planned security edit of "add secret".
        const QString wrapper = writeGitWrapper(
            fixture.path("wrapper"),
            {{"*\"commit --amend\"*", "\"$real\" \"$@\"; s=$?; [ -e \"$ctl/worked\" ] || { printf '" + QString::fromUtf8(row.bytes).trimmed() +
                                           "\\n' >> '" + file + "'; touch \"$ctl/worked\"; }; exit $s"}});
        const RewriteJob job = reviewJob(*repo, secretPlan(*repo), wrapper);
        const RewriteResult failed = runHistoryRewrite(job, kTestBackup, {});
        EXPECT_FALSE(failed.ok);
        // The amend has already made a commit, so the repository counts as changed, while no
        // restore was done and none can be verified. Together with needsConfirmation this is the
        // third outcome beside success and a verified restore.
        EXPECT_TRUE(failed.repositoryChanged);
        EXPECT_FALSE(failed.restoreVerified);
        ASSERT_TRUE(failed.needsConfirmation) << failed.error.toStdString();
        EXPECT_TRUE(failed.error.startsWith(row.error)) << failed.error.toStdString();
        EXPECT_TRUE(failed.error.contains(row.said)) << failed.error.toStdString();
        // Fragments of git's own advice and progress output. The message must explain the stop
        // without sending the user to commands that do not fit a rewrite run by the program.
        for (const char* git : {"Please", "git add", "Rebasing (", "hint:", "error:", "Aborting"})
            EXPECT_FALSE(failed.error.contains(git)) << git << ": " << failed.error.toStdString();
        EXPECT_TRUE(failed.error.contains("Nothing was reset")) << failed.error.toStdString();
        EXPECT_TRUE(failed.confirmationText.contains("\n  " + row.path + "\n")) << failed.confirmationText.toStdString();
        QFile kept(file);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // endsWith, because a.txt still has its old line in front: "a\nadded by the user\n".
        EXPECT_TRUE(kept.readAll().endsWith(row.bytes)) << "the user's work stays where it is";
        kept.close();
        EXPECT_TRUE(QFileInfo::exists(job.gitDir + "/rebase-merge")) << "nothing was undone yet";
        // Goes through the journal and the returned confirmation, the same way the review window
        // takes once the user has agreed.
        const RewriteResult restored = confirmedRestore(*repo, job, failed);
        EXPECT_TRUE(restored.restoreVerified) << restored.error.toStdString();
        ASSERT_TRUE(restored.safetySnapshot.startsWith("refs/brantel/safety/")) << restored.notes.join('\n').toStdString();
        // filter keeps the notes that contain the text, and a size of 1 asks for one such note,
        // neither missing nor repeated. The command in it is tried out further down.
        EXPECT_EQ(restored.notes.filter("Kept the changed files (" + row.path + ") in the safety snapshot " +
                                        restored.safetySnapshot + "; \"git stash apply --index " + restored.safetySnapshot +
                                        "\" brings them back.")
                      .size(),
                  1)
            << restored.notes.join('\n').toStdString();
        const RepoState after = stateOf(*repo);
        QMap<QString, QString> expectedRefs = before.refs;
        expectedRefs.insert("refs/heads/" + kTestBackup, before.head);
        expectedRefs.insert(restored.safetySnapshot, after.refs.value(restored.safetySnapshot));
        EXPECT_EQ(lines(after.refs), lines(expectedRefs));
        EXPECT_EQ(after.headRef, "refs/heads/main");
        EXPECT_EQ(after.head, before.head);
        EXPECT_EQ(lines(after.files), lines(before.files));
        EXPECT_FALSE(QFileInfo::exists(rewriteJournalPath(job.gitDir)));
        QString fsck;
        EXPECT_TRUE(fsckClean(*repo, &fsck)) << fsck.toStdString();
        // What the user made during the run comes back from the snapshot.
        EXPECT_TRUE(keptInSnapshot(repo->path(), restored.safetySnapshot, row.path).endsWith(row.bytes));
        // Runs the command that the note gives to the user. The restore has put a.txt back to
        // "a\n", so applying the snapshot must give "a\n" followed by the user's line.
        if (row.path == "a.txt") {
            gitBytes(repo->path(), {"stash", "apply", "--index", restored.safetySnapshot});
            QFile back(file);
            ASSERT_TRUE(back.open(QIODevice::ReadOnly));
            EXPECT_EQ(back.readAll(), before.files.value("a.txt") + row.bytes);
        }
    }
}

// The snapshot that a confirmed restore keeps the user's work in, and the oldest snapshots that
// taking it prunes, are the restore's own: its finish notes call no such ref changed by another
// program.
TEST(RewriteSafety, TheRestoresOwnSnapshotIsNoOtherProgramsChange) {
    // With 0 there is nothing to prune. With the full number kept, the restore's own snapshot is
    // one too many, so the same restore both adds a ref and deletes one, and neither may be
    // reported as foreign.
    for (const int older : {0, int(git::safetySnapshotsKept)}) {
        SCOPED_TRACE(older);
        PublishFixture fixture;
        auto repo = fixture.repository();
        buildHistory(*repo);
        // The number is padded to two digits in the place of the seconds, so i = 3 gives
        // 20200101-000003. The names then sort by age, and 20200101-000000 is the oldest.
        for (int i = 0; i < older; ++i)
            repo->git({"update-ref", QString("refs/brantel/safety/20200101-0000%1").arg(i, 2, 10, QChar('0')), "HEAD"});
        const QString file = QDir(repo->path()).filePath("a.txt");
        const QString wrapper = writeGitWrapper(
            fixture.path("wrapper"),
            {{"*\"commit --amend\"*", "\"$real\" \"$@\"; s=$?; [ -e \"$ctl/worked\" ] || { printf 'added by the user\\n' >> '" +
                                           file + "'; touch \"$ctl/worked\"; }; exit $s"}});
        const RewriteJob job = reviewJob(*repo, secretPlan(*repo), wrapper);
        const RewriteResult failed = runHistoryRewrite(job, kTestBackup, {});
        ASSERT_TRUE(failed.needsConfirmation) << failed.error.toStdString();
        const RewriteResult restored = confirmedRestore(*repo, job, failed);
        EXPECT_TRUE(restored.restoreVerified) << restored.error.toStdString();
        ASSERT_TRUE(restored.safetySnapshot.startsWith("refs/brantel/safety/")) << restored.notes.join('\n').toStdString();
        // Joined to a text so that a failure prints the notes that should not be there.
        EXPECT_EQ(restored.notes.filter("changed by another program").join('\n').toStdString(), "");
        const QStringList snapshots =
            repo->git({"for-each-ref", "--format=%(refname)", "refs/brantel/safety/"}).split('\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(snapshots.contains(restored.safetySnapshot));
        // With no older snapshot the restore's own is the single one. With the limit already
        // reached, the limit plus one is capped to the limit, so one old snapshot must have gone.
        EXPECT_EQ(snapshots.size(), std::min(older + 1, int(git::safetySnapshotsKept)));
        EXPECT_FALSE(snapshots.contains("refs/brantel/safety/20200101-000000")) << "the oldest is pruned";
    }
}

// Lock files that a running program is at work on are never taken for leftovers: the rewrite's
// git, blocked in a checkout, ends when the program is killed alone; a lock that some other
// running program holds open blocks Stop and Restore with that program named, also when it
// starts while the question about the locks is open; once it has ended the restore runs.
TEST(RewriteSafety, ALockThatARunningProgramHoldsIsNeverTakenForALeftover) {
    OffscreenApp app;
    setProgramFolder(binaryDir() + "/app");
    PublishFixture fixture;
    auto repo = fixture.repository();
    buildHistory(*repo);
    const RepoState before = stateOf(*repo);
    const QString gitDir = repo->git({"rev-parse", "--absolute-git-dir"});
    const QString lock = gitDir + "/index.lock";
    writePlanFile(fixture.path("plan.json"), *repo);
    const QString wrapperFolder = fixture.path("wrapper");
    const QString wrapper =
        writeGitWrapper(wrapperFolder, {{"*\"rebase --interactive\"*", stopWhileWritingSnippet(wrapperFolder, "secret.txt")}});
    QProcess driver;
    driver.setProgram(programDir() + "/brantel_rewrite_driver");
    driver.setArguments({repo->path(), wrapper, rebaseTodoHelper(), kTestBackup, fixture.path("plan.json")});
    driver.setChildProcessModifier([] { ::setsid(); });
    driver.start();
    ASSERT_TRUE(driver.waitForStarted(10000));
    // Stored as a number while the driver still runs, because QProcess::processId returns 0 once
    // the process has ended and the group still has to be killed after that.
    const pid_t group = static_cast<pid_t>(driver.processId());
    // The smudge filter sleeps on when git has gone; it leaves with its process group.
    struct KillGroupAtEnd {
        pid_t group;
        // A destructor, so that the group is also killed when a failed ASSERT leaves the test
        // early; otherwise the sleeping filter would outlive the test.
        ~KillGroupAtEnd() { ::kill(-group, SIGKILL); }
    } filters{group};
    ASSERT_TRUE(waitForBlocked(wrapperFolder)) << driver.readAllStandardError().toStdString();
    // Shows that the lock check sees a live git as the holder. Without this the wait for 0 below
    // would also pass if the check never found any process.
    ASSERT_TRUE(rewriteLockCheck(repo->path(), gitDir).gitProcess != 0) << "git holds the index while it writes";
    // A positive pid this time, unlike the group kill in the test above: git and its filter
    // survive the signal and must notice the end of the program by themselves.
    ASSERT_EQ(::kill(group, SIGKILL), 0) << "the program alone";
    ASSERT_TRUE(driver.waitForFinished(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rewriteLockCheck(repo->path(), gitDir).gitProcess == 0; }, 30000))
        << "git ended with the program; process " << rewriteLockCheck(repo->path(), gitDir).gitProcess << " is still at work";
    // The lock file outlives the git that made it. From here on it is a true leftover, and the
    // rest of the test changes who has it open.
    ASSERT_TRUE(QFileInfo::exists(lock));

    // An optional, so that the program holding the file can be ended with reset() and started anew
    // with emplace() while the test goes on.
    std::optional<OpenFileHolder> holder;
    holder.emplace(lock);
    ScriptedPrompts prompts;
    auto* dialog = openReadyReview(repo->path());
    ASSERT_NE(dialog, nullptr);
    // The same phrase serves two messages. The box uses it inside a sentence, and the blocker
    // starts a sentence with it, so there the first letter is raised: "A program (sleep, process
    // 4711) holds index.lock open".
    const QString held = QString("a program (sleep, process %1) holds index.lock open").arg(holder->pid());
    EXPECT_TRUE(dialog->rewriteReadiness().blockers.contains("The lock files index.lock are in use: " + held.left(1).toUpper() +
                                                             held.mid(1) + ". Stop and Restore can run once it has finished."))
        << dialog->rewriteReadiness().blockers.join('\n').toStdString();
    // The two descriptions of a lock exclude each other: one that is in use must not also be
    // offered as left behind, since that message leads to its removal.
    EXPECT_TRUE(dialog->rewriteReadiness().blockers.filter("left lock files behind").isEmpty());
    QPushButton* stopAndRestore = buttonWithText(*dialog, "Stop and Restore");
    ASSERT_NE(stopAndRestore, nullptr);
    // The button stays usable despite the blocker; the refusal comes as a box after the click,
    // which looks at the locks afresh.
    ASSERT_TRUE(stopAndRestore->isEnabled());
    // Waits for a number of boxes instead of a title, because this test wants the exact sequence.
    // The caller clears prompts.shown first, otherwise boxes from an earlier click would count.
    auto clickAndWaitForBox = [&](qsizetype boxes) {
        stopAndRestore->click();
        return QTest::qWaitFor([&] { return !dialog->isRewriteRunning() && prompts.shown.size() >= boxes; }, 120000);
    };
    ASSERT_TRUE(clickAndWaitForBox(1));
    ASSERT_EQ(shownTitles(prompts), QStringList{"Git is working in this repository"});
    EXPECT_EQ(prompts.shown.last().text, "Stop and Restore cannot start while " + held + ". Try again when it has finished.");
    EXPECT_TRUE(QFileInfo::exists(lock));

    // Another program starts on the lock while the question is open: the look is repeated.
    holder.reset();
    // With the holder gone the next click finds a leftover and asks about removing it.
    prompts.shown.clear();
    // Runs while the lock question is being shown, after the first look at the lock and before the
    // restore acts on the answer. That is the gap in which another program could start on the same
    // file.
    prompts.onMessage = [&](const ScriptedPrompts::Shown& shown) {
        if (shown.title == "Git lock files left behind")
            holder.emplace(lock);
    };
    prompts.answer(QMessageBox::Yes);
    ASSERT_TRUE(clickAndWaitForBox(2));
    // The Yes was given for a lock that nobody held at the time. The second box shows that the
    // answer alone does not lead to removal: the holder is looked for again.
    ASSERT_EQ(shownTitles(prompts), QStringList({"Git lock files left behind", "Git is working in this repository"}));
    EXPECT_TRUE(QFileInfo::exists(lock)) << "not removed under the program that holds it";
    EXPECT_TRUE(QFileInfo::exists(rewriteJournalPath(gitDir)));

    holder.reset();
    // Without this the callback would start a new holder at the next lock question, and the
    // restore would be refused again.
    prompts.onMessage = nullptr;
    prompts.shown.clear();
    prompts.answer(QMessageBox::Yes);
    ASSERT_TRUE(clickAndWaitForBox(2));
    EXPECT_EQ(shownTitles(prompts), QStringList({"Git lock files left behind", "History restored"}));
    const RepoState after = stateOf(*repo);
    // The rewrite died in its first checkout with main unmoved and no work by the user, so the
    // backup branch is the one ref added: no safety snapshot and no branch for a moved tip.
    QMap<QString, QString> expectedRefs = before.refs;
    expectedRefs.insert("refs/heads/" + kTestBackup, before.head);
    EXPECT_EQ(lines(after.refs), lines(expectedRefs));
    EXPECT_EQ(after.head, before.head);
    EXPECT_EQ(lines(after.files), lines(before.files));
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_FALSE(QFileInfo::exists(rewriteJournalPath(gitDir)));
    dialog->close();
    QTest::qWait(0);
    setProgramFolder(QString());
}

// Another program moves a remote-tracking ref while the rewrite runs (a fetch): the rewrite is
// not rolled back for it, a failed one still restores and verifies, and the move is a note.
TEST(RewriteSafety, ARefMovedByAnotherProgramIsANoteNotAFailure) {
    const struct {
        const char* name;
        bool amendFails;
    } rows[] = {{"the rewrite succeeds", false}, {"the rewrite fails and restores", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PublishFixture fixture;
        auto repo = fixture.repository();
        buildHistory(*repo);
        const RepoState before = stateOf(*repo);
        // "root" is a commit outside the rewrite, while origin/main stood on c2, so the move is a
        // real change of the ref and still names an object that exists.
        const QString moved = commitWithSubject(*repo, "root");
        // The ref moves just before the rebase starts, when the rewrite has already begun. The
        // snippet has no exit, so the rebase itself still runs afterwards, as the row that
        // succeeds requires.
        QList<GitWrapperRule> rules{{"*\"rebase --interactive\"*",
                                     "\"$real\" -C '" + repo->path() + "' update-ref refs/remotes/origin/main " + moved}};
        if (row.amendFails)
            rules << GitWrapperRule{"*\"commit --amend\"*", failSnippet(1, "amend refused")};
        const QString wrapper = writeGitWrapper(fixture.path("wrapper"), rules);
        const RewriteJob job = reviewJob(*repo, secretPlan(*repo), wrapper);
        const RewriteResult result = runHistoryRewrite(job, kTestBackup, {});

        const RepoState after = stateOf(*repo);
        QMap<QString, QString> expectedRefs = before.refs;
        expectedRefs.insert("refs/heads/" + kTestBackup, before.head);
        expectedRefs.insert("refs/remotes/origin/main", moved);
        EXPECT_EQ(result.ok, !row.amendFails) << result.error.toStdString();
        // One note in both rows: the move is reported once, also when a failed run goes through
        // its restore as well.
        EXPECT_TRUE(result.notes.filter("refs/remotes/origin/main").size() == 1) << result.notes.join('\n').toStdString();
        if (row.amendFails) {
            EXPECT_TRUE(result.restoreVerified) << result.error.toStdString();
            EXPECT_FALSE(result.error.contains("could not be fully verified")) << result.error.toStdString();
            EXPECT_EQ(after.head, before.head);
            EXPECT_EQ(after.mainReflog.mid(after.mainReflog.size() - before.mainReflog.size()), before.mainReflog);
        } else {
            // Set only for the successful row; after a restore main must stand on its old tip,
            // which the copied refs already say.
            expectedRefs.insert("refs/heads/main", result.newHead);
            EXPECT_EQ(repo->git({"log", "-1", "--format=%s", commitWithSubject(*repo, "c2 reworded", "main")}), "c2 reworded");
            // main is the rewritten c3, main~1 is c2 and main~2 is "add secret", the commit whose
            // file was replaced. Looking at the commit itself shows that the secret is gone from
            // the history and not just from the latest tree.
            EXPECT_EQ(repo->git({"show", "main~2:secret.txt"}), "token=");
            EXPECT_TRUE(QFileInfo::exists(result.auditPath));
            // One entry more and no other change: the replay runs on a detached HEAD, and the
            // branch is moved once at the end, so the intermediate commits do not show up in its
            // reflog.
            EXPECT_EQ(after.mainReflog.size(), before.mainReflog.size() + 1);
            EXPECT_EQ(after.mainReflog.mid(1), before.mainReflog);
        }
        // A successful run changes only the replaced file; the ignored build log stays.
        QMap<QString, QByteArray> expectedFiles = before.files;
        // No later commit touches secret.txt, so the new contents from "add secret" reach the tip
        // and with it the work tree.
        if (!row.amendFails)
            expectedFiles.insert("secret.txt", "token=\n");
        EXPECT_EQ(lines(after.refs), lines(expectedRefs));
        EXPECT_EQ(after.headRef, "refs/heads/main");
        EXPECT_EQ(lines(after.files), lines(expectedFiles));
        // Compares two truth values: the index must equal the old one after a restore and differ
        // after a success, because the entry of secret.txt then names another blob.
        EXPECT_EQ(after.index == before.index, row.amendFails);
        EXPECT_EQ(repo->git({"status", "--porcelain", "--untracked-files=all"}), "");
        EXPECT_FALSE(QFileInfo::exists(rewriteJournalPath(job.gitDir)));
        QString fsck;
        EXPECT_TRUE(fsckClean(*repo, &fsck)) << fsck.toStdString();
    }
}

// When the reflogs cannot be read the restore cannot tell later commits from the rewrite's own:
// a branch tip that moved is kept on a branch of its own before the reset, one that did not is not.
TEST(RewriteSafety, AMovedTipIsKeptWhenLaterCommitsCannotBeToldApart) {
    // The amend comes while main still has its old tip, and the validation after main has moved.
    // These two points decide whether there is a tip worth keeping.
    const struct {
        const char* name;
        QString failing;
        bool tipMoved;
    } rows[] = {{"failed at the amend", "*\"commit --amend\"*", false},
                {"failed in the validation after the replay", "*\"merge-base --is-ancestor\"*", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PublishFixture fixture;
        auto repo = fixture.repository();
        buildHistory(*repo);
        const RepoState before = stateOf(*repo);
        const QString wrapper = writeGitWrapper(fixture.path("wrapper"), {{"*\" log -g \"*", failSnippet(1, "no reflog here")},
                                                                          {row.failing, failSnippet(2, "refused")}});
        const RewriteJob job = reviewJob(*repo, secretPlan(*repo), wrapper);
        const RewriteResult result = runHistoryRewrite(job, kTestBackup, {});
        EXPECT_FALSE(result.ok);
        // The missing reflog makes the restore more careful but not a failure: it neither asks nor
        // gives up, and the result is still verified.
        EXPECT_TRUE(result.restoreVerified) << result.error.toStdString();
        const RepoState after = stateOf(*repo);
        const QStringList kept = restoreRefs(after.refs);
        ASSERT_EQ(kept.size(), row.tipMoved ? 1 : 0) << lines(after.refs);
        QMap<QString, QString> expectedRefs = before.refs;
        expectedRefs.insert("refs/heads/" + kTestBackup, before.head);
        if (row.tipMoved) {
            // The kept tip is the rewritten c3, so its parent must carry the new subject. Nobody
            // else worked here; the branch is kept because the restore cannot rule that out.
            const QString rewritten = after.refs.value(kept.first());
            EXPECT_EQ(repo->git({"log", "-1", "--format=%s", rewritten + "~1"}), "c2 reworded");
            expectedRefs.insert(kept.first(), rewritten);
        }
        EXPECT_EQ(lines(after.refs), lines(expectedRefs));
        EXPECT_EQ(after.head, before.head);
        EXPECT_EQ(after.headRef, "refs/heads/main");
        EXPECT_EQ(lines(after.files), lines(before.files));
        EXPECT_EQ(after.index, before.index);
        QString fsck;
        EXPECT_TRUE(fsckClean(*repo, &fsck)) << fsck.toStdString();
    }
}

// A restore that cannot be verified says where its record is and how the block ends; the next
// Stop and Restore is not the same reset again: it asks first, naming what went wrong before.
TEST(RewriteSafety, AnUnverifiedRestoreIsNeverRepeatedBlindly) {
    PublishFixture fixture;
    auto repo = fixture.repository();
    buildHistory(*repo);
    const RepoState before = stateOf(*repo);
    // Two failures on purpose: the refused amend makes the run fail and start its restore, and the
    // refused abort and quit keep that restore from clearing the rebase state.
    const QString wrapper = writeGitWrapper(fixture.path("wrapper"), {{"*\"commit --amend\"*", failSnippet(1, "amend refused")},
                                                                      {"*\"rebase --abort\"*|*\"rebase --quit\"*",
                                                                       failSnippet(1, "refused")}});
    const RewriteJob job = reviewJob(*repo, secretPlan(*repo), wrapper);
    const RewriteResult failed = runHistoryRewrite(job, kTestBackup, {});
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.restoreVerified);
    const QString journalFile = QDir::toNativeSeparators(rewriteJournalPath(job.gitDir));
    EXPECT_TRUE(failed.error.contains("could not be fully verified")) << failed.error.toStdString();
    EXPECT_TRUE(failed.error.contains("The record of the rewrite stays at " + journalFile)) << failed.error.toStdString();
    EXPECT_TRUE(failed.error.contains("delete that file to end the block")) << failed.error.toStdString();
    QString damage;
    std::optional<RewriteJournal> journal = readRewriteJournal(job.gitDir, &damage);
    ASSERT_TRUE(journal) << damage.toStdString();
    // The failed attempt is written into the journal, so a later run, even in a new process, knows
    // about it. The blocker and the question below are built from this record.
    ASSERT_EQ(journal->restoreFailures.size(), 1);

    // Pieced together from the recorded failures, joined by "; ": the step that was refused with
    // git's own word, then what the check found afterwards.
    const QString blocker = "An earlier restore of it could not be verified: could not clear the rebase state: refused; "
                            "Git still reports an active rebase. Inspect the repository; Stop and Restore asks before it "
                            "runs again, or delete " + journalFile + " once the repository is as it should be.";
    EXPECT_TRUE(checkRewriteReadiness("git", repo->path()).blockers.contains(blocker))
        << checkRewriteReadiness("git", repo->path()).blockers.join('\n').toStdString();
    const RepoState blocked = stateOf(*repo);
    // Plain "git" takes the place of the wrapper, so the cause of the first failure is gone and
    // the reset would succeed. It must ask all the same, because the journal records a restore
    // that could not be verified.
    const RewriteResult asked = restoreInterruptedRewrite("git", repo->path(), *journal, {});
    EXPECT_TRUE(asked.needsConfirmation);
    EXPECT_FALSE(asked.repositoryChanged);
    EXPECT_TRUE(asked.confirmationText.contains("An earlier Stop and Restore could not be verified: could not clear the "
                                                "rebase state: refused"))
        << asked.confirmationText.toStdString();
    const RepoState unchanged = stateOf(*repo);
    EXPECT_EQ(lines(unchanged.refs), lines(blocked.refs));
    EXPECT_EQ(unchanged.head, blocked.head);
    EXPECT_EQ(lines(unchanged.files), lines(blocked.files));
    EXPECT_EQ(unchanged.index, blocked.index);

    // The confirmation comes from the question just asked, not from the first run, since it must
    // describe the state that was inspected last.
    const RewriteResult restored =
        restoreInterruptedRewrite("git", repo->path(), *journal, {}, RestoreConfirmation{asked.inspectedState, asked.restoreRef});
    EXPECT_TRUE(restored.restoreVerified) << restored.error.toStdString();
    const RepoState after = stateOf(*repo);
    QMap<QString, QString> expectedRefs = before.refs;
    expectedRefs.insert("refs/heads/" + kTestBackup, before.head);
    // The amend was refused before main could move and nobody worked in the repository, so the
    // backup branch is again the one addition.
    EXPECT_EQ(lines(after.refs), lines(expectedRefs));
    EXPECT_EQ(after.headRef, "refs/heads/main");
    EXPECT_EQ(lines(after.files), lines(before.files));
    EXPECT_EQ(after.index, before.index);
    EXPECT_FALSE(QFileInfo::exists(rewriteJournalPath(job.gitDir)));
    QString fsck;
    EXPECT_TRUE(fsckClean(*repo, &fsck)) << fsck.toStdString();
}

} // namespace

namespace {

// A load-only audit that finds nothing: the review's stored-findings load ends at once.
class NoFindingsAudit : public brantel::ai::PrivacyAuditJob {
public:
    void requestCancel() override {}
    // Emits its result within run() itself, which leaves nothing to cancel and keeps a load as
    // short as possible.
    void run() override { emit finished(brantel::ai::PrivacyAuditSummary()); }
};

// The review on a real repository with the settings' git as given and an audit that finds nothing.
class ReviewWindow : public ::testing::Test {
protected:
    // The replacement services must be in place before a window is made, because opening the
    // review starts a load of the stored findings. The history is built here, and a test may still
    // change the git settings before it calls open().
    void SetUp() override {
        setProgramFolder(binaryDir() + "/app");
        HistoryPublishingReviewDialog::setPreflightServicesForTesting(
            {[] { return true; }, [](const brantel::ai::PrivacyAuditOptions&) { return new NoFindingsAudit; }});
        repo = fixture.repository();
        buildHistory(*repo);
    }
    // The window goes first, while the services and settings it may use are still in place; then
    // the global state is put back. Deleting a null pointer does nothing, so a test that never got
    // as far as open() ends cleanly.
    void TearDown() override {
        delete dialog;
        HistoryPublishingReviewDialog::setPreflightServicesForTesting({});
        // Restored only when a test changed them. The snapshot has to be refreshed after the
        // settings are written, or the next test would still run the wrapper of a deleted folder.
        if (customGit) {
            settingsDocument.setString("git_select", Vantorel::Str());
            settingsDocument.setString("custom_git_path", Vantorel::Str());
            refreshGitSettingsSnapshot();
        }
        setProgramFolder(QString());
    }
    // Call this before open(), so that the window works with the given git from its first command
    // on.
    void useGit(const QString& path) {
        customGit = true;
        settingsDocument.setString("git_select", Vantorel::Str("Custom"));
        settingsDocument.setString("custom_git_path", Vantorel::Str(path.toUtf8().constData()));
        refreshGitSettingsSnapshot();
    }
    void open() {
        dialog = new HistoryPublishingReviewDialog(repo->path());
        // The fixture owns the window and deletes it in TearDown. If closing deleted it as well,
        // the pointer would be freed twice.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->reviewedCommits().isEmpty(); }, 60000));
        // The stored findings' load starts after the history's.
        QCoreApplication::processEvents();
        // Waiting once is not enough: between two loads nothing runs for a moment, and the
        // condition would hold too early. Handling the events lets a queued load start before the
        // state is asked for again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isPreflightRunning(); }, 60000));
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isPreflightRunning(); }, 60000));
        table = dialog->findChild<QTableWidget*>("CommitTable");
    }
    // Column 6 of the table holds the subject. The handler is called directly at the end, so the
    // editors show the selected commit before the test writes into them. Needs the table that
    // open() looks up.
    void select(const QString& subject) {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 6)->text() == subject)
                table->selectRow(row);
        dialog->commitSelectionChanged();
    }
    // The labels share one object name, so the card is found by its place: the third in the order
    // of the window's children.
    QString preflightCard() const { return dialog->findChildren<QLabel*>("MetricValue").at(2)->text(); }

    // Members are destroyed in reverse order, so the application object comes first and outlives
    // the rest, and the repository goes before the fixture that holds its folder.
    OffscreenApp app;
    PublishFixture fixture;
    ScriptedPrompts prompts;
    std::unique_ptr<RepoBuilder> repo;
    HistoryPublishingReviewDialog* dialog = nullptr;
    QTableWidget* table = nullptr;
    bool customGit = false;
};

// The console's "privacy-audit" reaches the preflight whatever the buttons show: while a
// rewrite runs it is refused; when the rewrite ends the table shows the rewritten history.
TEST_F(ReviewWindow, NoPreflightStartsWhileARewriteRunsAndTheHistoryReloadsAfter) {
    const QString folder = fixture.path("wrapper");
    // Blocks at the check that follows the replay: the snippet reports itself with "blocked" and
    // polls for a file named "go". It ends without exit, so the real command runs once the test
    // has made that file.
    useGit(writeGitWrapper(folder, {{"*\"merge-base --is-ancestor\"*",
                                     "touch \"$ctl/blocked\"; while [ ! -e \"$ctl/go\" ]; do sleep 0.05; done"}}));
    open();
    select("c2");
    dialog->findChild<QPlainTextEdit*>("MessageEditor")->setPlainText("c2 reworded");
    buttonWithText(*dialog, "Queue Message Edit")->click();
    // Makes sure that the edit was queued; with an empty plan there would be nothing to execute
    // and the wait for the block would run into its timeout.
    ASSERT_EQ(dialog->rewritePlan().size(), 1);
    // The answer must be queued before executePlan, which asks for confirmation within the call.
    prompts.answer(QDialog::Accepted);
    dialog->executePlan();
    ASSERT_TRUE(dialog->isRewriteRunning());
    ASSERT_TRUE(waitForBlocked(folder));
    prompts.shown.clear();
    // Called directly, as the console does, and not through the buttons. Both entry points have to
    // refuse by themselves, hence the same box twice.
    dialog->promptSecurityPreflight();
    dialog->startSecurityPreflight({"token"}, false);
    EXPECT_EQ(shownTitles(prompts), QStringList({"Rewrite in progress", "Rewrite in progress"}));
    EXPECT_FALSE(dialog->isPreflightRunning());
    // An empty file is enough, since the wrapper just looks whether it exists.
    QFile go(QDir(folder).filePath("go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isRewriteRunning(); }, 120000));
    EXPECT_EQ(shownTitles(prompts).last(), "Publishing history prepared");
    // The history is loaded again after the rewrite and the findings after that, so both have to
    // be finished before the table is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->reviewedCommits().isEmpty() && !dialog->isPreflightRunning(); }, 60000));
    // Commits are listed newest first: index 0 is c3 and index 1 is c2. The table must show the
    // same order, which the last line checks at row 1.
    EXPECT_EQ(dialog->reviewedCommits().at(1).subject, "c2 reworded");
    EXPECT_EQ(dialog->reviewedCommits().first().hash, repo->head());
    EXPECT_EQ(table->item(1, 6)->text(), "c2 reworded");
}

// A line added to a tracked file while the rewrite runs: the window asks before anything is
// reset, names the file, and Cancel leaves it and the interrupted rewrite as they are; Stop and
// Restore asks again and, confirmed, puts the branch back.
TEST_F(ReviewWindow, WorkDoneWhileTheRewriteRunsIsAskedAboutBeforeAnythingIsReset) {
    const QString file = QDir(repo->path()).filePath("a.txt");
    useGit(writeGitWrapper(fixture.path("wrapper"),
                           {{"*\"commit --amend\"*", "\"$real\" \"$@\"; s=$?; [ -e \"$ctl/worked\" ] || { echo 'added by the user' >> '" +
                                                         file + "'; touch \"$ctl/worked\"; }; exit $s"}}));
    const RepoState before = stateOf(*repo);
    open();
    // Two edits, so the rebase has to go on after the first amend. That amend, of c2, is when the
    // wrapper adds the line, and the replay of c3 then meets a changed work tree.
    for (const char* subject : {"c2", "c3"}) {
        select(subject);
        dialog->findChild<QPlainTextEdit*>("MessageEditor")->setPlainText(QString(subject) + " reworded");
        buttonWithText(*dialog, "Queue Message Edit")->click();
    }
    ASSERT_EQ(dialog->rewritePlan().size(), 2);
    // Answers are used in the order they are queued: Accepted for the start of the rewrite, Cancel
    // for the question about later work that comes up when it stops.
    prompts.answer(QDialog::Accepted);
    prompts.answer(QMessageBox::Cancel);
    dialog->executePlan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isRewriteRunning() && shownTitles(prompts).contains("Later work would be lost"); },
                                120000))
        << shownTitles(prompts).join(", ").toStdString();
    const QString question = prompts.shown.last().text;
    // The question opens with the reason why the rewrite stopped, because in this case the user
    // did not press Stop and Restore but is asked by the failed run itself.
    EXPECT_TRUE(question.startsWith("The history rewrite of main stopped: Git stopped the rewrite unexpectedly: the work tree "
                                    "holds changes that the rewrite did not make: a.txt"))
        << question.toStdString();
    EXPECT_TRUE(question.contains("\n  a.txt\n")) << question.toStdString();
    QFile edited(file);
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    EXPECT_TRUE(edited.readAll().endsWith("added by the user\n"));
    edited.close();
    EXPECT_TRUE(dialog->statusText().startsWith("Stop and Restore cancelled; nothing was changed."));
    QPushButton* stopAndRestore = buttonWithText(*dialog, "Stop and Restore");
    ASSERT_NE(stopAndRestore, nullptr);
    // After the cancel the journal still exists, and this button is the way back to the
    // interrupted rewrite.
    EXPECT_TRUE(stopAndRestore->isVisible());
    ASSERT_TRUE(stopAndRestore->isEnabled());

    prompts.shown.clear();
    prompts.answer(QMessageBox::Yes);
    stopAndRestore->click();
    // Waits for two boxes, the question again and then the result: the earlier Cancel is not
    // remembered as an answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isRewriteRunning() && shownTitles(prompts).size() == 2; }, 120000))
        << shownTitles(prompts).join(", ").toStdString();
    EXPECT_EQ(shownTitles(prompts), QStringList({"Later work would be lost", "History restored"}));
    EXPECT_TRUE(prompts.shown.first().text.contains("The changed files are kept in a safety snapshot first."));
    const QString snapshot = snapshotNamedIn(prompts.shown.last().text);
    ASSERT_FALSE(snapshot.isEmpty()) << prompts.shown.last().text.toStdString();
    // a.txt is tracked, so the snapshot has it in its own tree and no third parent is needed.
    EXPECT_TRUE(gitBytes(repo->path(), {"show", snapshot + ":a.txt"}).endsWith("added by the user\n"));
    EXPECT_TRUE(dialog->activityLines().filter(snapshot).size() >= 1);
    const RepoState after = stateOf(*repo);
    // Main had not moved when the rewrite stopped at c2, so being back means the old tip on an
    // attached HEAD, with the user's line now in the snapshot alone.
    EXPECT_EQ(after.head, before.head);
    EXPECT_EQ(after.headRef, "refs/heads/main");
    EXPECT_EQ(lines(after.files), lines(before.files));
}

// Checking again after a blocker is fixed keeps the queued plan while the reviewed commits are
// the same; a changed history asks, and cancelling keeps the reviewed history and plan.
TEST_F(ReviewWindow, CheckingAgainKeepsThePlanWhileTheCommitsAreUnchanged) {
    open();
    select("c2");
    buttonWithText(*dialog, "Drop Selected")->click();
    ASSERT_EQ(dialog->rewritePlan().size(), 1);
    QPushButton* refresh = buttonWithText(*dialog, "Refresh History");
    ASSERT_NE(refresh, nullptr);

    // An untracked file blocks a rewrite but changes no commit, so the queued plan still fits the
    // history under review.
    repo->file("stray.txt", "untracked\n");
    prompts.shown.clear();
    refresh->click();
    EXPECT_TRUE(prompts.shown.isEmpty()) << shownTitles(prompts).join(", ").toStdString();
    // Read straight after the click: the check of the repository is done by the time the click
    // returns, while the load of the findings may still be running.
    EXPECT_EQ(preflightCard(), "Blocked (1)");
    EXPECT_EQ(dialog->rewritePlan().size(), 1);
    QFile::remove(QDir(repo->path()).filePath("stray.txt"));
    // Lets the load that the refresh started come to its end before the next click, so that the
    // button is pressed on an idle window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isPreflightRunning(); }, 60000));
    refresh->click();
    EXPECT_TRUE(prompts.shown.isEmpty()) << shownTitles(prompts).join(", ").toStdString();
    EXPECT_EQ(preflightCard(), "Ready");
    EXPECT_EQ(dialog->rewritePlan().size(), 1);
    EXPECT_TRUE(dialog->rewritePlan().contains(commitWithSubject(*repo, "c2")));
    // One line for each of the two refreshes so far. The refusal further down must not be counted
    // here, so this check has to stay before the new commit.
    EXPECT_EQ(dialog->activityLines().filter("the rewrite plan was kept").size(), 2);
    // In a Qt button text "&&" stands for one visible "&"; a single one would mark a shortcut key.
    EXPECT_TRUE(buttonWithText(*dialog, "Create Backup && Rewrite")->isEnabled());

    // Remembered before the new commit, as the value that a cancelled refresh must leave in place.
    const QString reviewedHead = dialog->reviewedCommits().first().hash;
    repo->file("d.txt", "d\n").commitAll("elsewhere");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isPreflightRunning(); }, 60000));
    prompts.answer(QMessageBox::Cancel);
    refresh->click();
    // The list was last cleared before the first refresh and has been empty since, so this also
    // shows that the question comes once.
    EXPECT_EQ(shownTitles(prompts), QStringList{"Discard rewrite plan?"});
    EXPECT_EQ(dialog->rewritePlan().size(), 1);
    EXPECT_EQ(dialog->reviewedCommits().first().hash, reviewedHead);
    // HEAD has moved to "elsewhere", but the plan is made of commits from the old history. If the
    // readiness took the new HEAD after a cancel, it would vouch for commits that were never
    // reviewed.
    EXPECT_EQ(dialog->rewriteReadiness().head, reviewedHead) << "the plan stays checked against the reviewed HEAD";
    prompts.answer(QMessageBox::Discard);
    refresh->click();
    // Discarding drops the plan and loads the new history in the same click, so the new commit is
    // first in the list at once.
    EXPECT_TRUE(dialog->rewritePlan().isEmpty());
    EXPECT_EQ(dialog->reviewedCommits().first().subject, "elsewhere");
}

} // namespace
