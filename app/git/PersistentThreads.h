#pragma once

#include <cstddef>
#include <functional>

namespace brantel::git {

// Threads kept for the life of the process, each running one task of a batch at a time. The
// allocator gives every thread an arena of its own for as long as it lives: what one batch
// allocates and a later one frees goes back to the arena that the next batch allocates from.
// Threads made anew for every batch take whichever arenas are free, and each arena keeps the
// largest share it ever held, so that a process that keeps results of one batch until the next
// grows by about a result with each of its first batches.
class PersistentThreads {
public:
    // Runs task(0) ... task(count - 1), task i on the process's i-th kept thread, and returns
    // when all have returned. Batches of several callers run one after another.
    static void run(std::size_t count, const std::function<void(std::size_t)>& task);
};

} // namespace brantel::git
