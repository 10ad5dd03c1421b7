#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "Corvane.h"

namespace brantel::test {

// The explorer's refreshes run on workers and end on the GUI thread with a signal. Each of these
// starts one and waits for its end (at most the deadline); false when it was refused or did not
// end in time. A refresh asked for while one of its kind runs follows that one, so the wait
// lasts until the signal came and none runs any more. Header-only, for test programs that link
// the explorer and Qt6::Test.
inline bool updated(Corvane& explorer, int deadlineMs = 60000)
{
    QSignalSpy finished(&explorer, &Corvane::updateFinished);
    if (!explorer.update())
        return false;
    return QTest::qWaitFor([&] { return finished.count() > 0 && !explorer.isUpdateInProgress(); }, deadlineMs);
}

// A fetch runs on a worker: starts one and waits until its end has been shown (at once when
// fetch() refused without starting one).
inline bool fetched(Corvane& explorer, int deadlineMs = 60000)
{
    explorer.fetch();
    return QTest::qWaitFor([&] { return !explorer.isFetchRunning(); }, deadlineMs);
}

// A button that starts a fetch (the toolbar's Fetch) clicked: waits until the fetch's end has
// been shown.
inline bool clickedFetch(QAbstractButton& button, Corvane& explorer, int deadlineMs = 60000)
{
    button.click();
    return QTest::qWaitFor([&] { return !explorer.isFetchRunning(); }, deadlineMs);
}

// The in-process pull fetches on a worker and merges once it has ended: waits for both.
inline bool pulled(Corvane& explorer, const char* remote, const char* branch, int deadlineMs = 60000)
{
    explorer.pull(Vantorel::Str(remote), Vantorel::Str(branch));
    return QTest::qWaitFor([&] { return !explorer.isFetchRunning(); }, deadlineMs);
}

// A plain clone runs on a worker: waits until its end has been shown.
inline bool cloneEnded(Corvane& explorer, int deadlineMs = 120000)
{
    return QTest::qWaitFor([&] { return !explorer.isCloneRunning(); }, deadlineMs);
}

inline bool indexRefreshed(Corvane& explorer, int deadlineMs = 60000)
{
    QSignalSpy finished(&explorer, &Corvane::indexRefreshFinished);
    if (!explorer.updateIndex())
        return false;
    return QTest::qWaitFor([&] { return finished.count() > 0 && !explorer.isIndexRefreshRunning(); }, deadlineMs);
}

inline bool statusShown(Corvane& explorer, bool quiet = true, int deadlineMs = 60000)
{
    QSignalSpy finished(&explorer, &Corvane::statusFinished);
    explorer.status(quiet);
    return QTest::qWaitFor([&] { return finished.count() > 0 && !explorer.isStatusRefreshRunning(); }, deadlineMs);
}

// Waits until no refresh of the explorer runs, for a road that starts one of its own.
inline bool refreshesEnded(Corvane& explorer, int deadlineMs = 60000)
{
    return QTest::qWaitFor(
        [&] {
            return !explorer.isUpdateInProgress() && !explorer.isIndexRefreshRunning() &&
                   !explorer.isStatusRefreshRunning();
        },
        deadlineMs);
}

// The same for every explorer there is. Serving events while it waits can delete widgets: each
// explorer is followed through a guard.
inline bool everyRefreshEnded(int deadlineMs = 60000)
{
    QList<QPointer<Corvane>> explorers;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* explorer = qobject_cast<Corvane*>(widget))
            explorers << explorer;
    return QTest::qWaitFor(
        [&] {
            for (const QPointer<Corvane>& explorer : explorers)
                if (explorer && (explorer->isUpdateInProgress() || explorer->isIndexRefreshRunning() ||
                                 explorer->isStatusRefreshRunning()))
                    return false;
            return true;
        },
        deadlineMs);
}

} // namespace brantel::test
