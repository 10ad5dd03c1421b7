// The explorer's side of being embedded in a main window: what the window and the runtime
// context hand it, and the graph and statistics entry points of its menus.
#include "Corvane.h"

#include <git2.h>

#include "GLWidget.h"
#include "GraphWindow3D.h"
#include "Log.h"
#include "RevisionGraph.h"
#include "CommitStatsWidget.h"

using Vantorel::Log;

void Corvane::setSharedContextWidget(QWidget* widget)
{
    auto* host = qobject_cast<GLWidget*>(widget);
    if (widget && !host)
        Log::warning("Corvane::setSharedContextWidget: not an engine host widget; ignored\n");
    brantel::graph::setSharedContextWidget(host);
}

QWidget* Corvane::sharedContextWidget()
{
    return brantel::graph::sharedContextWidget();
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
    // The status step ends in revisionGUI on the GUI thread once its worker is done; the graph
    // widget is made now, so that a window can place it at once.
    if (!brantel::graph::revisionGraphWidget())
        brantel::graph::revisionGUI(nullptr, nullptr, Vantorel::Str(""), localReferences, remoteReferences, false,
                                    Vantorel::Str(""), Vantorel::Str(""), remoteUnavailable, nullptr);
    status(true, targetBranch());
}

void Corvane::newGraphWindow()
{
    brantel::graph::GraphWindow3D::open();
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
