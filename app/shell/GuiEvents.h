#pragma once

#include <functional>

class QWidget;

namespace brantel {

// Handles pending non-input events (timers, network replies, paints) so that a wait on the GUI
// thread keeps the window alive; mouse and keyboard input waits. Does nothing off the GUI
// thread, so it is safe to call from anywhere.
void processGuiEvents();

// Runs work on the GUI thread once the window has shown its first frame: after the expose that
// painted it and the input that came with it, so that its first paint and first clicks do not
// wait for the work. At once (queued) when the window is not shown or already exposed, and at
// the latest after two seconds.
void afterFirstFrame(QWidget* window, std::function<void()> work);

} // namespace brantel
