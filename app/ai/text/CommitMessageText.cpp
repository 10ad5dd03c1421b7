/*
 * Maps free-form style names to one of three ids, gives each id its prompt instruction and token
 * limit, and pulls the answer out of a chat reply. The instruction and the limit both normalise
 * their argument first, so callers may pass a raw setting and the two still agree on the style.
 */
#include "CommitMessageText.h"

#include <QJsonArray>
#include <QJsonValue>

namespace brantel::ai {

// Lower-cases the text and drops blanks, underscores and hyphens before comparing, so "One-Liner"
// and "one_liner" both become "oneliner". The ids map to themselves, so normalising twice does no
// harm. New aliases must be written here in the reduced form, or they will not match.
QString normalizeCommitMessageStyle(const QString& text) {
    QString key = text.trimmed().toLower();
    key.remove(QLatin1Char(' '));
    key.remove(QLatin1Char('_'));
    key.remove(QLatin1Char('-'));
    if (key == QLatin1String("oneline") || key == QLatin1String("oneliner") || key == QLatin1String("subjectonly"))
        return QString::fromLatin1(oneLinerStyle);
    if (key == QLatin1String("medium") || key == QLatin1String("balanced") || key == QLatin1String("github") ||
        key == QLatin1String("standard"))
        return QString::fromLatin1(mediumStyle);
    return QString::fromLatin1(extendedStyle);
}

QString commitMessageStyleInstructionFor(const QString& style) {
    const QString id = normalizeCommitMessageStyle(style);
    if (id == QLatin1String(oneLinerStyle))
        return QStringLiteral("Use a simple one-line commit message: a concise subject only, under 72 characters "
                              "when practical. Do not include a body or bullet list.");
    if (id == QLatin1String(mediumStyle))
        return QStringLiteral("Use a GitHub-style commit message: one concise subject line, a blank line, and 2-4 "
                              "short bullets covering the key changes.");
    return QStringLiteral("Use an extended commit message: one concise subject line, a blank line, and a detailed "
                          "body with grouped bullets explaining changed areas, behavior, rationale, and follow-up "
                          "notes when relevant.");
}

int commitMessageMaxTokens(const QString& style) {
    const QString id = normalizeCommitMessageStyle(style);
    if (id == QLatin1String(oneLinerStyle))
        return 256;
    if (id == QLatin1String(mediumStyle))
        return 1200;
    return 1800;
}

// Missing or mistyped members become empty objects and undefined values, so an odd choice is
// passed over instead of stopping the search.
QString extractChatCompletionText(const QJsonObject& reply) {
    const QJsonValue choices = reply.value(QStringLiteral("choices"));
    if (!choices.isArray())
        return QString();
    QString fallback;
    for (const QJsonValue& element : choices.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject choice = element.toObject();
        const QJsonObject message = choice.value(QStringLiteral("message")).toObject();
        const QJsonValue content = message.value(QStringLiteral("content"));
        if (content.isString() && !content.toString().trimmed().isEmpty())
            return content.toString();
        const QJsonValue text = choice.value(QStringLiteral("text"));
        if (text.isString() && !text.toString().trimmed().isEmpty())
            return text.toString();
        // Only remembered, not returned, so a later choice with real content still wins over the
        // reasoning of an earlier one. The first non-blank reasoning is kept.
        if (fallback.isEmpty())
            fallback = message.value(QStringLiteral("reasoning_content")).toString().trimmed();
    }
    return fallback;
}

} // namespace brantel::ai
