#pragma once

#include <QString>

#include <git2.h>

namespace brantel::remote {

// The mark a clone leaves inside its ".git" while it runs: a clone whose program was killed
// (in its transfer or its checkout, which leaves an empty index) keeps it, a finished one not.
QString cloneMarkPath(const QString& workTree);
// The URL of the interrupted clone at workTree (without user info); empty when there is none.
QString interruptedCloneUrl(const QString& workTree);
// git_clone's repository callback: makes the repository as git_clone would and marks it.
int createMarkedCloneRepository(git_repository** out, const char* path, int bare, void* url);
void clearCloneMark(const QString& workTree);
// Checks out HEAD over the work tree and the index of an interrupted clone and clears its mark.
bool finishInterruptedClone(const QString& workTree, QString* error);

} // namespace brantel::remote
