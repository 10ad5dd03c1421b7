#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace brantel::explorer {

// The end of a worker that the GUI thread waits for between two event turns: the wait ends as
// soon as the worker finishes, not after the whole turn.
class WorkerDone {
public:
    void set()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_all();
    }
    bool isSet()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }
    // Waits at most one turn; true once the worker has finished.
    bool waitFor(std::chrono::milliseconds turn)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, turn, [this] { return done; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

} // namespace brantel::explorer
