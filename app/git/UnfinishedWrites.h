#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brantel::git {

// Writes the program has begun in a user's repository or folder that ending the process would
// leave half done: an index write-back holding index.lock, an import copying files into a new
// folder. Quitting asks each to stop, waits for them within a bound it tells the user, then
// undoes those still unfinished, and only then ends the process. Thread-safe.
class UnfinishedWrites {
public:
    using Id = std::uint64_t;
    struct Write {
        std::string name;            // "index write-back", "SFTP import"
        std::function<void()> stop;  // asks it to end soon; may be empty
        std::function<void()> undo;  // removes what it left; safe against its own end
    };

    static Id begin(Write write);
    static void end(Id id);
    // The names of those under way, in the order begun.
    static std::vector<std::string> running();
    static void stopAll();
    // Undoes every write still under way and forgets it.
    static void undoAll();
};

} // namespace brantel::git
