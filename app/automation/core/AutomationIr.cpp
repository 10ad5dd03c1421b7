#include "AutomationIr.h"

namespace brantel::automation {

namespace {

QStringList textsOf(const QList<AutomationValidationMessage>& messages, qint32 severity) {
    QStringList texts;
    for (const AutomationValidationMessage& message : messages) {
        if (message.severity != severity)
            continue;
        texts.append(message.field.isEmpty() ? message.message
                                             : QStringLiteral("%1: %2").arg(message.field, message.message));
    }
    return texts;
}

} // namespace

void AutomationValidation::addError(const QString& field, const QString& message) {
    messages.append({Error, field, message});
}

void AutomationValidation::addWarning(const QString& field, const QString& message) {
    messages.append({Warning, field, message});
}

bool AutomationValidation::isValid() const {
    for (const AutomationValidationMessage& message : messages)
        if (message.severity == Error)
            return false;
    return true;
}

QStringList AutomationValidation::errorTexts() const {
    return textsOf(messages, Error);
}

QStringList AutomationValidation::warningTexts() const {
    return textsOf(messages, Warning);
}

QStringList knownAutomationBackends() {
    return {QStringLiteral("json"), QStringLiteral("ez"), QStringLiteral("ezflow"), QStringLiteral("ir")};
}

QJsonValue optionalJsonText(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

QString trimmedJsonText(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString().trimmed();
}

} // namespace brantel::automation
