/*
 * Connects console commands to a main window by giving the command installers callbacks that read
 * the window's state when a command runs. installWindowConsoleCommands fills one context for the
 * repository commands and one for the automation commands, then calls
 * installWindowDiagnosticCommands, so one call installs all three sets. The callbacks that need
 * the window hold a QPointer to it and fall back to an empty or false result when it is gone. The
 * window must not be null at installation, because its executor is fetched from it directly.
 */
#include "WindowConsoleCommands.h"

#include <QPointer>
#include <QTimer>

#include "AISecuritySettings.h"
#include "AutomationRunRequest.h"
#include "ConsoleAutomationCommands.h"
#include "ConsoleDiagnostics.h"
#include "ConsoleRepoCommands.h"
#include "ConsoleRepoSupport.h"
#include "Corvane.h"
#include "FontAwesomeViewer.h"
#include "HistoryPublishingReviewDialog.h"
#include "KanbanAIReviewDialog.h"
#include "Log.h"
#include "GitMainWindow.h"
#include "Git3DSettings.h"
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
        // The repository path is a byte string taken as UTF-8. An empty QString stands for a
        // missing window, tree or explorer alike, so the commands cannot tell the three apart.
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
    // The automation commands get copies of the callbacks used by the repository commands, so both
    // sets agree on the selected repository and the tree root. Change the lookup above and both
    // follow.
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
        // The order matters: save is not tried after a cancel, and the document in use is replaced
        // only once the save has succeeded. A cancel or a failed save therefore leaves
        // credentialsDocument as it was.
        if (prompts().exec(&dialog) != QDialog::Accepted || !dialog.save())
            return false;
        credentialsDocument = dialog.document();
        return true;
    };
    automation.runAutomation = [guarded](const automation::AutomationRunRequest& request) {
        // With the window gone the caller gets a default-constructed outcome, not an error of its
        // own.
        return guarded ? guarded->runAutomationCommand(request) : automation::AutomationRunOutcome();
    };
    console::installConsoleAutomationCommands(window->consoleExecutor(), automation);
    installWindowDiagnosticCommands(window);
}

void installWindowDiagnosticCommands(GitMainWindow* window)
{
    using Vantorel::Log;
    console::ConsoleExecutor& executor = window->consoleExecutor();
    console::installConsoleDiagnosticCommands(executor);
    QPointer<GitMainWindow> guarded(window);
    // The handlers below copy this lambda, since the local one ends with the function. It captures
    // the guarded pointer and not an explorer, so that a tree attached later is found too.
    auto explorer = [guarded]() -> Corvane* {
        tree::GitTree* tree = guarded ? guarded->attachedTree() : nullptr;
        return tree ? tree->explorer() : nullptr;
    };
    executor.setHandler(QStringLiteral("printInfo"), [explorer](const console::ConsoleCommandCall&) {
        // A missing explorer is reported in the log and the command still returns true, unlike
        // codecheck below, which returns false in that case.
        if (Corvane* e = explorer())
            e->printInfo();
        else
            Log::info("printInfo needs an open repository tree.\n");
        return true;
    });
    executor.setHandler(QStringLiteral("awesomeFonts"), [](const console::ConsoleCommandCall&) {
        showFontAwesomeViewer();
        return true;
    });
    // Each run opens another top-level window of its own, deleted when it is closed.
    const auto showWindow = [](QWidget* shown) {
        // These windows are created with a null parent and no pointer to them is kept, so without
        // this attribute nothing would free them after closing.
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->show();
        return true;
    };
    executor.setHandler(QStringLiteral("git3d"), [showWindow](const console::ConsoleCommandCall&) {
        return showWindow(new Git3DSettings(nullptr));
    });
    executor.setHandler(QStringLiteral("aisecurity"), [showWindow](const console::ConsoleCommandCall&) {
        return showWindow(new ai::AISecuritySettings(nullptr));
    });
    executor.setHandler(QStringLiteral("privacy-audit"), [guarded](const console::ConsoleCommandCall&) {
        publish::HistoryPublishingReviewDialog* review = guarded ? guarded->openHistoryPublishingReview() : nullptr;
        if (!review)
            return false;
        // The timer below takes the dialog as its context object. If the dialog is destroyed
        // before the event loop gets to the timer, the call is dropped and does not run on a dead
        // pointer.
        Log::info("Opening History Publishing Review security preflight\n");
        // The options dialog is modal: it opens once the command has returned.
        QTimer::singleShot(0, review, [review] { review->promptSecurityPreflight(); });
        return true;
    });
    executor.setHandler(QStringLiteral("privacy-display"), [guarded](const console::ConsoleCommandCall&) {
        Log::info("Opening stored privacy findings in History Publishing Review\n");
        return guarded && guarded->openHistoryPublishingReview() != nullptr;
    });
    // The kanban AI review for a sample task; the executor then goes on with the local-model prompt.
    executor.setHandler(QStringLiteral("test"), [](const console::ConsoleCommandCall&) {
        collab::KanbanTask sample;
        sample.title = QStringLiteral("fix login bug");
        sample.description = QStringLiteral("users cant login when password has special chars, need to fix asap");
        // exec runs an event loop of its own, during which the dialog could be deleted by other
        // code. The QPointer would then be null, and deleting null does nothing, so the dialog is
        // never deleted twice.
        const QPointer<collab::KanbanAIReviewDialog> review = new collab::KanbanAIReviewDialog(sample, nullptr);
        prompts().exec(review);
        delete review.data();
        return true;
    });
    executor.setHandler(QStringLiteral("codecheck"), [explorer](const console::ConsoleCommandCall&) {
        Log::info("Pre commit code check\n");
        Corvane* e = explorer();
        if (!e)
            return false;
        Log::infof("Pre commit audit on %s\n", e->getRepoName().c_str());
        e->aiCodeCheck();
        return true;
    });
}

} // namespace brantel
