/*
 * Runs the status and rescue-state collectors on real git repositories built in a temporary folder
 * and compares the collected fields with what the setup should give. One fixture holds the folder,
 * a work repository built on first use and a fake connection clock, and its helpers bring that
 * repository into a published or a diverging state. The table tests move to a fresh sub-folder per
 * row, run the row's setup and then collect. Where order or the number of git runs matters, shell
 * scripts placed in front of git or behind a git daemon write a log that the test reads
 * afterwards.
 */
#include <gtest/gtest.h>

#include "QtTestPrint.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>

#include "FakeConnectionClock.h"
#include "FileContents.h"
#include "GitDaemon.h"
#include "RepoBuilder.h"
#include "RepoStatusSnapshot.h"
#include "RescueState.h"
#include "SlowGit.h"

namespace brantel::console {
namespace {

using test::RepoBuilder;

// Repositories with a bare "origin" reached by file path, and the conflicts the rescue
// commands are about, all made with real git.
class RepoFixture : public ::testing::Test {
public:
    // A fatal failure here makes googletest skip the test body, so no repository is built from an
    // empty root.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
    }

    // Builds a path without creating anything. It follows root, so the same name lands in another
    // folder after fresh().
    QString at(const QString& name) const { return root + QLatin1Char('/') + name; }

    // Starts over in a new sub-folder, for one row of a table.
    void fresh(const QString& name)
    {
        // Derived from dir and not from the current root, so repeated calls make siblings (dir/0,
        // dir/1) and do not nest.
        root = dir.path() + QLatin1Char('/') + name;
        QDir().mkpath(root);
        // Makes the next work() build a new repository under the new root. References handed out
        // earlier refer to the destroyed builder and must not be used again.
        repo.reset();
    }

    RepoBuilder& work()
    {
        // Built on first use because the folder depends on root at that moment; a fresh() has to
        // come before the first work() of a row.
        if (!repo)
            repo.emplace(at(QStringLiteral("work")));
        return *repo;
    }

    // work with one commit pushed to origin, main tracking origin/main.
    RepoBuilder& published()
    {
        // The builder ends with this function, but the collects run later and reach origin through
        // the path stored in the remote's configuration.
        RepoBuilder origin(at(QStringLiteral("origin.git")), true);
        work().file(QStringLiteral("a.txt"), "a\n").commitAll(QStringLiteral("first"));
        work().remote(QStringLiteral("origin"), origin.path());
        // The push creates origin/main locally and -u records it as the upstream of main. The
        // tests with an unreachable remote fall back to exactly that tracking ref.
        work().git({"push", "-q", "-u", "origin", "main"});
        return work();
    }

    // main and topic both change c.txt, so that merging, picking or rebasing stops.
    RepoBuilder& diverging()
    {
        // The common ancestor has to be committed before topic branches off: both sides then
        // replace the same single line, "base" by "topic" and "base" by "main", which git cannot
        // combine. The helper ends on main.
        work().file(QStringLiteral("c.txt"), "base\n").commitAll(QStringLiteral("base"));
        work().branch(QStringLiteral("topic")).checkout(QStringLiteral("topic"));
        work().file(QStringLiteral("c.txt"), "topic\n").commitAll(QStringLiteral("topic"));
        work().checkout(QStringLiteral("main"));
        work().file(QStringLiteral("c.txt"), "main\n").commitAll(QStringLiteral("main"));
        return work();
    }

    // A git run expected to stop with a conflict (non-zero exit).
    void conflicting(const QStringList& arguments)
    {
        // The assertion leaves just this helper when git unexpectedly succeeds. The calling setup
        // carries on, and the row's later checks still run.
        const test::GitOutput run = test::runGit(work().path(), arguments);
        ASSERT_NE(run.exitCode, 0) << "expected a conflict from git " << arguments.join(' ').toStdString();
    }

