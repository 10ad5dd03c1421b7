#include "ConnectionManager.h"

#include <QLocale>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <thread>

#include "BackgroundThreads.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "HttpAccessRefusal.h"
#include "RemoteAttempt.h"
#include "RemoteUrls.h"
#include "UrlText.h"

namespace brantel::remote {

using Vantorel::Log;

namespace {

std::mutex clockLock;
ConnectionClock clock;
std::atomic<int> runningWorkers{0};
std::atomic<int> runningCallers{0};

ConnectionManager::TimePoint now()
{
    std::lock_guard guard(clockLock);
    return clock.now ? clock.now() : std::chrono::steady_clock::now();
}

std::function<void(std::chrono::nanoseconds)> clockSleeper()
{
    std::lock_guard guard(clockLock);
    return clock.sleep;
}

std::int64_t wholeSecondsSince(ConnectionManager::TimePoint then, ConnectionManager::TimePoint at)
{
    return std::chrono::duration_cast<std::chrono::seconds>(at - then).count();
}

// One connect attempt. The worker owns the remote until it hands it over: a worker that is
// given up keeps running until libgit2 returns, then frees the remote itself.
struct ConnectAttempt {
    std::mutex lock;
    git_remote* remote = nullptr;
    git_remote_callbacks callbacks = GIT_REMOTE_CALLBACKS_INIT;
    std::string name;
    // For the callbacks on the worker: the URL and the CAs of the caller's repository.
    QString url;
    CaLocations ca;
    bool useHttpPath = false;
    int result = 0;
    std::string error; // libgit2's message, which lives on the worker's thread
    bool done = false;
    bool cancel = false;
    std::condition_variable ended; // done was set
};

// How often a caller waiting for its connect looks whether the program ends; the worker's end
// wakes it at once.
constexpr std::chrono::milliseconds endingCheck{100};

// Waits, the attempt's lock held, up to duration for the worker to be done. A test's clock
// takes the wait as a sleep of its own, so that its time moves by it.
void waitForWorker(ConnectAttempt& attempt, std::unique_lock<std::mutex>& held, std::chrono::nanoseconds duration)
{
    if (const auto sleeper = clockSleeper()) {
        held.unlock();
        sleeper(duration);
        held.lock();
        return;
    }
    attempt.ended.wait_for(held, duration, [&attempt] { return attempt.done; });
}

void connectWorker(const std::shared_ptr<ConnectAttempt>& attempt)
{
    struct Running {
        Running() { ++runningWorkers; }
        ~Running() { --runningWorkers; }
    } running;
    Log::infof("ConnectionManager: Connecting to remote '%s'\n", attempt->name.c_str());
    {
        std::lock_guard guard(attempt->lock);
        if (attempt->cancel) {
            Log::infof("ConnectionManager: Connection cancelled before starting for '%s'\n", attempt->name.c_str());
            attempt->result = -7;
            attempt->done = true;
            git_remote_free(attempt->remote);
            attempt->remote = nullptr;
            return;
        }
    }
    int result = -1;
    RemoteAttempt scope(attempt->url, attempt->ca);
    scope.useHttpPath = attempt->useHttpPath;
    try {
        result = git_remote_connect(attempt->remote, GIT_DIRECTION_FETCH, &attempt->callbacks, nullptr, nullptr);
    } catch (const std::exception& error) {
        Log::errorf("Exception during git_remote_connect: %s\n", error.what());
    } catch (...) {
        Log::error("Unknown exception during git_remote_connect\n");
    }
    std::lock_guard guard(attempt->lock);
    attempt->result = result;
    if (result != 0)
        attempt->error = withoutUrlUserInfo(std::string_view(git::lastGitErrorMessage()));
    attempt->done = true;
    if (attempt->cancel) {
        git_remote_free(attempt->remote);
        attempt->remote = nullptr;
    }
    attempt->ended.notify_all();
}

// Lets the caller's hold of the cache's lock go for work that touches no manager.
class Unlocked {
public:
    explicit Unlocked(std::unique_lock<std::recursive_mutex>* held) : held(held && held->owns_lock() ? held : nullptr)
    {
        if (this->held)
            this->held->unlock();
    }
    ~Unlocked()
    {
        if (held)
            held->lock();
    }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

private:
    std::unique_lock<std::recursive_mutex>* held;
};

} // namespace

void ConnectionManager::setClock(ConnectionClock replacement)
{
    std::lock_guard guard(clockLock);
    clock = std::move(replacement);
}

int ConnectionManager::runningConnectWorkers()
{
    return runningWorkers.load();
}

int ConnectionManager::runningConnects()
{
    return runningCallers.load();
}

ConnectionManager::ConnectionManager(std::int64_t minSeconds, std::int64_t maxAge)
    : minSecondsBetweenConnects(minSeconds), maxAgeSeconds(maxAge)
{
}

ConnectionManager::~ConnectionManager()
{
    freeRemote();
}

git_remote* ConnectionManager::connect_to_remote(git_repository* repository, const char* name,
                                                 const git_remote_callbacks* callbacks, bool userAsked,
                                                 std::unique_lock<std::recursive_mutex>* unlocked)
{
    struct Running {
        Running() { ++runningCallers; }
        ~Running() { --runningCallers; }
    } running;
    const TimePoint entry = now();
    const std::string shownName = withoutUrlUserInfo(std::string_view(name ? name : ""));
    std::string repositoryFolder;
    std::string url;
    {
        // Reading the repository's configuration is git work: nobody waits for it at the lock.
        const Unlocked free(unlocked);
        // A failure line names the repository: the tree lists the remotes of many.
        repositoryFolder = remoteBaseFolder(repository).toStdString();
        git_remote* raw = nullptr;
        if (name && git_remote_lookup(&raw, repository, name) == 0) {
            git::RemoteHandle lookup(raw);
            // A relative local path is the repository's, not the program's working folder's.
            if (const char* text = git_remote_url(raw))
                url = resolvedRemoteUrl(repository, QString::fromUtf8(text)).toStdString();
        }
    }
    if (url.empty()) {
        Log::errorf("Failed to get URL for remote '%s' of %s\n", shownName.c_str(), repositoryFolder.c_str());
        return nullptr;
    }
    remoteName = QString::fromUtf8(name);

    // Within the spacing a remote whose last attempt failed is not contacted again: the caller
    // gets that answer at once, for no thread of the program may wait here (the GUI thread and
    // the console's commands list remotes too). A successful connect is held by the cache, and
    // a remote never tried, or dropped after a push or pull, is contacted at once, and so is one
    // the user asked for.
    lastAnswerReused = false;
    if (!userAsked && lastAttemptFailed && lastConnectTime != TimePoint::min()) {
        const std::int64_t elapsed = wholeSecondsSince(lastConnectTime, entry);
        if (elapsed < minSecondsBetweenConnects) {
            Log::infof("ConnectionManager: remote '%s' failed %lld s ago; its answer stands for %lld s\n",
                       shownName.c_str(), static_cast<long long>(elapsed),
                       static_cast<long long>(minSecondsBetweenConnects));
            lastAnswerReused = true;
            return nullptr;
        }
    }
    lastConnectTime = now();
    lastFailureNeedsLogin = false;
    lastFailureAccessRefused = false;
    lastConnectDateTime = QDateTime::currentDateTime();
    const std::uint64_t freesBefore = freeRequests;

    // The connecting remote stands alone (a detached remote of the configured URL), so that a
    // worker that outlives its time-out touches nothing of the caller's repository.
    auto attempt = std::make_shared<ConnectAttempt>();
    attempt->name = shownName;
    attempt->url = QString::fromStdString(url);
    attempt->ca = caLocationsFor(repository, attempt->url);
    attempt->useHttpPath = credentialUsesHttpPath(repository, attempt->url);
    if (callbacks)
        attempt->callbacks = *callbacks;
    int code = 0;
    bool ending = false;
    bool accessRefused = false;
    {
        // The connect may take seconds and its credential callback asks the GUI thread, which
        // takes the lock to drop a connection: the lock is not held meanwhile.
        const Unlocked free(unlocked);
        if (git_remote_create_detached(&attempt->remote, url.c_str()) != 0) {
            Log::warningf("ConnectionManager: FAILED in connect_to_remote git_remote_create_anonymous for '%s'\n",
                          shownName.c_str());
            code = -3;
        }
        Vantorel::BackgroundThreads::Handle worker;
        if (code == 0) {
            worker = Vantorel::BackgroundThreads::start([attempt] { connectWorker(attempt); });
            if (!worker.started()) {
                Log::errorf("ConnectionManager: failed to create worker thread for '%s'\n", shownName.c_str());
                code = -1;
                git_remote_free(attempt->remote);
                attempt->remote = nullptr;
            }
        }
        if (worker.started()) {
            const TimePoint started = now();
            bool finished = false;
            std::unique_lock guard(attempt->lock);
            for (;;) {
                finished = attempt->done;
                ending = !finished && Vantorel::BackgroundThreads::ending();
                const auto waited = now() - started;
                if (!finished && (ending || waited >= connectTimeout)) {
                    attempt->cancel = true;
                    break;
                }
                if (finished)
                    break;
                waitForWorker(*attempt, guard,
                              std::min<std::chrono::nanoseconds>(connectTimeout - waited, endingCheck));
            }
            guard.unlock();
            if (finished) {
                // The worker has only its return left.
                worker.waitFor(std::chrono::seconds(5));
                code = attempt->result;
                // Read while the worker is known to have ended; recorded below, under the lock.
                accessRefused = code != 0 && isHttpAccessRefusal(QString::fromStdString(attempt->error));
                if (code != 0) {
                    // The cause on the same line: the tree lists the failures of many repositories.
                    Log::errorf("Failed to connect to remote '%s' of %s with error code %d: %s\n", shownName.c_str(),
                                repositoryFolder.c_str(), code,
                                attempt->error.empty() ? "no reason given" : attempt->error.c_str());
                    // Neither the URL nor the transport's text may carry a user name or token.
                    Log::warningf("Unable to connect to remote '%s' at %s: %s\n", shownName.c_str(),
                                  withoutUrlUserInfo(std::string_view(url)).c_str(), attempt->error.c_str());
                }
            } else {
                if (ending)
                    Log::infof("ConnectionManager: connection to remote '%s' of %s given up: the program ends\n",
                               shownName.c_str(), repositoryFolder.c_str());
                else
                    Log::errorf("!!! Connection to remote '%s' of %s timed out after %d seconds\n",
                                shownName.c_str(), repositoryFolder.c_str(), int(connectTimeout.count()));
                // The worker frees its remote itself once libgit2 returns.
                code = -2;
            }
        }
    }
    // The server answered, and wants a login nobody gave (or refused the one given): not offline.
    // Set with the cache's lock held again, under which they are read.
    lastFailureNeedsLogin = code == GIT_EAUTH;
    lastFailureAccessRefused = accessRefused;
    if (code == -3) {
        lastAttemptFailed = true;
        return nullptr;
    }

    if (code == 0) {
        Log::infof("*** SUCCESS Connecting to remote '%s'\n", shownName.c_str());
        Log::infof("ConnectionManager: Successfully connected to remote '%s'\n", shownName.c_str());
        releaseRemote();
        remote = attempt->remote;
        attempt->remote = nullptr;
        // A drop asked for while this connected: the caller gets this remote, the next one a new one.
        overtaken = freeRequests != freesBefore;
        ++connectionCount;
        ++successfulConnections;
        lastAttemptFailed = false;
        return remote;
    }
    Log::warningf("ConnectionManager: FAILED in connect_to_remote git_remote_connect for '%s' with error %d\n",
                  shownName.c_str(), code);
    if (code != -2 && attempt->remote) {
        git_remote_free(attempt->remote);
        attempt->remote = nullptr;
    }
    lastAttemptFailed = true;
    ++failedConnectionCount;
    return nullptr;
}

void ConnectionManager::freeRemote()
{
    ++freeRequests;
    releaseRemote();
}

void ConnectionManager::releaseRemote()
{
    if (!remote)
        return;
    git_remote_free(remote);
    remote = nullptr;
    overtaken = false;
    ++disconnectCount;
}

bool ConnectionManager::isStale() const
{
    if (!remote || overtaken)
        return true;
    return wholeSecondsSince(lastConnectTime, now()) > maxAgeSeconds;
}

QString ConnectionManager::lastConnectText() const
{
    if (!lastConnectDateTime.isValid())
        return QString();
    return QLocale(QLocale::English).toString(lastConnectDateTime, QStringLiteral("dddd, d MMMM yy hh:mm:ss"));
}

QString ConnectionManager::reconnectionTimeText() const
{
    return QString::number(maxAgeSeconds) + QStringLiteral(" seconds");
}

RemoteManager& RemoteManager::instance()
{
    static RemoteManager* const manager = new RemoteManager;
    return *manager;
}

ConnectionManager* RemoteManager::getConnectionManager(const std::string& repoPath, const std::string& remoteName)
{
    std::lock_guard guard(lock);
    std::shared_ptr<ConnectionManager>& entry = cache[repoPath + ":" + remoteName];
    if (!entry)
        entry = std::make_shared<ConnectionManager>(6, 30);
    return entry.get();
}

ConnectionManager* RemoteManager::findConnectionManager(const std::string& repoPath, const std::string& remoteName)
{
    std::lock_guard guard(lock);
    const auto found = cache.find(repoPath + ":" + remoteName);
    return found == cache.end() ? nullptr : found->second.get();
}

git_remote* RemoteManager::getRemote(Hold& held, git_repository* repo, const char* remoteName,
                                     const git_remote_callbacks* callbacks, bool userAsked)
{
    if (!held.owns_lock())
        held.lock();
    const char* path = repo ? git_repository_path(repo) : nullptr;
    const std::string key = std::string(path ? path : "") + ":" + (remoteName ? remoteName : "");
    std::shared_ptr<ConnectionManager>& entry = cache[key];
    if (!entry)
        entry = std::make_shared<ConnectionManager>(6, 30);
    // Kept while the lock is let go for the connect, whatever clear() does meanwhile.
    const std::shared_ptr<ConnectionManager> manager = entry;
    if (manager->isStale())
        manager->releaseRemote();
    if (manager->remote) {
        ++servedCount;
        return manager->remote;
    }
    git_remote* connected = manager->connect_to_remote(repo, remoteName, callbacks, userAsked, &held);
    // A cache emptied meanwhile keeps no connection: the manager and its remote go with this call.
    const auto found = cache.find(key);
    if (connected && (found == cache.end() || found->second != manager))
        connected = nullptr;
    if (connected) {
        ++newConnectionCount;
        ++servedCount;
    } else {
        ++failureCount;
    }
    return connected;
}

bool RemoteManager::dropConnection(const std::string& repoPath, const std::string& remoteName)
{
    std::lock_guard guard(lock);
    const auto found = cache.find(repoPath + ":" + remoteName);
    if (found == cache.end())
        return false;
    found->second->freeRemote();
    return true;
}

void RemoteManager::clear()
{
    std::lock_guard guard(lock);
    Log::infof("RemoteManager: Clearing cache with %zu remotes\n", cache.size());
    cache.clear();
}

} // namespace brantel::remote
