#include "CommitMessageText.h"

#include "CommitMessageCleanup.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>


namespace brantel::ai {

namespace {

const QString& fenceMark() {
    static const QString mark = QStringLiteral("```");
    return mark;
}

QString unifiedLineBreaks(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString stripMarkdown(const QString& input) {
    QString text = unifiedLineBreaks(input).trimmed();
    if (text.startsWith(fenceMark())) {
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
        text = lineEnd < 0 ? QString() : text.mid(lineEnd + 1).trimmed();
    }
    if (text.endsWith(fenceMark()))
        text.chop(3);
    text.remove(QLatin1String("**"));
    text.remove(QLatin1String("__"));
    if (text.size() > 1 && text.startsWith(QLatin1Char('`')) && text.endsWith(QLatin1Char('`')))
        text = text.mid(1, text.size() - 2);
    text.remove(QLatin1Char('`'));
    return text.trimmed();
}

QString stripLabels(const QString& input) {
    QString text = stripMarkdown(input);
    text.remove(QStringLiteral("Commit Message:"), Qt::CaseInsensitive);
    text.remove(QStringLiteral("Commit Message"), Qt::CaseInsensitive);
    text.remove(QStringLiteral("Title:"), Qt::CaseInsensitive);
    QStringList kept;
    bool previousEmpty = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            if (!previousEmpty)
                kept.append(QString());
            previousEmpty = true;
            continue;
        }
        kept.append(trimmed);
        previousEmpty = false;
    }
    return kept.join(QLatin1Char('\n')).trimmed();
}

QString shapeToStyle(const QString& input, const QString& style) {
    const QString text = stripLabels(input);
    if (style != QLatin1String(oneLinerStyle))
        return text;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return QString();
}

// The draft sections as the composer's cleanup reads them, shaped to the style.
QString extractDraft(const QString& input, const QString& style) {
    return shapeToStyle(extractDraftMessage(input), style);
}

bool isReasoningProse(const QString& text) {
    static const QRegularExpression reasoningWords(QStringLiteral("thinking process|analyze the user input|reasoning"),
                                                   QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reasoningPhrases(
        QStringLiteral("\\b(The user wants me|The format must be|Analyzing the diff|Key areas of change|provided "
                       "diff|I need to|I should|Let's craft|We need to)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return reasoningWords.match(text).hasMatch() || reasoningPhrases.match(text).hasMatch();
}

} // namespace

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
        if (fallback.isEmpty())
            fallback = message.value(QStringLiteral("reasoning_content")).toString().trimmed();
    }
    return fallback;
}

QString cleanCommitMessageReply(const QString& text, const QString& style) {
    static const QRegularExpression thinkBlock(
        QStringLiteral("<think>.*?</think>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString reply = text;
    reply.remove(thinkBlock);
    reply = reply.trimmed();
    if (reply.isEmpty())
        return QString();
    const QString id = normalizeCommitMessageStyle(style);
    const QString draft = extractDraft(reply, id);
    if (!draft.isEmpty())
        return shapeToStyle(draft, id);
    const QString stripped = stripLabels(reply);
    if (isReasoningProse(stripped))
        return QString();
    return shapeToStyle(stripped, id);
}

} // namespace brantel::ai
