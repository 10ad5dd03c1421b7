/*
 * Sends a short chat request or a model list query to an AI provider and turns the answer into a
 * result that can be shown. Callers first ask providerTestRefusal or modelListRefusal, where an
 * empty string means the request may go out; runProviderTest and queryModelList do not repeat
 * those checks. Both send through sendBounded, which blocks in a nested event loop until the reply
 * or the time limit, and then interpret the returned body. Apart from the time limits that tests
 * can override, nothing is kept between calls.
 */
#include "ProviderConnection.h"

#include "AiErrorText.h"
#include "AiProviderRequest.h"
#include "RequestGuard.h"
#include "SettingsStores.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace brantel::settings {

namespace {

// Zero means that the built-in limit applies. The two values are plain integers without locking.
int providerLimitForTesting = 0;
int agentServerLimitForTesting = 0;

const QLatin1String kLlamaServer("Llama Server");
const QLatin1String kOpenAi("OpenAI");
const QLatin1String kClaude("Claude");

// The body's first 220 characters with white space simplified.
QString snippetOf(const QByteArray& body) {
    // Decoding comes before cutting, so the limit counts characters and cannot split a multi-byte
    // one. White space is collapsed last, which can make the result shorter than 220.
    return QString::fromUtf8(body).left(220).simplified();
}

// Returns an empty string when the key may be sent. The address in the message is shown without
// user name and password.
QString keyRefusal(const QString& vendor, const QString& field, const QUrl& url) {
    if (keyMayTravelTo(url))
        return QString();
    return QStringLiteral("%1 API key is not sent to %2: the address must use https or be a loopback address. "
                          "Check the %3 field.")
        .arg(vendor, url.toString(QUrl::RemoveUserInfo), field);
}

QUrl openAiModelsUrl() {
    return QUrl(openAiBaseUrl() + QStringLiteral("/v1/models"));
}

QUrl anthropicModelsUrl() {
    return QUrl(anthropicBaseUrl() + QStringLiteral("/v1/models"));
}

// A JSON number gives an empty string from toString(), so it is formatted separately: a code of
// 429 becomes "429". Missing, null and structured values come out empty.
QString textOf(const QJsonValue& value) {
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 16) : value.toString();
}

// The error object of a provider other than OpenAI and Claude, folded into the error text.
QString composedError(QString error, const QJsonObject& object) {
    const QString message = textOf(object.value(QLatin1String("message"))).trimmed();
    const QString type = textOf(object.value(QLatin1String("type"))).trimmed();
    const QString code = textOf(object.value(QLatin1String("code"))).trimmed();
    // Appends to the transport error instead of replacing it: error "E" with message "m", type "t"
    // and code 429 gives "E | m | type=t | code=429".
    if (error.isEmpty())
        error = message;
    else if (!message.isEmpty())
        error += QStringLiteral(" | ") + message;
    if (!type.isEmpty())
        error += QStringLiteral(" | type=%1").arg(type);
    if (!code.isEmpty())
        error += QStringLiteral(" | code=%1").arg(code);
    return error;
}

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Blocks the caller but keeps dispatching events, user input included, so code that calls this
// must cope with being re-entered while it waits. Any verb other than "GET" is sent as a POST.
// Failures are reported in the result: timedOut for the limit, failed for a network or HTTP error.
BoundedReply sendBounded(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body, int limitMs,
                         int abortWaitMs) {
    BoundedReply result;
    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = verb == "GET" ? manager.get(request) : manager.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer); // a coarse timer may end the wait up to 5% early
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        loop.quit();
    });
    limit.start(limitMs);
    // A reply that is already finished has emitted its signal, and the loop would then run until
    // the limit and report a timeout.
    if (!reply->isFinished())
        loop.exec();
    limit.stop();
    // The reply may finish just as the limit fires, and then there is nothing left to abort;
    // timedOut stays set all the same.
    if (result.timedOut && !reply->isFinished()) {
        reply->abort();
        if (!reply->isFinished()) {
            // Normally abort() finishes the reply at once. If it does not, this second loop waits
            // for the signal, but for abortWaitMs at most, so the function still returns.
            QEventLoop abortLoop;
            QObject::connect(reply, &QNetworkReply::finished, &abortLoop, &QEventLoop::quit);
            QTimer::singleShot(abortWaitMs, &abortLoop, &QEventLoop::quit);
            abortLoop.exec();
        }
    }
    // Measured after the abort, so on a timeout the latency can exceed the limit.
    result.latencyMs = clock.elapsed();
    // Becomes 0 when no HTTP status was received, for example after a refused connection.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An aborted reply is closed and cannot be read; the body then stays empty.
    if (reply->isOpen())
        result.body = reply->readAll();
    result.failed = reply->error() != QNetworkReply::NoError;
    result.errorString = reply->errorString();
    // Direct deletion is possible because the loops have returned and no signal of the reply is
    // being handled. Everything needed was copied into result before.
    delete reply;
    return result;
}

