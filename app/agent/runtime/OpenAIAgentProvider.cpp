/*
 * Sends one prompt to the Responses endpoint and turns the HTTP exchange into an
 * AgentProviderResult. respond first refuses a missing key or an address the key may not travel
 * to, then builds the request, posts it and spins a local event loop until the reply finishes, the
 * time runs out or the program asks for a stop. Whatever arrived is capped in size before
 * readOpenAIReply fills the result. Failures are reported in result.error, and the network objects
 * live for a single call.
 */
#include "OpenAIAgentProvider.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include "AgentIdentifiers.h"
#include "AgentOpenAIReply.h"
#include "AgentToolGit.h"
#include "AiProviderRequest.h"
#include "Log.h"
#include "RequestGuard.h"
#include "UrlText.h"

namespace Agentic {

namespace {

// This is the wait for the whole reply; agentReplyWaitMs may put another value in its place.
constexpr int replyWaitMs = 45000;

QByteArray requestBody(const AgentProviderRequest& request) {
    QJsonObject body{{"model", request.model},
                     {"instructions", request.instructions},
                     {"input", request.input},
                     {"max_output_tokens", request.max_output_tokens},
                     {"store", false}};
    // The user and metadata keys are left out when empty instead of being sent as blank values.
    const QString user = request.user.trimmed();
    if (!user.isEmpty())
        body.insert(QStringLiteral("user"), user);
    if (!request.metadata.isEmpty())
        body.insert(QStringLiteral("metadata"), request.metadata);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace

OpenAIAgentProvider::OpenAIAgentProvider(const QString& apiKey, const QString& baseUrl)
    : apiKey(apiKey.trimmed()), baseUrl(baseUrl.trimmed()) {
    // this-> is required: the parameters have the same names as the members and are const, so a
    // bare baseUrl would mean the argument.
    if (this->baseUrl.isEmpty())
        this->baseUrl = defaultBaseUrl();
}

QString OpenAIAgentProvider::defaultBaseUrl() {
    return QStringLiteral("https://api.openai.com/v1");
}

QString OpenAIAgentProvider::providerId() const {
    return QStringLiteral("openai_responses");
}

AgentProviderResult OpenAIAgentProvider::respond(const AgentProviderRequest& request) {
    AgentProviderResult result;
    result.provider_id = providerId();
    result.model = request.model;
    if (apiKey.isEmpty()) {
        result.error = QStringLiteral("OpenAI API key is not configured.");
        return result;
    }
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    QString address = baseUrl;
    address.remove(trailingSlashes);
    const QUrl url(address + QStringLiteral("/responses"));
    // This has to stay ahead of addOpenAiKey and the post, so that a refused address sees neither
    // key nor prompt.
    if (!brantel::keyMayTravelTo(url)) {
        result.error = QStringLiteral("OpenAI API key is not sent to %1: the address must use https or be a loopback "
                                      "address. Check the OpenAI address in settings.json.")
                           .arg(url.toString(QUrl::RemoveUserInfo));
        return result;
    }

    const int waitMs = agentReplyWaitMs(replyWaitMs);
    QNetworkRequest networkRequest = brantel::ai::aiJsonRequest(url, waitMs, true);
    brantel::ai::addOpenAiKey(networkRequest, apiKey);
    networkRequest.setRawHeader("X-Client-Request-Id", newLowerUuid().toLatin1());
    const QByteArray body = requestBody(request);

    QNetworkAccessManager manager;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // The reply is a child of the manager on the stack, so each return below frees it without a
    // deleteLater.
    QNetworkReply* reply = manager.post(networkRequest, body);
    QByteArray replyBody;
    bool oversized = false;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Reads at most one byte beyond the cap. That extra byte tells a reply of exactly 16777216
        // bytes, which is accepted, from a longer one, which is aborted.
        replyBody += reply->read(maxReplyBytes + 1 - replyBody.size());
        if (replyBody.size() > maxReplyBytes && !oversized) {
            oversized = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A quitting program does not wait for the model: the turn answers from its evidence.
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, &loop, [&] {
        if (agentWorkStopRequested())
            loop.quit();
    });
    stopWatch.start(50);
    timer.start(waitMs);
    // A quit() issued before exec() has no effect, so a reply that is already finished or a stop
    // already requested must skip the loop.
    if (!reply->isFinished() && !agentWorkStopRequested())
        loop.exec();
    timer.stop();
    stopWatch.stop();
    if (reply->isRunning()) // the time-out, or the stop
        reply->abort();
    // Collects bytes still buffered when the reply finished. An aborted reply is closed, hence the
    // isOpen test, and the cap is applied again afterwards.
    if (!oversized && reply->isOpen())
        replyBody += reply->read(maxReplyBytes + 1 - replyBody.size());
    oversized = oversized || replyBody.size() > maxReplyBytes;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool failed = reply->error() != QNetworkReply::NoError;
    const QString networkError = reply->errorString();
    Vantorel::Log::infof("OpenAI responses request: %lld bytes sent, %lld bytes received, HTTP status %d\n",
                         static_cast<long long>(body.size()), static_cast<long long>(replyBody.size()), status);
    // Tested before parsing, so a cut-off body is not interpreted as an answer.
    if (oversized) {
        result.error = QStringLiteral("OpenAI reply exceeded 16 MiB.");
        return result;
    }
    readOpenAIReply(result, replyBody, status, failed, networkError);
    // The network layer's text names the request's URL, and a reply may quote it.
    result.error = brantel::withoutUrlUserInfo(result.error);
    return result;
}

} // namespace Agentic
