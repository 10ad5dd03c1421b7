#pragma once

#include "Log.h"
#include "Str.h"

namespace Vantorel {

// Collects a message with the Str stream operators and sends it to the channel of its
// level when it goes out of scope: Log::warningStream() << "a" << 5;
class LogStream : public Str {
public:
    // 0 info, 1 warning, 2 error, 3 debug, 4 print, 5 notify; other levels send nothing.
    explicit LogStream(int level);
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;
    ~LogStream();

    int level;
};

} // namespace Vantorel
