#include "GameThread.h"

#include <chrono>
#include <system_error>
#include <unistd.h>

#include "Log.h"

namespace Vantorel {

namespace {
// The engine thread the calling code runs on, so that TimeUnit::sleep can wait on its stop
// signal instead of sleeping blind.
thread_local GameThread* currentThread = nullptr;

// run() waits for the new thread to record its id; a started thread does so at once.
constexpr auto startDeadline = std::chrono::seconds(10);
} // namespace

GameThread::GameThread(Callback callback, void* userData)
    : callback(std::move(callback)), userData(userData)
{
}

GameThread::~GameThread()
{
    stop();
}

bool GameThread::body(void*)
{
    return true;
}

bool GameThread::run()
{
    std::lock_guard<std::mutex> control(controlMutex);
    if (handle.load(std::memory_order_acquire)) {
        Log::errorf("GameThread::run() error creating thread\n");
        return false;
    }
    if (thread.joinable())
        thread.join(); // the previous body has returned already

    {
        std::lock_guard<std::mutex> state(stateMutex);
        started = false;
        stopping.store(false);
    }
    finished.store(false, std::memory_order_release);
    // Recorded before the thread exists, so a body that returns at once clears it after us.
    handle.store(true, std::memory_order_release);
    try {
        thread = std::thread([this] { ThreadMain(this); });
    } catch (const std::system_error&) {
        handle.store(false, std::memory_order_release);
        threadId.store(0);
        Log::errorf("GameThread::run() error creating thread\n");
        return false;
    }
    std::unique_lock<std::mutex> state(stateMutex);
    signal.wait_for(state, startDeadline, [this] { return started; });
    return true;
}

unsigned int GameThread::ThreadMain(void* context)
{
    if (!context) {
        Log::errorf("GameThread::ThreadMain() arg (context) is null!\n");
        return 0;
    }
    GameThread* self = static_cast<GameThread*>(context);
    currentThread = self;
    {
        std::lock_guard<std::mutex> state(self->stateMutex);
        self->threadId.store(static_cast<unsigned int>(gettid()));
        self->started = true;
    }
    self->signal.notify_all();

    bool returned = self->callback ? self->callback(self->userData) : self->body(self->userData);

    {
        std::lock_guard<std::mutex> state(self->stateMutex);
        // A stopped body counts as not finished, as if it had been ended from outside.
        if (!self->stopping.load()) {
            self->result.store(returned, std::memory_order_release);
            self->finished.store(true, std::memory_order_release);
        }
        self->threadId.store(0);
        self->handle.store(false, std::memory_order_release);
    }
    currentThread = nullptr;
    return 1;
}

bool GameThread::isRunning() const
{
    return handle.load(std::memory_order_acquire);
}

int GameThread::stop()
{
    std::lock_guard<std::mutex> control(controlMutex);
    if (!thread.joinable()) {
        threadId.store(0);
        return 1;
    }
    {
        std::lock_guard<std::mutex> state(stateMutex);
        stopping.store(true);
    }
    signal.notify_all();
    if (thread.get_id() == std::this_thread::get_id())
        return 1;
    thread.join();
    handle.store(false, std::memory_order_release);
    threadId.store(0);
    return 1;
}

bool GameThread::getResult() const
{
    return result.load(std::memory_order_acquire);
}

bool GameThread::isFinished() const
{
    return finished.load(std::memory_order_acquire);
}

unsigned int GameThread::getThreadId() const
{
    return threadId.load();
}

bool GameThread::stopRequested()
{
    return currentThread && currentThread->stopping.load();
}

bool GameThread::waitUnlessStopped(int milliseconds)
{
    GameThread* self = currentThread;
    if (!self)
        return false;
    std::unique_lock<std::mutex> state(self->stateMutex);
    self->signal.wait_for(state, std::chrono::milliseconds(milliseconds),
                          [self] { return self->stopping.load(); });
    return true;
}

} // namespace Vantorel
