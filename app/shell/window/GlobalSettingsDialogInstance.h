#pragma once

#include <QPointer>

namespace brantel::settings {
class GlobalSettingsDialog;
}

// The one Global Settings dialog of the process, null until first opened; the Settings menu's
// editor and the window's update slot share it.
QPointer<brantel::settings::GlobalSettingsDialog>& globalSettingsDialog();
