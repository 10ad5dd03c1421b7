#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace brantel {

// The lock files that a killed git leaves and at which the next commit, stash, pull or push
// stops (index, HEAD, every reference and reflog, packed-refs), and whether a program is at work on them
// now: a git program working in the repository, or any process that holds one of them open.
// Then the locks are that program's own, not left behind.
struct GitLockCheck {
    QStringList locks; // absolute paths, those that exist
    qint64 gitProcess = 0; // the program at work; 0 when none
    QString processName;   // its name ("git", "sleep", ...)
    bool holdsLock = false; // it holds one of the locks open (else: a git program in the repository)
};
GitLockCheck checkGitLocks(const QString& workTree);
// The lock files a killed git may have left in a repository's git folders (gitDir: its own,
// commonDir: the shared one; the same for a main work tree): every "<name>.lock" at their top
// (index, HEAD, ORIG_HEAD, REBASE_HEAD, MERGE_HEAD, packed-refs, config ...) and every one under
// refs/ and logs/. Absolute paths, sorted.
QStringList gitLockFilesIn(const QString& gitDir, const QString& commonDir);
// A git program working in the folder (a bare origin's, say) now; 0 when none.
qint64 gitProcessWorkingIn(const QString& folder);

// The same look at a given list of lock files: `folders` are the repository's work tree and git
// folders, where a git program counts as at work. Fills `check.gitProcess` and what goes with it.
void findLockUser(GitLockCheck& check, const QStringList& folders);

// "A Git program (process 12) is working in this repository." or "A program (sleep, process
// 12) holds index.lock open.", for a check whose process is set; with an operation, "Commit
// cannot start while a program ... Try again when it has finished."
QString lockUserText(const GitLockCheck& check, const QString& operation = QString());

// Before an operation (operation: "Commit", "Stash", "Pull", ...; empty when the repository
// opens): names the locks a stopped git left, says how to clear them and offers to remove them
// once the user confirms that no other git program runs. True when none is in the way (none
// found, or removed); false when the operation must not start.
bool settleGitLocks(QWidget* parent, const QString& workTree, const QString& operation);

} // namespace brantel
