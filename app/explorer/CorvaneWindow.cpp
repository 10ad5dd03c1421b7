// The explorer's side of being embedded in a main window: what the window and the runtime
// context hand it, and the graph and statistics entry points of its menus.
#include "Corvane.h"

#include <QPointer>

#include "Log.h"
#include "RevisionGraph.h"
#include "CommitStatsWidget.h"

namespace {

QPointer<QWidget> sharedContext;

} // namespace

void Corvane::setSharedContextWidget(QWidget* widget)
{
    sharedContext = widget;
}

QWidget* Corvane::sharedContextWidget()
{
    return sharedContext.data();
}

void Corvane::setAutomaticRemoteAccess(bool enabled)
{
    automaticRemoteAccess = enabled;
}

void Corvane::setConsole(brantel::console::ConsoleDialog* console)
{
    consoleWindow = console;
}

void Corvane::showRevisionGUI()
{
    // The OpenGL graph is not part of this build; a plain widget hosts the loading screen and
    // the prepared summary so the window's graph pane shows the repository's state.
    if (!brantel::graph::revisionGraphWidget()) {
        auto* widget = new QWidget();
        widget->setObjectName(QStringLiteral("revisionGraphWidget"));
        widget->setMinimumSize(200, 120);
        brantel::graph::setRevisionGraphWidget(widget);
    }
    if (!repoPath().isEmpty())
        status(true);
}

void Corvane::newGraphWindow()
{
    Vantorel::Log::info("The 3D graph window is not available in this build.\n");
}

void Corvane::devStats()
{
    if (!openRepo())
        return;
    // The window reads the history on a worker with a handle of its own.
    const QString path = QString::fromUtf8(git_repository_path(repository));
    auto* window = new brantel::stats::CommitStatsWidget(path);
    window->resize(1200, 800);
    window->show();
    closeRepo();
}
