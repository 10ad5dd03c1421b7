/*
 * Picks the answer out of a provider's parsed JSON reply without ever reporting an error: a
 * missing member or one of the wrong type reads as empty, and the search moves on to the next
 * candidate. Both chat-completion readers share choiceAnswer, so they agree on what counts as an
 * answer; they differ in that chatCompletionText falls back on reasoning text and flags it.
 * claudeContentText reads the other reply shape, a list of typed blocks.
 */
#include "AiReplyText.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

namespace brantel::ai::replies {

namespace {

// The order of the names is their priority, and a blank string counts as missing: with "content"
// holding " ", "output_text" is tried next.
QString firstTrimmedString(const QJsonObject& object, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const QString text = jsonTrimmedString(object, QLatin1String(name));
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

// The answer of one choice: its message's text, else its own.
QString choiceAnswer(const QJsonObject& choice) {
    // toObject() yields an empty object when "message" is absent or not an object, so the lookup
    // finds nothing and the choice's own members are tried.
    const QJsonObject message = choice.value(QLatin1String("message")).toObject();
    const QString answer = firstTrimmedString(message, {"content", "output_text"});
    if (!answer.isEmpty())
        return answer;
    return firstTrimmedString(choice, {"text", "content", "output_text"});
}

} // namespace

QString jsonTrimmedString(const QJsonObject& object, const QString& name) {
    const QJsonValue value = object.value(name);
    return value.isString() ? value.toString().trimmed() : QString();
}

QString firstChoiceFinishReason(const QJsonObject& reply) {
    const QJsonArray choices = reply.value(QLatin1String("choices")).toArray();
    if (choices.isEmpty() || !choices.first().isObject())
        return QString();
    return jsonTrimmedString(choices.first().toObject(), QStringLiteral("finish_reason"));
}

QString chatCompletionText(const QJsonObject& reply, bool* fromReasoning, QString* finishReason) {
    // Both outputs are set before the first return, so the caller's variables never keep an old
    // value.
    if (fromReasoning)
        *fromReasoning = false;
    if (finishReason)
        *finishReason = firstChoiceFinishReason(reply);
    const QJsonValue choices = reply.value(QLatin1String("choices"));
    if (!choices.isArray())
        return QString();
    QString reasoning;
    for (const QJsonValue& element : choices.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject choice = element.toObject();
        // A first choice without a finish reason leaves this empty, and a later choice may then
        // fill it.
        if (finishReason && finishReason->isEmpty())
            *finishReason = jsonTrimmedString(choice, QStringLiteral("finish_reason"));
        const QString answer = choiceAnswer(choice);
        if (!answer.isEmpty())
            return answer;
        // Reasoning is remembered, not returned, because a later choice may still hold an answer.
        // With "thinking" in choice 0 and "content" in choice 1, the content wins and
        // fromReasoning stays false.
        if (reasoning.isEmpty())
            reasoning = firstTrimmedString(choice.value(QLatin1String("message")).toObject(),
                                           {"reasoning_content", "reasoning", "thinking"});
    }
    if (reasoning.isEmpty())
        return QString();
    if (fromReasoning)
        *fromReasoning = true;
    return reasoning;
}

QString claudeContentText(const QJsonObject& reply) {
    const QJsonValue content = reply.value(QLatin1String("content"));
    if (!content.isArray())
        return QString();
    QStringList texts;
    for (const QJsonValue& element : content.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject block = element.toObject();
        if (block.value(QLatin1String("type")).toString() != QLatin1String("text"))
            continue;
        const QJsonValue text = block.value(QLatin1String("text"));
        if (text.isString() && !text.toString().isEmpty())
            texts.append(text.toString());
    }
    // Blocks are joined as they came and trimmed once as a whole, so blanks and indentation inside
    // the text survive.
    return texts.join(QLatin1Char('\n')).trimmed();
}

QString extractChatCompletionText(const QJsonObject& reply) {
    const QJsonValue choices = reply.value(QLatin1String("choices"));
    if (!choices.isArray())
        return QString();
    for (const QJsonValue& element : choices.toArray()) {
        if (!element.isObject())
            continue;
        const QString answer = choiceAnswer(element.toObject());
        if (!answer.isEmpty())
            return answer;
    }
    return QString();
}

} // namespace brantel::ai::replies
