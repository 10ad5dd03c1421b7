/*
 * Answers HTTP requests on a local port from scripted routes and records them, all on the event
 * loop of one thread. serve collects a socket's bytes until a request is complete, records it, and
 * looks for a stream route, then an exact route, then a prefix route. A plain response goes to
 * answer at once or waits in held until release sends it, while a streamed one goes to stream,
 * which writes it step by step with timers. The wait functions turn the event loop themselves, so
 * they must run on the fake's own thread.
 */
#include "HttpFake.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkReply>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace brantel::test {

namespace {

// Codes not listed, such as 302 and 502, go out with the text "Status"; clients act on the number.
QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 529: return "Overloaded";
    default: return "Status";
    }
}

// One HTTP/1.1 request to a plain loopback target, answered with Content-Length or by closing.
HttpResponse forwardRequest(const QUrl& target, const HttpRequest& request, int* status, QByteArray* body) {
    QTcpSocket socket;
    socket.connectToHost(target.host(), quint16(target.port(80)));
    // Also the answer when the target sends no complete header block. The two out parameters are
    // then left as they were, so the recorded exchange keeps status 0 and an empty body.
    HttpResponse response(502, "text/plain", "pass-through target unreachable");
    if (!socket.waitForConnected(5000))
        return response;
    QByteArray out = request.method + ' ' + request.path + " HTTP/1.1\r\nHost: " + target.host().toUtf8() + ':' +
                     QByteArray::number(target.port(80)) + "\r\n";
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
        // Host and Connection are written anew for this hop. The body's length may have changed
        // through rewriteBody, and a chunked body was already joined by serve, so the client's
        // framing headers would no longer be true.
        if (it.key() != "host" && it.key() != "connection" && it.key() != "content-length" &&
            it.key() != "transfer-encoding")
            out += it.key() + ": " + it.value() + "\r\n";
    }
    // Connection: close makes the target's closing mark the end of its reply, which is what ends
    // the read loop below.
    out += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\nConnection: close\r\n\r\n" +
           request.body;
    socket.write(out);
    QByteArray in;
    // Generation can take a while on a loaded machine; the target closes when done.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(120000))
        in += socket.readAll();
    in += socket.readAll();
    const qsizetype headerEnd = in.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return response;
    const QList<QByteArray> lines = in.left(headerEnd).split('\n');
    // "HTTP/1.1 200 OK" split at the spaces gives 200 at index 1; a line without a number gives 0.
    response.status = lines.value(0).split(' ').value(1).toInt();
    response.contentType = "application/json";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Of the target's headers only the content type is carried over; answer writes the length
        // and connection headers itself.
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == "content-type")
            response.contentType = lines[i].mid(colon + 1).trimmed();
    }
    response.body = in.mid(headerEnd + 4);
    *status = response.status;
    *body = response.body;
    return response;
}

} // namespace

HttpFake::HttpFake(const QSslConfiguration& configuration, bool useTls) : tls(useTls) {
    if (tls) {
        auto* secure = new QSslServer(this);
        secure->setSslConfiguration(configuration);
        server = secure;
        // With TLS a socket joins the pending queue only after its handshake, so newConnection
        // would come too early to find it. The loop takes all that are queued, as one signal may
        // stand for several.
        connect(secure, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server->nextPendingConnection())
                serve(socket);
        });
    } else {
        server = new QTcpServer(this);
        connect(server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server->nextPendingConnection())
                serve(socket);
        });
    }
}

HttpFake::~HttpFake() = default;

bool HttpFake::listen() {
    return listen(0);
}

bool HttpFake::listen(quint16 port) {
    // Port 0 lets the system choose a free one, which port() then reports.
    return server->listen(QHostAddress::LocalHost, port);
}

bool HttpFake::listenOn(const QHostAddress& address) {
    return server->listen(address, 0);
}

