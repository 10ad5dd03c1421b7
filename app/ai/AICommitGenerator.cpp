/*
 * Turns a diff into an HTTP POST and the JSON reply into a commit message or an error text.
 * requestRemoteCommitMessage chooses the back-end and its body format, post sends it and files the
 * callback under the reply object, and onNetworkReply takes the callback out again when that reply
 * finishes. Several requests can be under way at once because the pending table is keyed by reply.
 * Both back-ends share one reply handler, which tells their formats apart by the keys in the JSON.
 */
#include "AICommitGenerator.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>

#include "AiRequestSettings.h"
#include "CommitMessageStyle.h"
#include "DicVar.h"
#include "Log.h"
#include "SettingsStores.h"

namespace brantel::ai {

namespace {

// Applies when the setting is missing, is not a number, or is zero or negative.
constexpr int defaultTimeoutMs = 120000;
const char* const defaultChatModel = "qwen2.5-coder-7b-instruct";

// The default name is used when the AI group or its model_name entry is absent; an entry that
// exists is taken as it stands. The null test on c_str() matters because its result goes straight
// to fromUtf8 with an explicit length.
QString chatModelName() {
    if (credentialsDocument.has("AI")) {
        Vantorel::DicVar* group = credentialsDocument.getVar("AI");
        if (group->has("model_name")) {
            const Vantorel::Str& value = group->get("model_name")->getValue();
            return QString::fromUtf8(value.c_str() ? value.c_str() : "", value.length());
        }
    }
    return QString::fromLatin1(defaultChatModel);
}

QByteArray chatRequestBody(const QString& diff) {
    const QString system = QStringLiteral("You are a professional assistant for generating Git commit messages. %1 "
                                          "Return only the final commit message. Do not include reasoning, analysis "
                                          "prose, labels, JSON, Markdown fences, or thinking text.")
                               .arg(commitMessageStyleInstruction());
    // The diff is joined with + and not through arg(), so a "%1" inside the patch stays as it is.
    const QString user = QStringLiteral("/no_think\nGenerate a Git commit message for this diff using the requested "
                                        "format. Return only the commit message:\n\n") +
                         diff;
    // With stream set to false the server sends one complete JSON document, which is what
    // onNetworkReply parses.
    const QJsonObject body{
        {QStringLiteral("model"), chatModelName()},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}},
                    QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), user}}}},
        {QStringLiteral("temperature"), 0.2},
        {QStringLiteral("max_tokens"), commitMessageMaxTokens(resolveCommitMessageStyle())},
        {QStringLiteral("stream"), false}};
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

QByteArray collaborationRequestBody(const QString& diff) {
    // Resolved once and used for both fields, so the style name and its instruction describe the
    // same style.
    const QString style = resolveCommitMessageStyle();
    const QJsonObject body{{QStringLiteral("diff"), diff},
                           {QStringLiteral("commit_message_style"), style},
                           {QStringLiteral("commit_message_style_instruction"), commitMessageStyleInstructionFor(style)}};
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

// The server's own words where its body carries them ("error"."message" or an "error" text),
// else the HTTP status, else the transport's reason.
QString failureReason(QNetworkReply* reply, const QByteArray& body) {
    // The transfer time-out aborts the reply with this error, and nothing else in this class
    // cancels one. It is tested first because a reply cut off midway may already have a status or
    // part of a body.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("No answer within %1 ms.").arg(AICommitGenerator::requestTimeoutMs());
    // {"error":{"message":"model not found"}} gives "model not found" and {"error":"busy"} gives
    // "busy". A body that is not JSON parses to an empty document, so the text stays empty and the
    // status is used.
    const QJsonValue error = QJsonDocument::fromJson(body).object().value(QStringLiteral("error"));
    const QString serverMessage =
        error.isObject() ? error.toObject().value(QStringLiteral("message")).toString() : error.toString();
    if (!serverMessage.trimmed().isEmpty())
        return serverMessage.trimmed();
    // The status is 0 when no HTTP answer arrived, for example after a refused connection. A reply
    // without a reason phrase leaves a space at the end, which trimmed() removes: "HTTP 503".
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status > 0)
        return QStringLiteral("HTTP %1 %2")
            .arg(status)
            .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
            .trimmed();
    return reply->errorString();
}

} // namespace

AICommitGenerator::AICommitGenerator(QObject* parent) : QObject(parent), network(new QNetworkAccessManager(this)) {}

