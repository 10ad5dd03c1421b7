#pragma once

#include <QString>
#include <QStringList>

namespace brantel::console {

// Interrupted git operations of one repository. Every text empty and every flag false until
// collectRescueState fills it.
struct RescueState {
    QString repo_path; // trimmed, "/" separators, cleaned
    QString repo_name;
    QString git_dir; // absolute, cleaned
    QString orig_head;
    QString merge_head;
    QString cherry_pick_head;
    QString revert_head;
    bool orig_head_available = false;
    bool merge_in_progress = false;
    // "rebase-merge" in git_dir, or "rebase-apply" of a rebase (without "applying": that is am's)
    bool rebase_in_progress = false;
    // A stopped `git am`: "rebase-apply/applying" in git_dir. Its patch file empty: the patch is.
    bool am_in_progress = false;
    bool am_patch_empty = false;
    bool cherry_pick_in_progress = false;
    bool revert_in_progress = false;
};

// Resets out and fills it through the git program (10 s per run). Errors: the repository does
// not open, or "rev-parse --git-dir" fails (then false). Warns "No active Git rescue state was
// detected." when nothing is in progress and ORIG_HEAD does not resolve, and names the commands
// git offers for a stopped `git am`, which no console command handles. Changes nothing.
bool collectRescueState(const QString& path, RescueState& out, QStringList& warnings, QStringList& errors);

// What git offers for a stopped `git am` ("git am --continue", ...), as `git status` lists it;
// empty when none is stopped.
QStringList amCommandsGitOffers(const RescueState& state);

// The trimmed output of "git rev-parse --verify <revision>" in the repository, or "" when the
// run fails. A revision beginning with "-" is refused (""): it would be read as an option.
QString resolveRevision(const QString& repoPath, const QString& revision, int timeoutSec);

} // namespace brantel::console
