#pragma once

#include <git2.h>

#include <string>
#include <vector>

namespace brantel::git {

// The merge a repository is in: MERGE_HEAD's commits, and which of them HEAD already has. A git
// that made the merge commit and stopped before it removed MERGE_HEAD (killed, or ended by a
// closed pipe) leaves a merge state whose every head is in HEAD: the merge is committed, and a
// commit made in that state would be a second merge commit of the same branch.
struct MergeState {
    std::vector<std::string> heads;         // MERGE_HEAD's ids (40 hex digits)
    std::vector<std::string> alreadyInHead; // of those, the ones HEAD is or descends from

    bool merging() const { return !heads.empty(); }
    bool alreadyCommitted() const { return merging() && alreadyInHead.size() == heads.size(); }
};

MergeState readMergeState(git_repository* repo);

// "MERGE_HEAD names 1a2b3c4, a commit HEAD already has: ...", with what clears it; empty unless
// the state is alreadyCommitted().
std::string committedMergeStateText(const MergeState& state);

} // namespace brantel::git
