/*
 * Reads an AI review out of a chat message's text and words its overall status. The parser records
 * both the values and whether each section was there, so a display can tell a missing section from
 * an empty one. Status and severity texts go through one classifier, which the status wording
 * builds on.
 */
#include "ChatReview.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brantel::collab {

namespace {

QString itemText(const QJsonObject& item, const char* key, const char* fallback) {
    const QJsonValue value = item.value(QLatin1String(key));
    // Only an absent key is undefined. A JSON null counts as present, skips the fallback and
    // becomes empty text.
    if (value.isUndefined())
        return QString::fromLatin1(fallback);
    return value.toString();
}

} // namespace

ReviewLevel reviewLevel(const QString& statusOrSeverity) {
    if (statusOrSeverity.compare(QLatin1String("critical"), Qt::CaseInsensitive) == 0)
        return ReviewLevel::Critical;
    if (statusOrSeverity.compare(QLatin1String("warning"), Qt::CaseInsensitive) == 0)
        return ReviewLevel::Warning;
    return ReviewLevel::Other;
}

QString reviewStatusText(const QString& status) {
    // There is no default label, so a compiler that checks enum switches can point here when a
    // level is added.
    switch (reviewLevel(status)) {
    case ReviewLevel::Critical:
        return QStringLiteral("Critical Security Issues Found");
    case ReviewLevel::Warning:
        return QStringLiteral("Security warnings detected");
    case ReviewLevel::Other:
        break;
    }
    // The status keeps its own spelling: "Low" gives "Security Risk: Low".
    return QStringLiteral("Security Risk: ") + status;
}

ChatReview readChatReview(const QString& content) {
    ChatReview review;
    const QJsonObject object = QJsonDocument::fromJson(content.toUtf8()).object();
    review.hasStatus = object.contains(QLatin1String("security_status"));
    review.status = object.value(QLatin1String("security_status")).toString();
    review.hasSecurity = object.contains(QLatin1String("security"));
    // An element that is no object reads as an empty one and so yields an item made of the three
    // fallbacks.
    for (const QJsonValue& value : object.value(QLatin1String("security")).toArray()) {
        const QJsonObject item = value.toObject();
        review.security.append({itemText(item, "issue", "Unknown Issue"),
                                itemText(item, "description", "No description provided."),
                                itemText(item, "severity", "Unspecified")});
    }
    const QJsonValue optimization = object.value(QLatin1String("optimization"));
    review.hasOptimization = object.contains(QLatin1String("optimization"));
    // Together with hasOptimization this separates three cases that all leave the list empty: no
    // key, a value of another type, and an empty array.
    review.optimizationIsArray = optimization.isArray();
    for (const QJsonValue& value : optimization.toArray()) {
        const QJsonObject item = value.toObject();
        review.optimization.append(
            {itemText(item, "issue", "Unknown Issue"), itemText(item, "suggestion", "No suggestion provided.")});
    }
    return review;
}

} // namespace brantel::collab
