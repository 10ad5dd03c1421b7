/*
 * Turns raw output of git and of a model into the fields and paths of a privacy audit.
 * applyAuditReply hands the reply to extractAuditJson and copies either the parsed report or the
 * failure reason into the finding. parseNameStatusPaths walks git's NUL-separated records, and
 * privacyFindingKey builds on normalizedAuditPath, so spellings that clean to the same path share
 * one key. The functions keep no state between calls.
 */
#include "PrivacyAuditRecords.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <cmath>
#include <limits>

namespace brantel::ai {

QString normalizedAuditPath(const QString& path) {
    const QString trimmed = path.trimmed();
    return trimmed.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(trimmed));
}

QString privacyFindingKey(const QString& commitHash, const QString& path) {
    // U+001F keeps the hash and the path apart, so two different pairs cannot run together into
    // the same key.
    return commitHash.trimmed() + QChar(0x1F) + normalizedAuditPath(path);
}

QByteArray extractAuditJson(const QString& reply, QString* reason) {
    const QString text = reply.trimmed();
    const qsizetype start = text.indexOf(QLatin1Char('{'));
    const qsizetype end = text.lastIndexOf(QLatin1Char('}'));
    // Prose around the object is cut off: "Result: {"score":3} done" yields {"score":3}. A "}"
    // that stands only before the first "{" counts as no object. The reason pointer is written
    // unchecked on failure, so it must not be null.
    if (start < 0 || end < start) {
        *reason = QStringLiteral("The AI response did not contain a JSON object.");
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.mid(start, end - start + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *reason = QStringLiteral("The AI response was not valid JSON: %1")
                      .arg(error.error != QJsonParseError::NoError ? error.errorString()
                                                                  : QStringLiteral("not an object"));
        return {};
    }
    return document.toJson(QJsonDocument::Compact);
}

void applyAuditReply(PrivacyAuditFinding& finding, const QString& reply) {
    QString reason;
    const QByteArray candidate = extractAuditJson(reply, &reason);
    // Success gives at least "{}", so empty bytes can only mean failure. Score, action and counts
    // then keep the values the finding had before.
    if (candidate.isEmpty()) {
        finding.jsonReport = reply;
        finding.riskLevel = QStringLiteral("Unparsed");
        finding.parseNote = reason;
        return;
    }
    const QJsonObject report = QJsonDocument::fromJson(candidate).object();
    finding.jsonReport = QString::fromUtf8(candidate);
    const QJsonValue score = report.value(QStringLiteral("score"));
    const double number = score.toDouble();
    const bool whole = score.isDouble() && std::floor(number) == number &&
                       number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
    finding.score = whole ? static_cast<int>(number) : -1;
    const QJsonValue risk = report.value(QStringLiteral("risk_level"));
    finding.riskLevel = risk.isString() ? risk.toString() : QStringLiteral("Unknown");
    finding.recommendedAction = report.value(QStringLiteral("recommended_action")).toString();
    finding.issuesCount = static_cast<int>(report.value(QStringLiteral("security")).toArray().size());
    finding.flaggedKeywordsCount = static_cast<int>(report.value(QStringLiteral("flagged_keywords")).toArray().size());
    finding.parseNote.clear();
}

QStringList parseNameStatusPaths(const QByteArray& output) {
    const QList<QByteArray> parts = output.split('\0');
    QStringList paths;
    QSet<QString> seen;
    qsizetype i = 0;
    while (i < parts.size()) {
        const QByteArray& status = parts[i];
        // Output ends in a NUL, so split leaves an empty last part, which is skipped here.
        if (status.isEmpty()) {
            ++i;
            continue;
        }
        const bool twoPaths = status.startsWith('R') || status.startsWith('C');
        // A rename or copy record has three parts. For "R100", "old.txt", "new.txt" at i = 0 the
        // path index is 2 and the next record starts at 3; for "M", "a.txt" they are 1 and 2.
        const qsizetype pathIndex = i + (twoPaths ? 2 : 1);
        if (pathIndex >= parts.size())
            break;
        const QString path = QString::fromUtf8(parts[pathIndex]);
        if (!path.isEmpty() && !seen.contains(path)) {
            seen.insert(path);
            paths.append(path);
        }
        i = pathIndex + 1;
    }
    return paths;
}

} // namespace brantel::ai
