#pragma once

#include <QString>

#include "Str.h"

namespace brantel {

// Engine strings and Qt strings hold the same UTF-8 text.
inline Vantorel::Str toStr(const QString& text) { return Vantorel::Str(text.toUtf8().constData()); }
inline QString toQString(const Vantorel::Str& text)
{
    return QString::fromUtf8(text.c_str() ? text.c_str() : "", text.length());
}

} // namespace brantel