bool HttpFake::waitForRequests(qsizetype count, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The count runs from the fake's creation, since the record is never cleared: to wait for one
    // more request, pass requests().size() + 1 as it was before the action.
    while (received.size() < count) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool waitForRepliesHandled(const QObject& owner, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // processEvents may leave deferred deletes undone when called outside a running loop.
        // Sending them here removes replies already given up with deleteLater from the children
        // searched next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QNetworkReply*> replies = owner.findChildren<QNetworkReply*>();
        if (std::all_of(replies.cbegin(), replies.cend(), [](const QNetworkReply* reply) { return reply->isFinished(); })) {
            // A finished reply may still have queued slot calls pending; they are delivered before
            // the caller goes on.
            QCoreApplication::sendPostedEvents();
            return true;
        }
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void HttpFake::dropGoneHeld() {
    held.erase(std::remove_if(held.begin(), held.end(),
                              [](const Held& entry) {
                                  return !entry.socket || entry.socket->state() != QAbstractSocket::ConnectedState;
                              }),
               held.end());
}

qsizetype HttpFake::heldCount() const {
    // Entries whose client has gone are skipped, not removed, as this method is const; release
    // does the removing.
    return std::count_if(held.cbegin(), held.cend(), [](const Held& entry) {
        return entry.socket && entry.socket->state() == QAbstractSocket::ConnectedState;
    });
}

const HttpRequest& HttpFake::heldRequest(qsizetype index) const {
    qsizetype seen = 0;
    // seen grows only for connected entries, because the tests before it short-circuit. With A
    // gone and B and C connected, index 1 passes B and returns C, the same entry release(1) would
    // send. An index out of range yields an empty request.
    for (const Held& entry : held)
        if (entry.socket && entry.socket->state() == QAbstractSocket::ConnectedState && seen++ == index)
            return entry.request;
    static const HttpRequest none;
    return none;
}

bool HttpFake::release(qsizetype index) {
    // Must come before the range check, so that index counts connected clients only, as in
    // heldRequest.
    dropGoneHeld();
    if (index < 0 || index >= held.size())
        return false;
    const Held entry = held.takeAt(index);
    answer(entry.socket, entry.response);
    return true;
}

bool HttpFake::waitForHeld(qsizetype count, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (heldCount() < count) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

quint16 HttpFake::port() const {
    return server->serverPort();
}

QString HttpFake::baseUrl(const QString& host) const {
    return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("https") : QStringLiteral("http"), host).arg(port());
}

void HttpFake::route(const QByteArray& method, const QByteArray& path, const HttpResponse& response) {
    route(method, path, [response](const HttpRequest&) { return response; });
}

void HttpFake::route(const QByteArray& method, const QByteArray& path,
                     std::function<HttpResponse(const HttpRequest&)> handler) {
    // The key is method, space and path with its query, compared exactly. A second route for the
    // same key replaces the first.
    routes.insert(method + ' ' + path, std::move(handler));
}

HttpStream& HttpStream::add(const QByteArray& bytes, qsizetype chunkBytes, int delayMs) {
    // A chunkBytes of 0 means a single write. The lower bound of 1 keeps the step of the loop
    // above zero. Ten bytes with chunkBytes 4 and delayMs 50 become writes of 4, 4 and 2 bytes
    // with delays 50, 0 and 0.
    const qsizetype size = chunkBytes > 0 ? chunkBytes : std::max<qsizetype>(bytes.size(), 1);
    for (qsizetype at = 0; at < bytes.size(); at += size) {
        steps.append({bytes.mid(at, size), at == 0 ? delayMs : 0});
    }
    // Without bytes the loop adds nothing, so a delay alone is kept as an empty step, a pure
    // pause.
    if (bytes.isEmpty() && delayMs > 0)
        steps.append({QByteArray(), delayMs});
    return *this;
}

void HttpFake::routeStream(const QByteArray& method, const QByteArray& path,
                           std::function<HttpStream(const HttpRequest&)> handler) {
    streamRoutes.insert(method + ' ' + path, std::move(handler));
}

void HttpFake::stream(QTcpSocket* socket, const HttpStream& reply) {
    // Turns off the joining of small writes in TCP, which would blur the boundaries between steps.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) +
                  "\r\nContent-Type: " + reply.contentType +
                  (reply.chunkedEncoding ? "\r\nTransfer-Encoding: chunked" : "") +
                  "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n");
    // Writes the steps from index on until one that waits; its timer holds the writer.
    auto writer = std::make_shared<std::function<void(qsizetype, bool)>>();
    // The socket may be deleted between two steps; the guard then turns null and the writer stops.
    // The writer refers to itself weakly, since a strong reference would be a cycle that is never
    // freed. Between steps the pending timer holds the strong one.
    QPointer<QTcpSocket> guard(socket);
    *writer = [guard, reply, self = std::weak_ptr(writer)](qsizetype index, bool waited) {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState)
            return;
        for (; index < reply.steps.size(); ++index) {
            const HttpStreamStep& step = reply.steps[index];
            // waited is true only for the step whose timer has just fired, so that it is written
            // and not delayed again. With delays 0 and 50, step 0 is written, step 1 starts a
            // timer and returns, and the timer calls back with (1, true).
            if (step.delayMs > 0 && !waited) {
                QTimer::singleShot(step.delayMs, guard, [writer = self.lock(), index] { (*writer)(index, true); });
                return;
            }
            waited = false;
            // An empty step is only a pause. Written as a chunk it would have size zero, which
            // ends the body.
            if (step.bytes.isEmpty())
                continue;
            // Chunk sizes are hexadecimal: 26 bytes are announced as 1a.
            if (reply.chunkedEncoding)
                guard->write(QByteArray::number(step.bytes.size(), 16) + "\r\n" + step.bytes + "\r\n");
            else
                guard->write(step.bytes);
            guard->flush(); // one step, one write of the socket
        }
        if (reply.end == HttpStream::End::Finish) {
            if (reply.chunkedEncoding)
                guard->write("0\r\n\r\n");
            guard->disconnectFromHost();
        } else if (reply.end == HttpStream::End::Cut) {
            // With chunks, closing without the zero-size chunk is enough to show a broken body.
            // Without them a normal close is the regular end, so the connection has to be reset.
            if (reply.chunkedEncoding) {
                guard->disconnectFromHost();
            } else {
                // abort throws away what is still buffered, so the steps already written are
                // pushed out first.
                guard->flush();
                guard->abort();
            }
        }
    };
    (*writer)(0, false);
}

