/*
 * Connects one main window to the automation code through callbacks. Commands from the installed
 * run service and from the EzFlow panel both arrive in runAutomationCommand, which builds a fresh
 * context and hands it to the dispatcher. Each callback holds a QPointer instead of a bare this,
 * so once the window is gone it yields an empty result or does nothing.
 */
#include "GitMainWindow.h"

#include <QPointer>
#include <QStatusBar>

#include "AutomationRunDispatcher.h"
#include "EzFlowRun.h"
#include "GitTree.h"
#include "SchedulerDialog.h"

using brantel::automation::AutomationRunContext;
using brantel::automation::AutomationRunOutcome;
using brantel::automation::AutomationRunRequest;

AutomationRunContext GitMainWindow::automationRunContext()
{
    // A run pumps events; the window may go meanwhile, so every member looks it up again.
    QPointer<GitMainWindow> guarded(this);
    AutomationRunContext context;
    context.explorerRepoPath = [guarded]() { return guarded ? guarded->explorerRepositoryPath() : QString(); };
    context.treeRootPath = [guarded]() -> QString {
        brantel::tree::GitTree* tree = guarded ? guarded->attachedTree() : nullptr;
        return tree ? tree->rootPathText() : QString();
    };
    context.schedulerStatusJson = [guarded]() {
        return guarded ? guarded->scheduler()->schedulerStatusJson() : QJsonObject();
    };
    context.refreshRepositoryInPlace = [guarded](const QString& path) {
        if (guarded)
            guarded->refreshRepositoryInPlace(path);
    };
    return context;
}

namespace {

// Shared by all main windows. The QPointer clears itself when the window it names is destroyed.
QPointer<GitMainWindow>& runServiceOwner()
{
    static QPointer<GitMainWindow> owner;
    return owner;
}

} // namespace

void GitMainWindow::setRunServiceInstalled(bool installed)
{
    // The owner is whichever window installed last. If A installs, then B installs, a later
    // setRunServiceInstalled(false) on A finds B as owner and leaves B's service in place; only
    // B's own call removes it.
    if (installed) {
        QPointer<GitMainWindow> guarded(this);
        runServiceOwner() = this;
        brantel::automation::installAutomationRunService([guarded](const AutomationRunRequest& request) {
            return guarded ? guarded->runAutomationCommand(request) : AutomationRunOutcome();
        });
    } else if (runServiceOwner() == this) {
        runServiceOwner() = nullptr;
        brantel::automation::installAutomationRunService({});
    }
}

AutomationRunOutcome GitMainWindow::runAutomationCommand(const AutomationRunRequest& request)
{
    return brantel::automation::dispatchAutomationRun(automationRunContext(), request);
}

void GitMainWindow::runEzFlowFromPanel(const QString& flowPath)
{
    QPointer<GitMainWindow> guarded(this);
    // The flow's requests come back through runAutomationCommand, the same route the installed
    // service takes.
    brantel::automation::runEzFlowFromPanel(
        this, flowPath, explorerRepositoryPath(),
        [guarded](const AutomationRunRequest& request) {
            return guarded ? guarded->runAutomationCommand(request) : AutomationRunOutcome();
        },
        [guarded](const QString& text, int timeout) {
            if (guarded)
                guarded->statusBar()->showMessage(text, timeout);
        });
}
