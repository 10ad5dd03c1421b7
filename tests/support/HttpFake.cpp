#include "HttpFake.h"

#include <QHostAddress>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

namespace brantel::test {

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

HttpFake::HttpFake(const QSslConfiguration& configuration, bool useTls) : tls(useTls) {
    if (tls) {
        auto* secure = new QSslServer(this);
        secure->setSslConfiguration(configuration);
        server = secure;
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
    return server->listen(QHostAddress::LocalHost, 0);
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
    routes.insert(method + ' ' + path, std::move(handler));
}

void HttpFake::serve(QTcpSocket* socket) {
    auto* buffer = new QByteArray();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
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
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer->size() < headerEnd + 4 + length)
            return;
        request.body = buffer->mid(headerEnd + 4, length);
        buffer->clear();
        received.append(request);
        HttpResponse response;
        const auto handler = routes.constFind(request.method + ' ' + request.path);
        if (handler != routes.constEnd()) {
            response = (*handler)(request);
        } else {
            response.status = 404;
            response.body = R"({"error":"no such route"})";
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) +
                         "\r\nContent-Type: " + response.contentType +
                         "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                         "\r\nConnection: close\r\n\r\n" + response.body;
        socket->write(out);
        socket->disconnectFromHost();
    });
}

} // namespace brantel::test
