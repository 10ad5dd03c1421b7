#include <gtest/gtest.h>

#include "QtTestPrint.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "FleetReport.h"
#include "RepoListReports.h"
#include "RepoStatusReports.h"
#include "RescueReport.h"

namespace brantel::console {
namespace {

const QString fullId = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

RepoStatusSnapshot tracking(int ahead, int behind)
{
    RepoStatusSnapshot s;
    s.repo_path = QStringLiteral("/src/app");
    s.repo_name = QStringLiteral("app");
    s.branch = QStringLiteral("main");
    s.remote_name = QStringLiteral("origin");
    s.remote_url = QStringLiteral("https://user:secret@example.com/app.git");
    s.head = fullId;
    s.remote_head = fullId;
    s.remote_configured = s.remote_head_available = s.live_remote_accessible = true;
    s.ahead = ahead;
    s.behind = behind;
    return s;
}

struct SyncCase {
    const char* name;
    std::function<void(RepoStatusSnapshot&)> change;
    QString state;
    QString detail;
};

TEST(SyncState, FirstMatchingRuleDecides)
{
    const QList<SyncCase> cases{
        {"empty branch, remote configured", [](auto& s) { s.branch.clear(); }, "Unknown branch", ""},
        {"unborn", [](auto& s) { s.branch = "No commits yet"; }, "No commits yet", ""},
        {"detached", [](auto& s) { s.branch = "HEAD detached at 0123456"; }, "Detached HEAD", ""},
        {"branch named like detached", [](auto& s) { s.branch = "feature/Detached-view"; }, "Detached HEAD", ""},
        {"no remote", [](auto& s) { s.remote_configured = false; }, "No upstream remote", ""},
        {"reached, branch missing", [](auto& s) { s.remote_head_available = false; }, "Remote branch not found", ""},
        {"unreached, nothing known",
         [](auto& s) { s.remote_head_available = s.live_remote_accessible = false; }, "Remote unavailable", ""},
        {"unreached, tracking ref", [](auto& s) { s.live_remote_accessible = false; }, "Remote unavailable",
         "Using local tracking ref origin/main."},
        {"in sync", [](auto&) {}, "Already up-to-date", ""},
        {"behind", [](auto& s) { s.behind = 2; }, "Behind by 2", ""},
        {"ahead", [](auto& s) { s.ahead = 3; }, "Ahead by 3", ""},
        {"diverged", [](auto& s) { s.ahead = 3; s.behind = 2; }, "Diverged", "Ahead 3, behind 2."},
        {"counts unavailable", [](auto& s) { s.ahead = s.behind = -1; }, "Diverged", "Ahead -1, behind -1."},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        RepoStatusSnapshot s = tracking(0, 0);
        s.sync_detail = QStringLiteral("stale");
        c.change(s);
        s.computeSyncState();
        EXPECT_EQ(s.sync_state, c.state);
        EXPECT_EQ(s.sync_detail, c.detail);
    }
}

TEST(StatusReports, ShortFormsAndChangePhrases)
{
    EXPECT_EQ(shortCommitId(" " + fullId + " "), QStringLiteral("01234567"));
    EXPECT_EQ(shortCommitId(QStringLiteral("  ")), QStringLiteral("-"));
    EXPECT_EQ(shortCommitId(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(textOrDash(QStringLiteral(" x ")), QStringLiteral("x"));
    EXPECT_EQ(textOrDash(QString()), QStringLiteral("-"));

    RepoStatusSnapshot s;
    EXPECT_TRUE(workingTreeChanges(s).isEmpty());
    EXPECT_EQ(workingTreeSummary(s), QStringLiteral("clean"));
    // A change that only the tracked count holds is still a change.
    s.tracked = 5;
    EXPECT_EQ(workingTreeSummary(s), QStringLiteral("5 tracked changes"));
    s.staged_modified = 1;
    s.staged_deleted = 2;
    EXPECT_EQ(workingTreeSummary(s), QStringLiteral("1 staged modified, 2 staged deleted"));
    s.staged_modified = 0;
    s.staged_deleted = 0;
    s.untracked = 1;
    s.modified = 2;
    s.conflicts = 1;
    s.deleted = -1;
    EXPECT_EQ(workingTreeSummary(s), QStringLiteral("2 modified, 1 untracked, 1 conflicts"));
}

TEST(StatusReports, RepoStatusTextAndJson)
{
    RepoStatusSnapshot s = tracking(0, 0);
    s.live_remote_accessible = false;
    s.modified = 2;
    s.untracked = 1;
    s.total_bytes = 5000000000LL;
    s.computeSyncState();

    EXPECT_EQ(repoStatusText(s, false), QStringLiteral("Repo Status\n"
                                                       "===========\n"
                                                       "Repo      : app\n"
                                                       "Path      : /src/app\n"
                                                       "Branch    : main\n"
                                                       "Remote    : origin\n"
                                                       "Remote URL: https://example.com/app.git\n"
                                                       "Sync      : Remote unavailable\n"
                                                       "Detail    : Using local tracking ref origin/main.\n"
                                                       "Working   : dirty\n"
                                                       "Changes   : 2 modified, 1 untracked"));
    EXPECT_TRUE(repoStatusText(s, true).endsWith(QStringLiteral("\nHEAD      : ") + fullId + "\nRemoteHEAD: " + fullId +
                                                 "\nAhead     : 0\nBehind    : 0\nBytes     : 5000000000\nRemoteLive: no"));
    EXPECT_EQ(repoStatusText(RepoStatusSnapshot(), false).count('\n') + 1, 10);
    EXPECT_EQ(repoStatusText(RepoStatusSnapshot(), true).count('\n') + 1, 16);

    const QJsonObject json = repoStatusToJson(s);
    EXPECT_EQ(json.keys(), (QStringList{"ahead", "behind", "branch", "head", "live_remote_accessible",
                                        "remote_configured", "remote_head", "remote_head_available", "remote_name",
                                        "remote_url", "repo_name", "repo_path", "status_counts", "sync_detail",
                                        "sync_state", "total_bytes", "working_tree_clean", "working_tree_summary"}));
    EXPECT_EQ(json["remote_url"].toString(), s.remote_url); // JSON keeps the URL as stored
    EXPECT_EQ(json["total_bytes"].toInteger(), 5000000000LL);
    EXPECT_FALSE(json["working_tree_clean"].toBool());
    EXPECT_EQ(json["working_tree_summary"].toString(), QStringLiteral("2 modified, 1 untracked"));
    EXPECT_EQ(json["status_counts"].toObject()["untracked"].toInt(), 1);
    EXPECT_EQ(json["status_counts"].toObject().keys(),
              (QStringList{"added", "conflicts", "deleted", "modified", "renamed", "tracked", "untracked"}));

    RepoStatusSnapshot unborn;
    unborn.branch = QStringLiteral("No commits yet");
    unborn.computeSyncState();
    const QJsonObject empty = repoStatusToJson(unborn);
    for (const char* key : {"sync_detail", "head", "remote_head", "remote_name", "remote_url"})
        EXPECT_TRUE(empty[key].isNull()) << key;
    EXPECT_EQ(empty["repo_path"], QJsonValue(QString()));
    EXPECT_EQ(empty["sync_state"].toString(), QStringLiteral("No commits yet"));
}

TEST(StatusReports, SyncStatusText)
{
    RepoStatusSnapshot s = tracking(3, 2);
    s.computeSyncState();
    EXPECT_EQ(syncStatusText(s), QStringLiteral("Sync Status\n"
                                                "===========\n"
                                                "Repo       : app\n"
                                                "Path       : /src/app\n"
                                                "Branch     : main\n"
                                                "Remote     : origin\n"
                                                "Remote URL : https://example.com/app.git\n"
                                                "State      : Diverged\n"
                                                "Detail     : Ahead 3, behind 2.\n"
                                                "Ahead      : 3\n"
                                                "Behind     : 2\n"
                                                "HEAD       : 01234567\n"
                                                "Remote HEAD: 01234567\n"
                                                "Remote Live: yes"));
}

TEST(ListReports, BranchesRemotesStashes)
{
    RepoStatusSnapshot s;
    s.repo_name = QStringLiteral("app");
    EXPECT_EQ(branchListText(s, {}), QStringLiteral("Branches\n========\nRepo: app\nNo local branches were found."));
    EXPECT_EQ(branchListText(s, {{"main", "origin/main", true}, {"topic", "", false}}),
              QStringLiteral("Branches\n========\nRepo: app\n* main -> origin/main\n  topic"));
    EXPECT_EQ(remoteListText(RepoStatusSnapshot(), {}),
              QStringLiteral("Remotes\n=======\nRepo: -\nNo remotes are configured."));
    EXPECT_EQ(remoteListText(s, {{"origin", "https://tok@example.com/a.git", true}, {"bare", "", false}}),
              QStringLiteral("Remotes\n=======\nRepo: app\n* origin  https://example.com/a.git\n  bare  -"));
    EXPECT_EQ(stashListText(s, {}), QStringLiteral("Stashes\n=======\nRepo: app\nNo stash entries were found."));

    explorer::Stash found;
    found.index = 0;
    found.message = "WIP on main: caf\xc3\xa9";
    found.stashId = fullId.toStdString();
    found.commitId = fullId.toStdString();
    found.parentCommitId = "fedcba9876543210fedcba9876543210fedcba98";
    found.commitMessage = "WIP";
    found.committerName = "Ann";
    found.committerEmail = "ann@example.com";
    explorer::Stash lost;
    lost.index = 1;
    lost.message = "older";
    lost.stashId = fullId.toStdString();
    EXPECT_EQ(stashListText(s, {found, lost}), QStringLiteral("Stashes\n=======\nRepo: app\n"
                                                              "0  WIP on main: caf\u00e9\n"
                                                              "   Commit 01234567  Head fedcba98  Ann <ann@example.com>\n"
                                                              "1  older\n"
                                                              "   Commit -  Head -   <>"));

    const QJsonArray json = stashesToJson({found, lost});
    ASSERT_EQ(json.size(), 2);
    EXPECT_EQ(json[0].toObject()["message"].toString(), QStringLiteral("WIP on main: caf\u00e9"));
    EXPECT_EQ(json[0].toObject()["head_commit_id"].toString(), QString::fromStdString(found.parentCommitId));
    const QJsonObject empty = json[1].toObject();
    EXPECT_EQ(empty.keys(), (QStringList{"commit_id", "commit_message", "committer_email", "committer_name",
                                         "head_commit_id", "index", "message", "stash_id"}));
    for (const char* key : {"commit_id", "commit_message", "committer_name", "committer_email", "head_commit_id"})
        EXPECT_EQ(empty[key], QJsonValue(QString())) << key;
    EXPECT_EQ(empty["index"].toInt(), 1);
}

struct RescueReportCase {
    const char* name;
    std::function<void(RescueState&)> change;
    QStringList actions;
    QString stateLines; // Merge to Revert, one word each
};

TEST(RescueReports, ActionsTextAndJson)
{
    const QList<RescueReportCase> cases{
        {"idle", [](auto&) {}, {}, "idle idle idle idle"},
        {"rebase with ORIG_HEAD",
         [](auto& r) { r.rebase_in_progress = r.orig_head_available = true; r.orig_head = fullId; },
         {"rescue abort-rebase", "rescue undo-last-merge --dry-run"}, "idle in progress idle idle"},
        {"cherry-pick", [](auto& r) { r.cherry_pick_in_progress = true; r.cherry_pick_head = fullId; },
         {"rescue abort-cherry-pick"}, "idle idle in progress idle"},
        {"merge without ORIG_HEAD", [](auto& r) { r.merge_in_progress = true; r.merge_head = fullId; }, {},
         "in progress idle idle idle"},
        {"everything at once",
         [](auto& r) {
             r.merge_in_progress = r.rebase_in_progress = r.cherry_pick_in_progress = r.revert_in_progress = true;
             r.orig_head_available = true;
             r.orig_head = fullId;
         },
         {"rescue abort-rebase", "rescue abort-cherry-pick", "rescue undo-last-merge --dry-run"},
         "in progress in progress in progress in progress"},
    };
    for (const RescueReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        RescueState r;
        r.repo_path = QStringLiteral("/src/app");
        r.repo_name = QStringLiteral("app");
        r.git_dir = QStringLiteral("/src/app/.git");
        c.change(r);
        EXPECT_EQ(rescueActions(r), c.actions);

        const QStringList lines = rescueStatusText(r).split('\n');
        ASSERT_EQ(lines.size(), 11);
        EXPECT_EQ(lines.mid(0, 5), (QStringList{"Rescue Status", "=============", "Repo        : app",
                                                "Path        : /src/app", "Git Dir     : /src/app/.git"}));
        QStringList words;
        for (const QString& line : lines.mid(5, 4))
            words.append(line.mid(14));
        EXPECT_EQ(words.join(' '), c.stateLines);
        EXPECT_EQ(lines[9], QStringLiteral("ORIG_HEAD   : ") + (r.orig_head.isEmpty() ? "-" : "01234567"));
        EXPECT_EQ(lines[10], QStringLiteral("Actions     : ") + (c.actions.isEmpty() ? "none" : c.actions.join(", ")));

        const QJsonObject json = rescueStateToJson(r);
        EXPECT_EQ(json.size(), 13);
        EXPECT_EQ(json["available_actions"].toArray(), QJsonArray::fromStringList(c.actions));
        EXPECT_EQ(json["orig_head"].isNull(), r.orig_head.isEmpty());
        EXPECT_TRUE(json["revert_head"].isNull());
        EXPECT_EQ(json["merge_in_progress"].toBool(), r.merge_in_progress);
        EXPECT_EQ(json["git_dir"].toString(), r.git_dir);
    }
}

// A stopped am with ORIG_HEAD: no console action fits it (a reset to ORIG_HEAD would leave it
// stopped), its own line says so, and its JSON key appears only then.
TEST(RescueReports, StoppedAmOffersNoRescueCommand)
{
    RescueState r;
    r.repo_name = QStringLiteral("app");
    r.am_in_progress = r.orig_head_available = true;
    r.orig_head = fullId;
    EXPECT_TRUE(rescueActions(r).isEmpty());
    const QStringList lines = rescueStatusText(r).split('\n');
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[8], QStringLiteral("Revert      : idle"));
    EXPECT_EQ(lines[9], QStringLiteral("Am          : in progress"));
    EXPECT_EQ(lines[11], QStringLiteral("Actions     : none"));
    EXPECT_EQ(rescueStateToJson(r)["am_in_progress"], QJsonValue(true));
    EXPECT_EQ(amCommandsGitOffers(r), (QStringList{"git am --continue", "git am --skip", "git am --abort"}));
    r.am_patch_empty = true;
    EXPECT_EQ(amCommandsGitOffers(r), (QStringList{"git am --skip", "git am --allow-empty", "git am --abort"}));
    r.am_in_progress = false;
    EXPECT_FALSE(rescueStateToJson(r).contains("am_in_progress"));
    EXPECT_TRUE(amCommandsGitOffers(r).isEmpty());
}

FleetRepoEntry fleetEntry(const QString& name, std::function<void(RepoStatusSnapshot&)> change)
{
    FleetRepoEntry e;
    e.ok = true;
    e.snapshot = tracking(0, 0);
    e.snapshot.repo_name = name;
    e.snapshot.repo_path = "/fleet/" + name;
    change(e.snapshot);
    e.snapshot.computeSyncState();
    return e;
}

TEST(FleetReports, RowsCountsAndBadges)
{
    FleetRepoEntry broken;
    broken.snapshot.repo_name = QStringLiteral("gone");
    broken.errors = QStringList{"Could not open repository `/fleet/gone`.", "second"};
    FleetRepoEntry silent;
    const QList<FleetRepoEntry> shown{
        fleetEntry("clean", [](auto&) {}),
        fleetEntry("busy", [](auto& s) { s.modified = 1; s.ahead = 2; s.behind = 1; }),
        fleetEntry("away", [](auto& s) { s.live_remote_accessible = false; s.conflicts = 1; s.branch.clear(); }),
        broken,
        silent,
    };
    EXPECT_EQ(repoStatusBadges(shown[1].snapshot), (QStringList{"dirty", "ahead", "behind"}));
    // A conflict is a change phrase too, so a conflicted repository is also dirty.
    EXPECT_EQ(repoStatusBadges(shown[2].snapshot), (QStringList{"dirty", "offline", "conflicts"}));

    EXPECT_EQ(fleetStatusText("Fleet Status", " /fleet ", shown, {"dirty", "ahead"}, 7, true),
              QStringLiteral("Fleet Status\n"
                             "============\n"
                             "Root    : /fleet\n"
                             "Repos   : 5 shown / 7 total\n"
                             "Filters : dirty, ahead\n"
                             "Summary : 2 dirty, 1 ahead, 1 behind, 1 offline, 1 conflicts, 2 errors\n"
                             "clean             clean  main  Already up-to-date  /fleet/clean\n"
                             "dirty,ahead,behi  busy  main  Diverged  /fleet/busy\n"
                             "dirty,offline,co  away  -  Unknown branch  /fleet/away\n"
                             "error  gone  Could not open repository `/fleet/gone`. | second\n"
                             "error  -  Unknown error"));
    EXPECT_EQ(fleetStatusText("Fleet Find", "", {}, {}, 3, false),
              QStringLiteral("Fleet Find\n"
                             "==========\n"
                             "Root    : -\n"
                             "Repos   : 0 shown / 3 total\n"
                             "Filters : none\n"
                             "Summary : 0 dirty, 0 ahead, 0 behind, 0 offline, 0 conflicts, 0 errors\n"
                             "No repositories matched the current fleet selection."));
}

} // namespace
} // namespace brantel::console
