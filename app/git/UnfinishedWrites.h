#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brantel::git {

// Writes the program has begun in a user's repository or folder that ending the process would
// leave half done: an index write-back from the copy it rewrites to the index.lock it holds, an
// import copying files into a new folder. Quitting asks each to stop, waits for them within a
// bound it tells the user, then undoes those still unfinished, and only then ends the process;
// once it has decided to end, no new write begins. Thread-safe.
class UnfinishedWrites {
public:
    using Id = std::uint64_t;
    using Deadline = std::chrono::steady_clock::time_point;
    struct Write {
        std::string name;                     // "index write-back", "SFTP import"
        std::function<void()> stop;           // asks it to end soon; may be empty
        std::function<void(Deadline)> undo;   // removes what it left, waiting no later than the deadline;
                                              // safe against its own end
    };

    // 0 when the process has decided to end: the write must not begin.
    static Id begin(Write write);
    static void end(Id id);
    // The names of those under way, in the order begun.
    static std::vector<std::string> running();
    static void stopAll();
    // Undoes every write still under way and forgets it; no write begins afterwards.
    static void undoAll(Deadline deadline);
    // True when none is under way; then no write begins afterwards either.
    static bool closeWhenNoneRunning();
    // Writes may begin again: the end did not happen after all (a test's process end).
    static void reopen();
};

} // namespace brantel::git
