#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Vantorel {

// Runs one body on a thread of its own, outside Qt's thread classes. Stopping is
// cooperative: stop() wakes the body from TimeUnit::sleep and waits for it to return, so a
// body that loops must end once stopRequested() is true.
class GameThread {
public:
    using Callback = std::function<bool(void* userData)>;

    // Without a callback the thread runs body().
    explicit GameThread(Callback callback = nullptr, void* userData = nullptr);
    GameThread(const GameThread&) = delete;
    GameThread& operator=(const GameThread&) = delete;
    // Stops and joins a running body.
    virtual ~GameThread();

    virtual bool body(void* userData);

    // False (with an error line) when no thread could be started, also while the
    // previous run's body is still running.
    bool run();
    bool isRunning() const;
    // Asks the body to stop, wakes it and joins it; always 1. Called from the body itself
    // it only asks, since a thread cannot join itself.
    int stop();

    bool getResult() const;
    bool isFinished() const;
    unsigned int getThreadId() const;

    // The thread's entry; 0 for a null context, else 1 once the body has returned.
    static unsigned int ThreadMain(void* context);

    // Whether the calling engine thread has been asked to stop; false on other threads.
    static bool stopRequested();
    // On an engine thread: waits up to milliseconds, ending early once the thread is asked
    // to stop, and returns true. On any other thread returns false at once.
    static bool waitUnlessStopped(int milliseconds);

private:
    Callback callback;
    void* userData;
    std::atomic<unsigned int> threadId{0};
    // The Windows handle's stand-in: set from run() until the body returns or stop().
    std::atomic<bool> handle{false};
    std::atomic<bool> result{false};
    std::atomic<bool> finished{false};

    std::thread thread;
    // Serialises run(), stop() and the destructor; the body never takes it.
    std::mutex controlMutex;
    // Guards started and stopping for the waits on signal.
    std::mutex stateMutex;
    std::condition_variable signal;
    bool started = false;
    std::atomic<bool> stopping{false};
};

} // namespace Vantorel
