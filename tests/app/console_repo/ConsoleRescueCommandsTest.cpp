/*
 * Runs the `rescue` commands against real Git repositories that have been stopped in a merge,
 * cherry-pick or rebase, or have just finished a merge. A test first brings the repository into
 * that state, then issues a command line through envelope() for the JSON result or output() for
 * the text page, and finally looks at the repository itself. Together the tests pin the order
 * inside a rescue: guards first, then the safety snapshot, then git. A refusal at either of the
 * first two steps leaves the stopped operation as it was.
 */
#include "ConsoleCommandFixture.h"

#include <QFileInfo>

#include <functional>

#include "FileOverrides.h"

namespace {

using brantel::test::ConsoleCommandFixture;
using brantel::test::RepoBuilder;
using brantel::test::runGit;

class ConsoleRescueCommandsTest : public ConsoleCommandFixture {
protected:
    // main and topic both change a.txt; topic has been merged into main or not yet.
    void SetUp() override {
        // The two branches start from the same commit and each rewrites a.txt, so merging or
        // cherry-picking topic onto main has to stop on a conflict.
        repo = std::make_unique<RepoBuilder>(repository(QStringLiteral("work")));
        repo->branch(QStringLiteral("topic")).checkout(QStringLiteral("topic"));
        repo->file(QStringLiteral("a.txt"), "topic\n").commitAll(QStringLiteral("topic change"));
        repo->checkout(QStringLiteral("main"));
        repo->file(QStringLiteral("a.txt"), "main\n").commitAll(QStringLiteral("main change"));
    }
    // Leaves the merge stopped on the conflict in a.txt.
    void startConflictedMerge() {
        // Git exits non-zero when a merge stops on conflicts, so success here would mean that the
        // setup did not produce the state the tests need.
        EXPECT_NE(runGit(repo->path(), {QStringLiteral("merge"), QStringLiteral("topic")}).exitCode, 0);
        ASSERT_TRUE(mergeInProgress());
    }
    bool mergeInProgress() const {
        // Git keeps MERGE_HEAD from the moment a merge stops until it is committed or aborted,
        // which makes the file a check independent of the command's own report.
        return QFileInfo::exists(repo->path() + QStringLiteral("/.git/MERGE_HEAD"));
    }

