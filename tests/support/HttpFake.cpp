#include "HttpFake.h"

#include <QHostAddress>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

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
    return listen(0);
}

bool HttpFake::listen(quint16 port) {
    return server->listen(QHostAddress::LocalHost, port);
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

void HttpFake::routePrefix(const QByteArray& prefix, std::function<HttpResponse(const HttpRequest&)> handler) {
    prefixRoutes.append({prefix, std::move(handler)});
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
                    if (buffer->indexOf("\r\n", lineEnd + 2) < 0)
                        return;
                    break;
                }
                if (buffer->size() < lineEnd + 2 + size + 2)
                    return;
                body += buffer->mid(lineEnd + 2, size);
                position = lineEnd + 2 + size + 2;
            }
            request.body = body;
        } else {
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < headerEnd + 4 + length)
                return;
            request.body = buffer->mid(headerEnd + 4, length);
        }
        buffer->clear();
        received.append(request);
        HttpResponse response;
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
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) +
                         "\r\nContent-Type: " + response.contentType +
                         "\r\nContent-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto& header : response.headers)
            out += header.first + ": " + header.second + "\r\n";
        out += "Connection: close\r\n\r\n" + response.body;
        socket->write(out);
        socket->disconnectFromHost();
    });
}

} // namespace brantel::test
