#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "StashRecord.h"
#include "Str.h"

struct git_repository;

namespace brantel::explorer {

using brantel::graph::Stash;

// Throws std::runtime_error("Failed to list stashes") when the iteration fails; the callers
// catch it.
std::vector<Stash> listStashes(git_repository* repo);
// Also writes every entry to the info log; errors go to standard error and give an empty list.
// With error given, a list that could not be read leaves why in it (an empty list with an empty
// error is no stash at all).
std::vector<Stash> readStashList(const Vantorel::Str& path, std::string* error = nullptr);

// Stashes staged and unstaged changes of tracked files with the configured identity. A failure
// goes to standard error and, with error given, stays there with libgit2's reason ("Failed to
// create stash: ...").
bool createStash(const Vantorel::Str& path, const Vantorel::Str& message, std::string* error = nullptr);
bool applyStash(const Vantorel::Str& path, int index);
// Keeps the stash's commit under a safety snapshot ref first (its name into keptIn, when given),
// then drops it; a stash that cannot be kept is not dropped (why into error, when given).
bool dropStash(const Vantorel::Str& path, int index, std::string* keptIn = nullptr, std::string* error = nullptr);
// Applies, then drops; a stash that does not apply, or applies with conflicts, stays in the
// list. True when both steps did; else error (when given) says which failed and why.
bool popStashAt(const Vantorel::Str& path, int index, std::string* error = nullptr);

// One step on the stash at index, as the toolbar and the side panel take it. With expectedId
// given, the stash there must still be that commit: a list read before another program stashed
// or dropped is not acted on by its old positions. Pop keeps the stash under a safety snapshot
// ref before it drops it (a pop does not stage again what the stash had staged), and a stash
// that applies with conflicts is not dropped.
enum class StashStep { Apply, Pop, Drop };
struct StashStepResult {
    bool applied = false; // perhaps with conflicts
    bool dropped = false;
    bool stale = false;   // refused: the stash at index is not the expected one (or there is none)
    std::string error;    // why the step did not run, or what failed after the apply
    Stash stash;        // the stash the step was about, as listed before it
    // After an apply: the paths left in conflict (then the stash stays), every tracked path the
    // stash changes, and the untracked files it made (an apply does not write over one that is
    // there).
    std::vector<std::string> conflicts;
    std::vector<std::string> written;
    std::vector<std::string> untracked;
    // After an apply with conflicts, the paths it changed: those HEAD has, which `git restore
    // --source=HEAD --staged --worktree` gives back, and those it has not, which `git rm -f`
    // takes away again (with error saying why when they cannot be read).
    std::vector<std::string> restoredFromHead;
    std::vector<std::string> removedAgain;
    // The folders the apply made for the untracked files, each below the next.
    std::vector<std::string> madeFolders;
    // The paths the stash had staged, and the snapshot ref that keeps a dropped stash.
    std::vector<std::string> staged;
    std::string keptIn;
};
// The stash is found by its id at each step: applied where it is when the apply starts, dropped
// (under the stash ref's lock) only as the entry that still has its id, so that a stash pushed
// meanwhile stays in the list.
// step names the road in the snapshot's reflog ("Unstash", "Pop Stash", "Delete Stash").
StashStepResult runStashStep(const Vantorel::Str& path, StashStep step, int index, const std::string& expectedId,
                             const std::string& stepName);

// The points of a stash step where a test acts as another program would: once the stash is kept,
// before it is dropped. Empty for none.
enum class StashStepPoint { BeforeDrop };
void setStashStepHook(std::function<void(StashStepPoint)> hook);

// Replaces the message of the stash at index in the stash reflog (UTF-8; line breaks become
// spaces). Edits the file without git's lock: it must not run while another process writes the
// stash reflog. The file is replaced atomically, so a failure leaves it as it was.
bool rewriteStashMessage(const Vantorel::Str& path, int index, const Vantorel::Str& message);

} // namespace brantel::explorer
