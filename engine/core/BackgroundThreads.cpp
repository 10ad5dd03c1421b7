#include "BackgroundThreads.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace Vantorel {

namespace {

// Never destroyed: the exit handlers and threads that outlive main use it.
struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
    std::atomic<bool> ending{false};
    std::atomic<int (*)()> exitStatus{nullptr};
};

Registry& registry()
{
    static Registry* const instance = new Registry;
    return *instance;
}

bool waitForNone(std::chrono::milliseconds bound)
{
    Registry& r = registry();
    std::unique_lock hold(r.lock);
    return r.changed.wait_for(hold, bound, [&r] { return r.running == 0; });
}

// status: what the process passed to exit (or returned from main).
void endAtExit(int status, void*)
{
    if (BackgroundThreads::endAll(BackgroundThreads::exitBound))
        return;
    // The objects a thread still uses are destroyed after this handler: the process ends here,
    // with the status it was ending with (a test program's result when it was ending well).
    std::fprintf(stderr, "%d background thread(s) still running at exit; ending without the teardown\n",
                 BackgroundThreads::running());
    std::fflush(nullptr);
    int (*given)() = registry().exitStatus.load();
    std::_Exit(status != 0 ? status : given ? given() : 0);
}

// An exit handler runs before the objects whose construction completed before it was
// registered are destroyed, and after those made later: each start registers it again, so that
// what was made before a thread started (a cache it fills) is still there while it is waited
// for. After the first, a handler that runs finds nothing left and returns at once; each
// registration costs the C library a few words.
void registerExitHandler()
{
    if (::on_exit(endAtExit, nullptr) != 0)
        std::fprintf(stderr, "could not register the background threads' exit handler\n");
}

} // namespace

struct BackgroundThreads::Handle::State {
    std::thread thread;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
};

BackgroundThreads::Handle& BackgroundThreads::Handle::operator=(Handle&& other) noexcept
{
    if (this != &other) {
        if (state && state->thread.joinable())
            state->thread.detach();
        state = std::move(other.state);
    }
    return *this;
}

BackgroundThreads::Handle::~Handle()
{
    if (state && state->thread.joinable())
        state->thread.detach();
}

bool BackgroundThreads::Handle::ended() const
{
    if (!state)
        return true;
    std::lock_guard hold(state->lock);
    return state->done;
}

bool BackgroundThreads::Handle::waitFor(std::chrono::milliseconds bound)
{
    if (!state)
        return true;
    bool done = false;
    {
        std::unique_lock hold(state->lock);
        done = state->finished.wait_for(hold, bound, [this] { return state->done; });
    }
    if (done)
        state->thread.join();
    else
        state->thread.detach();
    state.reset();
    return done;
}

BackgroundThreads::Handle BackgroundThreads::start(std::function<void()> body)
{
    registerExitHandler();
    Registry& r = registry();
    auto state = std::make_shared<Handle::State>();
    {
        std::lock_guard hold(r.lock);
        ++r.running;
    }
    try {
        // The thread holds its state itself, so that a detached one outlives its handle.
        state->thread = std::thread([state, body = std::move(body)]() mutable {
            body();
            body = nullptr; // what it captured goes before the thread counts as ended
            Registry& r = registry();
            {
                std::lock_guard hold(r.lock);
                --r.running;
            }
            r.changed.notify_all();
            std::lock_guard hold(state->lock);
            state->done = true;
            state->finished.notify_all();
        });
    } catch (const std::exception&) {
        {
            std::lock_guard hold(r.lock);
            --r.running;
        }
        r.changed.notify_all();
        return Handle();
    }
    Handle handle;
    handle.state = std::move(state);
    return handle;
}

bool BackgroundThreads::ending()
{
    return registry().ending.load();
}

int BackgroundThreads::running()
{
    Registry& r = registry();
    std::lock_guard hold(r.lock);
    return r.running;
}

bool BackgroundThreads::endAll(std::chrono::milliseconds bound)
{
    registry().ending.store(true);
    return waitForNone(bound);
}

bool BackgroundThreads::waitForAll(std::chrono::milliseconds bound)
{
    return waitForNone(bound);
}

void BackgroundThreads::setExitStatus(int (*status)())
{
    registry().exitStatus.store(status);
}

} // namespace Vantorel
