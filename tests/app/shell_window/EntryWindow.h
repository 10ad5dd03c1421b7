// The main window as the program entry builds it (no bootstrap, no server, no remote access),
// shown at a given size, for the tests that picture it on a repository.
#pragma once

#include <QApplication>
#include <QSize>
#include <QString>

#include "ExplorerRefresh.h"
#include "GitMainWindow.h"
#include "GitRuntimeContext.h"
#include "GuiEvents.h"
#include "ProcessEnd.h"
#include "SettingsStores.h"
#include "TimeUnit.h"

namespace brantel::test {

struct EntryWindow {
    GitRuntimeContext* runtime = nullptr;
    GitMainWindow* window = nullptr;
};

// What the entry has done before it builds the window: the settings loaded; for a test also no
// process end and the deferred first-run configuration never due.
inline void prepareEntryWindow()
{
    setProcessEndHook([](int) {});
    GitMainWindow::Intervals intervals;
    intervals.deferredConfiguration = 3600 * 1000;
    GitMainWindow::setIntervalsForTesting(intervals);
    loadSettingsStores();
}

inline EntryWindow showEntryWindow(QSize size, bool hideGitUrls = false, bool automaticRemoteAccess = false)
{
    GitRuntimeOptions options;
    options.runSettingsBootstrap = false;
    options.registerClientNow = false;
    options.automaticRemoteAccess = automaticRemoteAccess;
    options.hideExplorerToolBars = true;
    EntryWindow entry;
    entry.runtime = new GitRuntimeContext(options, qApp);
    entry.window = new GitMainWindow();
    entry.runtime->setMainWindow(entry.window);
    entry.window->attachTree(entry.runtime->tree());
    if (hideGitUrls)
        entry.window->hideGitUrls();
    entry.window->resize(size);
    entry.window->show();
    return entry;
}

// The main window as the entry shows it, opened on the project root or repository at path, with
// its first refreshes ended. False, with the reason, when it did not open.
inline bool openEntryWindowOn(EntryWindow& entry, const QString& path, QString& error,
                              bool automaticRemoteAccess = false, QSize size = QSize(1400, 900));

// Lets an opened repository's queued refresh work and the tree's scan settle, and waits for the
// explorers' refreshes, which run on their workers, to end.
inline void settleRefresh()
{
    for (int i = 0; i < 50; ++i) {
        processGuiEvents();
        Vantorel::TimeUnit::sleep(10000);
    }
    everyRefreshEnded();
}

inline bool openEntryWindowOn(EntryWindow& entry, const QString& path, QString& error, bool automaticRemoteAccess,
                              QSize size)
{
    entry = showEntryWindow(size, false, automaticRemoteAccess);
    if (!entry.runtime->openProjectRoot(path, &error))
        return false;
    settleRefresh();
    return true;
}

} // namespace brantel::test