    // Each row lists its remote live, and live listings connect at most once every six seconds.
    test::FakeConnectionClock connectionClock;
    // Deletes the folder when destroyed. Declared before repo, so the builder is destroyed first.
    QTemporaryDir dir;
    // The folder that at() and work() build on: dir itself until fresh() moves it to a sub-folder.
    QString root;
    std::optional<RepoBuilder> repo;
};

// One row of the status table. Rows are filled by position, so a field added in the middle shifts
// the values after it, and neighbouring bools or ints would still compile.
struct StatusCase {
    const char* name;
    std::function<void(RepoFixture&)> setup;
    // Empty means a detached HEAD. The text "No commits yet" also makes check() expect an empty
    // head id.
    QString branch;
    QString syncState;
    QString syncDetail;
    // Empty means no remote at all; check() derives the expected remote_configured and the
    // emptiness of remote_url from it.
    QString remoteName;
    bool remoteHead; // remote_head filled
    // Whether the remote answered the listing. It can be true without remoteHead, when the remote
    // answers but has no such branch.
    bool live;
    int ahead; // -1: nothing to count against
    // Is -1 in the same rows as ahead, among them a reachable remote that lacks the branch.
    int behind;
    int modified;
    int untracked;
    int conflicts;
    // Not simply the opposite of live: without a remote both are false, since there is nothing to
    // look up.
    bool liveWarning;
};

class StatusScenarios : public RepoFixture {
public:
    // Runs one row: setup, collect, compare. The field checks are non-fatal, so one run shows each
    // field that differs, while a failed collect ends the row because the snapshot would tell
    // nothing.
    void check(const StatusCase& c)
    {
        SCOPED_TRACE(c.name);
        c.setup(*this);
        RepoStatusSnapshot s;
        QStringList warnings, errors;
        ASSERT_TRUE(collectRepositoryStatus(work().path(), s, warnings, errors)) << errors.join('\n').toStdString();
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(s.repo_path, work().path());
        EXPECT_EQ(s.repo_name, QStringLiteral("work"));
        // An empty expectation stands for the detached form, which names the commit.
        const QString branch = c.branch.isEmpty() ? QStringLiteral("HEAD detached at ") + work().head().left(7) : c.branch;
        EXPECT_EQ(s.branch, branch);
        EXPECT_EQ(s.sync_state, c.syncState);
        EXPECT_EQ(s.sync_detail, c.syncDetail);
        EXPECT_EQ(s.remote_name, c.remoteName);
        EXPECT_EQ(s.remote_configured, !c.remoteName.isEmpty());
        EXPECT_EQ(s.remote_url.isEmpty(), c.remoteName.isEmpty());
        EXPECT_EQ(s.remote_head_available, c.remoteHead);
        // 40 is the length of a SHA-1 id in hex, so this tells a full id from an abbreviated one.
        EXPECT_EQ(s.remote_head.size(), c.remoteHead ? 40 : 0);
        EXPECT_EQ(s.live_remote_accessible, c.live);
        EXPECT_EQ(s.ahead, c.ahead);
        EXPECT_EQ(s.behind, c.behind);
        EXPECT_EQ(s.modified, c.modified);
        EXPECT_EQ(s.untracked, c.untracked);
        EXPECT_EQ(s.conflicts, c.conflicts);
        EXPECT_EQ(s.head.size(), c.branch == QStringLiteral("No commits yet") ? 0 : 40);
        // The status walk's summary comes first, the live-lookup note last.
        ASSERT_FALSE(warnings.isEmpty());
        // first() needs a non-empty list, which is why the emptiness check before it is fatal.
        EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Tracked "))) << warnings.first().toStdString();
        const QString note = QStringLiteral("Live remote lookup is unavailable for `%1`.").arg(c.remoteName);
        EXPECT_EQ(warnings.contains(note), c.liveWarning);
        // Together with the check for the note this rules out further warnings: two entries when
        // the note is expected, otherwise just the summary.
        EXPECT_EQ(warnings.size(), c.liveWarning ? 2 : 1) << warnings.join('\n').toStdString();
    }
};

TEST_F(StatusScenarios, FillsTheSnapshotFromRealRepositories)
{
    // In the unreachable row the URL changes after the push, so origin/main is still there: the
    // remote head stays filled and the counts are 0 and 0 instead of -1, though nothing answered.
    // The detached row has a working remote, yet expects no remote head and the lookup note.
    const QList<StatusCase> cases{
        {"modified and untracked, no remote",
         [](RepoFixture& f) {
             f.work().file("a.txt", "a\n").commitAll("first");
             f.work().file("a.txt", "changed\n").file("new.txt", "n\n");
         },
         "main", "No upstream remote", "", "", false, false, -1, -1, 1, 1, 0, false},
        {"in sync with origin", [](RepoFixture& f) { f.published(); }, "main", "Already up-to-date", "", "origin", true,
         true, 0, 0, 0, 0, 0, false},
        {"one local commit ahead",
         [](RepoFixture& f) { f.published().file("b.txt", "b\n").commitAll("second"); }, "main", "Ahead by 1", "",
         "origin", true, true, 1, 0, 0, 0, 0, false},
        {"one commit behind",
         [](RepoFixture& f) {
             // The second commit has to reach origin before the reset takes it away locally.
             // Origin and origin/main then hold two commits and main one, which gives ahead 0 and
             // behind 1.
             f.published().file("b.txt", "b\n").commitAll("second").git({"push", "-q", "origin", "main"});
             // --hard also removes b.txt from the folder; otherwise it would be left behind and
             // count as untracked.
             f.work().git({"reset", "-q", "--hard", "HEAD~1"});
         },
         "main", "Behind by 1", "", "origin", true, true, 0, 1, 0, 0, 0, false},
        {"unreachable remote falls back to the tracking ref",
         [](RepoFixture& f) { f.published().git({"remote", "set-url", "origin", f.at("missing.git")}); }, "main",
         "Remote unavailable", "Using local tracking ref origin/main.", "origin", true, false, 0, 0, 0, 0, 0, true},
        {"remote without the branch",
         [](RepoFixture& f) {
             // A bare repository without commits answers the listing with no heads, hence live but
             // without a remote head. Its name also shows that a remote not called origin is
             // found, although main has no upstream configured.
             RepoBuilder empty(f.at("empty.git"), true);
             f.work().file("a.txt", "a\n").commitAll("first").remote("upstream", empty.path());
         },
         "main", "Remote branch not found", "", "upstream", false, true, -1, -1, 0, 0, 0, false},
        {"detached HEAD takes the first remote without lookup",
         [](RepoFixture& f) { f.published().git({"checkout", "-q", "--detach"}); },
         "", "Detached HEAD", "", "origin", false, false, -1, -1, 0, 0, 0, true},
        {"no commits yet", [](RepoFixture& f) { f.work(); }, "No commits yet", "No commits yet", "", "", false, false, -1,
         -1, 0, 0, 0, false},
        {"conflicted merge is one conflict",
         [](RepoFixture& f) {
             f.diverging();
             // The index holds c.txt three times after this, as base, ours and theirs. The row
             // expects one conflict for the path and no modified file besides.
             f.conflicting({"merge", "-q", "topic"});
         },
         "main", "No upstream remote", "", "", false, false, -1, -1, 0, 0, 1, false},
    };
    for (int i = 0; i < cases.size(); ++i) {
        // Without it the next row would build on the previous row's commits and remotes. The
        // repository folder is still called work below the new root, so the expected repo_name is
        // the same in each row.
        fresh(QString::number(i));
        check(cases[i]);
    }
}

// Statuses in a row on an unreachable remote never wait for the spacing between connects: the
// one right after a failed attempt stands on that failure and says so; once the spacing has
// passed the remote is tried again.
TEST_F(RepoFixture, StatusRightAfterAFailedLookupReusesItsAnswerWithoutWaiting)
{
    using namespace std::chrono_literals;
    // published() must come first: it leaves origin/main behind, from which the fallback answer is
    // made once the URL leads nowhere.
    published().git({"remote", "set-url", "origin", at(QStringLiteral("missing.git"))});
    const QString fallback = QStringLiteral("Using local tracking ref origin/main.");
    const QString reused = fallback + QStringLiteral(" Not contacted again: its last attempt failed moments ago.");
    // Uses non-fatal checks throughout, because googletest's fatal ones cannot be used in a
    // function that returns a value.
    const auto detailNow = [this] {
        RepoStatusSnapshot s;
        QStringList warnings, errors;
        EXPECT_TRUE(collectRepositoryStatus(work().path(), s, warnings, errors));
        EXPECT_EQ(s.sync_state, QStringLiteral("Remote unavailable"));
        EXPECT_FALSE(s.live_remote_accessible);
        EXPECT_TRUE(s.remote_head_available);
        return s.sync_detail;
    };
    EXPECT_EQ(detailNow(), fallback);
    // 2.5 of the six seconds have passed, so a new connect would have to wait 3.5 more. The two
    // collects that follow must answer from the earlier failure instead.
    connectionClock.advance(2500ms);
    EXPECT_EQ(detailNow(), reused);
    EXPECT_EQ(detailNow(), reused);
    EXPECT_EQ(connectionClock.spacingWaits(), 0s);
    // Now 8.5 seconds after the failed attempt, past the spacing. The plain text without the "Not
    // contacted again" part shows that the remote was really tried.
    connectionClock.advance(6s);
    EXPECT_EQ(detailNow(), fallback) << "tried again once the spacing has passed";
    EXPECT_EQ(connectionClock.spacingWaits(), 0s);
}

// The live listing of the origin's heads runs while git's status does. Each side marks its start
// in one log and waits (up to 20 s) for the other's start before it goes on: git's status, held
// until the listing has begun, ends after it; the listing, held until the status has begun,
// ends after that. Listed one after the other, the status would end before the listing began.
TEST_F(RepoFixture, StatusReadsTheTreeWhileTheOriginIsListed)
{
    published();
    const QString events = at(QStringLiteral("events.log"));
    // Writes a shell fragment that logs its own line and then polls for the other's: 400 rounds of
    // 0.05 s make the 20 s limit. grep -x matches whole lines, and its errors are hidden because
    // the log may not exist yet. The limit keeps a one-after-the-other run from hanging: it goes
    // on and fails at the order check.
    const auto waitingFor = [&events](const QByteArray& mine, const QByteArray& theirs) {
        return "echo '" + mine + "' >> '" + events.toUtf8() + "'\ni=0\nwhile ! grep -qx '" + theirs + "' '" +
               events.toUtf8() + "' 2>/dev/null && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n";
    };
    // git daemon runs this hook before it serves a request, so the hook marks the start of the
    // listing and can hold it back. Exit code 0 lets the request proceed.
    const QString hook = at(QStringLiteral("access-hook"));
    ASSERT_TRUE(test::writeWholeFile(hook, "#!/bin/sh\n" + waitingFor("listing begins", "status begins") + "exit 0\n"));
    QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::GitDaemon daemon;
    ASSERT_TRUE(daemon.start(root, {QStringLiteral("--access-hook=") + hook}));
    // A remote given by file path would bypass the daemon and its hook, so the URL is switched
    // once the push is done.
    work().git({"remote", "set-url", "origin", daemon.url(QStringLiteral("origin.git")).toUtf8().constData()});
    // Looks through all arguments because options may stand before the subcommand. "status ends"
    // is logged when the wait is over and before exec, since exec replaces the shell and nothing
    // after it would run. Calls other than status go straight to the real git.
    const test::CustomGit git(
        at(QStringLiteral("git/git")),
        "#!/bin/sh\nfor argument in \"$@\"; do\n  if [ \"$argument\" = status ]; then\n" +
            waitingFor("status begins", "listing begins") + "echo 'status ends' >> '" + events.toUtf8() +
            "'\n    break\n  fi\ndone\nexec '" + test::CustomGit::realGit() + "' \"$@\"\n");
    work().file(QStringLiteral("a.txt"), "changed\n");

    RepoStatusSnapshot s;
    QStringList warnings, errors;
    ASSERT_TRUE(collectRepositoryStatus(work().path(), s, warnings, errors)) << errors.join('\n').toStdString();
    EXPECT_TRUE(s.live_remote_accessible);
    EXPECT_EQ(s.sync_state, QStringLiteral("Already up-to-date"));
    EXPECT_EQ(s.remote_head, work().head());
    EXPECT_EQ(s.modified, 1);
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Tracked "))) << warnings.first().toStdString();
    const QStringList order = QString::fromUtf8(test::readWholeFile(events)).split('\n', Qt::SkipEmptyParts);
    // Both lines must be present before their positions are compared: indexOf gives -1 for a
    // missing line, and a listing that never began would count as earlier.
    ASSERT_TRUE(order.contains(QStringLiteral("status begins"))) << order.join(", ").toStdString();
    ASSERT_TRUE(order.contains(QStringLiteral("listing begins"))) << order.join(", ").toStdString();
    // In a sequential run the log would read "status begins", "status ends", "listing begins", and
    // the comparison would be 2 < 1.
    EXPECT_LT(order.indexOf(QStringLiteral("listing begins")), order.indexOf(QStringLiteral("status ends")))
        << order.join(", ").toStdString();
}

TEST_F(RepoFixture, StatusCleansThePathAndReportsWhatDoesNotOpen)
{
    work().file("a.txt", "a\n").commitAll("first");
    RepoStatusSnapshot s;
    QStringList warnings, errors;
    // The sub folder does not exist, so the path has to be tidied as text, spaces included, before
    // it is opened.
    ASSERT_TRUE(collectRepositoryStatus("  " + work().path() + "/./sub/../ ", s, warnings, errors));
    EXPECT_EQ(s.repo_path, work().path());
    EXPECT_EQ(s.repo_name, QStringLiteral("work"));

    // The folder itself exists, so the failure comes from the missing repository and not from a
    // missing path.
    const QString missing = at("not-a-repo");
    QDir().mkpath(missing);
    // The snapshot of the successful collect is reused with a planted value: a failing collect
    // must still clear old fields and fill in just the path and the name.
    s.branch = QStringLiteral("stale");
    warnings.clear();
    ASSERT_FALSE(collectRepositoryStatus(missing + "/", s, warnings, errors));
    // The comparison by prefix leaves room for a reason after the sentence. The blank path further
    // down is compared whole, so there nothing may follow.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Could not open repository `%1`.").arg(missing)))
        << errors[0].toStdString();
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(s.repo_path, missing);
    EXPECT_EQ(s.repo_name, QStringLiteral("not-a-repo"));
    EXPECT_TRUE(s.branch.isEmpty());
    EXPECT_TRUE(s.sync_state.isEmpty());

    errors.clear();
    EXPECT_FALSE(collectRepositoryStatus("   ", s, warnings, errors));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Could not open repository ``.")});
}

// The read a start begins for its first command serves the first collect of that path and no
// other; dropped, it serves none. Each status git runs is counted by the git stand-in.
TEST_F(RepoFixture, StartupStatusReadServesOnlyTheFirstCollectOfItsPath)
{
    work().file("a.txt", "a\n").commitAll("first");
    RepoBuilder other(at(QStringLiteral("other")));
    other.file("o.txt", "o\n").commitAll("first");
    // Makes the two repositories tell apart by their answer: 1 modified file in other, 0 in work.
    other.file("o.txt", "changed\n");
    const QString runs = at(QStringLiteral("status-runs.log"));
    // Has to be in place before the first startup read begins, or that run would be missing from
    // the count. It logs one line per git call that has a status argument, then hands over to the
    // real git.
    const test::CustomGit git(at(QStringLiteral("git/git")),
                              "#!/bin/sh\nfor argument in \"$@\"; do\n  if [ \"$argument\" = status ]; then\n"
                              "    echo status >> '" + runs.toUtf8() + "'\n    break\n  fi\ndone\nexec '" +
                                  test::CustomGit::realGit() + "' \"$@\"\n");
    const auto statusRuns = [&runs] {
        return QString::fromUtf8(test::readWholeFile(runs)).split('\n', Qt::SkipEmptyParts).size();
    };
    const auto collect = [](const QString& path) {
        RepoStatusSnapshot s;
        QStringList warnings, errors;
        EXPECT_TRUE(collectRepositoryStatus(path, s, warnings, errors)) << errors.join('\n').toStdString();
        return s;
    };

    // The spaces and the slash show that the path is tidied before it is matched with the path of
    // a later collect.
    beginStartupStatusRead(QStringLiteral(" ") + work().path() + QStringLiteral("/ "));
    EXPECT_EQ(collect(other.path()).modified, 1);
    EXPECT_EQ(collect(work().path()).modified, 0);
    // One run for the startup read and one for other. The collect of work added none, so it was
    // served by the startup read, which had also outlasted the collect of another path.
    EXPECT_EQ(statusRuns(), 2) << "the collect of the path read again";
    // The change exposes a second use of the same read: that would still say 0 modified, without a
    // third run.
    work().file("a.txt", "changed\n");
    EXPECT_EQ(collect(work().path()).modified, 1);
    EXPECT_EQ(statusRuns(), 3);

    beginStartupStatusRead(work().path());
    dropStartupStatusRead();
    // The log is read straight after the drop, so the run that was begun must have been logged by
    // then.
    EXPECT_EQ(statusRuns(), 4);
    // The dropped read was begun while a.txt was changed and would report 1. With the committed
    // content back, 0 can come from a new read alone, which is the fifth run.
    work().file("a.txt", "a\n");
    EXPECT_EQ(collect(work().path()).modified, 0) << "a dropped read served the collect";
    EXPECT_EQ(statusRuns(), 5);
}

// Filled by position like the status rows. Each flag sets both the expected state and whether a
// 40-digit id is expected with it; a rebase has just the flag.
struct RescueCase {
    const char* name;
    std::function<void(RepoFixture&)> setup;
    bool merge;
    bool rebase;
    bool cherryPick;
    bool revert;
    // Set in the merge and rebase rows, where git records the former tip as ORIG_HEAD before it
    // starts.
    bool origHead;
};

TEST_F(RepoFixture, RescueStateOfInterruptedOperations)
{
    const QList<RescueCase> cases{
        {"nothing in progress", [](RepoFixture& f) { f.work().file("a.txt", "a\n").commitAll("first"); }, false, false,
         false, false, false},
        {"conflicted merge",
         [](RepoFixture& f) {
             f.diverging();
             f.conflicting({"merge", "-q", "topic"});
         },
         true, false, false, false, true},
        {"conflicted cherry-pick",
         [](RepoFixture& f) {
             f.diverging();
             f.conflicting({"cherry-pick", "topic"});
         },
         false, false, true, false, false},
        {"conflicted rebase",
         [](RepoFixture& f) {
             f.diverging();
             // Replays main's commit on top of topic and stops at c.txt, leaving the rebase half
             // done.
             f.conflicting({"rebase", "-q", "topic"});
         },
         false, true, false, false, true},
        {"conflicted revert",
         [](RepoFixture& f) {
             // A third version of c.txt is needed: undoing the last commit would apply cleanly,
             // whereas undoing the one before it wants "main" turned into "base" and finds
             // "later".
             f.diverging().file("c.txt", "later\n").commitAll("later");
             f.conflicting({"revert", "--no-edit", "HEAD~1"});
         },
         false, false, false, true, false},
    };
    for (int i = 0; i < cases.size(); ++i) {
        const RescueCase& c = cases[i];
        SCOPED_TRACE(c.name);
        fresh(QString::number(i));
        c.setup(*this);

        RescueState state;
        QStringList warnings, errors;
        ASSERT_TRUE(collectRescueState(work().path() + "/", state, warnings, errors)) << errors.join('\n').toStdString();
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(state.repo_path, work().path());
        EXPECT_EQ(state.repo_name, QStringLiteral("work"));
        EXPECT_EQ(state.git_dir, work().path() + QStringLiteral("/.git"));
        EXPECT_EQ(state.merge_in_progress, c.merge);
        EXPECT_EQ(state.rebase_in_progress, c.rebase);
        EXPECT_EQ(state.cherry_pick_in_progress, c.cherryPick);
        EXPECT_EQ(state.revert_in_progress, c.revert);
        EXPECT_EQ(state.orig_head_available, c.origHead);
        EXPECT_EQ(state.merge_head.size(), c.merge ? 40 : 0);
        EXPECT_EQ(state.cherry_pick_head.size(), c.cherryPick ? 40 : 0);
        EXPECT_EQ(state.revert_head.size(), c.revert ? 40 : 0);
        EXPECT_EQ(state.orig_head.size(), c.origHead ? 40 : 0);
        // ORIG_HEAD counts as rescue state too, so the note is expected when that is absent as
        // well.
        const bool idle = !c.merge && !c.rebase && !c.cherryPick && !c.revert && !c.origHead;
        EXPECT_EQ(warnings, idle ? QStringList{QStringLiteral("No active Git rescue state was detected.")}
                                 : QStringList{});
    }
}

TEST_F(RepoFixture, RescueStateFailures)
{
    const QString missing = at("plain");
    QDir().mkpath(missing);
    RescueState state;
    QStringList warnings, errors;
    EXPECT_FALSE(collectRescueState(missing, state, warnings, errors));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Could not open repository `%1`.").arg(missing)));
    // The name comes from the path and is filled even though the repository did not open.
    EXPECT_EQ(state.repo_name, QStringLiteral("plain"));
    EXPECT_TRUE(state.git_dir.isEmpty());

    // A revision that looks like an option is not handed to git.
    work().file("a.txt", "a\n").commitAll("first");
    EXPECT_EQ(resolveRevision(work().path(), QStringLiteral("HEAD"), 10), work().head());
    // As an option this would make git rev-parse print a folder, which a caller could take for a
    // resolved id. Refused and unknown revisions both come back empty.
    EXPECT_TRUE(resolveRevision(work().path(), QStringLiteral("--git-dir"), 10).isEmpty());
    EXPECT_TRUE(resolveRevision(work().path(), QStringLiteral("no-such"), 10).isEmpty());
}

// The status of four times the files takes at most six times as long (linear with some room
// for a loaded machine); the best of three runs counts on each side. The counts and sizes come
// from the one index the status read.
// How the status's time grows with the tree is measured by bench/run-console-status-bench (a
// full and a quarter-size repository, beside git); here only what it reads at two sizes.
TEST_F(RepoFixture, StatusCountsTheChangeAndEveryFileAtTwoSizes)
{
    for (const int files : {1000, 4000}) {
        fresh(QStringLiteral("size%1").arg(files));
        // Puts 100 files in each folder: file 250 becomes d2/f250.txt, and the two sizes give 10
        // and 40 folders.
        for (int i = 0; i < files; ++i)
            work().file(QStringLiteral("d%1/f%2.txt").arg(i / 100).arg(i), "12345\n");
        work().commitAll(QStringLiteral("files"));
        work().file(QStringLiteral("d0/f0.txt"), "changed\n");
        RepoStatusSnapshot s;
        QStringList warnings, errors;
        EXPECT_TRUE(collectRepositoryStatus(work().path(), s, warnings, errors));
        EXPECT_EQ(s.modified, 1) << files;
        // Each file was committed with 6 bytes, so 1000 files make 6000. The changed file now has
        // 8 bytes on disk, so a sum over the working tree would give 6002.
        EXPECT_EQ(s.total_bytes, int64_t(files) * 6) << files;
    }
}

} // namespace
} // namespace brantel::console