void HttpFake::routePrefix(const QByteArray& prefix, std::function<HttpResponse(const HttpRequest&)> handler) {
    // Prefixes are tried in the order they were added and the first match wins, so a longer prefix
    // has to be added before a shorter one that covers it.
    prefixRoutes.append({prefix, std::move(handler)});
}

void HttpFake::cutRequestAfter(const QByteArray& method, const QByteArray& path, qint64 bodyBytes) {
    // There is one cut at a time: a new call replaces the route and the limit of the one before.
    cutRoute = method + ' ' + path;
    cutBodyBytes = bodyBytes;
}

void HttpFake::routePassThrough(const QByteArray& prefix, const QString& targetBaseUrl,
                                std::function<QByteArray(const QByteArray&)> rewriteBody) {
    const QUrl target(targetBaseUrl);
    routePrefix(prefix, [this, target, rewriteBody](const HttpRequest& request) {
        HttpExchange exchange;
        exchange.request = request;
        // Only the copy is rewritten, so the exchange keeps the body as the client sent it.
        HttpRequest sent = request;
        if (rewriteBody)
            sent.body = rewriteBody(request.body);
        HttpResponse response = forwardRequest(target, sent, &exchange.status, &exchange.responseBody);
        forwarded.append(exchange);
        return response;
    });
}

