#pragma once

namespace Vantorel {
class GameVar;
}

namespace brantel {

// Resets the variable and stores the value typed: an integer as its "%d" text, a boolean as
// "true" or "false" of the boolean type. Settings writers use these so that a file holds the
// number or boolean bare.
void setGameVarInt(Vantorel::GameVar* variable, int value);
void setGameVarBool(Vantorel::GameVar* variable, bool value);

} // namespace brantel
