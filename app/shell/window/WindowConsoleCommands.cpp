#include "WindowConsoleCommands.h"

#include <QPointer>

#include "AutomationRunRequest.h"
#include "ConsoleAutomationCommands.h"
#include "ConsoleRepoCommands.h"
#include "ConsoleRepoSupport.h"
#include "Corvane.h"
#include "GitMainWindow.h"
#include "GitCredentials.h"
#include "GitTree.h"
#include "LicenseAgreementWindow.h"
#include "Prompts.h"
#include "SchedulerDialog.h"
#include "SettingsStores.h"

namespace brantel {

void installWindowConsoleCommands(GitMainWindow* window)
{
    // The window outlives its executor's handlers; the tree may be replaced or gone, so it is
    // looked up on every call.
    QPointer<GitMainWindow> guarded(window);
    console::ConsoleRepositoryContext context;
    context.sources.explorerRepoPath = [guarded]() -> QString {
        tree::GitTree* tree = guarded ? guarded->attachedTree() : nullptr;
        Corvane* explorer = tree ? tree->explorer() : nullptr;
        return explorer ? QString::fromUtf8(explorer->repoPath().c_str()) : QString();
    };
    context.sources.treeRepositories = [guarded]() -> QStringList {
        tree::GitTree* tree = guarded ? guarded->attachedTree() : nullptr;
        return tree ? tree->repositoryPaths() : QStringList();
    };
    context.treeRootPath = [guarded]() -> QString {
        tree::GitTree* tree = guarded ? guarded->attachedTree() : nullptr;
        return tree ? tree->rootPathText() : QString();
    };
    context.refreshRepositoryInPlace = [guarded](const QString& path) {
        if (guarded)
            guarded->refreshRepositoryInPlace(path);
    };
    console::installConsoleRepositoryCommands(window->consoleExecutor(), context);

    console::ConsoleAutomationContext automation;
    automation.explorerRepoPath = context.sources.explorerRepoPath;
    automation.treeRootPath = context.treeRootPath;
    automation.schedulerStatusJson = [guarded]() {
        return guarded ? guarded->scheduler()->schedulerStatusJson() : QJsonObject();
    };
    automation.schedulerStatusText = [guarded]() {
        return guarded ? guarded->scheduler()->schedulerStatusText() : QString();
    };
    automation.showLicensePreview = [guarded]() {
        LicenseAgreementWindow agreement(guarded, false, true);
        prompts().exec(&agreement);
    };
    automation.showFirstRunCredentials = [guarded]() {
        remote::GitCredentials dialog(true, guarded);
        if (prompts().exec(&dialog) != QDialog::Accepted || !dialog.save())
            return false;
        credentialsDocument = dialog.document();
        return true;
    };
    automation.runAutomation = [guarded](const automation::AutomationRunRequest& request) {
        return guarded ? guarded->runAutomationCommand(request) : automation::AutomationRunOutcome();
    };
    console::installConsoleAutomationCommands(window->consoleExecutor(), automation);
}

} // namespace brantel