bool AICommitGenerator::sendsInTheClear(const QUrl& url) {
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0 && !QHostAddress(host).isLoopback();
}

QString AICommitGenerator::cleanGeneratedMessage(const QString& text) {
    QStringList kept;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        // Quotes go only when they stand at both ends of the same line: "Fix crash" in quotes
        // loses them, while a line that merely ends in a quoted word keeps its quote.
        if (line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')))
            line = line.mid(1, line.size() - 2);
        kept.append(line);
    }
    return kept.join(QLatin1Char('\n'));
}

int AICommitGenerator::requestTimeoutMs() {
    bool ok = false;
    // toInt sets ok to false for empty or non-numeric text, so "abc", "0" and "-5" all lead to
    // 120000, while "30000" is used.
    const int value = readAiSetting("commit_message_timeout_ms").toInt(&ok);
    return ok && value > 0 ? value : defaultTimeoutMs;
}

void AICommitGenerator::requestRemoteCommitMessage(const QString& diff, Callback callback) {
    // The setting is compared exactly, letter case included; any other value leads to the
    // collaboration server.
    if (readAiSetting("ai_model") == QLatin1String("Llama Server")) {
        const QString address = readAiSetting("local_llm_address");
        if (address.isEmpty()) {
            Vantorel::Log::info("Llama server address not set!");
            return;
        }
        // The configured address is used whole, so it has to include the endpoint's path. The
        // collaboration branch below appends its own path to a base address.
        post(address, chatRequestBody(diff), std::move(callback));
        return;
    }
    if (!collaborationServerConfigured("Commit message generation", CollaborationRequest::CarriesNoAccount))
        return;
    const QString server = QString::fromUtf8(collaborationServerBaseUrl.c_str() ? collaborationServerBaseUrl.c_str() : "",
                                             collaborationServerBaseUrl.length());
    post(server + QStringLiteral("/generate_commit_message"), collaborationRequestBody(diff), std::move(callback));
}

void AICommitGenerator::post(const QString& address, const QByteArray& body, Callback callback) {
    const QUrl url(address);
    // A diff may hold secrets.
    if (sendsInTheClear(url))
        Vantorel::Log::warningf("Commit messages are requested from %s over plain http: the diff is sent unencrypted\n",
                                url.host().toUtf8().constData());
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Qt counts this time without any transferred bytes, and an expiry arrives as a finished reply
    // with an error, so the callback still runs.
    request.setTransferTimeout(requestTimeoutMs());
    QNetworkReply* reply = network->post(request, body);
    // The connection uses this object as its context: if the generator is destroyed first, the
    // handler is disconnected and the callback is dropped.
    pending.insert(reply, std::move(callback));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onNetworkReply(reply); });
}

void AICommitGenerator::onNetworkReply(QNetworkReply* reply) {
    // take() removes the entry, so a callback cannot run a second time and the table does not keep
    // a pointer to a reply about to be deleted. For a reply that is not in the table it returns an
    // empty function.
    const Callback callback = pending.take(reply);
    // Deletion is deferred because this runs inside the reply's own finished signal; the reply
    // stays readable until control is back in the event loop.
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body is the model's reply to a diff: only its size is logged.
    Vantorel::Log::infof("AI Response: HTTP %d, %d bytes\n", status, int(body.size()));
    if (reply->error() != QNetworkReply::NoError) {
        const QString reason = failureReason(reply, body);
        Vantorel::Log::errorf("Network error: %s\n", reason.toUtf8().constData());
        if (callback)
            callback(QStringLiteral("Error fetching commit message. ") + reason, false);
        return;
    }
    // Stays empty when the body is not a JSON object or has neither key, and that is reported
    // below as no message generated. "commit_message" is the collaboration server's format,
    // "choices" that of a chat completion, and the first wins if both are present.
    QString message;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        if (object.contains(QStringLiteral("commit_message")))
            message = cleanGeneratedCommitMessage(object.value(QStringLiteral("commit_message")).toString());
        else if (object.value(QStringLiteral("choices")).isArray())
            message = cleanGeneratedCommitMessage(extractChatCompletionText(object));
    }
    // Calling an empty std::function throws, so a request made without a callback ends here, its
    // reply having been logged.
    if (!callback)
        return;
    if (message.isEmpty())
        callback(QStringLiteral("AI could not generate a commit message."), false);
    else
        callback(message, true);
}

} // namespace brantel::ai
