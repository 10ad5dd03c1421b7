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
// Resets the variable and stores x printed with "%.15f" as a double.
void setGameVarDouble(Vantorel::GameVar* variable, double x);

} // namespace brantel::settings
