#pragma once

#include <functional>

namespace brantel {

// Ending the process (a declined agreement, an immediate quit) goes through this one hook, so
// that tests can observe it instead of losing their process. The real hook never returns; a
// test's hook does, so callers return right after calling endProcess.
void endProcess(int status);
// Replaces what endProcess does; an empty function restores the real exit.
void setProcessEndHook(std::function<void(int)> hook);

} // namespace brantel
