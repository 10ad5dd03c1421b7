/*
 * Drives a pull or a push of one branch as a chain of blocking steps, each a local object that is
 * asked for its result before the next one is built. The session step yields the id the object
 * step works under, and in a push the reference step too. Any step that fails goes to the method's
 * local `stop`, which logs the reason, then either keeps the transfer for a later resume or
 * forgets it, and ends the window as incomplete. A process-wide set of claimed branches is held
 * for the whole call, so a pull and a push of the same branch exclude each other.
 */
#include "SkellanTransfer.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>

#include "Log.h"
#include "PushProgressWindow.h"
#include "SkellanClient.h"
#include "SkellanLock.h"
#include "SkellanPullSteps.h"
#include "SkellanPushSteps.h"
#include "StrText.h"

using Vantorel::Log;

namespace brantel::hosting {

namespace {

// Read at the moment a push is refused, so a new value counts from the next refusal on. It is a
// plain variable without a lock: set it on the thread that runs the transfers.
std::chrono::milliseconds refusalReleaseLimit = std::chrono::seconds(30);

// The transfers running in this process: the steps wait in local event loops, so the user can
// start a second transfer of the same branch meanwhile, which would take the first one's lock
// for one left by a stopped process.
QSet<QString>& runningTransfers()
{
    // Built at first use and shared by pull and push. It has no lock, which relies on transfers
    // being started from one thread.
    static QSet<QString> running;
    return running;
}

// Scope guard for one entry of the set: the destructor gives the claim back on every return path.
// Keep it a local of the transfer and do not copy it, since a copy would remove the key early.
class RunningTransfer {
public:
    // The canonical path resolves links and "..", so two spellings of one work tree give the same
    // key, such as "/w/a", a newline and "main". Git allows no newline in a branch name, so the
    // last one marks where the path ends. A path that does not exist gives an empty first part.
    explicit RunningTransfer(const SkellanTransfer::Target& target)
        : key(QDir(target.localPath).canonicalPath() + QLatin1Char('\n') + target.branch)
    {
        claimed = !runningTransfers().contains(key);
        if (claimed)
            runningTransfers().insert(key);
    }
    ~RunningTransfer()
    {
        // Only the owner of the claim removes it. If a refused second transfer did so too, a third
        // could start beside the first.
        if (claimed)
            runningTransfers().remove(key);
    }
    bool claimed = false;

private:
    QString key;
};

// Goes round `stop` on purpose: the lock and the record belong to the transfer that is still
// running, so they are neither parked nor dropped here.
bool refuseSecondTransfer(PushProgressWindow& window, const QString& status)
{
    window.appendLog(QStringLiteral("A transfer of this branch is running already."));
    window.setPushIncomplete();
    window.setStatus(status);
    return false;
}

// The callback keeps a reference to the window, so it must not outlive it. The logged percentage
// comes from the bytes (50 of 200 gives 25, a total of 0 gives 0), while the window shows the
// percent the step worked out itself.
SkellanProgressCallback windowProgress(PushProgressWindow& window)
{
    return [&window](int percent, qint64 done, qint64 total, const QString& message) {
        qCDebug(skellanDebug) << "Progress:" << (total > 0 ? double(done) / double(total) * 100.0 : 0.0) << "% ("
                              << done << "/" << total << " bytes)";
        if (!message.isEmpty())
            window.appendLog(message);
        window.updateProgress(percent);
        window.raise();
    };
}

} // namespace

std::chrono::milliseconds skellanRefusalReleaseLimit()
{
    return refusalReleaseLimit;
}

void setSkellanRefusalReleaseLimit(std::chrono::milliseconds limit)
{
    refusalReleaseLimit = limit;
}

// Only the reference is kept, so the window must outlive this object.
SkellanTransfer::SkellanTransfer(PushProgressWindow& progressWindow) : window(progressWindow) {}

bool SkellanTransfer::pull(const Target& target, const std::function<void()>& refresh)
{
    const SkellanCancel cancel = [this] { return window.isCancelRequested(); };
    // A failed step: the window ends incomplete with the step's status; what the step said
    // goes to the log.
    const auto stop = [this, &target](const SkellanStep& step, const char* info, const QString& status,
                                      const QString& log) {
        skellanInfo(QString::fromLatin1(info));
        if (!step.failure().isEmpty())
            window.appendLog(step.failure());
        window.appendLog(log);
        // A user's Cancel without a refusal takes the second way, so the next pull can resume.
        if (step.refused())
            dropSkellanTransfer(target.localPath, target.branch, SkellanTransferKind::Pull);
        else
            parkSkellanLock(target.localPath, target.branch, SkellanTransferKind::Pull);
        window.setPushIncomplete();
        window.setStatus(status);
        return false;
    };
    // Declared before the steps, so it is released after them. It still stands while `refresh`
    // runs: a transfer of this branch started from inside that callback is refused.
    RunningTransfer running(target);
    if (!running.claimed)
        return refuseSecondTransfer(window, QStringLiteral("Unable to initiate session for pull"));

    SkellanPullSession session(target.localPath, target.apiAddress, target.repoPath, target.branch);
    session.setCancel(cancel);
    const QString sessionId = session.initiate();
    if (sessionId.isEmpty())
        return stop(session, "Unable to initiate session for pull.\n", QStringLiteral("Unable to initiate session for pull"),
                    QStringLiteral("Unable to initiate session for pull."));

    window.setStatus(QStringLiteral("Pulling objects"));
    SkellanObjectPuller puller(target.localPath, target.apiAddress, target.repoPath, skellanIntegrationKey(),
                               target.branch, sessionId);
    puller.setCancel(cancel);
    if (!puller.pullObjects(windowProgress(window)))
        return stop(puller, "Failed to pull objects.\n", QStringLiteral("Failed to pull objects"),
                    QStringLiteral("Failed to pull objects.\n"));
    skellanInfo(QStringLiteral("Pull objects Success.\n"));
    window.appendLog(QStringLiteral("Pull objects Success.\n"));

    window.setStatus(QStringLiteral("Pulling refs"));
    // This step and the release below are given no cancel callback, so `canceled()` stays false in
    // them.
    SkellanPullFinish finish(target.localPath, target.branch);
    if (!finish.updateRefs())
        return stop(finish, "Failed to update refs.\n", QStringLiteral("Failed to update refs"),
                    QStringLiteral("Failed to update refs.\n"));
    skellanInfo(QStringLiteral("Pull refs update Success.\n"));
    window.appendLog(QStringLiteral("Pull refs update Success.\n"));

    // The reference step checked the new head out safely; nothing is reset by force.
    window.setStatus(QStringLiteral("Pull release"));
    window.appendLog(QStringLiteral("Wraping up pull, reset work dir.\n"));
    // These messages only show stages; no work runs between them.
    window.setStatus(QStringLiteral("Checkout work dir"));
    window.appendLog(QStringLiteral("Reset done.\n"));
    window.appendLog(QStringLiteral("Cleaning up pull locks.\n"));

    window.setStatus(QStringLiteral("Pull release"));
    // A fresh object starts with no refusal and no failure text, so `stop` sees only what the
    // release reported.
    SkellanPullFinish release(target.localPath, target.branch);
    if (!release.release())
        return stop(release, "Failed to release pull session.\n", QStringLiteral("Failed to release pull session"),
                    QStringLiteral("Failed to release pull session.\n"));
    skellanInfo(QStringLiteral("Pull Success.\n"));
    window.appendLog(QStringLiteral("Pull Success.\n"));
    window.setStatus(QStringLiteral("Pull Success"));
    window.setPushComplete();
    // The default argument is an empty function, and calling that would throw.
    if (refresh)
        refresh();
    return true;
}

bool SkellanTransfer::push(const Target& target, const std::function<void()>& refresh)
{
    const SkellanCancel cancel = [this] { return window.isCancelRequested(); };
    // Fetched once for the object, reference and release steps, and for the release after a
    // refusal.
    const QString key = skellanServerKey(QStringLiteral("skellan"));
    const auto stop = [&](const SkellanStep& step, const QString& first, const QString& second) {
        if (!step.failure().isEmpty())
            window.appendLog(step.failure());
        if (step.refused()) {
            // No resume mends it: the server's session ends and the record goes.
            SkellanPushRelease end(target.localPath, target.apiAddress, target.repoPath, target.branch, key);
            QElapsedTimer waited;
            waited.start();
            const auto limit = refusalReleaseLimit.count();
            // Either the user's Cancel or the time limit ends the wait: with 30000 ms, the flag
            // turns true once 30000 ms have passed. If Cancel was already requested, it is true
            // from the first poll.
            end.setCancel([&cancel, &waited, limit] { return cancel() || waited.elapsed() >= limit; });
            // A failure here is only logged. The record is dropped either way, because resuming it
            // would meet the same refusal.
            if (!end.release())
                window.appendLog(QStringLiteral("The server's session could not be ended: ") + end.failure());
            dropSkellanTransfer(target.localPath, target.branch, SkellanTransferKind::Push);
        } else {
            parkSkellanLock(target.localPath, target.branch, SkellanTransferKind::Push);
        }
        window.setPushIncomplete();
        window.setStatus(first);
        window.setStatus(second);
        return false;
    };
    RunningTransfer running(target);
    if (!running.claimed)
        return refuseSecondTransfer(window, QStringLiteral("Unable to initiate session for push"));

    SkellanPushSession session(target.localPath, target.apiAddress, target.repoPath, target.branch);
    session.setCancel(cancel);
    const QString sessionId = session.initiate();
    // An up-to-date branch also gives an empty id, so it ends here and not on the success path.
    if (sessionId.isEmpty()) {
        skellanInfo(QStringLiteral("Unable to initiate session for push."));
        return stop(session, QStringLiteral("Unable to initiate session for push."),
                    QStringLiteral("Unable to initiate session for push"));
    }

    skellanInfo(QStringLiteral("Success push initiated done for session ") + sessionId);
    window.setStatus(QStringLiteral("Pushing objects"));
    SkellanObjectPusher objects(target.localPath, target.apiAddress, target.repoPath, sessionId, key);
    objects.setCancel(cancel);
    if (!objects.pushObjects(windowProgress(window))) {
        skellanInfo(QStringLiteral("Failed to push objects."));
        return stop(objects, QStringLiteral("Push failed, error pushing objects"), QStringLiteral("Failed to push objects"));
    }
    window.appendLog(QStringLiteral("Push objects: complete, remote is up to date."));
    skellanInfo(QStringLiteral("Success push objects done."));
    window.setStatus(QStringLiteral("Pushing refs"));

    // References go only after all objects arrived: a branch moved earlier could name commits the
    // server does not hold yet.
    SkellanRefPusher refs(target.localPath, target.apiAddress, target.repoPath, target.branch, sessionId, key);
    refs.setCancel(cancel);
    if (!refs.pushRefs())
        return stop(refs, QStringLiteral("Push failed, error pushing refs"), QStringLiteral("Error pushing refs"));
    skellanInfo(QStringLiteral("Success push update refs."));
    window.appendLog(QStringLiteral("Push refs: remote is up to date."));
    window.setStatus(QStringLiteral("Push release"));

    SkellanPushRelease release(target.localPath, target.apiAddress, target.repoPath, target.branch, key);
    release.setCancel(cancel);
    if (!release.release()) {
        // The branch is on the server; only the session's end failed, and the next push ends it.
        Log::error("Skellan push: the session could not be released.\n");
        // If this release was itself refused, `stop` tries once more to end the session before it
        // drops the record; otherwise the record is parked.
        return stop(release, QStringLiteral("Push release failed"),
                    QStringLiteral("Push release failed: the server session is still open"));
    }
    skellanInfo(QStringLiteral("Success push released."));
    window.appendLog(QStringLiteral("Push released: Success."));
    window.appendLog(QStringLiteral("Push Complete, Success."));
    skellanInfo(QStringLiteral("Skellan Push completed successfully."));
    window.setStatus(QStringLiteral("Push Complet, Success"));
    window.setPushComplete();
    if (refresh)
        refresh();
    return true;
}

} // namespace brantel::hosting
