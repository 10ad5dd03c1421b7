#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace brantel {

// The lock files that a killed git leaves and at which the next commit, stash, pull or push
// stops (index, HEAD, the current branch, packed-refs), and whether a git program is at work in
// the repository now (then its locks are its own, not left behind).
struct GitLockCheck {
    QStringList locks; // absolute paths, those that exist
    qint64 gitProcess = 0; // a git program working in the repository; 0 when none
};
GitLockCheck checkGitLocks(const QString& workTree);
// A git program working in the folder (a bare origin's, say) now; 0 when none.
qint64 gitProcessWorkingIn(const QString& folder);

// Before an operation (operation: "Commit", "Stash", "Pull", ...; empty when the repository
// opens): names the locks a stopped git left, says how to clear them and offers to remove them
// once the user confirms that no other git program runs. True when none is in the way (none
// found, or removed); false when the operation must not start.
bool settleGitLocks(QWidget* parent, const QString& workTree, const QString& operation);

} // namespace brantel
