#pragma once

#include <QString>

#include "Log.h"
#include "StrText.h"

namespace brantel::collab {

// One line of the engine's info log.
inline void logLine(const QString& text) {
    Vantorel::Log::info(toStr(text + QLatin1Char('\n')));
}

} // namespace brantel::collab
