#pragma once

namespace brantel {

// Handles pending non-input events (timers, network replies, paints) so that a wait on the GUI
// thread keeps the window alive; mouse and keyboard input waits. Does nothing off the GUI
// thread, so it is safe to call from anywhere.
void processGuiEvents();

} // namespace brantel
