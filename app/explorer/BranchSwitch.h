#pragma once

#include <QString>
#include <QStringList>

class QWidget;
struct git_repository;

namespace brantel::explorer {

// Local branch names, then remote-tracking ones without their remote ("origin/feature/x" gives
// "feature/x"; a remote's symbolic HEAD gives "HEAD"), each name once.
QStringList localBranchNames(git_repository* repo);

// Asks for a branch of localBranchNames, switches to it and reports the outcome in a message
// box. The chosen name (also when the switch failed); empty when cancelled or nothing to choose.
QString switchBranchDialog(git_repository* repo, QWidget* parent);

// Checks refs/heads/<name> out safely and points HEAD at it. A branch that exists only on the
// remote "origin" is fetched first and created with origin/<name> as its upstream. Refuses
// (false) when local changes would be overwritten. GUI thread: the fetch blocks it while
// handling pending events. reason, when given, receives why a switch was refused: the files it
// would overwrite, or what failed.
bool switchToBranch(git_repository* repo, const QString& name, QString* reason = nullptr);

// "Failed to switch to branch: <name>", and the reason below it when there is one.
QString switchFailureText(const QString& name, const QString& reason);

} // namespace brantel::explorer