    std::unique_ptr<RepoBuilder> repo;
};

TEST_F(ConsoleRescueCommandsTest, UndoingAConflictedMergeNeedsYesOrPreviews) {
    startConflictedMerge();
    const QString line = QStringLiteral("rescue undo-last-merge --repo ") + repo->path();

    // With neither flag the command refuses but still reports the state it found. The missing
    // `git` member shows that no run took place.
    const QJsonObject refused = envelope(line);
    EXPECT_FALSE(refused.value("ok").toBool());
    EXPECT_EQ(texts(refused.value("errors")),
              QStringList{"`rescue undo-last-merge` requires `--yes` unless you are using `--dry-run`."});
    const QJsonObject refusedData = refused.value("data").toObject();
    EXPECT_TRUE(refusedData.value("rescue_state").toObject().value("merge_in_progress").toBool());
    EXPECT_FALSE(refusedData.contains("git"));
    EXPECT_TRUE(mergeInProgress());

    // A dry run needs no `--yes`. It succeeds, shows the command it would use and changes nothing,
    // so no repository is announced as refreshed either.
    const QJsonObject preview = envelope(line + QStringLiteral(" --dry-run"));
    EXPECT_TRUE(preview.value("ok").toBool());
    const QJsonObject data = preview.value("data").toObject();
    EXPECT_TRUE(data.value("command_line").toString().endsWith(" -C " + repo->path() + " merge --abort"));
    EXPECT_EQ(data.value("preview").toString(), "Would run `" + data.value("command_line").toString() + "`.");
    EXPECT_TRUE(mergeInProgress());
    EXPECT_TRUE(refreshed.isEmpty());

    const QString text = output(line + QStringLiteral(" --yes"));
    EXPECT_TRUE(text.startsWith("Undo Last Merge\n===============\nRepo   : work\nResult : merge aborted\n"))
        << text.toStdString();
    EXPECT_FALSE(mergeInProgress());
    // Just the real run reports the repository for refreshing, and it does so once.
    EXPECT_EQ(refreshed, QStringList{repo->path()});
}

TEST_F(ConsoleRescueCommandsTest, ActionsCheckTheirGuardsBeforeRunningGit) {
    struct Case {
        QString command;
        bool merged; // the merge of topic completed, leaving ORIG_HEAD
        bool ok;
        QStringList errors;
        QString commandLineEnd;
    };
    // The rows share one repository and run in order. The merging row has to stay last, because
    // the merge leaves ORIG_HEAD behind and the row before it expects that to be absent. That
    // earlier row also shows that failed guards are collected: the missing ORIG_HEAD and the
    // missing `--yes` are both reported.
    const Case cases[] = {
        {"rescue abort-rebase", false, false, {"No rebase is currently in progress."}, " rebase --abort"},
        {"rescue abort-cherry-pick --dry-run",
         false,
         false,
         {"No cherry-pick is currently in progress."},
         " cherry-pick --abort"},
        {"rescue undo-last-merge",
         false,
         false,
         {"ORIG_HEAD is not available, so the last merge cannot be undone safely.",
          "`rescue undo-last-merge` requires `--yes` unless you are using `--dry-run`."},
         " reset --merge ORIG_HEAD"},
        {"rescue undo-last-merge --dry-run", true, true, {}, " reset --merge ORIG_HEAD"},
    };
    for (const Case& c : cases) {
        if (c.merged) {
            // The merge stops on a.txt, and the commit after it concludes the merge. MERGE_HEAD is
            // then gone while ORIG_HEAD remains, so the expected command is `reset --merge
            // ORIG_HEAD` and not `merge --abort`.
            runGit(repo->path(), {QStringLiteral("merge"), QStringLiteral("topic")});
            repo->file(QStringLiteral("a.txt"), "merged\n").commitAll(QStringLiteral("merge topic"));
        }
        // Even a refused command names the git command line and the state it looked at, so both
        // are checked in every row.
        const QJsonObject result = envelope(c.command + QStringLiteral(" --repo ") + repo->path());
        EXPECT_EQ(result.value("ok").toBool(), c.ok) << c.command.toStdString();
        EXPECT_EQ(texts(result.value("errors")), c.errors) << c.command.toStdString();
        const QJsonObject data = result.value("data").toObject();
        EXPECT_TRUE(data.value("command_line").toString().endsWith(c.commandLineEnd))
            << c.command.toStdString();
        EXPECT_TRUE(data.contains("rescue_state"));
        // Three rows are refused and the fourth is a dry run, so none of them may carry the result
        // of a git run.
        EXPECT_FALSE(data.contains("git"));
    }
}

TEST_F(ConsoleRescueCommandsTest, AbortingACherryPickRestoresTheBranch) {
    // A cherry-pick that stops makes no commit, so the abort must end on this same commit with
    // main's text back in a.txt.
    const QString head = repo->head();
    EXPECT_NE(runGit(repo->path(), {QStringLiteral("cherry-pick"), QStringLiteral("topic")}).exitCode, 0);

    const QString preview =
        output(QStringLiteral("rescue abort-cherry-pick --dry-run --repo ") + repo->path());
    EXPECT_TRUE(preview.startsWith("Abort Cherry-pick\n=================\nRepo   : work\nResult : dry-run\n"))
        << preview.toStdString();

    const QJsonObject result = envelope(QStringLiteral("rescue abort-cherry-pick --repo ") + repo->path());
    EXPECT_TRUE(result.value("ok").toBool());
    EXPECT_FALSE(result.value("data")
                     .toObject()
                     .value("post_state")
                     .toObject()
                     .value("cherry_pick_in_progress")
                     .toBool());
    EXPECT_EQ(repo->head(), head);
    EXPECT_EQ(fileText(repo->path() + QStringLiteral("/a.txt")), "main\n");
}

TEST_F(ConsoleRescueCommandsTest, StatusListsWhatCanBeDone) {
    startConflictedMerge();
    const QJsonObject result = envelope(QStringLiteral("rescue status --repo ") + repo->path());
    EXPECT_TRUE(result.value("ok").toBool());
    // For `status` the state flags sit directly in `data`, whereas the undo command nests them
    // under `rescue_state`.
    const QJsonObject data = result.value("data").toObject();
    EXPECT_TRUE(data.value("merge_in_progress").toBool());
    EXPECT_EQ(data.value("repo_path").toString(), repo->path());
}

// Each rescue resets the index and the work tree: what differed from HEAD is kept in a safety
// snapshot first, which the result names. The hand-made resolution the reset replaces is in it;
// untracked and ignored files stay where they were; with nothing changed none is taken.
TEST_F(ConsoleRescueCommandsTest, EachRescueKeepsTheChangedFilesInASafetySnapshotFirst) {
    struct Row {
        const char* name;
        QString command;
        QString successWord;
        std::function<void(RepoBuilder&)> stop; // leaves the state the command rescues
        bool changed;                           // the user's edit of a.txt before the command
    };
    const auto mergeStop = [](RepoBuilder& r) { runGit(r.path(), {"merge", "topic"}); };
    const auto cherryPickStop = [](RepoBuilder& r) { runGit(r.path(), {"cherry-pick", "topic"}); };
    // The rebase has to start from topic: replaying its change of a.txt onto main is what
    // conflicts.
    const auto rebaseStop = [](RepoBuilder& r) {
        r.checkout(QStringLiteral("topic"));
        runGit(r.path(), {"rebase", "main"});
    };
    // A commit main already holds: the cherry-pick stops with nothing changed.
    const auto emptyCherryPickStop = [](RepoBuilder& r) {
        // `main~1` is the first commit, where a.txt still says `one`. The new commit makes the
        // same change from `one` to `main` that main has already made, so picking it adds nothing.
        r.git({"checkout", "-q", "-b", "same", "main~1"});
        r.file(QStringLiteral("a.txt"), "main\n").commitAll(QStringLiteral("same as main"));
        r.checkout(QStringLiteral("main"));
        runGit(r.path(), {"cherry-pick", "same"});
    };
    const auto merged = [](RepoBuilder& r) {
        runGit(r.path(), {"merge", "topic"});
        r.file(QStringLiteral("a.txt"), "merged\n").commitAll(QStringLiteral("merge topic"));
    };
    const Row rows[] = {
        {"merge", "rescue undo-last-merge --yes", "merge aborted", mergeStop, true},
        {"cherry-pick", "rescue abort-cherry-pick", "cherry-pick aborted", cherryPickStop, true},
        {"rebase", "rescue abort-rebase", "rebase aborted", rebaseStop, true},
        {"merged", "rescue undo-last-merge --yes", "reset to ORIG_HEAD", merged, false},
        {"nothing-changed", "rescue abort-cherry-pick", "cherry-pick aborted", emptyCherryPickStop, false},
    };
    // Each row builds its own repository under its own name, so that no stopped operation or
    // snapshot ref carries over to the next row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RepoBuilder r(path(QString::fromLatin1(row.name)));
        // The ignore rule is committed up front so that build.log later counts as ignored, while
        // notes.txt is merely untracked.
        r.file(QStringLiteral(".gitignore"), "*.log\n").file(QStringLiteral("a.txt"), "one\n");
        r.file(QStringLiteral("b.txt"), "one\n").commitAll(QStringLiteral("first"));
        r.branch(QStringLiteral("topic")).checkout(QStringLiteral("topic"));
        r.file(QStringLiteral("a.txt"), "topic\n").commitAll(QStringLiteral("topic change"));
        r.checkout(QStringLiteral("main"));
        r.file(QStringLiteral("a.txt"), "main\n").commitAll(QStringLiteral("main change"));
        row.stop(r);
        // The finished merge gets its edit in b.txt, which is the same in HEAD and ORIG_HEAD. `git
        // reset --merge` leaves such an edit in the work tree, while an edit of a.txt would be in
        // a file that the reset has to change.
        if (row.changed)
            r.file(QStringLiteral("a.txt"), "resolved by hand\n");
        else if (QString::fromLatin1(row.name) == QLatin1String("merged"))
            r.file(QStringLiteral("b.txt"), "edited after the merge\n");
        r.file(QStringLiteral("notes.txt"), "mine\n").file(QStringLiteral("build.log"), "ignored\n");
        const bool anything = row.changed || QString::fromLatin1(row.name) == QLatin1String("merged");
        // Git itself confirms the setup before the rescue runs. Untracked files are left out
        // because notes.txt is present in every row and would make the status non-empty even where
        // no tracked file differs.
        ASSERT_EQ(runGit(r.path(), {"status", "--porcelain", "--untracked-files=no"}).out.isEmpty(), !anything);

        const QString page = output(row.command + QStringLiteral(" --repo ") + r.path());
        // The repository is new, so this yields one ref name or nothing, and the name can be
        // compared directly with the one on the page.
        const QString ref = r.git({"for-each-ref", "--format=%(refname)", "refs/brantel/safety/"});
        EXPECT_TRUE(page.contains("Result : " + row.successWord)) << page.toStdString();
        EXPECT_EQ(fileText(r.path() + "/notes.txt"), "mine\n");
        EXPECT_EQ(fileText(r.path() + "/build.log"), "ignored\n");
        if (!anything) {
            EXPECT_EQ(ref, QString());
            EXPECT_FALSE(page.contains("Kept")) << page.toStdString();
            continue;
        }
        ASSERT_FALSE(ref.isEmpty());
        EXPECT_TRUE(page.contains("Kept   : the changed files, in " + ref + " (git stash apply --index " + ref +
                                  " brings them back)"))
            << page.toStdString();
        // The hand-made text must be gone from the work tree and readable from the snapshot;
        // checking just one side would miss either a reset that did nothing or a lost resolution.
        if (row.changed) {
            EXPECT_NE(fileText(r.path() + "/a.txt"), "resolved by hand\n");
            EXPECT_EQ(r.git({"show", ref + ":a.txt"}), "resolved by hand");
        } else {
            // Here the edit is in both places: the reset leaves b.txt alone, yet the snapshot was
            // still taken beforehand.
            EXPECT_EQ(fileText(r.path() + "/b.txt"), "edited after the merge\n");
            EXPECT_EQ(r.git({"show", ref + ":b.txt"}), "edited after the merge");
        }
    }
}

