#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

#include "Libgit2Support.h"

namespace brantel::console {

// The console's status record of one repository. Every text starts empty, every number 0 and
// every flag false; collectRepositoryStatus fills it.
struct RepoStatusSnapshot {
    QString repo_path; // trimmed, "/" separators, cleaned
    QString repo_name; // last component of repo_path
    QString branch;    // short name; "No commits yet"; "HEAD detached at 1a2b3c4"
    QString remote_name;
    QString remote_url;
    QString head;        // 40 hex digits, empty without commits
    QString remote_head; // the branch on remote_name: live listing, else the tracking ref
    // The upstream's branch from branch.<name>.merge; empty without an upstream (then the
    // remote branch of the same name as `branch` is looked up). remote_name "." is local.
    QString upstream_branch;
    // The local remote-tracking ref of the remote branch, mapped through the remote's fetch
    // refspec as git maps it (refs/remotes/mirror/main); empty when no refspec maps it.
    QString tracking_ref;
    // remote_head was listed live but its commit is not in this repository (pushed since the
    // last fetch): ahead and behind are then counted against the tracking ref, -1 without one.
    bool remote_head_unfetched = false;
    QStringList remotes; // every remote, in libgit2's order
    int32_t ahead = 0;   // -1 when not countable (collectRepositoryStatus counts or leaves -1)
    int32_t behind = 0;
    // Why ahead and behind could not be counted where both heads are known (git's reason when
    // HEAD's commit is missing); empty when they were counted or there is nothing to count.
    QString count_error;
    int32_t untracked = 0;
    int32_t tracked = 0;
    int32_t deleted = 0;
    int32_t modified = 0;
    int32_t added = 0;
    int32_t renamed = 0;
    // Staged in the index only: none of the counts above names such a change.
    int32_t staged_modified = 0;
    int32_t staged_deleted = 0;
    // Why the working tree could not be read ("no work tree" for a bare repository); empty when
    // the counts are git's. With a reason the tree is neither clean nor dirty: it is unknown.
    QString status_error;
    int32_t conflicts = 0; // a flag: 1 conflicted, 0 not or unreadable, -1 repository did not open
    int64_t total_bytes = 0;
    bool remote_configured = false;
    bool remote_head_available = false;
    bool live_remote_accessible = false;
    // The live lookup made no attempt: the remote's failed attempt of moments ago stood.
    bool remote_answer_reused = false;
    QString sync_state;
    QString sync_detail;

    // Sets sync_state and sync_detail from branch, the remote flags, ahead and behind. Call it
    // after all of those are filled.
    void computeSyncState();
};

// Opens the repository at the cleaned path (or the one enclosing it), or appends
// "Could not open repository `%1`." with a reason a person can act on: another user's
// repository (and the git command that trusts it), a folder that cannot be read, a file, or
// libgit2's message.
git::RepositoryHandle openConsoleRepository(const QString& path, QStringList& errors);

// Trimmed (unless the name exists as given, blanks and all), "/" separators (a backslash stays:
// it is a file-name character here), cleaned.
QString cleanConsolePath(const QString& path);
// The last component of a cleaned path.
QString consolePathName(const QString& cleanedPath);

// How long the working-tree status may take before it counts as unreadable.
inline constexpr int workingTreeStatusTimeoutSec = 120;

// Resets out and fills it for the repository at path (or the one enclosing it). Appends to the
// lists, never clears them: the status summary line and a live-lookup note go to warnings,
// "Could not open repository `%1`." (with libgit2's message) to errors. False when the
// repository does not open; then only repo_path and repo_name are set. Blocks for the live
// listing of the default remote's heads (network). Any thread; changes nothing.
bool collectRepositoryStatus(const QString& path, RepoStatusSnapshot& out, QStringList& warnings,
                             QStringList& errors);

// The working-tree status of the repository a start's first command reports on, begun while
// the program sets itself up (call it on the thread that owns the settings): the next
// collectRepositoryStatus of that path (cleaned as it cleans it) takes it in place of a read of
// its own. One at a time; a second call drops the first.
void beginStartupStatusRead(const QString& path);
// Drops a read begun for the start that no collect took, once its git has ended.
void dropStartupStatusRead();

} // namespace brantel::console
