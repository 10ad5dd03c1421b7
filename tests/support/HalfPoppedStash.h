#pragma once

#include <QByteArray>
#include <QString>

#include "RepoBuilder.h"

namespace brantel::test {

// What a kill during Unstash leaves behind: a stash of thousands of edits and a deletion, popped
// part-way. The stash is kept, the first 120 edits are in the work tree and the others not, one
// file (halfPoppedEmptyFile) was left empty between its truncation and its write, the deletion
// (halfPoppedDeletedFile) was applied, an untracked file is there; every file falls under a
// line-ending rule, as in most public repositories. libgit2 1.5 aborts in git_patch_free on the
// empty file.
void makeHalfPoppedStash(RepoBuilder& repo, int files = 3000);

QString halfPoppedPath(int i);
QByteArray halfPoppedBody(int i, const char* word);
inline constexpr int halfPoppedEmptyFile = 121;
inline constexpr int halfPoppedDeletedFile = 7;

} // namespace brantel::test