// The envelope names the snapshot; one that cannot be kept stops the rescue with its reason,
// and git never runs.
TEST_F(ConsoleRescueCommandsTest, ASnapshotThatCannotBeKeptStopsTheRescue) {
    // b.txt is committed before the cherry-pick so that its later change is one to a tracked file,
    // which the snapshot has to include.
    repo->file(QStringLiteral("b.txt"), "one\n").commitAll(QStringLiteral("b"));
    EXPECT_NE(runGit(repo->path(), {QStringLiteral("cherry-pick"), QStringLiteral("topic")}).exitCode, 0);
    repo->file(QStringLiteral("b.txt"), "changed and unreadable\n");
    QFile::setPermissions(repo->path() + "/b.txt", QFileDevice::Permissions());
    QJsonObject refused;
    {
        // A process running as root can read a file whatever its mode bits say, so the test goes
        // on only if effective() holds while the command runs.
        brantel::test::WithoutFileOverrides noOverrides;
        ASSERT_TRUE(noOverrides.effective());
        refused = envelope(QStringLiteral("rescue abort-cherry-pick --repo ") + repo->path());
    }
    // With the file readable again, the same command is expected to succeed below, which ties the
    // refusal to the unreadable file alone.
    QFile::setPermissions(repo->path() + "/b.txt", QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(refused.value("ok").toBool());
    const QStringList errors = texts(refused.value("errors"));
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith("Abort Cherry-pick did not run: no safety snapshot of the changed files could "
                                     "be kept (cannot read b.txt"))
        << errors[0].toStdString();
    EXPECT_FALSE(refused.value("data").toObject().contains("git"));
    // The cherry-pick is still stopped after the refusal, so the rescue can be tried again.
    EXPECT_TRUE(QFileInfo::exists(repo->path() + "/.git/CHERRY_PICK_HEAD"));

    const QJsonObject result = envelope(QStringLiteral("rescue abort-cherry-pick --repo ") + repo->path());
    EXPECT_TRUE(result.value("ok").toBool());
    const QString ref = result.value("data").toObject().value("safety_snapshot").toString();
    EXPECT_TRUE(ref.startsWith("refs/brantel/safety/")) << ref.toStdString();
    EXPECT_EQ(repo->git({"show", ref + ":b.txt"}), "changed and unreadable");
}

} // namespace
