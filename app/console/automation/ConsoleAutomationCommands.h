#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

#include "AutomationRunRequest.h"
#include "ConsoleExecutor.h"

namespace brantel::console {

// What the main window lends the automation, scheduler and onboarding commands. Every member
// may stay empty: the commands then run headless (no selected repository, no tree, and the
// scheduler and the dialogs report that they need the window).
struct ConsoleAutomationContext {
    // The explorer's repository path as it holds it.
    std::function<QString()> explorerRepoPath;
    // The tree's root folder field; empty without a tree.
    std::function<QString()> treeRootPath;
    // The window's scheduler (created hidden when it has none yet): its status document and report.
    std::function<QJsonObject()> schedulerStatusJson;
    std::function<QString()> schedulerStatusText;
    // Shows the end-user agreement in preview mode, modally.
    std::function<void()> showLicensePreview;
    // Shows the first-run credentials dialog modally; true when accepted and saved.
    std::function<bool()> showFirstRunCredentials;
    // The run dispatcher (`GitMainWindow::runAutomationCommand`); `automation run` says that
    // runs are not available without it.
    automation::AutomationRunner runAutomation;
};

// Plugs `automation list`, `nodes`, `describe`, `validate`, `ezflow-export`, `ezflow-import`,
// `run`, `runs`, `active`, `trace`, `cancel`, `scheduler` and `onboarding dialogs` into the executor.
void installConsoleAutomationCommands(ConsoleExecutor& executor, const ConsoleAutomationContext& context);

} // namespace brantel::console
