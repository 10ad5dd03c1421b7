#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "ConsoleExecutor.h"
#include "ConsoleRepoTarget.h"
#include "GitProcessRunner.h"
#include "RepoListReports.h"
#include "RepoStatusSnapshot.h"
#include "GitOperands.h"

namespace brantel::console {

// What the main window lends the repository, rescue and fleet commands. Every member may stay
// empty: the commands then run headless (no selected repository, no tree, nothing to refresh).
struct ConsoleRepositoryContext {
    ConsoleRepositorySources sources;
    // The tree's root folder field as typed; only read while the tree exists.
    std::function<QString()> treeRootPath;
    // Shows a change made by git in the tree row and, for the same repository, the explorer.
    std::function<void(const QString& repoPath)> refreshRepositoryInPlace;

    bool hasTree() const { return static_cast<bool>(sources.treeRepositories); }
    void refresh(const QString& repoPath) const;
};

// The tree's root cleaned, or "" without a tree.
QString fleetRootPath(const ConsoleRepositoryContext& context);

// Names that begin with "-" are refused (GitOperands.h).
using brantel::dashNameError;

QJsonObject gitProcessResultToJson(const GitProcessResult& result);

// The page, followed by git's trimmed standard output and error in "STDOUT:" / "STDERR:"
// sections after blank lines, when verbose or when git printed anything.
QString withGitOutputBlock(const QString& page, const GitProcessResult& result, bool verbose);

// git's output lines, trimmed, without empty ones.
QStringList gitMessageLines(const QString& text);

// The branches under refs/heads through "git for-each-ref", git's warnings (a broken ref) passed
// on; a failing listing falls back to "git branch --list" with a warning. Empty when both fail,
// with git's reason in errors (in warnings when errors is null).
QList<ConsoleBranchEntry> listBranchesWithGit(const QString& repoPath, const QString& currentBranch,
                                              QStringList& warnings, QStringList* errors = nullptr);
// One entry per remote of the snapshot, in its order, with the URL read from the repository.
QList<ConsoleRemoteEntry> collectRemoteEntries(const RepoStatusSnapshot& snapshot);

QJsonArray branchesToJson(const QList<ConsoleBranchEntry>& branches);
QJsonArray remotesToJson(const QList<ConsoleRemoteEntry>& remotes);

} // namespace brantel::console
