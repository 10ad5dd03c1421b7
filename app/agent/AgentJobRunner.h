#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <utility>

namespace Agentic {

// The count of agent jobs under way, so that the program can wait for them when it quits.
namespace agentjobs {
// False once the program quits: no new job starts.
bool enter();
void leave();
// True while the program quits: a finishing job posts nothing.
bool stopping();
} // namespace agentjobs

// At quit: asks every job to stop (the analyst's git runs and its wait for a model end at once;
// an approved action's git sequence is not broken off) and waits up to timeoutMs for them. True
// when none is left; false means one still runs, and the caller must leave the process without
// running the destructors of what it may still read (endProcess).
bool finishAgentJobs(int timeoutMs);
// Test-only: lets jobs start again after finishAgentJobs.
void resumeAgentJobsForTesting();

// The agent's one way off the GUI thread: `work` runs on a thread of its own (one per job, which
// deletes itself when the work returns) and its result comes back as a call posted to the
// application object, so `continuation` runs on the GUI thread, and only while `context` still
// lives and the program is not quitting. A closed panel simply never hears from it; at quit the
// program waits a bounded time for it (finishAgentJobs). `work` must not touch `context` or any
// widget; give it copies.
template <typename Work, typename Continuation>
void runAgentJob(QObject* context, Work work, Continuation continuation)
{
    if (!agentjobs::enter())
        return;
    QPointer<QObject> guard(context);
    QThread* thread = QThread::create(
        [guard, work = std::move(work), continuation = std::move(continuation)]() mutable {
            auto result = work();
            if (!agentjobs::stopping())
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, continuation = std::move(continuation), result = std::move(result)]() mutable {
                        if (guard)
                            continuation(std::move(result));
                    },
                    Qt::QueuedConnection);
            agentjobs::leave();
        });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

} // namespace Agentic
