#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

namespace brantel::automation {

// What the main window lends one automation run. Every member may stay empty: the run then goes
// headless (no explorer repository, no tree, no scheduler, nothing to refresh).
struct AutomationRunContext {
    // The explorer's repository path as it holds it; used when the request names none.
    std::function<QString()> explorerRepoPath;
    // The tree's root folder text; empty without a tree.
    std::function<QString()> treeRootPath;
    // The scheduler's status object (the window creates its scheduler, hidden, on demand).
    std::function<QJsonObject()> schedulerStatusJson;
    // Shows a change made by git in the tree row and, for the same repository, the explorer.
    std::function<void(const QString& repoPath)> refreshRepositoryInPlace;
    // Monotonic milliseconds for the run's time limit and heartbeat; a steady clock when empty.
    // Tests advance it to reach a limit without waiting for one.
    std::function<qint64()> clockMs;
    // The id of the next run; the store's fresh id when empty. Tests place a run in a prepared folder.
    std::function<QString()> newRunId;
};

} // namespace brantel::automation
