#pragma once

#include <QString>

namespace brantel::console {

// The console window's one dialog-level style sheet.
QString consoleDialogStyleSheet();
// The slimmer scroll bars of the channel pages and the command edit.
QString consolePageScrollBarStyle();

} // namespace brantel::console
