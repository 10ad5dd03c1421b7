#include "WindowConsoleCommands.h"

#include <QPointer>

#include "ConsoleRepoCommands.h"
#include "ConsoleRepoSupport.h"
#include "Corvane.h"
#include "GitMainWindow.h"
#include "GitTree.h"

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
}

} // namespace brantel
