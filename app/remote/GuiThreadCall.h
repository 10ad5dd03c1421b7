#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace brantel::remote {

// True on the thread of the application object (also when there is none yet).
bool isGuiThread();

// Runs the call on the GUI thread and waits for it: at once on the GUI thread (or without an
// application object), else posted to the application object. A worker gives up after the
// deadline (false), so that a GUI thread that is itself blocked on the worker cannot hang
// both: a call that has not begun by then never runs. One that has begun is waited for. A set
// cancel flag, or the process beginning to end, gives up the same way as the deadline, within
// 100 ms. Without an application object only the process's first thread runs the call.
bool runOnGuiThread(const std::function<void()>& call, std::chrono::milliseconds deadline,
                    const std::atomic<bool>* cancel = nullptr);

} // namespace brantel::remote
