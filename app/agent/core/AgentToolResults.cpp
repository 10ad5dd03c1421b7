/*
 * Turns git and tool results into JSON or short text, and reads values back out of result objects
 * without failing on a missing key or a wrong type. The functions keep no state and depend only on
 * their arguments.
 */
#include "AgentToolResults.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "AgentRecords.h"

namespace Agentic {

QJsonObject GitToolResult::toJson() const {
    return QJsonObject{{"ok", ok},
                       {"timed_out", timed_out},
                       {"exit_code", exit_code},
                       {"duration_ms", duration_ms},
                       {"stderr", stderr_text.trimmed()},
                       {"error", error.trimmed()},
                       {"git_args", stringListToJsonArray(git_args)}};
}

QString toolSummaryText(const QJsonObject& result) {
    return QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)).left(1200);
}

QJsonObject toolResultOf(const QJsonObject& toolResults, const char* tool) {
    return toolResults.value(QLatin1String(tool)).toObject();
}

qint64 jsonCountOf(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    // A fractional number also gives 0: 7 is returned as 7, but 2.5 is not a whole number.
    return value.isDouble() ? value.toInteger(0) : 0;
}

qint64 jsonCountOr(const QJsonObject& object, const char* key, qint64 fallback) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // Casting there and back shows whether the number is whole: 3.0 stays 3, while 2.5 becomes 2
    // and so yields the fallback.
    return number == double(qint64(number)) ? qint64(number) : fallback;
}

QString syncLabelText(qint32 ahead, qint32 behind) {
    // Must come first: with 2 ahead and 3 behind, the next test would also hold and report only
    // "Ahead by 2".
    if (ahead > 0 && behind > 0)
        return QStringLiteral("Diverged (%1 ahead / %2 behind)").arg(ahead).arg(behind);
    if (ahead > 0)
        return QStringLiteral("Ahead by %1").arg(ahead);
    if (behind > 0)
        return QStringLiteral("Behind by %1").arg(behind);
    return QStringLiteral("Current");
}

} // namespace Agentic
