#pragma once

namespace Vantorel {

// The engine's developer traces on standard output, beside the log. One switch for all of
// them: Events (the default) prints the occasional ones (a widget deleted, a sound file
// parsed); Frames adds those printed every frame or on every pointer move, which would
// otherwise flood the output of a running surface.
enum class TraceLevel { Off = 0, Events = 1, Frames = 2 };

void setTraceLevel(TraceLevel level);
TraceLevel traceLevel();
bool tracing(TraceLevel level);
// printf to standard output when the switch admits the level.
void tracef(TraceLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace Vantorel
