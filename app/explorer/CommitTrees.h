#pragma once

struct git_commit;
struct git_diff;
struct git_repository;
class QTreeWidget;

namespace brantel::explorer {

// The file tree of a shown commit: the files its diff against the first parent changed (with
// size, time, blob id, status word and line counts), hierarchic or flat. Items are added to
// what the tree already holds.
void fillChangedFilesTree(git_commit* commit, git_diff* diff, QTreeWidget* tree, bool hierarchic);
// Every entry of the commit's tree, folders first as the pre-order walk meets them; the tree is
// cleared first.
void fillCommitTree(git_commit* commit, QTreeWidget* tree);
// True when the current branch's upstream tip is the commit or has it in its history: such a
// commit must not be amended.
bool isCommitPushed(git_repository* repo, git_commit* commit);

} // namespace brantel::explorer
