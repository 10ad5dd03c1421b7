#pragma once

#include <QString>

namespace brantel::automation {

// The trimmed text, or "-" when nothing is left.
QString textOrDash(const QString& text);

} // namespace brantel::automation
