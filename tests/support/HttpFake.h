#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>

#include <functional>

class QHostAddress;
class QTcpServer;
class QTcpSocket;

namespace brantel::test {

// One request as the fake received it; header names are lower-case.
struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

struct HttpResponse {
    HttpResponse(int status = 200, QByteArray contentType = "application/json", QByteArray body = {})
        : status(status), contentType(std::move(contentType)), body(std::move(body))
    {
    }
    int status;
    QByteArray contentType;
    QByteArray body;
    // Further header lines (name, value), such as WWW-Authenticate.
    QList<QPair<QByteArray, QByteArray>> headers;
    // Keep the connection open and never answer (a server that hangs).
    bool neverAnswer = false;
    // Keep this reply until the test releases it (HttpFake::release), in any order.
    bool hold = false;
    // Send the headers (with the whole body's Content-Length) and only this many body bytes,
    // then drop the connection (a server cut off mid-body); -1 sends the whole body.
    qint64 closeAfterBodyBytes = -1;
};

// One write of a streamed reply, made delayMs after the previous write (or the request).
struct HttpStreamStep {
    QByteArray bytes;
    int delayMs = 0;
};

// A reply whose body goes out in scripted writes (a server-sent-events stream): each step is one
// write and one HTTP chunk, so the client sees the chosen boundaries. How it ends: Finish sends
// the last chunk and closes, Cut closes before it (the client sees a broken body), StayOpen
// writes nothing more and keeps the connection until the client goes.
struct HttpStream {
    enum class End { Finish, Cut, StayOpen };
    int status = 200;
    QByteArray contentType = "text/event-stream";
    QList<HttpStreamStep> steps;
    End end = End::Finish;
    // Off: no HTTP chunk framing, the body runs to the close (Cut then resets the connection),
    // so each step is only a write of the socket.
    bool chunkedEncoding = true;

    // Appends the bytes as writes of chunkBytes each (the last may be shorter), the first after
    // delayMs and the rest at once.
    HttpStream& add(const QByteArray& bytes, qsizetype chunkBytes = 0, int delayMs = 0);
};

// One exchange a pass-through route forwarded: what the client sent and what the target answered.
struct HttpExchange {
    HttpRequest request;
    int status = 0;
    QByteArray responseBody;
};

// A loopback HTTP(S) server for services that cannot run here: scripted routes by method and
// path, and a record of every request. It lives on the thread that made it and serves through
// that thread's event loop. An unscripted route gets 404.
//
// Replies of any shape are scripted with HttpResponse: a JSON array or plain text as the body
// (with its content type), an error status such as 400 with a JSON body, a reply that never
// comes (neverAnswer), one held until the test releases it (hold; release them in any order),
// or one cut off mid-body (closeAfterBodyBytes). A fake whose certificate clients refuse: give
// it the serverConfiguration of a second TestCa whose trustInClients is never called.
class HttpFake : public QObject {
    Q_OBJECT
public:
    // With a configuration the fake speaks TLS (see TestCa).
    explicit HttpFake(const QSslConfiguration& tls = QSslConfiguration(), bool useTls = false);
    ~HttpFake() override;

    bool listen();
    // On a fixed loopback port, for clients whose address cannot be set (tests that use it share
    // a CTest resource lock named after the port).
    bool listen(quint16 port);
    // On another loopback address (QHostAddress::LocalHostIPv6; baseUrl("[::1]")), any free port.
    bool listenOn(const QHostAddress& address);
    quint16 port() const;
    // "http://127.0.0.1:<port>" or "https://..."; host may be given ("localhost").
    QString baseUrl(const QString& host = QStringLiteral("127.0.0.1")) const;

    void route(const QByteArray& method, const QByteArray& path, const HttpResponse& response);
    void route(const QByteArray& method, const QByteArray& path,
               std::function<HttpResponse(const HttpRequest&)> handler);

    // A streamed reply (see HttpStream) to method and path; checked before the other routes.
    void routeStream(const QByteArray& method, const QByteArray& path,
                     std::function<HttpStream(const HttpRequest&)> handler);

    // Every method, and every path that starts with the prefix (query included), when no exact
    // route matches.
    void routePrefix(const QByteArray& prefix, std::function<HttpResponse(const HttpRequest&)> handler);

    // Forwards every request whose path starts with the prefix to a plain-HTTP target
    // ("http://127.0.0.1:<port>", such as a LlamaServer) and answers with the target's reply,
    // recording both directions. The forward blocks this thread until the target answers.
    // rewriteBody, when given, changes the body the target gets (the record keeps the client's).
    void routePassThrough(const QByteArray& prefix, const QString& targetBaseUrl,
                          std::function<QByteArray(const QByteArray&)> rewriteBody = {});

    // Keeps connections open between requests, as servers do (off: one request a connection).
    void setKeepAlive(bool on) { keepAlive = on; }

    // Drops the connection of every request to method and path once its body has brought more
    // than bodyBytes (a client cut off mid-upload, also when it sends again); the request is not
    // answered or recorded. A negative count stops it.
    void cutRequestAfter(const QByteArray& method, const QByteArray& path, qint64 bodyBytes);

    const QList<HttpRequest>& requests() const { return received; }
    const QList<HttpExchange>& exchanges() const { return forwarded; }
    // Runs the event loop until count requests have arrived; false after timeoutMs.
    bool waitForRequests(qsizetype count, int timeoutMs = 20000);

    // The replies kept by HttpResponse::hold, oldest first, whose client is still connected.
    qsizetype heldCount() const;
    const HttpRequest& heldRequest(qsizetype index) const;
    // Sends the held reply at index (0 the oldest) and forgets it; false when there is none. A
    // reply whose client has gone is forgotten without sending.
    bool release(qsizetype index = 0);
    // Runs the event loop until count replies are held; false after timeoutMs.
    bool waitForHeld(qsizetype count, int timeoutMs = 20000);

signals:
    void requestReceived();

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        HttpRequest request;
        HttpResponse response;
    };
    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const HttpResponse& response);
    void stream(QTcpSocket* socket, const HttpStream& reply);
    void dropGoneHeld();

    QTcpServer* server = nullptr;
    bool tls = false;
    QMap<QByteArray, std::function<HttpResponse(const HttpRequest&)>> routes;
    QList<QPair<QByteArray, std::function<HttpResponse(const HttpRequest&)>>> prefixRoutes;
    QMap<QByteArray, std::function<HttpStream(const HttpRequest&)>> streamRoutes;
    QList<HttpRequest> received;
    QList<HttpExchange> forwarded;
    QList<Held> held;
    bool keepAlive = false;
    QByteArray cutRoute;
    qint64 cutBodyBytes = -1;
};

// Runs the event loop until every network reply under `owner` (an access manager's replies are
// its children) has finished and its end has been delivered, so that nothing more can come of
// it. False after timeoutMs.
bool waitForRepliesHandled(const QObject& owner, int timeoutMs = 20000);

} // namespace brantel::test
