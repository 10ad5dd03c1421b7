/*
 * Talks to the agent server over HTTP: single requests that each end in a success or a failure
 * signal, and one long-lived event stream. A request is checked for usable ids and for whether the
 * token may travel to the base URL, and a refused one fails through the event loop just like a
 * real reply. Stream bytes collect in a buffer that is cut into blocks at blank lines, and each
 * block with data becomes one event signal. Handlers may close or replace the stream from within a
 * signal, so the stream code clears its state before it reports an end and compares a generation
 * counter after it has called out.
 */
#include "AgentServerClient.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstring>

#include "RequestGuard.h"
#include "UrlText.h"

namespace Agentic {

namespace {

// Invalid JSON, an empty body and a top-level array all give an empty object, so callers can look
// up keys without further checks.
QJsonObject jsonObjectOf(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

// The reply's "error" text, else its body, else the network layer's text, which names the
// request's URL: without the user-info of any URL in it, as it reaches the status line and the
// saved run.
QString replyErrorMessage(const QByteArray& body, const QNetworkReply* reply)
{
    const QJsonValue error = jsonObjectOf(body).value(QLatin1String("error"));
    if (error.isString() && !error.toString().trimmed().isEmpty())
        return brantel::withoutUrlUserInfo(error.toString().trimmed());
    // Reached when "error" is missing, blank or not a string; the whole body is then shown as it
    // came.
    const QString text = QString::fromUtf8(body).trimmed();
    if (!text.isEmpty())
        return brantel::withoutUrlUserInfo(text);
    return brantel::withoutUrlUserInfo(reply->errorString());
}

// 0 when no HTTP response arrived, for example after a refused connection, because the attribute
// is then invalid.
int httpStatusOf(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// One id as one path segment: "../", "?" or "#" in an id cannot change the endpoint.
QString segment(const QString& id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString emptyIdText(const QString& what)
{
    return QStringLiteral("No usable %1 id was given; nothing was sent.").arg(what);
}

// Blank, "." and ".." cannot stand as one segment of their own.
bool unusableId(const QString& id)
{
    return id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..");
}

} // namespace

AgentServerClient::AgentServerClient(QObject* parent) : QObject(parent)
{
    // Single shot, because the callback decides itself whether to start again.
    streamSilence.setSingleShot(true);
    connect(&streamSilence, &QTimer::timeout, this, [this] {
        // Bytes came since the timer started: wait for the rest of the silence limit.
        const qint64 left = silenceLimitMs - lastStreamBytes.elapsed();
        // With a limit of 90 s and the last bytes 30 s after the start, the timer fires at 90 s,
        // finds 60 s of silence and waits for the remaining 30 s.
        if (left > 0) {
            streamSilence.start(int(left));
            return;
        }
        failStream(QStringLiteral("The event stream sent nothing for %1 s.").arg(silenceLimitMs / 1000.0),
                   eventStream ? httpStatusOf(eventStream) : 0, QJsonObject());
    });
}

// A stream that is still open is aborted here, while the members it uses are alive, and its
// listeners get a last eventStreamDisconnected.
AgentServerClient::~AgentServerClient()
{
    disconnectEventStream();
}

// An empty URL is ignored and the previous base stays. Requests already under way keep the URL
// they were built with.
void AgentServerClient::setBaseUrl(const QUrl& url)
{
    if (!url.isEmpty())
        base = url;
}

void AgentServerClient::setToken(const QString& value)
{
    // Trimming removes a line break pasted along with the token, which does not belong in a
    // header. A blank token counts as none.
    token = value.trimmed();
}

// For texts that reach the user: a name or password written into the base URL is left out.
QUrl AgentServerClient::displayBaseUrl() const
{
    return base.adjusted(QUrl::RemoveUserInfo);
}

// Both values are in milliseconds. Request time-outs apply to requests built afterwards, whereas
// an open stream's timer compares with the new silence limit when it next fires.
void AgentServerClient::setTimeouts(int requestMs, int streamSilenceMs)
{
    requestTimeoutMs = requestMs;
    silenceLimitMs = streamSilenceMs;
}

QUrl AgentServerClient::urlForPath(const QString& path) const
{
    QString text = base.toString();
    // Exactly one slash must join the two parts: a base ending in "/api/" and the path "/v1/x"
    // give "/api/v1/x". Any path prefix in the base is kept, which resolving the path as a
    // relative URL would lose.
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (!path.startsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return QUrl(text + path, QUrl::TolerantMode);
}

QString AgentServerClient::farTokenText() const
{
    return QStringLiteral("The agent server token is sent only over https or to this machine; nothing was sent to %1.")
        .arg(displayBaseUrl().toString());
}

// Without a token there is nothing to protect and any base will do. buildRequest does not repeat
// this check, so each method that sends has to ask here first.
bool AgentServerClient::mayCarryToken() const
{
    return token.isEmpty() || brantel::keyMayTravelTo(base);
}

QNetworkRequest AgentServerClient::buildRequest(const QString& path, const QByteArray& accept) const
{
    QNetworkRequest request(urlForPath(path));
    request.setRawHeader("Accept", accept);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // The request may carry the token, so where a redirect can lead matters here as much as the
    // base URL does.
    brantel::keepRedirectsOnOrigin(request);
    return request;
}

// Each failure is reported twice: once in general form and once with the run and item ids, by
// which a listener can match it to its own request.
void AgentServerClient::fail(const Subject& subject, const QString& message, int status, const QJsonObject& response)
{
    emit requestFailed(subject.operation, message, status, response);
    emit requestFailedFor(subject.operation, subject.runId, subject.itemId, message, status, response);
}

void AgentServerClient::failLater(const Subject& subject, const QString& message)
{
    // Asynchronous like a reply: the caller finishes its own step before it hears back.
    QTimer::singleShot(0, this, [this, subject, message] { fail(subject, message, 0, QJsonObject()); });
}

// Takes over the reply and deletes it after reporting. Exactly one of fail and onSuccess runs; a
// successful reply whose body is not a JSON object still counts as success and passes an empty
// object.
void AgentServerClient::watchJsonReply(QNetworkReply* reply, const Subject& subject, JsonHandler onSuccess)
{
    connect(reply, &QNetworkReply::finished, this, [this, reply, subject, onSuccess = std::move(onSuccess)] {
        // An aborted reply, for example after the transfer time-out, can already be closed, and
        // reading from a closed device only yields a warning.
        const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
        const int status = httpStatusOf(reply);
        const QJsonObject object = jsonObjectOf(body);
        if (reply->error() != QNetworkReply::NoError || status >= 400)
            fail(subject, replyErrorMessage(body, reply), status, object);
        else
            onSuccess(object);
        // Deletion is deferred because this code runs inside the reply's own signal.
        reply->deleteLater();
    });
}

void AgentServerClient::getJson(const Subject& subject, const QString& path, JsonHandler onSuccess)
{
    // The check comes before the request is built, so neither the token nor the path leaves the
    // machine when it fails.
    if (!mayCarryToken())
        return failLater(subject, farTokenText());
    QNetworkRequest request = buildRequest(path, "application/json");
    request.setTransferTimeout(requestTimeoutMs);
    watchJsonReply(network.get(request), subject, std::move(onSuccess));
}

void AgentServerClient::postJson(const Subject& subject, const QString& path, const QJsonObject& body,
                                 JsonHandler onSuccess)
{
    if (!mayCarryToken())
        return failLater(subject, farTokenText());
    QNetworkRequest request = buildRequest(path, "application/json");
    request.setTransferTimeout(requestTimeoutMs);
    watchJsonReply(network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)), subject,
                   std::move(onSuccess));
}

void AgentServerClient::createRun(const QJsonObject& request)
{
    // The server's run id does not exist yet, so the caller's client_run_id identifies this
    // request in failures and in runCreatedFor.
    const Subject subject{QStringLiteral("createRun"), request.value(QLatin1String("client_run_id")).toString(), {}};
    postJson(subject, QStringLiteral("/v1/agent-runs"), request, [this, subject](const QJsonObject& reply) {
        const QJsonValue id = reply.value(QLatin1String("run_id"));
        // A missing run_id, or one that is not a string, gives an empty id. Both signals are still
        // emitted, so listeners have to handle that case.
        const QString runId = id.isString() ? id.toString() : QString();
        emit runCreated(runId, reply);
        emit runCreatedFor(subject.runId, runId, reply);
    });
}

void AgentServerClient::fetchRun(const QString& runId)
{
    // The trimmed id is used in the URL and in the signals, so listeners should compare with that
    // form and not with the text they passed in.
    const QString id = runId.trimmed();
    const Subject subject{QStringLiteral("fetchRun"), id, {}};
    if (unusableId(id))
        return failLater(subject, emptyIdText(QStringLiteral("run")));
    getJson(subject, QStringLiteral("/v1/agent-runs/%1").arg(segment(id)),
            [this, id](const QJsonObject& reply) { emit runFetched(id, reply); });
}

void AgentServerClient::fetchArtifacts(const QString& runId)
{
    const QString id = runId.trimmed();
    const Subject subject{QStringLiteral("fetchArtifacts"), id, {}};
    if (unusableId(id))
        return failLater(subject, emptyIdText(QStringLiteral("run")));
    getJson(subject, QStringLiteral("/v1/agent-runs/%1/artifacts").arg(segment(id)), [this, id](const QJsonObject& reply) {
        // A reply without an "artifacts" array is reported as an empty list, not as a failure.
        emit artifactsFetched(id, reply.value(QLatin1String("artifacts")).toArray());
    });
}

// Has its own reply handling because an artifact is passed on as raw bytes with its content type,
// not parsed as JSON. Only an error body is tried as JSON.
void AgentServerClient::fetchArtifact(const QString& runId, const QString& artifactId)
{
    const QString run = runId.trimmed();
    const QString artifact = artifactId.trimmed();
    const Subject subject{QStringLiteral("fetchArtifact"), run, artifact};
    if (unusableId(run) || unusableId(artifact))
        return failLater(subject, emptyIdText(unusableId(run) ? QStringLiteral("run") : QStringLiteral("artifact")));
    if (!mayCarryToken())
        return failLater(subject, farTokenText());
    // Both ids go in through one arg call. An encoded id can contain "%2F", and a second chained
    // call would take its "%2" for the placeholder.
    QNetworkRequest request =
        buildRequest(QStringLiteral("/v1/agent-runs/%1/artifacts/%2").arg(segment(run), segment(artifact)), "*/*");
    request.setTransferTimeout(requestTimeoutMs);
    QNetworkReply* reply = network.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, subject] {
        const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
        const int status = httpStatusOf(reply);
        if (reply->error() != QNetworkReply::NoError || status >= 400)
            fail(subject, replyErrorMessage(body, reply), status, jsonObjectOf(body));
        else
            emit artifactFetched(subject.runId, subject.itemId, body,
                                 reply->header(QNetworkRequest::ContentTypeHeader).toString());
        reply->deleteLater();
    });
}

// The decision object is sent as the body without changes. On failure the approval id is reported
// as the item id, so a listener can tell which approval it was.
void AgentServerClient::submitApproval(const QString& runId, const QString& approvalId, const QJsonObject& decision)
{
    const QString run = runId.trimmed();
    const QString approval = approvalId.trimmed();
    const Subject subject{QStringLiteral("submitApproval"), run, approval};
    if (unusableId(run) || unusableId(approval))
        return failLater(subject, emptyIdText(unusableId(run) ? QStringLiteral("run") : QStringLiteral("approval")));
    postJson(subject, QStringLiteral("/v1/agent-runs/%1/approvals/%2").arg(segment(run), segment(approval)), decision,
             [this, run, approval](const QJsonObject& reply) { emit approvalSubmitted(run, approval, reply); });
}

void AgentServerClient::connectEventStream(const QString& runId)
{
    const QString id = runId.trimmed();
    // An unusable id changes nothing: a stream that is already open goes on, and no signal is
    // emitted.
    if (unusableId(id))
        return;
    // There is at most one stream. The old one is closed first, so its disconnected signal
    // precedes the connected signal of the new one.
    disconnectEventStream();
    eventStreamRunId = id;
    eventBuffer.clear();
    eventScanFrom = 0;
    // The refusal goes through the same signals as a real stream: connected now, then failed and
    // disconnected from the event loop. Until then the run id is set while there is no reply.
    if (!mayCarryToken()) {
        emit eventStreamConnected(id);
        const QString message = farTokenText();
        QTimer::singleShot(0, this, [this, id, message] {
            // By now the caller may have disconnected, chosen another run or opened a real stream;
            // the pending refusal is then out of date and says nothing.
            if (eventStreamRunId != id || eventStream)
                return;
            eventStreamRunId.clear();
            emit eventStreamFailed(id, message, 0, QJsonObject());
            emit eventStreamDisconnected(id);
        });
        return;
    }
    // No transfer time-out: a stream may run for as long as the run; silence is watched instead.
    eventStream = network.get(buildRequest(QStringLiteral("/v1/agent-runs/%1/events").arg(segment(id)), "text/event-stream"));
    connect(eventStream, &QNetworkReply::readyRead, this, &AgentServerClient::onEventStreamReadyRead);
    connect(eventStream, &QNetworkReply::finished, this, &AgentServerClient::onEventStreamFinished);
    // The clock and the timer start with the request, so a server that accepts the connection but
    // never answers is caught by the silence limit too.
    lastStreamBytes.start();
    streamSilence.start(silenceLimitMs);
    // Means that the request is on its way, not that the server has answered. A refusal by the
    // server arrives later as eventStreamFailed.
    emit eventStreamConnected(id);
}

void AgentServerClient::onEventStreamReadyRead()
{
    // A signal from a reply that is no longer the current stream must not add bytes to the new
    // stream's buffer.
    if (!eventStream || sender() != eventStream)
        return;
    lastStreamBytes.start(); // restarting the timer on every read would cost more than the read
    eventBuffer += eventStream->readAll();
    processEventBuffer();
}

// Cuts complete blocks from the front of the buffer and keeps the unfinished rest. "data: 1" plus
// one line feed gives no event yet, and the scan position stays at 7, on that feed. When a second
// feed arrives, the block is bytes 0 to 6 and both feeds are dropped.
void AgentServerClient::processEventBuffer()
{
    // closeStream raises the counter. The loop compares it before it touches bytes again, because
    // a handler that closes the stream also clears the buffer this pointer refers to.
    const quint64 generation = streamGeneration;
    const char* bytes = eventBuffer.constData();
    const qsizetype size = eventBuffer.size();
    qsizetype consumed = 0;
    // Starts where the last call stopped, so a large block that arrives in many small reads is not
    // scanned from its beginning each time.
    qsizetype at = std::max<qsizetype>(0, eventScanFrom);
    // One pass over the line feeds: the separator is "\n\n" or "\r\n\r\n", whichever starts first.
    while (streamGeneration == generation) {
        const void* hit = at < size ? std::memchr(bytes + at, '\n', size_t(size - at)) : nullptr;
        if (!hit) {
            at = size;
            break;
        }
        const qsizetype feed = static_cast<const char*>(hit) - bytes;
        if (feed + 1 >= size) {
            // Stays on this feed and not behind it, or a separator split between two reads would
            // be missed.
            at = feed;
            break; // the next byte decides
        }
        qsizetype start = -1;
        qsizetype length = 0;
        if (bytes[feed + 1] == '\n') {
            start = feed;
            length = 2;
        } else if (feed - 1 >= consumed && bytes[feed - 1] == '\r' && bytes[feed + 1] == '\r') {
            if (feed + 2 >= size) {
                at = feed;
                break;
            }
            if (bytes[feed + 2] == '\n') {
                start = feed - 1;
                length = 4;
            }
        }
        // A single line feed only ends a line inside the block, so the search goes on behind it.
        if (start < 0) {
            at = feed + 1;
            continue;
        }
        const QByteArrayView block(bytes + consumed, start - consumed);
        // The positions are moved on before the handler runs, so they are right for the next round
        // whatever the handler does.
        consumed = start + length;
        at = consumed;
        processEventBlock(block);
    }
    if (streamGeneration != generation)
        return; // a handler closed or replaced the stream; its buffer is gone
    // All finished blocks are removed in one step, which avoids shifting the rest of the buffer
    // once per event. The scan position is then made relative to the new start.
    eventBuffer.remove(0, consumed);
    eventScanFrom = at - consumed;
    // Only the unfinished block is left at this point, so the limit applies to one block and not
    // to the sum of events in a read. It bounds the memory a stream without blank lines can take.
    if (eventBuffer.size() > maxEventBlockBytes)
        failStream(QStringLiteral("Event stream block exceeds 8 MiB."), eventStream ? httpStatusOf(eventStream) : 0,
                   QJsonObject());
}

// Joins the block's "data:" lines with line feeds and emits one event. Comment lines and other
// fields such as "event:" or "id:" are skipped. An object split over two data lines still parses,
// because a line feed between JSON tokens is plain white space.
void AgentServerClient::processEventBlock(QByteArrayView block)
{
    QByteArray data;
    bool any = false;
    qsizetype start = 0;
    // The comparison includes the size so that a last line without a line feed, even an empty one,
    // is visited; start then becomes size + 1 and ends the loop.
    while (start <= block.size()) {
        qsizetype end = block.indexOf('\n', start);
        if (end < 0)
            end = block.size();
        QByteArrayView line = block.sliced(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith(':') || line.trimmed().isEmpty())
            continue;
        if (!line.startsWith("data:"))
            continue;
        line = line.sliced(5);
        // Only one blank after the colon belongs to the format; further blanks are data.
        if (line.startsWith(' '))
            line = line.sliced(1);
        // The flag, not the length of data, decides: an empty first data line still counts and is
        // followed by a line feed.
        if (any)
            data += '\n';
        data += line;
        any = true;
    }
    // A block of comments only, as servers send to keep a connection alive, produces no event. Its
    // bytes have restarted the silence clock all the same.
    if (data.trimmed().isEmpty())
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    QJsonObject event;
    // Data that is not JSON, an array or an empty object does not get lost: the listener receives
    // it as text under "raw".
    if (error.error == QJsonParseError::NoError && document.isObject() && !document.object().isEmpty())
        event = document.object();
    else
        event.insert(QStringLiteral("raw"), QString::fromUtf8(data));
    emit eventReceived(eventStreamRunId, event);
}

void AgentServerClient::onEventStreamFinished()
{
    QNetworkReply* reply = eventStream;
    if (!reply || sender() != reply)
        return;
    const QString runId = eventStreamRunId;
    // Bytes that came with the end of the reply are handled before the stream is closed, so the
    // last events are delivered ahead of the disconnected signal.
    const QByteArray rest = reply->readAll();
    if (!rest.isEmpty()) {
        eventBuffer += rest;
        processEventBuffer();
        if (eventStream != reply)
            return; // closed by a handler or by the block limit
    }
    const int status = httpStatusOf(reply);
    // A cancelled reply is treated as a normal end and reports only the disconnect. Aborts by
    // closeStream do not come here at all, since it cuts the connections first.
    const bool failed = reply->error() != QNetworkReply::NoError && reply->error() != QNetworkReply::OperationCanceledError;
    // An error body arrives like stream bytes: what no event consumed is the error's text.
    const QString message = failed ? replyErrorMessage(eventBuffer, reply) : QString();
    const QJsonObject response = failed ? jsonObjectOf(eventBuffer) : QJsonObject();
    // Status, message, response and run id are taken before this call, because it clears the
    // buffer and the id and gives up the reply. A last block without its closing blank line is
    // dropped here.
    closeStream();
    if (failed)
        emit eventStreamFailed(runId, message, status, response);
    if (!runId.isEmpty())
        emit eventStreamDisconnected(runId);
}

// The one place where stream state is reset. It emits nothing, so callers copy the run id first
// and report afterwards.
void AgentServerClient::closeStream()
{
    ++streamGeneration;
    streamSilence.stop();
    QNetworkReply* reply = eventStream;
    // The member is cleared, and the signals are cut below, before abort, because abort emits
    // finished at once and would otherwise re-enter this class.
    eventStream = nullptr;
    eventStreamRunId.clear();
    eventBuffer.clear();
    eventScanFrom = 0;
    if (!reply)
        return;
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning())
        reply->abort();
    // Deferred because this can run inside one of the reply's own signals, for instance when an
    // event handler disconnects.
    reply->deleteLater();
}

void AgentServerClient::failStream(const QString& message, int status, const QJsonObject& response)
{
    const QString runId = eventStreamRunId;
    // Closing comes before the signals, so a handler finds no stream and can connect again at
    // once.
    closeStream();
    emit eventStreamFailed(runId, message, status, response);
    if (!runId.isEmpty())
        emit eventStreamDisconnected(runId);
}

void AgentServerClient::disconnectEventStream()
{
    // A run id without a reply is the state between a token refusal and its delayed report.
    // Disconnecting then cancels that report and still emits the disconnect. With neither there is
    // nothing to close, so repeated calls are silent.
    if (!eventStream && eventStreamRunId.isEmpty())
        return;
    const QString runId = eventStreamRunId;
    closeStream();
    if (!runId.isEmpty())
        emit eventStreamDisconnected(runId);
}

} // namespace Agentic
