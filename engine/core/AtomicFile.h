#pragma once

#include <cstddef>
#include <string>

#include "Str.h"

namespace Vantorel {

// Replaces a file's contents in one step: the bytes go to a temporary file in the same
// folder, which is flushed to disk and then renamed over the target, so a crash or a full
// disk never leaves a half-written file behind. An existing file keeps its mode (and must be
// writable, as it would have to be for an in-place write); a symbolic link is followed and
// its target replaced. ownerOnly gives the file mode 0600 whatever it had before. Every file
// the program rewrites goes through here. On failure errno tells why.
class AtomicFile {
public:
    static bool write(const Str& path, const char* data, size_t size, bool ownerOnly = false);
    // The same, but a symbolic link at the path is replaced by the file, never followed: for a
    // file whose path others may have put a link at (a cache inside a folder of theirs).
    static bool writeReplacingLink(const Str& path, const char* data, size_t size);

private:
    static bool replace(const std::string& target, const char* data, size_t size, bool ownerOnly, bool followed);
};

} // namespace Vantorel
