#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <utility>

namespace Agentic {

// The agent's one way off the GUI thread: `work` runs on a thread of its own (one per job, which
// deletes itself when the work returns) and its result comes back as a call posted to the
// application object, so `continuation` runs on the GUI thread, and only while `context` still
// lives. Nothing waits for the thread: a closed panel simply never hears from it. `work` must
// not touch `context` or any widget; give it copies.
template <typename Work, typename Continuation>
void runAgentJob(QObject* context, Work work, Continuation continuation)
{
    QPointer<QObject> guard(context);
    QThread* thread = QThread::create(
        [guard, work = std::move(work), continuation = std::move(continuation)]() mutable {
            auto result = work();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, continuation = std::move(continuation), result = std::move(result)]() mutable {
                    if (guard)
                        continuation(std::move(result));
                },
                Qt::QueuedConnection);
        });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

} // namespace Agentic