int providerTimeLimitMs() {
    return providerLimitForTesting > 0 ? providerLimitForTesting : 8000;
}

int agentServerTimeLimitMs() {
    return agentServerLimitForTesting > 0 ? agentServerLimitForTesting : 7000;
}

// A value of zero or less restores the built-in limit for that kind of request.
void setConnectionTimeLimitsForTesting(int providerMs, int agentServerMs) {
    providerLimitForTesting = providerMs;
    agentServerLimitForTesting = agentServerMs;
}

QString providerDisplayName(const QString& provider) {
    return provider == kLlamaServer ? QStringLiteral("Llama server") : provider;
}

QString providerTestTitle(const QString& provider) {
    return provider + QStringLiteral(" Test");
}

// Returns the reason why a test cannot start, or an empty string. The Llama server is checked for
// a usable address only, since no key goes to it; for OpenAI and Claude the key must be present
// and allowed to travel to the very address the test will use.
QString providerTestRefusal(const ProviderTestInput& input) {
    if (input.provider == kLlamaServer) {
        const QString address = input.address.trimmed();
        if (address.isEmpty())
            return QStringLiteral("Local LLM Address is empty.");
        const QUrl url(address);
        // The scheme and host need their own tests: "box:8080" parses with "box" as the scheme and
        // no host, and is refused for that.
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
            return QStringLiteral("Local LLM Address is not a valid URL.");
        return QString();
    }
    if (input.provider == kOpenAi) {
        if (input.key.trimmed().isEmpty())
            return QStringLiteral("OpenAI API key is empty.");
        return keyRefusal(kOpenAi, QStringLiteral("OpenAI Address"), ai::openAiChatCompletionsUrl());
    }
    if (input.provider == kClaude) {
        if (input.key.trimmed().isEmpty())
            return QStringLiteral("Claude API key is empty.");
        return keyRefusal(kClaude, QStringLiteral("Anthropic Address"), ai::anthropicMessagesUrl());
    }
    return QStringLiteral("Connectivity test is available for OpenAI, Claude, and Llama Server.");
}

