#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

#include "BackgroundThreads.h"
#include "QueuedCall.h"

namespace brantel {

// Runs work on a thread of its own, then then(result) on the GUI thread unless context went
// meanwhile: the git a click slot or a constructor needs runs off the GUI thread and comes back
// to a guarded continuation. False when no thread could be made (nothing runs). GUI thread.
template <typename Result>
bool runInBackground(QObject* context, std::function<Result()> work, std::function<void(Result)> then)
{
    const QPointer<QObject> guard(context);
    return Vantorel::BackgroundThreads::startDetached(
        [guard, work = std::move(work), then = std::move(then)]() mutable {
            auto result = std::make_shared<Result>(work());
            QCoreApplication* application = QCoreApplication::instance();
            if (!application || Vantorel::BackgroundThreads::ending())
                return;
            brantel::invokeQueued(
                application,
                [guard, then = std::move(then), result] {
                    if (guard)
                        then(std::move(*result));
                });
        });
}

} // namespace brantel
