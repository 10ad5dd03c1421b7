#pragma once

#include <git2.h>

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace brantel::remote {

// The clock the connection managers wait by; tests replace it. Empty members use the real
// monotonic clock, and a caller waiting for its connect is woken by the connect's end.
struct ConnectionClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::nanoseconds)> sleep;
};

// Holds at most one connected remote of one repository and remote name, so that repeated
// listings of its heads reuse one connection. A failed connect is not repeated within
// minSecondsBetweenConnects: that failure is the answer meanwhile, so that no caller waits for
// the spacing. Each connect runs on a worker thread that is given up after 6 seconds, or as soon
// as the process begins to end. Not thread-safe by itself: the RemoteManager's lock guards every
// manager, and is let go while a connect runs.
class ConnectionManager {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::seconds connectTimeout{6};

    ConnectionManager(std::int64_t minSecondsBetweenConnects, std::int64_t maxAgeSeconds);
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    // Connects the repository's remote `remoteName` for fetching with the caller's callbacks;
    // the remote stays owned by the manager. Null on failure (logged), and at once while a
    // failed attempt is younger than the spacing (lastAnswerReused then tells so), unless the
    // user asked for this attempt: it may prompt for a login the failed one could not ask for.
    // With unlocked given (the caller's hold of the RemoteManager's lock), the lock is let go
    // while the repository's configuration is read and while the connect runs, and held again
    // around every change of the manager: nobody waits for a connect at that lock.
    git_remote* connect_to_remote(git_repository* repository, const char* remoteName,
                                  const git_remote_callbacks* callbacks, bool userAsked = false,
                                  std::unique_lock<std::recursive_mutex>* unlocked = nullptr);
    // Frees the held remote; a connect running meanwhile leaves its remote stale, so that the
    // next request connects afresh.
    void freeRemote();
    // No remote held, or the held one is older than maxAgeSeconds (whole seconds), or was made
    // by a connect that a freeRemote overtook.
    bool isStale() const;
    QString lastConnectText() const;
    QString reconnectionTimeText() const;

    // Replaces the clock of every manager.
    static void setClock(ConnectionClock clock);
    // Connect workers still inside libgit2, given up ones included.
    static int runningConnectWorkers();
    // Calls of connect_to_remote under way on any thread (they read the clock).
    static int runningConnects();

    std::int64_t minSecondsBetweenConnects;
    std::int64_t maxAgeSeconds;
    TimePoint lastConnectTime = TimePoint::min();
    QDateTime lastConnectDateTime;
    int connectionCount = 0;
    int failedConnectionCount = 0;
    int retries = 0;
    int successfulConnections = 0;
    int rateLimit = 0;
    int cacheHitCount = 0;
    int cacheMissCount = 0;
    int disconnectCount = 0;
    git_remote* remote = nullptr;
    QString remoteName;
    bool lastAttemptFailed = false;
    // The last call made no attempt and answered with the failure of the one before.
    bool lastAnswerReused = false;
    // The last attempt failed for want of a login (the server answered 401 and none was given).
    bool lastFailureNeedsLogin = false;
    // The last attempt failed because the server refused access (403).
    bool lastFailureAccessRefused = false;

private:
    friend class RemoteManager;
    // Frees the held remote without overtaking a connect that runs.
    void releaseRemote();

    std::uint64_t freeRequests = 0;
    bool overtaken = false; // the held remote was connected while a freeRemote came
};

// The program-wide cache of connection managers, one per repository (".git" path) and remote
// name. Its lock guards the map, the managers and the remotes they hand out: hold mutex() while
// using a remote from getRemote, so that no other thread frees it meanwhile. It is never held
// across a connect, so that the GUI thread (dropping a connection after a fetch) and a connect's
// credential callback (which asks the GUI thread) never wait for one another.
class RemoteManager {
public:
    using Hold = std::unique_lock<std::recursive_mutex>;

    // Made on first use and never destroyed: a listing that outlives main's teardown would
    // otherwise find its map gone. The program's end empties it (clear).
    static RemoteManager& instance();

    // A connected remote of repo's remote `remoteName`: the cached one while it is fresh, else a
    // new connection made with callbacks. Owned by the cache; null when it cannot connect.
    // held is the caller's single hold of mutex(): let go while a connection is made, held
    // again when this returns, so that the remote is the caller's while it keeps the hold.
    git_remote* getRemote(Hold& held, git_repository* repo, const char* remoteName,
                          const git_remote_callbacks* callbacks, bool userAsked = false);
    // The same for a caller that does not hold mutex(): the lock is taken and let go here.
    git_remote* getRemote(git_repository* repo, const char* remoteName, const git_remote_callbacks* callbacks,
                          bool userAsked = false)
    {
        Hold held(lock);
        return getRemote(held, repo, remoteName, callbacks, userAsked);
    }
    // Frees the held connection of "<repoPath>:<remoteName>", so that the next listing connects
    // afresh; false when there is no such manager. Waits for no connect.
    bool dropConnection(const std::string& repoPath, const std::string& remoteName);
    // The manager of the key "<repoPath>:<remoteName>", created when missing; never null.
    ConnectionManager* getConnectionManager(const std::string& repoPath, const std::string& remoteName);
    // The manager of that key when one exists, else null; creates none. Hold mutex() while
    // reading it.
    ConnectionManager* findConnectionManager(const std::string& repoPath, const std::string& remoteName);
    void clear();
    std::recursive_mutex& mutex() { return lock; }

    int servedCount = 0;
    int newConnectionCount = 0;
    int failureCount = 0;

private:
    RemoteManager() = default;

    std::recursive_mutex lock;
    // Shared: a connect keeps its manager while the lock is let go, also across a clear().
    std::map<std::string, std::shared_ptr<ConnectionManager>> cache;
};

} // namespace brantel::remote