// Expects input that providerTestRefusal has accepted. A provider other than Claude and OpenAI is
// handled as a Llama server, with the address taken from the input.
ProviderTestResult runProviderTest(const ProviderTestInput& input) {
    ProviderTestResult result;
    const bool claude = input.provider == kClaude;
    const bool openAi = input.provider == kOpenAi;
    QString model = input.model.trimmed();
    if (model.isEmpty())
        model = claude ? QStringLiteral("claude-sonnet-4-6")
                       : openAi ? QStringLiteral("gpt-5.2-chat-latest") : QStringLiteral("qwen2.5-coder-7b-instruct");
    const QUrl url = claude ? ai::anthropicMessagesUrl() : openAi ? ai::openAiChatCompletionsUrl() : QUrl(input.address.trimmed());
    result.url = url.toString();
    result.model = model;

    QJsonObject body{{QStringLiteral("model"), model}};
    const QJsonObject user{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), QStringLiteral("Reply with OK")}};
    // Claude takes the system text as a member of the request, while the other two expect it as
    // the first message with the role "system".
    if (claude) {
        body.insert(QStringLiteral("max_tokens"), 16);
        body.insert(QStringLiteral("system"), QStringLiteral("You are an API health check endpoint. Reply briefly."));
        body.insert(QStringLiteral("messages"), QJsonArray{user});
    } else {
        body.insert(QStringLiteral("temperature"), 0);
        body.insert(QStringLiteral("max_completion_tokens"), 16);
        const QString system = openAi ? QStringLiteral("You are an API health check endpoint. Reply briefly.")
                                      : QStringLiteral("You are a health check endpoint. Reply briefly.");
        body.insert(QStringLiteral("messages"),
                    QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}}, user});
    }
    QNetworkRequest request = ai::aiJsonRequest(url, 0, true);
    const QString key = input.key.trimmed();
    // For a Llama server, a key present in the input is ignored.
    if (openAi)
        ai::addOpenAiKey(request, key);
    else if (claude)
        ai::addAnthropicKey(request, key);

    const BoundedReply reply = sendBounded(request, "POST", compact(body), providerTimeLimitMs());
    result.status = reply.status;
    result.latencyMs = reply.latencyMs;
    result.reply = snippetOf(reply.body);
    // The timeout is tested first because aborting also marks the reply as failed, and the text of
    // a cancelled operation would hide the real cause.
    if (reply.timedOut)
        result.error = QStringLiteral("Timed out after %1 ms.").arg(providerTimeLimitMs());
    else if (reply.failed)
        result.error = reply.errorString;

    bool errorObject = false;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        const QJsonValue error = object.value(QLatin1String("error"));
        if (object.value(QLatin1String("choices")).isArray()) {
            // On an empty array at(0) yields an undefined value, so the checks below fail and the
            // body snippet remains the reply.
            const QJsonValue first = object.value(QLatin1String("choices")).toArray().at(0);
            if (first.isObject()) {
                const QJsonObject choice = first.toObject();
                if (choice.value(QLatin1String("message")).isObject()) {
                    const QJsonObject message = choice.value(QLatin1String("message")).toObject();
                    if (message.contains(QLatin1String("content")))
                        result.reply = message.value(QLatin1String("content")).toString().simplified();
                } else if (choice.value(QLatin1String("text")).isString()) {
                    result.reply = choice.value(QLatin1String("text")).toString().simplified();
                }
            }
        } else if (!error.isUndefined()) {
            errorObject = true;
            if (error.isObject()) {
                const QJsonObject details = error.toObject();
                result.reply = QString::fromUtf8(compact(details));
                // The transport error set earlier is passed in, so the description can combine it
                // with the details from the service.
                if (openAi)
                    result.error = ai::describeOpenAiConnectionError(reply.status, details, result.error);
                else if (claude)
                    result.error = ai::describeClaudeConnectionError(reply.status, details, result.error);
                else
                    result.error = composedError(result.error, details);
            } else {
                result.reply = QString::fromUtf8(compact(object));
            }
        } else if (object.value(QLatin1String("content")).isArray()) {
            QStringList texts;
            // Only non-empty blocks of type "text" count: "OK", a block of another type and "done"
            // give "OK done". Without any text block the snippet stays.
            for (const QJsonValue& block : object.value(QLatin1String("content")).toArray()) {
                const QJsonObject part = block.toObject();
                const QString text = part.value(QLatin1String("text")).toString().trimmed();
                if (block.isObject() && part.value(QLatin1String("type")).toString() == QLatin1String("text") && !text.isEmpty())
                    texts << text;
            }
            if (!texts.isEmpty())
                result.reply = texts.join(QLatin1Char(' ')).simplified();
        }
    }
    // A reply that carries an error object failed, also under a 200 status.
    result.success = !reply.timedOut && !reply.failed && !errorObject;
    return result;
}

