/*
 * Turns a provider's failure (HTTP status, JSON error object, fallback text) into a sentence for
 * the user, followed by lines that quote the provider. Each describe function joins the error's
 * members into one lower-case search text, takes the sentence of the first rule that fits and
 * appends the members that are not empty. The composer pair looks for context-length errors before
 * the rules and searches the fallback too. The connection pair does neither, but accepts numbers
 * as members. Results depend on the arguments alone.
 */
#include "AiErrorText.h"

#include "AiProviders.h"

#include <QJsonValue>
#include <QStringList>

#include <array>

namespace brantel::ai {

namespace {

// A missing member, null, a number or an object all give an empty string, so "code": 429 is
// dropped here, while connectionMember keeps it.
QString errorMember(const QJsonObject& error, const char* key) {
    const QJsonValue value = error.value(QLatin1String(key));
    return value.isString() ? value.toString().trimmed() : QString();
}

QString contextLengthText(const QString& provider) {
    return QStringLiteral("%1 reported that the AI request exceeded the model context length.")
        .arg(aiProviderLabel(provider));
}

// Case-sensitive, so hay has to be lower-case already, like the needles. A needle matches inside
// longer words too: "credit" is found in "credits".
bool containsAny(const QString& hay, std::initializer_list<const char*> needles) {
    for (const char* needle : needles) {
        if (hay.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

} // namespace

bool isContextLengthError(const QString& text) {
    // The size has to equal the number of phrases. With a larger number the spare entries would be
    // empty strings, which every text contains, and each error would count as a context-length
    // error. New phrases must be in lower case, because they are compared with lowered text.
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

// Takes both shapes of "error": a plain string is returned trimmed, and an object gives its string
// members joined, so {"message": "Bad key", "type": "auth", "code": 7} becomes "Bad key auth". Any
// other shape, or no "error" at all, gives an empty string.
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

namespace {

// OpenAI's sentences for the rules that differ between the composer and the settings window.
struct OpenAiWords {
    const char* quota;
    const char* rateLimit;
    const char* rejected;
    const char* access;
};

// Filled by position in the order quota, rateLimit, rejected, access. All four have the same type,
// so the compiler would not notice two that were swapped.
const OpenAiWords composerWords{
    "OpenAI API credit or quota issue. Check billing balance, project budget, or usage limits.",
    "OpenAI rate limit reached. Retry shortly or reduce request frequency.",
    "OpenAI rejected the request with HTTP 429. This is usually quota or rate-limit related.",
    "OpenAI organization or project access issue. Verify the active org/project and model access."};
const OpenAiWords connectionWords{
    "OpenAI API credit or quota issue. Check API billing, project budget, or usage limits.",
    "OpenAI rate limit reached. Retry shortly or lower request frequency/token usage.",
    "OpenAI request was rate-limited or rejected for quota reasons.",
    "OpenAI organization or project access issue. Check the active org/project and model access."};

// A string member trimmed; for the connection texts a number counts too, as its decimal text.
QString connectionMember(const QJsonObject& error, const char* key) {
    const QJsonValue value = error.value(QLatin1String(key));
    // JSON numbers are doubles; the 'g' format writes 429 as "429", without decimals.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 16);
    return errorMember(error, key);
}

// The first matching rule; hay is lower-case.
QString openAiRuleText(int status, const QString& hay, const QString& fallback, const OpenAiWords& words) {
    // The three rules for 429 run from narrow to wide, the last one taking whatever is left. A 429
    // whose text has both "billing" and "rate_limit" gets the quota sentence, as that rule comes
    // first.
    if (status == 429 && containsAny(hay, {"insufficient_quota", "quota", "billing", "credit"}))
        return QLatin1String(words.quota);
    if (status == 429 && hay.contains(QLatin1String("rate_limit")))
        return QLatin1String(words.rateLimit);
    if (status == 429)
        return QLatin1String(words.rejected);
    // From here on a word in the text is enough, whatever the status. The order decides between
    // them: with status 400, "project has no access to model x" gives the access sentence, because
    // "project" is tested before "model".
    if (status == 401 || hay.contains(QLatin1String("invalid_api_key")))
        return QStringLiteral("OpenAI API key is invalid or not accepted by the selected project.");
    if (status == 403 || containsAny(hay, {"organization", "project"}))
        return QLatin1String(words.access);
    if (status == 404 || hay.contains(QLatin1String("model")))
        return QStringLiteral("OpenAI model not found or not available for this account.");
    return fallback.isEmpty() ? QStringLiteral("OpenAI request failed.") : fallback;
}

// Takes text by value because it is extended in place. The callers pass the message in the
// provider's own case, but type and code already lowered.
QString withOpenAiLines(QString text, const QString& message, const QString& type, const QString& code) {
    if (!message.isEmpty())
        text += QStringLiteral("\nOpenAI: ") + message;
    if (!type.isEmpty())
        text += QStringLiteral("\nType: ") + type;
    if (!code.isEmpty())
        text += QStringLiteral("\nCode: ") + code;
    return text;
}

// Status or error type alone is enough for each rule, so a known type is recognised even under an
// unexpected status. type has to be lower-case, as it is compared whole.
QString claudeRuleText(int status, const QString& type, const QString& hay, const QString& fallback) {
    if (status == 401 || type == QLatin1String("authentication_error"))
        return QStringLiteral("Claude API key is invalid or not accepted.");
    // The search for words comes before the 403 rule, so a 403 whose text mentions billing gets
    // the billing sentence, not the permission one.
    if (status == 402 || type == QLatin1String("billing_error") || containsAny(hay, {"billing", "payment"}))
        return QStringLiteral("Claude billing issue. Check Anthropic Console billing and workspace spend limits.");
    if (status == 403 || type == QLatin1String("permission_error"))
        return QStringLiteral("Claude API key does not have permission to use this resource or model.");
    if (status == 404 || type == QLatin1String("not_found_error"))
        return QStringLiteral("Claude model or endpoint not found.");
    if (status == 429 || type == QLatin1String("rate_limit_error"))
        return QStringLiteral("Claude rate limit reached. Retry shortly or reduce request frequency.");
    // 529 is Anthropic's own status for an overloaded service, not a standard HTTP one.
    if (status == 529 || type == QLatin1String("overloaded_error"))
        return QStringLiteral("Claude API is temporarily overloaded. Retry shortly.");
    return fallback.isEmpty() ? QStringLiteral("Claude request failed.") : fallback;
}

QString withClaudeLines(QString text, const QString& message, const QString& type) {
    if (!message.isEmpty())
        text += QStringLiteral("\nClaude: ") + message;
    if (!type.isEmpty())
        text += QStringLiteral("\nType: ") + type;
    return text;
}

} // namespace

QString describeOpenAiError(int status, const QJsonObject& error, const QString& fallback) {
    const QString message = errorMember(error, "message");
    const QString type = errorMember(error, "type").toLower();
    const QString code = errorMember(error, "code").toLower();
    // The fallback is searched as well, so an empty error object can still lead to a precise
    // sentence: status 429 with the fallback "insufficient_quota" gives the quota text, with no
    // provider lines after it.
    const QString hay = (message + QLatin1Char(' ') + type + QLatin1Char(' ') + code + QLatin1Char(' ') + fallback).toLower();
    // Has to come before the rules: "This model's maximum context length is 8192 tokens" contains
    // "model" and, with status 400, would otherwise be reported as a model not found.
    const QString text = isContextLengthError(hay) ? contextLengthText(QString::fromLatin1(openAiProvider))
                                                   : openAiRuleText(status, hay, fallback, composerWords);
    return withOpenAiLines(text, message, type, code);
}

QString describeClaudeError(int status, const QJsonObject& error, const QString& fallback) {
    const QString message = errorMember(error, "message");
    const QString type = errorMember(error, "type").toLower();
    const QString hay = (message + QLatin1Char(' ') + type + QLatin1Char(' ') + fallback).toLower();
    // A message such as "prompt is too long" with status 400 fits none of the Claude rules, so
    // without this test it would end in the fallback.
    const QString text = isContextLengthError(hay) ? contextLengthText(QString::fromLatin1(claudeProvider))
                                                   : claudeRuleText(status, type, hay, fallback);
    return withClaudeLines(text, message, type);
}

QString describeOpenAiConnectionError(int status, const QJsonObject& error, const QString& fallback) {
    const QString message = connectionMember(error, "message");
    const QString type = connectionMember(error, "type").toLower();
    const QString code = connectionMember(error, "code").toLower();
    // The fallback stays out of the search and serves only as the last resort. Status 429 with
    // {"message": "Slow down", "code": 429} gives the rejected sentence, then "OpenAI: Slow down"
    // and "Code: 429"; the missing type adds no line.
    const QString hay = (message + QLatin1Char(' ') + type + QLatin1Char(' ') + code).toLower();
    return withOpenAiLines(openAiRuleText(status, hay, fallback, connectionWords), message, type, code);
}

// Reads no code member, so a code in the error object neither affects the rule nor appears in the
// text.
QString describeClaudeConnectionError(int status, const QJsonObject& error, const QString& fallback) {
    const QString message = connectionMember(error, "message");
    const QString type = connectionMember(error, "type").toLower();
    const QString hay = (message + QLatin1Char(' ') + type).toLower();
    return withClaudeLines(claudeRuleText(status, type, hay, fallback), message, type);
}

} // namespace brantel::ai
