#pragma once

#include <QString>

#include "Str.h"

struct git_repository;

namespace brantel::explorer {

// Rewrites the HEAD commit's message, author and committer (both keep the old committer's
// time) and moves HEAD's reference to it; tree and parents stay, so changes staged since are
// not taken in. When HEAD's reference cannot be moved the new commit is left unreferenced and
// the result is false.
bool amendHeadCommit(git_repository* repo, const Vantorel::Str& name, const Vantorel::Str& email,
                     const Vantorel::Str& message);

// Soft reset to HEAD's first parent: the undone commit's changes stay staged. A root commit is
// refused.
bool undoLastCommit(git_repository* repo);

// Removes a file that is new in the index from the index again; the file stays on disk.
// errorText is cleared first and set on every failure.
bool unstageNewFile(const QString& repositoryPath, const QString& filePath, QString& errorText);

} // namespace brantel::explorer
