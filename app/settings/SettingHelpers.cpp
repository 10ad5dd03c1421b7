/*
 * Reads settings as trimmed text, builds the yes/no reading on top of that, and turns numbers into
 * text for display or storage.
 */
#include "SettingHelpers.h"

#include "DicVar.h"
#include "NumberLocale.h"
#include "SettingsStores.h"
#include "Str.h"

#include <cstdio>

namespace brantel::settings {

QString readSettingText(Vantorel::DicVar* group, const char* key) {
    if (!group || !group->has(key))
        return QString();
    const QString text = QString::fromUtf8(Vantorel::orEmpty(group->get(key)->getValue())).trimmed();
    // The stored "(null)" becomes an empty but non-null string, so isNull() still tells a missing
    // key from a blank one.
    return text == QLatin1String("(null)") ? QStringLiteral("") : text;
}

bool readSettingBool(Vantorel::DicVar* group, const char* key, bool fallback) {
    const QString text = readSettingText(group, key);
    if (text.isEmpty())
        return fallback;
    const QString value = text.toLower();
    return value == QLatin1String("true") || value == QLatin1String("1") || value == QLatin1String("yes") ||
           value == QLatin1String("on");
}

Vantorel::DicVar* aiSettingsGroup() {
    return credentialsDocument.getVar("AI");
}

QString generalNumber(double value) {
    // 1234567 comes out as "1.23457e+06" and 0.1234567 as "0.123457".
    return QString::number(value, 'g', 6);
}

void setGameVarDouble(Vantorel::GameVar* variable, double x) {
    char text[64];
    // Must live across the snprintf, whose decimal separator follows the C locale.
    const Vantorel::CNumberScope numbers;
    std::snprintf(text, sizeof text, "%.15f", x);
    variable->reset();
    variable->setValueAndType(Vantorel::Str(text), Vantorel::GameVar::TypeDouble);
}

} // namespace brantel::settings
