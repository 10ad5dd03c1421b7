/*
 * Turns blank or whitespace-only text into "-", so the result is never empty.
 */
#include "AutomationText.h"

namespace brantel::automation {

QString textOrDash(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

} // namespace brantel::automation
