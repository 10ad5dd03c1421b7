#pragma once

#include <QString>
#include <QStringList>

#include <git2.h>

namespace brantel::remote {

// The mark a clone leaves inside its ".git" while it runs: a clone whose program was killed
// (in its transfer or its checkout, which leaves an empty index) keeps it, a finished one not.
QString cloneMarkPath(const QString& workTree);
// The URL of the interrupted clone at workTree (without user info); empty when there is none.
QString interruptedCloneUrl(const QString& workTree);
// git_clone's repository callback: makes the repository as git_clone would and marks it. A mark
// that cannot be written fails the clone with its reason.
int createMarkedCloneRepository(git_repository** out, const char* path, int bare, void* url);
void clearCloneMark(const QString& workTree);

// Where a marked clone stopped.
enum class InterruptedCloneState {
    None,     // no mark
    Transfer, // no commit to check out yet: the kill came while the objects arrived
    Checkout, // a commit, and an index the checkout never wrote: its files are not all there
    Finished, // the index is written (the checkout ended, or the user mended it): the mark is stale
};

struct InterruptedClone {
    InterruptedCloneState state = InterruptedCloneState::None;
    QString url;
    // Checkout: work-tree files that differ from the clone's commit, the user's edits; finishing
    // keeps them as they are.
    QStringList differing;
    // Checkout: files the kill left half written: their bytes begin the commit's version (none
    // at all, say), and they were written no later than the clone's last whole file. Finishing
    // writes them anew: nothing of them is the user's.
    QStringList halfWritten;
    // Transfer: what the folder holds besides ".git".
    QStringList ownEntries;
    QString error; // why the clone could not be read
};

InterruptedClone inspectInterruptedClone(const QString& workTree);

// Finishes an interrupted checkout without writing over a file that differs from the commit
// (but those the kill left half written): the index takes the commit's tree, then the missing
// and half-written files are checked out. Clears the mark.
bool finishInterruptedClone(const QString& workTree, QString* error);

} // namespace brantel::remote
