#pragma once

#include <QString>

#include <string>
#include <vector>

struct git_repository;

namespace brantel::explorer {

// libgit2 runs no filter driver: a checkout or a reset writes a file whose filter attribute names
// a driver of the configuration with its blob's cleaned bytes. Once such a step has left the
// index as its target, git writes those of the written paths again (`git checkout-index`), so
// that they hold what git's own step leaves: their smudged bytes. Empty when there was nothing to
// write or git wrote it, else what went wrong, naming the files. Blocks for git's run; holds the
// index's write turn meanwhile.
QString writeWithFilterDrivers(git_repository* repo, const std::vector<std::string>& written);

} // namespace brantel::explorer
