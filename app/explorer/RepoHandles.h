#pragma once

#include <QString>

#include "Str.h"

struct git_repository;

namespace brantel::explorer {

// Opens the repository at path, or the one that encloses it; the caller frees the handle.
// Null (with an error line) on failure, null without a line for an empty path.
git_repository* openRepository(const Vantorel::Str& path);

// Fills the three numbers with libgit2's version and returns
// "libgit2 version : major %d minor %d rev %d".
Vantorel::Str libgit2_version(int& major, int& minor, int& revision);

// Reports one libgit2 result; true when it is a failure.
bool checkGitError(int code, const char* call);

// 1 when the index at path has conflicts, 0 when it has none, -1 when the repository cannot be
// opened or its index cannot be loaded (unknown: problem, when given, gets libgit2's reason).
int indexHasConflicts(const Vantorel::Str& path, Vantorel::Str* problem = nullptr);

// libgit2's enumerator name of the repository's state, or "UNDEFINED STATE".
Vantorel::Str repositoryStateName(git_repository* repo);

// The 40-hex id HEAD resolves to; "" when it does not resolve (unborn, broken).
Vantorel::Str headShaOfRepository(git_repository* repo);
Vantorel::Str headShaAtPath(const Vantorel::Str& path);

} // namespace brantel::explorer
