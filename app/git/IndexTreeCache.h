#pragma once

#include <git2.h>

#include <string>
#include <unordered_map>

namespace brantel::git {

// The tree ids that the index file's cache-tree extension ("TREE", which git keeps up to date
// on every write) records as valid for the top-level folders, by folder name. A folder whose
// recorded tree is HEAD's holds no change between HEAD and the index, so a status need not
// read its trees, as git's own status does not.
//
// Empty unless the file is the one index read (its checksum) and holds exactly the entries
// index holds in memory (path, stage, mode and id, in order): an entry added in memory and not
// written yet would make the file's record stale. Index versions 2 and 3 only; a damaged or
// unknown layout gives empty too.
std::unordered_map<std::string, git_oid> validTopLevelTrees(git_index* index);

} // namespace brantel::git
