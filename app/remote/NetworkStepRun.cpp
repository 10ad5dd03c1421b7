/*
 * Runs a libgit2 network operation on a detached worker and brings its progress and outcome back
 * to the GUI thread. StepCallbacks sits between libgit2 and the caller's callbacks: it forwards to
 * the ones it saved, then checks the step that is current on the worker thread. NetworkStepRun
 * shares that step with its worker, so a cancel or a timeout seen on the GUI side makes the next
 * progress callback return an error. Results travel the other way as queued calls, which look at a
 * guarded pointer before they touch the run.
 */
#include "NetworkStepRun.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "BackgroundThreads.h"
#include "Log.h"
#include "QueuedCall.h"
#include "UrlText.h"

namespace brantel::remote {

namespace {

StepCallbacks* self(void* payload)
{
    return static_cast<StepCallbacks*>(payload);
}

} // namespace

StepCallbacks::StepCallbacks(Report reporter) : report(std::move(reporter)) {}

// Call it once per struct: a second call would save the wrappers themselves as inner, and they
// would then call each other without end.
void StepCallbacks::wrap(git_remote_callbacks& callbacks)
{
    inner = callbacks;
    callbacks.payload = this;
    // Login, certificate and push-reference wrappers go in only where the caller had a callback.
    // They call inner unchecked, and libgit2 keeps its own handling where none is set.
    callbacks.credentials = inner.credentials ? credentials : nullptr;
    callbacks.certificate_check = inner.certificate_check ? certificate : nullptr;
    callbacks.sideband_progress = sideband;
    callbacks.transfer_progress = transfer;
    callbacks.update_tips = tips;
    callbacks.push_transfer_progress = pushTransfer;
    callbacks.push_update_reference = inner.push_update_reference ? pushReference : nullptr;
}

// Without a current step there is nothing to end, so the operation goes on.
int StepCallbacks::goOn() const
{
    git::NetworkStep* step = git::NetworkStepScope::current();
    return step && step->ended() ? GIT_EUSER : 0;
}

void StepCallbacks::tell(const QString& text)
{
    if (!report)
        return;
    // A fast transfer calls back thousands of times: a text a tenth of a second is enough.
    const auto now = std::chrono::steady_clock::now();
    // Texts that come too early are dropped, not kept for later: of texts at 0, 40 and 120 ms the
    // second is lost, and so may be the last count of a transfer.
    if (now - lastReport < std::chrono::milliseconds(100))
        return;
    lastReport = now;
    report(text);
}

int StepCallbacks::credentials(git_credential** out, const char* url, const char* user, unsigned int types,
                               void* payload)
{
    // The wait lasts as long as this object, so it covers the whole question and ends on return.
    const git::NetworkStep::UserWait asking(git::NetworkStepScope::current());
    return self(payload)->inner.credentials(out, url, user, types, self(payload)->inner.payload);
}

int StepCallbacks::certificate(git_cert* cert, int valid, const char* host, void* payload)
{
    const git::NetworkStep::UserWait asking(git::NetworkStepScope::current());
    return self(payload)->inner.certificate_check(cert, valid, host, self(payload)->inner.payload);
}

int StepCallbacks::sideband(const char* text, int length, void* payload)
{
    StepCallbacks* callbacks = self(payload);
    // Any non-zero answer of the inner callback becomes GIT_EUSER.
    if (callbacks->inner.sideband_progress && callbacks->inner.sideband_progress(text, length, callbacks->inner.payload))
        return GIT_EUSER;
    if (text && length > 0)
        callbacks->tell(withoutUrlUserInfo(QString::fromUtf8(text, length).trimmed()));
    return callbacks->goOn();
}

int StepCallbacks::transfer(const git_indexer_progress* stats, void* payload)
{
    StepCallbacks* callbacks = self(payload);
    if (callbacks->inner.transfer_progress && callbacks->inner.transfer_progress(stats, callbacks->inner.payload))
        return GIT_EUSER;
    if (stats)
        callbacks->tell(QStringLiteral("Received %1/%2 objects (%3 KiB)")
                            .arg(stats->received_objects)
                            .arg(stats->total_objects)
                            .arg(qulonglong(stats->received_bytes / 1024)));
    return callbacks->goOn();
}

// Does not ask goOn(): a step that has ended does not stop the reference updates here.
int StepCallbacks::tips(const char* name, const git_oid* from, const git_oid* to, void* payload)
{
    StepCallbacks* callbacks = self(payload);
    if (callbacks->inner.update_tips && callbacks->inner.update_tips(name, from, to, callbacks->inner.payload))
        return GIT_EUSER;
    return 0;
}

int StepCallbacks::pushTransfer(unsigned int current, unsigned int total, size_t bytes, void* payload)
{
    StepCallbacks* callbacks = self(payload);
    if (callbacks->inner.push_transfer_progress &&
        callbacks->inner.push_transfer_progress(current, total, bytes, callbacks->inner.payload))
        return GIT_EUSER;
    callbacks->tell(QStringLiteral("Sent %1/%2 objects").arg(current).arg(total));
    return callbacks->goOn();
}

int StepCallbacks::pushReference(const char* name, const char* status, void* payload)
{
    return self(payload)->inner.push_update_reference(name, status, self(payload)->inner.payload);
}

NetworkStepRun::NetworkStepRun(QObject* parent) : QObject(parent)
{
    watcher.setInterval(100);
    connect(&watcher, &QTimer::timeout, this, [this] {
        if (step)
            step->watch();
    });
}

NetworkStepRun::~NetworkStepRun()
{
    // The worker ends within a slice of its socket waits; it owns everything it touches.
    if (step)
        step->cancel();
}

bool NetworkStepRun::start(Work work)
{
    if (running)
        return false;
    auto started = std::make_shared<git::NetworkStep>(&Vantorel::BackgroundThreads::ending);
    // Worker code only copies this pointer; it is tested and used in the queued calls, on the
    // application's thread.
    const QPointer<NetworkStepRun> guard(this);
    const auto report = [guard](const QString& text) {
        if (QCoreApplication* application = QCoreApplication::instance())
            brantel::invokeQueued(
                application,
                [guard, text] {
                    if (guard && guard->running)
                        emit guard->progress(text);
                });
    };
    const bool made = Vantorel::BackgroundThreads::startDetached([started, guard, report, work = std::move(work)] {
        QString failure;
        {
            // The scope makes the step current for the callbacks, and closes before the result is
            // queued.
            const git::NetworkStepScope scope(started);
            failure = work(report);
        }
        QCoreApplication* application = QCoreApplication::instance();
        // While the program ends, nothing is queued and finished() is not emitted.
        if (!application || Vantorel::BackgroundThreads::ending())
            return;
        brantel::invokeQueued(
            application,
            [guard, started, failure] {
                if (guard && guard->step == started)
                    guard->end(failure);
            });
    });
    if (!made)
        return false;
    // Set after the thread has begun: even if the work is already over, its queued end runs only
    // once the GUI thread is back in its event loop. A failed start leaves the earlier outcome as
    // it was.
    step = started;
    result = Outcome{};
    running = true;
    watcher.start();
    return true;
}

// Only asks: the run stays running until the worker returns and end() is called.
void NetworkStepRun::cancel()
{
    if (running && step)
        step->cancel();
}

void NetworkStepRun::end(QString failure)
{
    watcher.stop();
    running = false;
    const std::string reason = step ? step->endReason() : std::string();
    result.cancelled = step && step->cancelledByUser();
    // The step's own end names the cause; libgit2's text after it is the TLS layer's or the
    // transport's reading of a read that was cut.
    if (!reason.empty() && !result.cancelled)
        failure = QString::fromStdString(reason);
    // Work that returns an empty text still does not succeed if the user cancelled, or if the step
    // ended with a reason, which has become the failure above.
    result.succeeded = failure.isEmpty() && !result.cancelled;
    result.failure = result.cancelled ? QString() : failure;
    // Reset before the signal, so that a slot may call start() again; that clears the outcome, so
    // read it first.
    step.reset();
    emit finished();
}

} // namespace brantel::remote
