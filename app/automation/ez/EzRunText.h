#pragma once

#include <QString>

#include "Str.h"

namespace brantel::automation {

// The Ez machine's texts are UTF-8 bytes and may hold zeros; a run's texts are Qt strings.
inline Vantorel::Str ezText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    Vantorel::Str result;
    result.assign(bytes.constData(), int(bytes.size()));
    return result;
}

inline QString fromEzText(const Vantorel::Str& text) {
    return QString::fromUtf8(Vantorel::orEmpty(text), text.length());
}

} // namespace brantel::automation
