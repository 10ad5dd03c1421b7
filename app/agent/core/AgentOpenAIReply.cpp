/*
 * Sorts a finished request into an answer or one error text. readOpenAIReply parses the body,
 * deals with the failures in order of precedence and leaves finding the text to
 * extractResponseText. It sets ok only on success and never resets it, so the result has to come
 * in with ok false.
 */
#include "AgentOpenAIReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

namespace Agentic {

QString extractResponseText(const QJsonObject& reply) {
    const QString direct = reply.value(QLatin1String("output_text")).toString().trimmed();
    if (!direct.isEmpty())
        return direct;
    QStringList texts;
    for (const QJsonValue& item : reply.value(QLatin1String("output")).toArray()) {
        const QJsonObject message = item.toObject();
        // Items of other types are passed over, so only message text can become part of the
        // answer.
        if (message.value(QLatin1String("type")).toString() != QLatin1String("message"))
            continue;
        for (const QJsonValue& value : message.value(QLatin1String("content")).toArray()) {
            const QJsonObject part = value.toObject();
            const QString type = part.value(QLatin1String("type")).toString();
            if (type != QLatin1String("output_text") && type != QLatin1String("text"))
                continue;
            const QString text = part.value(QLatin1String("text")).toString().trimmed();
            if (!text.isEmpty())
                texts.append(text);
        }
    }
    return texts.join(QStringLiteral("\n\n")).trimmed();
}

void readOpenAIReply(AgentProviderResult& result, const QByteArray& body, int httpStatus, bool networkFailed,
                     const QString& networkErrorText) {
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    // Filled before any failure test, because the service's own error message is read from it. A
    // valid JSON array is no parse error: raw stays empty and the reply ends as one without
    // assistant text.
    result.raw = document.isObject() ? document.object() : QJsonObject();
    result.response_id = result.raw.value(QLatin1String("id")).toString();
    // Tested before the parse error, since a failed request often carries no JSON: a 502 with an
    // HTML page is reported by its status, not as invalid JSON.
    if (networkFailed || httpStatus >= 400) {
        result.error =
            result.raw.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString().trimmed();
        if (result.error.isEmpty())
            result.error = QStringLiteral("OpenAI request failed (%1): %2").arg(QString::number(httpStatus), networkErrorText);
        return;
    }
    if (parse.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("OpenAI returned invalid JSON: %1").arg(parse.errorString());
        return;
    }
    result.output_text = extractResponseText(result.raw);
    if (result.output_text.trimmed().isEmpty()) {
        result.output_text.clear();
        result.error = QStringLiteral("OpenAI returned no assistant text.");
        return;
    }
    result.ok = true;
}

} // namespace Agentic