// Checks the model list address, not the chat address, because that is where queryModelList sends
// the key.
QString modelListRefusal(ModelVendor vendor, const QString& key) {
    const bool openAi = vendor == ModelVendor::OpenAi;
    if (key.trimmed().isEmpty())
        return openAi ? QStringLiteral("OpenAI API key is empty.") : QStringLiteral("Claude API key is empty.");
    return openAi ? keyRefusal(kOpenAi, QStringLiteral("OpenAI Address"), openAiModelsUrl())
                  : keyRefusal(kClaude, QStringLiteral("Anthropic Address"), anthropicModelsUrl());
}

ModelListResult queryModelList(ModelVendor vendor, const QString& key) {
    const bool openAi = vendor == ModelVendor::OpenAi;
    QNetworkRequest request(openAi ? openAiModelsUrl() : anthropicModelsUrl());
    request.setRawHeader("Accept", "application/json");
    if (openAi)
        ai::addOpenAiKey(request, key.trimmed());
    else
        ai::addAnthropicKey(request, key.trimmed());
    const BoundedReply reply = sendBounded(request, "GET", QByteArray(), providerTimeLimitMs());

    ModelListResult result;
    result.status = reply.status;
    result.latencyMs = reply.latencyMs;
    result.snippet = snippetOf(reply.body);
    // A body that is not a JSON object gives an empty object here, so a reply without a network
    // error ends as an unexpected response below.
    const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
    const QJsonValue error = object.value(QLatin1String("error"));
    if (reply.timedOut) {
        result.error = QStringLiteral("Request timed out after %1 ms.").arg(providerTimeLimitMs());
    } else if (reply.failed || error.isObject()) {
        // A service error object fails the list also when it comes with a 200 status.
        if (error.isObject())
            result.error = openAi ? ai::describeOpenAiConnectionError(reply.status, error.toObject(), reply.failed ? reply.errorString : QString())
                                  : ai::describeClaudeConnectionError(reply.status, error.toObject(), reply.failed ? reply.errorString : QString());
        else
            result.error = reply.errorString;
    } else if (!object.value(QLatin1String("data")).isArray()) {
        result.error = openAi ? QStringLiteral("OpenAI returned an unexpected models response.")
                              : QStringLiteral("Claude returned an unexpected models response.");
    }
    // With an error set, the ids stay empty; callers get either a message or a list, which may
    // itself be empty.
    if (!result.error.isEmpty())
        return result;
    for (const QJsonValue& entry : object.value(QLatin1String("data")).toArray()) {
        const QString id = entry.toObject().value(QLatin1String("id")).toString().trimmed();
        const bool wanted = openAi ? isChatModelId(id) : id.toLower().startsWith(QLatin1String("claude"));
        // The first occurrence of a repeated id is kept. The comparison is case-sensitive, unlike
        // the sort that follows.
        if (wanted && !result.ids.contains(id))
            result.ids << id;
    }
    // Ids that differ only in case compare as equal, and the stable sort leaves them in the order
    // the service sent.
    std::stable_sort(result.ids.begin(), result.ids.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return result;
}

// Judges by name alone, and the exclusions must run before the prefixes: "gpt-4o-audio-preview"
// begins with "gpt" but is dropped for "audio", while "o3-mini" passes.
bool isChatModelId(const QString& text) {
    const QString id = text.trimmed().toLower();
    if (id.isEmpty())
        return false;
    // The words match anywhere in the lower-cased id, so a new one must not occur inside the name
    // of a chat model.
    static const char* const excluded[] = {"audio", "realtime", "tts", "transcribe", "transcription", "dall", "image",
                                           "vision", "video", "sora", "whisper", "embedding", "moderation", "search-preview"};
    for (const char* word : excluded)
        if (id.contains(QLatin1String(word)))
            return false;
    // The single letter "o" lets many names through, so it depends on the list above:
    // "omni-moderation-latest" is stopped there by "moderation".
    return id.startsWith(QLatin1String("gpt")) || id.startsWith(QLatin1String("chatgpt")) ||
           id.startsWith(QLatin1Char('o')) || id.contains(QLatin1String("codex"));
}

} // namespace brantel::settings
