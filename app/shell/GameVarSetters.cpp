/*
 * Both setters call reset() before they pass the value as text together with its type; variable
 * must not be null.
 */
#include "GameVarSetters.h"

#include "GameVar.h"
#include "Str.h"

namespace brantel {

void setGameVarInt(Vantorel::GameVar* variable, int value) {
    variable->reset();
    variable->setValueAndType(Vantorel::Str::number(value), Vantorel::GameVar::TypeInt);
}

void setGameVarBool(Vantorel::GameVar* variable, bool value) {
    variable->reset();
    variable->setValueAndType(Vantorel::Str(value ? "true" : "false"), Vantorel::GameVar::TypeBool);
}

} // namespace brantel
