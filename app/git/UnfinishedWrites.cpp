/*
 * Keeps one process-wide table of the writes under way and a closed flag, both guarded by a single
 * mutex. A write enters through begin, which refuses once the flag is set, and leaves through end
 * or undoAll. Callbacks are taken out under the lock and run after its release, so they may call
 * back into this class.
 */
#include "UnfinishedWrites.h"

#include <map>
#include <mutex>

namespace brantel::git {

namespace {

struct Registry {
    std::mutex lock;
    // Starts at 1 because begin returns 0 for a refusal; rising ids also make the map iterate in
    // the order begun.
    UnfinishedWrites::Id next = 1;
    std::map<UnfinishedWrites::Id, UnfinishedWrites::Write> writes;
    bool closed = false;
};

// Never destroyed: a worker may end its write while the process exits.
Registry& registry()
{
    static Registry* const instance = new Registry;
    return *instance;
}

} // namespace

UnfinishedWrites::Id UnfinishedWrites::begin(Write write)
{
    Registry& r = registry();
    std::lock_guard hold(r.lock);
    if (r.closed)
        return 0;
    const Id id = r.next++;
    r.writes.emplace(id, std::move(write));
    return id;
}

void UnfinishedWrites::end(Id id)
{
    Registry& r = registry();
    std::lock_guard hold(r.lock);
    // An id already taken by undoAll, or the 0 of a refused begin, erases nothing.
    r.writes.erase(id);
}

std::vector<std::string> UnfinishedWrites::running()
{
    Registry& r = registry();
    std::lock_guard hold(r.lock);
    std::vector<std::string> names;
    for (const auto& [id, write] : r.writes)
        names.push_back(write.name);
    return names;
}

void UnfinishedWrites::stopAll()
{
    std::vector<std::function<void()>> stops;
    {
        Registry& r = registry();
        std::lock_guard hold(r.lock);
        for (const auto& [id, write] : r.writes)
            if (write.stop)
                stops.push_back(write.stop);
    }
    // Outside the lock: a stop may end its write at once.
    for (const std::function<void()>& stop : stops)
        stop();
}

void UnfinishedWrites::undoAll(Deadline deadline)
{
    std::map<Id, Write> undone;
    {
        Registry& r = registry();
        std::lock_guard hold(r.lock);
        // Closing and emptying under one hold of the lock leaves no moment for a write to begin
        // and be missed.
        r.closed = true;
        undone.swap(r.writes);
    }
    for (const auto& [id, write] : undone)
        if (write.undo)
            write.undo(deadline);
}

bool UnfinishedWrites::closeWhenNoneRunning()
{
    Registry& r = registry();
    std::lock_guard hold(r.lock);
    if (!r.writes.empty())
        return false;
    r.closed = true;
    return true;
}

void UnfinishedWrites::reopen()
{
    Registry& r = registry();
    std::lock_guard hold(r.lock);
    r.closed = false;
}

} // namespace brantel::git
