#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <functional>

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
};

// A loopback HTTP(S) server for services that cannot run here: scripted routes by method and
// path, and a record of every request. It lives on the thread that made it and serves through
// that thread's event loop. An unscripted route gets 404.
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
    quint16 port() const;
    // "http://127.0.0.1:<port>" or "https://..."; host may be given ("localhost").
    QString baseUrl(const QString& host = QStringLiteral("127.0.0.1")) const;

    void route(const QByteArray& method, const QByteArray& path, const HttpResponse& response);
    void route(const QByteArray& method, const QByteArray& path,
               std::function<HttpResponse(const HttpRequest&)> handler);

    // Every method, and every path that starts with the prefix (query included), when no exact
    // route matches.
    void routePrefix(const QByteArray& prefix, std::function<HttpResponse(const HttpRequest&)> handler);

    const QList<HttpRequest>& requests() const { return received; }

private:
    void serve(QTcpSocket* socket);

    QTcpServer* server = nullptr;
    bool tls = false;
    QMap<QByteArray, std::function<HttpResponse(const HttpRequest&)>> routes;
    QList<QPair<QByteArray, std::function<HttpResponse(const HttpRequest&)>>> prefixRoutes;
    QList<HttpRequest> received;
};

} // namespace brantel::test
