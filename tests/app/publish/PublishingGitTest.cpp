/*
 * Tests the git runner, the readiness check before a rewrite, and the loading of history with its
 * file lists and patch preview. Most cases run real git on throwaway repositories of a
 * PublishFixture; the runner is given small shell scripts in place of git, so that exit codes,
 * time-outs, arguments and environment can be set exactly. The log parser and the preview text are
 * also fed strings directly, for input that is hard to get from git. The tables run row by row
 * under SCOPED_TRACE, which puts the row's name into a failure.
 */
#include "HistoryLog.h"
#include "PublishingGit.h"
#include "RewriteJournal.h"
#include "RewriteReadinessCheck.h"

#include "AppTestSupport.h"
#include "CommitIdentity.h"
#include "PublishTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

using namespace brantel;
using namespace brantel::publish;
using brantel::test::PublishFixture;
using brantel::test::commitWithSubject;

namespace {

TEST(PublishingGit, RunnerReportsEachWayARunEnds) {
    PublishFixture fixture;
    // Prints the arguments the runner built, joined by single spaces. The repository " /r " keeps
    // its own spaces, so "-C", " /r " and "status" come out as "-C  /r  status" with two spaces on
    // each side; a blank repository leaves just "status".
    const QString echoArguments = test::writeExecutable(fixture.path("bin/echo-args"), "echo \"$*\"\n");
    const QString exitOne = test::writeExecutable(fixture.path("bin/exit-one"), "exit 1\n");
    // exec replaces the shell with sleep, so ending the started process ends the sleep as well.
    // The 30 seconds are far longer than the one second its row waits.
    const QString hang = test::writeExecutable(fixture.path("bin/hang"), "exec sleep 30\n");
    // cat returns when its input ends. If the runner left the input open, this row would run into
    // its time-out instead of printing "done".
    const QString readsInput = test::writeExecutable(fixture.path("bin/reads-input"), "cat >/dev/null\necho done\n");
    const struct {
        const char* name;
        QString program;
        QString repository;
        int timeout;
        bool ok;
        bool timedOut;
        // Expected to be -1 when there is no exit code to report: no program, a failed start or a
        // time-out.
        int exitCode;
        QString output;
        QString errorText; // a prefix
    } rows[] = {
        {"blank program", QStringLiteral("   "), QString(), 30, false, false, -1, QString(),
         QStringLiteral("No Git executable is configured.")},
        {"missing program", fixture.path("bin/none"), QString(), 30, false, false, -1, QString(),
         QStringLiteral("Could not start Git: ")},
        {"exit 1 without standard error", exitOne, QString(), 30, false, false, 1, QString(), QStringLiteral("Unknown error")},
        {"time-out 0 waits a second", hang, QString(), 0, false, true, -1, QString(),
         QStringLiteral("Git timed out after 0 seconds.")},
        {"a program reading input sees its end", readsInput, QString(), 60, true, false, 0, QStringLiteral("done\n"), QString()},
        {"no repository, no -C", echoArguments, QStringLiteral("  "), 30, true, false, 0, QStringLiteral("status\n"), QString()},
        {"the repository through -C, untrimmed", echoArguments, QStringLiteral(" /r "), 30, true, false, 0,
         QStringLiteral("-C  /r  status\n"), QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const PublishingGitResult result = runPublishingGit(row.program, row.repository, {QStringLiteral("status")}, row.timeout);
        EXPECT_EQ(result.ok, row.ok);
        EXPECT_EQ(result.timedOut, row.timedOut);
        EXPECT_EQ(result.exitCode, row.exitCode);
        EXPECT_EQ(result.standardOutput, row.output);
        EXPECT_TRUE(result.errorText.startsWith(row.errorText)) << result.errorText.toStdString();
        // Each string starts with an empty prefix, so the check above proves nothing for a
        // successful row; its error text has to be checked for emptiness here.
        if (row.ok) {
            EXPECT_TRUE(result.errorText.isEmpty());
        }
    }
}

TEST(PublishingGit, RunnerDropsVariablesThatNameAnotherRepository) {
    PublishFixture fixture;
    // ${NAME-unset} prints "unset" just when the variable does not exist; one that is set but
    // empty would print as nothing. The script can thus tell removed from emptied.
    const QString printEnvironment = test::writeExecutable(
        fixture.path("bin/env"), "echo \"${GIT_DIR-unset} ${GIT_WORK_TREE-unset} ${GIT_INDEX_FILE-unset} "
                                 "${GIT_OBJECT_DIRECTORY-unset} ${GIT_TERMINAL_PROMPT-unset}\"\n");
    const test::EnvGuard gitDir("GIT_DIR", "/elsewhere/.git");
    const test::EnvGuard workTree("GIT_WORK_TREE", "/elsewhere");
    const test::EnvGuard index("GIT_INDEX_FILE", "/elsewhere/index");
    const test::EnvGuard objects("GIT_OBJECT_DIRECTORY", "/elsewhere/objects");
    EXPECT_EQ(runPublishingGit(printEnvironment, QString(), {}, 30).standardOutput, "unset unset unset unset unset\n");
    // The same filter must apply to an environment passed by the caller: GIT_DIR is dropped
    // although it was given on purpose, while GIT_TERMINAL_PROMPT, which names no repository,
    // arrives as 0.
    QProcessEnvironment given;
    given.insert(QStringLiteral("GIT_DIR"), QStringLiteral("/x"));
    given.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    EXPECT_EQ(runPublishingGit(printEnvironment, QString(), {}, 30, QByteArray(), given).standardOutput,
              "unset unset unset unset 0\n");
}

// The readiness table compares these texts in full and in list order, so new wording in the check
// has to be repeated here.
const QString kNoUpstream = QStringLiteral("No upstream branch is configured. The rewrite remains local until you explicitly "
                                           "publish it.");
const QString kSignatures = QStringLiteral("Rewritten commits receive new commit IDs. Cryptographic commit signatures on "
                                           "rewritten commits cannot be preserved.");
const QString kDetached = QStringLiteral("History rewrite requires a checked-out local branch; detached HEAD is not supported.");
const QString kNotClean = QStringLiteral("The working tree is not clean. Commit, stash, or remove local changes before "
                                         "rewriting history.");

// A row's prepare runs inside the loop, not while the table is built, so a failing setup is
// reported under the row's name. The builders are gone when prepare returns; the repositories must
// stay on disk for the check, in the fixture's folder. Each row uses a name of its own there.
TEST(RewriteReadiness, TableOfRepositoriesGivesBlockersAndNotesInOrder) {
    PublishFixture fixture;
    // Two commits are the least that serve the rows: the detached one needs a HEAD~1, and a clone
    // of depth 1 must have something to cut off.
    auto linear = [&](const QString& name) {
        auto repo = fixture.repository(name);
        repo->file("a.txt", "a\n").commitAll("first");
        repo->file("a.txt", "b\n").commitAll("second");
        return repo;
    };
    struct Row {
        const char* name;
        std::function<QString()> prepare; // returns the path to check
        bool ready;
        QString branch;
        QStringList blockers;
        QStringList notes;
    };
    const Row rows[] = {
        {"clean, no upstream", [&] { return linear("clean")->path(); }, true, "main", {}, {kNoUpstream, kSignatures}},
        {"detached HEAD",
         [&] {
             auto repo = linear("detached");
             // HEAD~1 is a commit and not a branch name, so the checkout detaches HEAD. The branch
             // is then empty, but both notes are still given.
             repo->checkout("HEAD~1");
             return repo->path();
         },
         false, "", {kDetached}, {kNoUpstream, kSignatures}},
        {"only an untracked file",
         [&] {
             auto repo = linear("untracked");
             repo->file("new.txt", "n\n");
             return repo->path();
         },
         false, "main", {kNotClean}, {kNoUpstream, kSignatures}},
        {"shallow clone with upstream",
         [&] {
             auto origin = linear("origin");
             const QString clone = fixture.path("shallow");
             test::runGit(fixture.path(""), {"clone", "-q", "--depth", "1", "file://" + origin->path(), clone});
             // A clone does not take over the origin's own configuration. Without an identity
             // here, the missing-identity text would join the expected blocker.
             test::runGit(clone, {"config", "user.name", "Test Author"});
             test::runGit(clone, {"config", "user.email", "author@example.com"});
             return clone;
         },
         false, "main",
         {QStringLiteral("This is a shallow clone. Fetch complete history before preparing it for publication.")},
         {QStringLiteral("The branch tracks origin/main. Remote history is not changed; publishing the rewritten branch "
                         "later requires an explicit force push with lease."),
          kSignatures}},
        {"MERGE_HEAD with rebase-merge",
         [&] {
             auto repo = linear("merging");
             // The absolute form is needed because QFile resolves a relative path against the test
             // program's folder, not the repository.
             const QString gitDir = repo->git({"rev-parse", "--absolute-git-dir"});
             QFile head(gitDir + "/MERGE_HEAD");
             EXPECT_TRUE(head.open(QIODevice::WriteOnly));
             head.write(repo->head().toUtf8() + "\n");
             // Two signs of an active operation exist now, yet one blocker is expected, naming
             // MERGE_HEAD. The id in that file is HEAD's own and the files are unchanged, so the
             // tree does not count as unclean.
             QDir().mkpath(gitDir + "/rebase-merge");
             return repo->path();
         },
         false, "main",
         {QStringLiteral("A Git operation is already active (MERGE_HEAD). Complete or abort it before rewriting history.")},
         {kNoUpstream, kSignatures}},
        {"no identity, neither the program's nor git's",
         [&] {
             auto repo = linear("anonymous");
             // fixture.repository() put the identity into this configuration, so it has to be
             // taken out again.
             repo->git({"config", "--unset", "user.name"});
             repo->git({"config", "--unset", "user.email"});
             // Not even one git would make up from the host name.
             repo->git({"config", "user.useConfigOnly", "true"});
             return repo->path();
         },
         false, "main", {missingCommitIdentityText()}, {kNoUpstream, kSignatures}},
        {"a file as path",
         [&] {
             QFile file(fixture.path("plain-file"));
             // Opening for writing creates the file, so the path exists but is no folder. The
             // check gives the same text as for a missing path and stops there, without notes.
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             return file.fileName();
         },
         false, "", {QStringLiteral("The selected repository path does not exist.")}, {}},
        {"a folder that is no repository", [&] {
             // The expected text ends with git's own message, so this row needs git to answer in
             // English and no repository in a folder above the fixture's.
             QDir().mkpath(fixture.path("empty"));
             return fixture.path("empty");
         },
         false, "", {QStringLiteral("The selected path is not a readable Git worktree: fatal: not a git repository (or any "
                                    "of the parent directories): .git")}, {}},
        {"an interrupted rewrite with a lock file",
         [&] {
             auto repo = linear("interrupted");
             const QString gitDir = repo->git({"rev-parse", "--absolute-git-dir"});
             RewriteJournal journal;
             journal.repository = repo->path();
             journal.gitDir = gitDir;
             journal.branch = "main";
             journal.originalHead = repo->head();
             journal.backupBranch = "brantel/history-backup-20260101-120000-main";
             QProcess gone; // a process that has ended: its pid is free
             gone.start("true");
             gone.waitForFinished();
             // processId is 0 once the program has ended; the journal then gets 999999 instead of
             // 0.
             journal.pid = gone.processId() > 0 ? gone.processId() : 999999;
             journal.processStart = 1;
             QString error;
             EXPECT_TRUE(writeRewriteJournal(journal, &error)) << error.toStdString();
             // An empty file is enough, since the name alone marks the lock. The row expects the
             // interrupted rewrite first and the lock second.
             QFile lock(gitDir + "/index.lock");
             EXPECT_TRUE(lock.open(QIODevice::WriteOnly));
             return repo->path();
         },
         false, "main",
         {QStringLiteral("An interrupted history rewrite was found (backup brantel/history-backup-20260101-120000-main). "
                         "Use Stop and Restore before anything else."),
          QStringLiteral("A stopped Git program left lock files behind: index.lock.")},
         {kNoUpstream, kSignatures}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RewriteReadiness readiness = checkRewriteReadiness(QStringLiteral("git"), row.prepare());
        EXPECT_EQ(readiness.ready, row.ready);
        EXPECT_EQ(readiness.branch, row.branch);
        EXPECT_EQ(readiness.blockers, row.blockers);
        EXPECT_EQ(readiness.notes, row.notes);
        // The head is checked for ready rows, where it must be a full 40-character id; the other
        // rows say nothing about it.
        if (row.ready) {
            EXPECT_EQ(readiness.head.size(), 40);
        }
    }
}

// In the log text the parser reads, the unit separator stands between the fields of a commit and
// the record separator ends the commit.
const QChar kUnitSeparator(0x1F);
const QChar kRecordSeparator(0x1E);

// Messages holding the log's own separators neither cut a message nor forge a commit.
TEST(HistoryLog, SeparatorsInMessagesAreKeptAndForgeNothing) {
    PublishFixture fixture;
    auto repo = fixture.repository();
    repo->file("a.txt", "a\n").commitAll("root");
    // Looks like the end of one record followed by a whole new one: an id of 40 f's, then eight
    // unit separators, as many as stand between a record's nine fields. A parser that simply split
    // at the separators would list a commit ffff... with this message.
    const QString forged = QStringLiteral("x") + kRecordSeparator + QLatin1Char('\n') + QString(40, QLatin1Char('f')) +
                           QString(8, kUnitSeparator) + QStringLiteral("forged message");
    repo->file("a.txt", "b\n").stage();
    repo->commitVerbatim(("subject\n\n" + forged + "\n").toUtf8());
    repo->file("a.txt", "c\n").stage();
    repo->commitVerbatim(QByteArray("unit \x1f inside\n\nbody \x1e\n line\r\n\r\n"));
    // Nothing is staged for this commit and the next one; they differ from their parents in the
    // message alone.
    repo->commitVerbatim(QByteArray("\n\nfirst line blank\n"));
    repo->commitVerbatim(QByteArray(""));
    const HistoryLoad load = loadReviewedHistory(QStringLiteral("git"), repo->path(), 1000);
    ASSERT_TRUE(load.ok) << load.error.toStdString();
    const QStringList ids = repo->git({"rev-list", "--topo-order", "HEAD"}).split('\n');
    // Five commits are expected, newest first: 0 has the empty message, 1 the blank first line, 2
    // the unit separator, 3 the forged record and 4 is the root. A forged commit would make the
    // sizes differ, and stopping here keeps the indexes below in range.
    ASSERT_EQ(load.commits.size(), ids.size());
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(load.commits[i].hash, ids[i]);
    EXPECT_EQ(load.commits[0].subject, "(no commit message)");
    // The subject comes from the first line as it stands. That line is blank here, so the later
    // "first line blank" is not used.
    EXPECT_EQ(load.commits[1].subject, "(no commit message)");
    // The line ends after " line" are cut, while the separators, the blank line and the leading
    // space inside the message stay.
    EXPECT_EQ(load.commits[2].message, QStringLiteral("unit \x1f inside\n\nbody \x1e\n line"));
    EXPECT_EQ(load.commits[2].subject, QStringLiteral("unit \x1f inside"));
    EXPECT_EQ(load.commits[3].message, "subject\n\n" + forged);
    EXPECT_EQ(load.commits[3].parents, QStringList{ids[4]});
    EXPECT_TRUE(load.commits[4].parents.isEmpty());
    EXPECT_EQ(load.commits[4].authorName, "Test Author");
    // The offset has to be written as +00:00; a Z at the end would not match.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+00:00$")
                    .match(load.commits[4].authorDate)
                    .hasMatch())
        << load.commits[4].authorDate.toStdString();
    EXPECT_EQ(load.commits[4].authorEmail, "author@example.com");

    // A limit lists exactly that many, newest first.
    const HistoryLoad limited = loadReviewedHistory(QStringLiteral("git"), repo->path(), 2);
    ASSERT_TRUE(limited.ok);
    ASSERT_EQ(limited.commits.size(), 2);
    EXPECT_EQ(limited.commits[1].hash, ids[1]);
}

// The parser checks the log against a separate list of ids and parents, which holds no free text
// and so cannot be upset by a name or message. Where the two disagree, the whole load must fail.
TEST(HistoryLog, ARecordThatDoesNotLineUpFailsTheLoad) {
    const QString a(40, QLatin1Char('a'));
    const QString b(40, QLatin1Char('b'));
    const QString date = QStringLiteral("2024-01-01T00:00:00+00:00");
    // Builds one record of nine fields, with the name used for author and committer. For the name
    // "x\x1fy" the parts run id, parents, x, y, e, so the place of the author date holds "e".
    // Counting the parts would not show this, because a message may hold separators too.
    auto record = [&](const QString& id, const QString& parents, const QString& name, const QString& message) {
        return QStringList{id, parents, name, "e", date, name, "e", date, message}.join(kUnitSeparator) + kRecordSeparator;
    };
    const QString good = record(a, b, "n", "one\n") + "\n" + record(b, "", "n", "two\n");
    // A line is an id followed by its parents: a has the parent b, and b is a root.
    const QString list = a + " " + b + "\n" + b + "\n";
    // The intact pair must load first; otherwise the rows below could fail for a reason other than
    // the one they name.
    const HistoryLoad load = parseHistoryLog(good, list);
    ASSERT_TRUE(load.ok) << load.error.toStdString();
    EXPECT_EQ(load.commits.size(), 2);
    const struct {
        const char* name;
        QString log;
        QString list;
    } rows[] = {
        {"a name with a unit separator shifts the dates", record(a, "", "x\x1fy", "m\n"), a + "\n"},
        {"parents differ from the commit list", record(a, b, "n", "m\n"), a + "\n"},
        {"an id that is not a full id in the list", good, "abc\n"},
        {"a record missing", record(a, b, "n", "one\n"), list},
        {"output without any listed commit", good, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const HistoryLoad bad = parseHistoryLog(row.log, row.list);
        EXPECT_FALSE(bad.ok);
        // Records read before the mismatch must not be handed out either.
        EXPECT_TRUE(bad.commits.isEmpty());
        EXPECT_FALSE(bad.error.isEmpty());
    }
}

TEST(HistoryLog, ChangedFilesAndPatchPreview) {
    PublishFixture fixture;
    auto repo = fixture.repository();
    // The line feed in the last name must come back as it is, so the result can be neither split
    // by lines nor left in git's quoted form.
    repo->file("b.txt", "b\n").file("A.txt", "a\n").file("dir/line\nfeed.txt", "x\n").commitAll("root");
    repo->git({"mv", "b.txt", "c.txt"});
    repo->commit("rename");
    repo->branch("side").checkout("side").file("s.txt", "s\n").commitAll("side").checkout("main");
    // A commit on main after the branch point makes the two lines diverge, so the merge cannot be
    // a fast-forward and HEAD becomes a commit with two parents.
    repo->file("m.txt", "m\n").commitAll("main work").merge("side", "merge side");
    QString failure;
    EXPECT_EQ(changedFilesAtCommit("git", repo->path(), commitWithSubject(*repo, "root"), &failure),
              QStringList({"A.txt", "b.txt", "dir/line\nfeed.txt"}));
    // A rename is listed under its new name; the old b.txt does not appear.
    EXPECT_EQ(changedFilesAtCommit("git", repo->path(), commitWithSubject(*repo, "rename"), &failure), QStringList{"c.txt"});
    EXPECT_TRUE(changedFilesAtCommit("git", repo->path(), repo->head(), &failure).isEmpty()) << "a merge lists nothing";
    // An empty list is a proper answer for the merge and must leave the failure text empty. The
    // unknown id below gives an empty list as well, so the text is what tells the two apart.
    EXPECT_TRUE(failure.isEmpty());
    EXPECT_TRUE(changedFilesAtCommit("git", repo->path(), QString(40, 'e'), &failure).isEmpty());
    EXPECT_FALSE(failure.isEmpty());

    // 2097152 is 2 * 1024 * 1024. A text of exactly that many bytes is still returned whole,
    // without the notice.
    const QString exact(2097152, QLatin1Char('x'));
    EXPECT_EQ(patchPreviewText(exact), exact);
    // The accented letter takes two bytes in UTF-8 and starts at the last byte within the limit:
    // 2097151 + 2 = 2097153. The cut falls inside it, so its first half turns into U+FFFD and
    // "tail" is lost.
    const QString large = QString(2097151, QLatin1Char('x')) + QChar(0x00E9) + QStringLiteral("tail");
    EXPECT_EQ(patchPreviewText(large), QString(2097151, QLatin1Char('x')) + QChar(0xFFFD) +
                                           QStringLiteral("\n\n[Patch preview truncated at 2097152 bytes]"));
}

} // namespace
