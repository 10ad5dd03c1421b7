#include "AiErrorText.h"

#include "AiProviders.h"

#include <QJsonValue>
#include <QStringList>

#include <array>

namespace brantel::ai {

namespace {

QString errorMember(const QJsonObject& error, const char* key) {
    const QJsonValue value = error.value(QLatin1String(key));
    return value.isString() ? value.toString().trimmed() : QString();
}

QString contextLengthText(const QString& provider) {
    return QStringLiteral("%1 reported that the AI request exceeded the model context length.")
        .arg(aiProviderLabel(provider));
}

bool containsAny(const QString& hay, std::initializer_list<const char*> needles) {
    for (const char* needle : needles) {
        if (hay.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

} // namespace

bool isContextLengthError(const QString& text) {
    static const std::array<QLatin1String, 20> phrases = {
        QLatin1String("context length exceeded"), QLatin1String("context_length_exceeded"),
        QLatin1String("exceeded context"),        QLatin1String("exceeds the context"),
        QLatin1String("exceed the context"),      QLatin1String("maximum context length"),
        QLatin1String("max context length"),      QLatin1String("context window"),
        QLatin1String("context size"),            QLatin1String("available context"),
        QLatin1String("prompt is too long"),      QLatin1String("input is too long"),
        QLatin1String("request too large"),       QLatin1String("too many tokens"),
        QLatin1String("token limit exceeded"),    QLatin1String("tokens exceeds"),
        QLatin1String("requested tokens"),        QLatin1String("reduce the length"),
        QLatin1String("n_ctx"),                   QLatin1String("num_ctx"),
    };
    const QString lower = text.toLower();
    if (lower.isEmpty())
        return false;
    for (const QLatin1String& phrase : phrases) {
        if (lower.contains(phrase))
            return true;
    }
    return false;
}

QString errorTextFromJson(const QJsonObject& reply) {
    const QJsonValue error = reply.value(QStringLiteral("error"));
    if (error.isString())
        return error.toString().trimmed();
    if (!error.isObject())
        return QString();
    const QJsonObject object = error.toObject();
    QStringList parts;
    for (const char* key : {"message", "type", "code"}) {
        const QString part = errorMember(object, key);
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QLatin1Char(' ')).trimmed();
}

QString describeOpenAiError(int status, const QJsonObject& error, const QString& fallback) {
    const QString message = errorMember(error, "message");
    const QString type = errorMember(error, "type").toLower();
    const QString code = errorMember(error, "code").toLower();
    const QString hay = (message + QLatin1Char(' ') + type + QLatin1Char(' ') + code + QLatin1Char(' ') + fallback).toLower();
    QString text;
    if (isContextLengthError(hay))
        text = contextLengthText(QString::fromLatin1(openAiProvider));
    else if (status == 429 && containsAny(hay, {"insufficient_quota", "quota", "billing", "credit"}))
        text = QStringLiteral("OpenAI API credit or quota issue. Check billing balance, project budget, or usage limits.");
    else if (status == 429 && hay.contains(QLatin1String("rate_limit")))
        text = QStringLiteral("OpenAI rate limit reached. Retry shortly or reduce request frequency.");
    else if (status == 429)
        text = QStringLiteral("OpenAI rejected the request with HTTP 429. This is usually quota or rate-limit related.");
    else if (status == 401 || hay.contains(QLatin1String("invalid_api_key")))
        text = QStringLiteral("OpenAI API key is invalid or not accepted by the selected project.");
    else if (status == 403 || containsAny(hay, {"organization", "project"}))
        text = QStringLiteral("OpenAI organization or project access issue. Verify the active org/project and model access.");
    else if (status == 404 || hay.contains(QLatin1String("model")))
        text = QStringLiteral("OpenAI model not found or not available for this account.");
    else
        text = fallback.isEmpty() ? QStringLiteral("OpenAI request failed.") : fallback;
    if (!message.isEmpty())
        text += QStringLiteral("\nOpenAI: ") + message;
    if (!type.isEmpty())
        text += QStringLiteral("\nType: ") + type;
    if (!code.isEmpty())
        text += QStringLiteral("\nCode: ") + code;
    return text;
}

QString describeClaudeError(int status, const QJsonObject& error, const QString& fallback) {
    const QString message = errorMember(error, "message");
    const QString type = errorMember(error, "type").toLower();
    const QString hay = (message + QLatin1Char(' ') + type + QLatin1Char(' ') + fallback).toLower();
    QString text;
    if (isContextLengthError(hay))
        text = contextLengthText(QString::fromLatin1(claudeProvider));
    else if (status == 401 || type == QLatin1String("authentication_error"))
        text = QStringLiteral("Claude API key is invalid or not accepted.");
    else if (status == 402 || type == QLatin1String("billing_error") || containsAny(hay, {"billing", "payment"}))
        text = QStringLiteral("Claude billing issue. Check Anthropic Console billing and workspace spend limits.");
    else if (status == 403 || type == QLatin1String("permission_error"))
        text = QStringLiteral("Claude API key does not have permission to use this resource or model.");
    else if (status == 404 || type == QLatin1String("not_found_error"))
        text = QStringLiteral("Claude model or endpoint not found.");
    else if (status == 429 || type == QLatin1String("rate_limit_error"))
        text = QStringLiteral("Claude rate limit reached. Retry shortly or reduce request frequency.");
    else if (status == 529 || type == QLatin1String("overloaded_error"))
        text = QStringLiteral("Claude API is temporarily overloaded. Retry shortly.");
    else
        text = fallback.isEmpty() ? QStringLiteral("Claude request failed.") : fallback;
    if (!message.isEmpty())
        text += QStringLiteral("\nClaude: ") + message;
    if (!type.isEmpty())
        text += QStringLiteral("\nType: ") + type;
    return text;
}

} // namespace brantel::ai
