/*
 * Prints developer traces whose level is at or below one shared setting, which is atomic so that
 * it can change while other threads trace.
 */
#include "Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Vantorel {

namespace {
std::atomic<int> currentLevel{int(TraceLevel::Events)};
}

void setTraceLevel(TraceLevel level) {
    currentLevel = int(level);
}

TraceLevel traceLevel() {
    return TraceLevel(currentLevel.load());
}

// Off is refused as a message level, since its 0 would otherwise pass at every setting.
bool tracing(TraceLevel level) {
    return level != TraceLevel::Off && int(level) <= currentLevel.load();
}

void tracef(TraceLevel level, const char* format, ...) {
    if (!tracing(level))
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

} // namespace Vantorel
