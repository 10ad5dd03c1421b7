#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace Vantorel {

// Threads that nobody joins where they were started (a listing that waits for a silent remote,
// a worker its owner gave up on), counted so that the process ends only once they have: main
// ends them before it returns, and a process that exits any other way ends them in its exit
// handlers before the objects they use are destroyed. Ending is cooperative: a thread that
// waits looks at ending() and gives up; one stuck in a system call is waited for up to the
// bound, and then the process ends without its teardown, so that nothing is destroyed under it.
class BackgroundThreads {
public:
    // A thread started through start(): it can be waited for up to a bound, and is left to
    // run on its own (still counted) when it has not ended by then.
    class Handle {
    public:
        Handle() = default;
        Handle(Handle&&) noexcept = default;
        Handle& operator=(Handle&& other) noexcept;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        // Leaves a running thread to itself.
        ~Handle();

        bool started() const { return state != nullptr; }
        bool ended() const;
        // Waits up to bound for the thread's body to return; true (and the thread joined) when
        // it has. Otherwise the thread runs on by itself and the handle is empty.
        bool waitFor(std::chrono::milliseconds bound);

        struct State;

    private:
        friend class BackgroundThreads;
        std::shared_ptr<State> state;
    };

    // Runs body on a counted thread of its own; an empty handle when no thread could be made.
    static Handle start(std::function<void()> body);
    // The same, for a thread nobody waits for: false when no thread could be made.
    static bool startDetached(std::function<void()> body) { return start(std::move(body)).started(); }

    // True once the process has begun to end: waits give up.
    static bool ending();
    // Counted threads whose bodies have not returned.
    static int running();
    // Says that the process ends and waits up to bound for every counted thread; true when none
    // is left running.
    static bool endAll(std::chrono::milliseconds bound);
    // Waits up to bound for every counted thread without saying that the process ends (tests).
    static bool waitForAll(std::chrono::milliseconds bound);

    // What a process that the exit handlers end early returns when it was ending with status 0
    // (a test program's result); 0 without one. A status other than 0 that it was ending with
    // stays.
    static void setExitStatus(int (*status)());

    // The bound the exit handlers and main wait for.
    static constexpr std::chrono::milliseconds exitBound{3000};
};

} // namespace Vantorel
