#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <memory>
#include <utility>

#include "GitWorkInProgress.h"
#include "QueuedCall.h"

namespace Agentic {

// The count of agent jobs under way, so that the program can wait for them when it quits.
namespace agentjobs {
// False once the program quits: no new job starts. An approved action's git work is counted
// apart: quitting waits for it to end.
bool enter(bool gitWork = false);
void leave(bool gitWork = false);
// True while the program quits: a finishing job posts nothing.
bool stopping();
} // namespace agentjobs

// At quit: asks every job to stop (the analyst's git runs and its wait for a model end at once)
// and waits up to timeoutMs for them. An approved action's git sequence is not broken off: it is
// waited for until it ends, each of its git steps within its own time-out (approvedGitWorkWaitMs
// only guards against a hang). True when none is left; false means one still runs, and the
// caller must leave the process without running the destructors of what it may still read
// (endProcess).
bool finishAgentJobs(int timeoutMs);
inline constexpr int approvedGitWorkWaitMs = 30 * 60 * 1000;
// Whether an approved action's git work is under way (any thread).
bool agentGitWorkRunning();
// The jobs under way (any thread). A job counts until its result has been posted: once it has
// left, its continuation waits among the GUI thread's posted events.
int agentJobsRunning();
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
                brantel::invokeQueued(
                    QCoreApplication::instance(),
                    [guard, continuation = std::move(continuation), result = std::move(result)]() mutable {
                        if (guard)
                            continuation(std::move(result));
                    });
            agentjobs::leave();
        });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

// An approved action's git work, as runAgentJob, that ending the process would leave half done:
// while it runs it is named in GitWorkInProgress (Quit and the main window's close wait for it
// and say so) and finishAgentJobs waits for it to end. `work` records what must outlive the
// panel (the decision) itself; `continuation` runs on the GUI thread only while `context` lives,
// and the name is given up on the GUI thread after it. False when the program quits already.
template <typename Work, typename Continuation>
bool runAgentGitWork(QObject* context, const QString& name, Work work, Continuation continuation)
{
    if (!agentjobs::enter(true))
        return false;
    QPointer<QObject> guard(context);
    auto named = std::make_shared<brantel::GitWorkGuard>(name);
    QThread* thread = QThread::create(
        [guard, named, work = std::move(work), continuation = std::move(continuation)]() mutable {
            auto result = work();
            // Always posted: the name goes on the GUI thread, after the outcome is shown. Once the
            // program quits no event is handled any more, and the call goes with the application.
            brantel::invokeQueued(
                QCoreApplication::instance(),
                [guard, named = std::move(named), continuation = std::move(continuation),
                 result = std::move(result)]() mutable {
                    if (guard && !agentjobs::stopping())
                        continuation(std::move(result));
                    named.reset();
                });
            agentjobs::leave(true);
        });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    return true;
}

} // namespace Agentic
