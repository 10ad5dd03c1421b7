#pragma once

#include <cstdint>

#include "List.h"
#include "Str.h"

struct git_repository;

namespace brantel::explorer {

using Vantorel::Str;

// The command functions take an argument vector in the manner of a process's command line:
// argv[0] is a program name and is never read, options follow, and the repository is given
// as "--git-dir" and its path. The vectors callers build are not null-terminated; nothing
// here reads past argc. All functions may run on any thread (they share no state), except
// runDiffCommand, see below. Paths in and out are UTF-8.

// True for code 0; otherwise writes "ERROR: ..." with libgit2's last error to standard error
// and the info, warning and (unless code is -9, an unborn branch) error channels, and
// returns false. extra may be null.
bool reportGitError(int code, const char* message, const char* extra);

// Local branch short names, then remote-tracking ones ("origin/main"), joined by ':'.
Str listBranches(const Str& path);
// The remote name of the local branch's upstream, or an empty text.
Str branchUpstreamRemote(const Str& path, const Str& branch);
Str branchUpstreamRemoteOf(git_repository* repo, const Str& branch);
// The URL of the named remote, or an empty text.
Str git_branch_url(const Str& path, const Str& remoteName);
Str remoteUrlOf(git_repository* repo, const Str& remoteName);
// The current branch; "HEAD detached at 1a2b3c4" for a detached HEAD; for an unborn branch
// the name that .git/HEAD points at.
Str currentBranchName(const Str& path);
// The same on an open repository; path only names it in log lines.
Str currentBranchNameOf(git_repository* repo, const Str& path);
bool repositoryHasHead(git_repository* repo);

// Called once per status entry with (entry number, entry count, context), once more with
// (count, count, context), and every 100 index entries while the index size is summed.
using StatusProgressFunction = void (*)(int done, int total, void* context);

// The long report (or the short one with "-s"/"--porcelain") of the repository's status.
// The six lists are ';'-separated repository-relative paths: changed, untracked, deleted,
// modified, new and renamed files (see the .cpp for which entry goes where); they are filled
// by the long format only. indexSize, when given, is increased by the sizes of all index
// entries. Returns "Could not open repository" when the folder is not a repository.
// A ';' inside a file name is not escaped: callers that split the lists cannot tell it from
// a separator. problem, when given, gets libgit2's reason when the status cannot be read (the
// lists are then left as they were), and is emptied otherwise.
Str runStatusCommand(int argc, const char* const argv[], bool showUntracked, Str* changedFiles = nullptr,
                     Str* untrackedFiles = nullptr, Str* deletedFiles = nullptr, Str* modifiedFiles = nullptr,
                     Str* newFiles = nullptr, Str* renamedFiles = nullptr, int64_t* indexSize = nullptr,
                     Str* problem = nullptr);

// Counts instead of lists; every given out-parameter is set (0 first). Returns the
// "Tracked %d changes:" summary (after the branch line in the long format), "Could not open
// repository" or "Could not get status". The staged counts are entries modified or deleted in
// the index and not also in the work tree, which none of the other groups names. conflictedPaths: the paths with conflict
// entries in the index the status list loaded, -1 when it holds none. problem, when given, gets
// libgit2's reason with "Could not get status", and is emptied otherwise.
Str runStatusSummary(int argc, const char* const argv[], bool countUntracked, int32_t* untrackedCount = nullptr,
                     int32_t* trackedChangedCount = nullptr, int32_t* deletedCount = nullptr,
                     int32_t* modifiedCount = nullptr, int32_t* newCount = nullptr, int32_t* renamedCount = nullptr,
                     int64_t* indexSize = nullptr, StatusProgressFunction progress = nullptr,
                     void* progressContext = nullptr, int32_t* stagedModifiedCount = nullptr,
                     int32_t* stagedDeletedCount = nullptr, int* conflictedPaths = nullptr,
                     bool refreshRacilyCleanIndex = false, Str* problem = nullptr);

// What runStatusSummary gives, taken on an open repository in one pass: the counts, and the
// index sizes and conflict flag read from the index that the status list itself loaded (no
// second load of a large index).
struct StatusSummary {
    Str text; // "# On branch ...\n" and the "Tracked %d changes:" lines, or "Could not get status"
    Str problem; // libgit2's reason with "Could not get status"; empty otherwise
    int32_t untracked = 0;
    int32_t tracked = 0;
    int32_t deleted = 0;
    int32_t modified = 0;
    int32_t added = 0;
    int32_t renamed = 0;
    int32_t stagedModified = 0;
    int32_t stagedDeleted = 0;
    int64_t indexBytes = 0;
    int conflicts = 0; // 1 when that index holds unresolved conflicts
};
StatusSummary summarizeStatus(git_repository* repo, bool countUntracked, StatusProgressFunction progress = nullptr,
                              void* progressContext = nullptr);

// The untracked files of runStatusCommand for the repository at path, one path per element
// (a ';' in a file name stays part of it).
Vantorel::List<Str> untrackedFileList(const Str& path);

// The text the last runDiffCommand printed (without colour codes). Program-wide and
// unguarded: runDiffCommand runs on one thread at a time (the GUI thread) and its caller
// reads this right after the call.
extern Str diffOutputText;

// Diffs on the caller's handle ("git_diff\n" is the usual program name); the text is left in
// diffOutputText, cut per stretch between file starts at 150 lines or about 10240 bytes.
// Returns 0, or -1 when no diff could be built.
int runDiffCommand(git_repository* repo, int argc, const char* const argv[]);

// The log text of a walk in the manner of "git log". Revisions come first; the first element
// that is not a revision, and everything after "--", are paths that limit the log. A usage
// error prints the usage to standard error and returns an empty text, with the reason in
// usageError when given.
Str runLogCommand(int argc, const char* const argv[], Str* usageError = nullptr);

// The history of one repository-relative file: runLogCommand with the path after "--", so
// that a file named like an option or a revision stays a path.
Str runFileLogCommand(const Str& repositoryPath, const Str& filePath);

// Merges the given commits (reference names or revisions) into the current branch of the
// repository at path: fast-forward, or a merge that is committed when it leaves no
// conflicts (unless "--no-commit"). Local changes that the merge would overwrite are never
// overwritten: the merge is refused as git refuses it. Returns 0 (also when conflicts were
// left in the index and working tree) or -1 on failure, a usage error or a refused merge.
// repo is not used.
int runMergeCommand(git_repository* repo, const Str& path, int argc, const char* const argv[]);

} // namespace brantel::explorer