void HttpFake::serve(QTcpSocket* socket) {
    // Holds what has arrived of the current request. It lives as long as the socket and is freed
    // when the socket is destroyed.
    auto* buffer = new QByteArray();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        // A request may come in many pieces. Each readyRead parses again from the start of the
        // buffer, and every early return below for missing bytes leaves the buffer whole for the
        // next one.
        buffer->append(socket->readAll());
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        HttpRequest request;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Names are lower-cased so that lookups need not care how the client wrote them. When
            // a name is repeated, the last value stays.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        if (request.headers.value("transfer-encoding").toLower() == "chunked") {
            // Chunked bodies (git's larger posts): complete once the zero-size chunk arrived.
            QByteArray body;
            qsizetype position = headerEnd + 4;
            for (;;) {
                const qsizetype lineEnd = buffer->indexOf("\r\n", position);
                if (lineEnd < 0)
                    return;
                bool ok = false;
                const qsizetype size = buffer->mid(position, lineEnd - position).trimmed().toLongLong(&ok, 16);
                if (!ok)
                    return;
                if (size == 0) {
                    // The body is complete only with the line end after the zero-size chunk. "5",
                    // "hello", "0" and an empty line, each ended by CRLF, give the body "hello".
                    if (buffer->indexOf("\r\n", lineEnd + 2) < 0)
                        return;
                    break;
                }
                // The two extra bytes are the CRLF that closes the chunk's data.
                if (buffer->size() < lineEnd + 2 + size + 2)
                    return;
                body += buffer->mid(lineEnd + 2, size);
                position = lineEnd + 2 + size + 2;
            }
            request.body = body;
        } else {
            // A request without the header, such as a plain GET, counts as having no body and is
            // complete at the end of its headers.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            // Tested before the check for a complete body, so that a body arriving all at once is
            // cut too, and before the request is recorded. With a limit of 1000 the connection
            // drops when 1001 body bytes are in the buffer. Chunked requests don't come through
            // here.
            if (cutBodyBytes >= 0 && request.method + ' ' + request.path == cutRoute &&
                buffer->size() - headerEnd - 4 > cutBodyBytes) {
                buffer->clear();
                socket->abort();
                return;
            }
            if (buffer->size() < headerEnd + 4 + length)
                return;
            request.body = buffer->mid(headerEnd + 4, length);
        }
        // Makes room for the next request on a kept connection. Whatever followed this request is
        // dropped with it, so a client has to wait for the reply before it sends again.
        buffer->clear();
        // Recorded before any handler runs, so a handler finds its own request last in the list,
        // and requests that get 404 are recorded as well.
        received.append(request);
        HttpResponse response;
        const auto streamed = streamRoutes.constFind(request.method + ' ' + request.path);
        if (streamed != streamRoutes.constEnd()) {
            const HttpStream reply = (*streamed)(request);
            emit requestReceived();
            stream(socket, reply);
            return;
        }
        const auto handler = routes.constFind(request.method + ' ' + request.path);
        const auto prefixed = std::find_if(prefixRoutes.cbegin(), prefixRoutes.cend(),
                                           [&](const auto& entry) { return request.path.startsWith(entry.first); });
        if (handler != routes.constEnd()) {
            response = (*handler)(request);
        } else if (prefixed != prefixRoutes.cend()) {
            response = prefixed->second(request);
        } else {
            response.status = 404;
            response.body = R"({"error":"no such route"})";
        }
        // Sent after the handler has run but before the reply is written or held, so a slot sees
        // the request in requests() but not yet in heldCount().
        emit requestReceived();
        if (response.neverAnswer)
            return;
        if (response.hold) {
            held.append({socket, request, response});
            return;
        }
        answer(socket, response);
    });
}

void HttpFake::answer(QTcpSocket* socket, const HttpResponse& response) {
    if (!socket)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) +
                     "\r\nContent-Type: " + response.contentType +
                     "\r\nContent-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& header : response.headers)
        out += header.first + ": " + header.second + "\r\n";
    // A cut body is closed once its bytes are out: the client sees fewer than Content-Length.
    const bool cut = response.closeAfterBodyBytes >= 0;
    // A cut reply must close even with keep-alive on, or the client would go on waiting for the
    // rest of the announced length.
    const bool open = keepAlive && !cut;
    out += (open ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n") +
           (cut ? response.body.left(response.closeAfterBodyBytes) : response.body);
    socket->write(out);
    // Closes only after the bytes still waiting in the socket are written, so the reply isn't
    // lost.
    if (!open)
        socket->disconnectFromHost();
}

} // namespace brantel::test
