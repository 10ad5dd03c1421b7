#pragma once

#include <QString>
#include <QStringList>

class QWidget;
struct git_repository;

namespace brantel::remote {
class StepCallbacks;
}

namespace brantel::explorer {

// Local branch names, then remote-tracking ones without their remote ("origin/feature/x" gives
// "feature/x"; a remote's symbolic HEAD gives "HEAD"), each name once.
QStringList localBranchNames(git_repository* repo);

// Asks for a branch of localBranchNames: the chosen name; empty when cancelled or nothing to
// choose.
QString chooseBranchDialog(git_repository* repo, QWidget* parent);
// The outcome of a switch in a message box.
void reportBranchSwitch(QWidget* parent, const QString& name, bool switched, const QString& reason);

// Whether switching to name fetches first: no local branch has the (valid) name, and there is a
// remote "origin" to fetch it from.
bool switchNeedsFetch(git_repository* repo, const QString& name);
// Fetches refs/heads/<name> from origin into refs/remotes/origin/<name>, through watch when given
// (a worker's step); empty on success, else why, for the switch's refusal.
QString fetchBranchFromOrigin(git_repository* repo, const QString& name, brantel::remote::StepCallbacks* watch);

// Checks refs/heads/<name> out safely and points HEAD at it. A branch that exists only on the
// remote "origin" is created with origin/<name> as its upstream, fetched first on this thread
// (OnThisThread; the window fetches on a worker and passes AlreadyFetched). Refuses (false) when
// local changes would be overwritten. reason, when given, receives why a switch was refused: the
// files it would overwrite, or what failed.
enum class BranchFetch { OnThisThread, AlreadyFetched };
bool switchToBranch(git_repository* repo, const QString& name, QString* reason = nullptr,
                    BranchFetch fetch = BranchFetch::OnThisThread);

// "Failed to switch to branch: <name>", and the reason below it when there is one.
QString switchFailureText(const QString& name, const QString& reason);

} // namespace brantel::explorer
