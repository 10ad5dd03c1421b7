#pragma once

#include <QString>

namespace Vantorel {
class DicVar;
class GameVar;
} // namespace Vantorel

// The helpers the settings pages share, on one group of a settings document.
namespace brantel::settings {

// The key's value trimmed, "(null)" as empty; a null string when the group lacks the key.
// Creates nothing.
QString readSettingText(Vantorel::DicVar* group, const char* key);
// "true", "1", "yes", "on" (any case) are true, other texts false; missing or blank: fallback.
bool readSettingBool(Vantorel::DicVar* group, const char* key, bool fallback);
// The "AI" group of the credentials document.
Vantorel::DicVar* aiSettingsGroup();
// A number in general format with up to six significant digits (4096, 0.7, 1.1).
QString generalNumber(double value);
// Resets the variable and stores x printed with "%.15f" as a double.
void setGameVarDouble(Vantorel::GameVar* variable, double x);

} // namespace brantel::settings
