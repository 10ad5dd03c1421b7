/*
 * Serves byte arrays over a small HTTP server on the loopback address, with faults that a test can
 * switch on for a downloader. handle() collects a request's head, and respond() picks one answer:
 * 404, a forced error, 416, or the file in whole or from an offset. The body then goes out in
 * pieces from a timer, so the event loop must run. Each answer closes its connection, appends to
 * ranges and statuses, and ends with requestServed.
 */
#include "ModelHubFake.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace brantel::test {

ModelHubFake::ModelHubFake() : server(new QTcpServer(this)) {
    connect(server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server->nextPendingConnection())
            handle(socket);
    });
}

ModelHubFake::~ModelHubFake() = default;

bool ModelHubFake::listen() {
    // Port 0 lets the system choose; baseUrl() has the real port only after this call.
    return server->listen(QHostAddress::LocalHost, 0);
}

QString ModelHubFake::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server->serverPort());
}

void ModelHubFake::serve(const QByteArray& path, const QByteArray& body) {
    files.insert(path, body);
}

void ModelHubFake::handle(QTcpSocket* socket) {
    // The head can arrive in several pieces, so it is gathered in a buffer of its own for each
    // connection, freed together with the socket.
    auto* head = new QByteArray;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, socket, [head] { delete head; });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
        // Once the head is complete, further input is ignored, so respond() runs once per
        // connection.
        if (head->contains("\r\n\r\n"))
            return;
        head->append(socket->readAll());
        if (head->contains("\r\n\r\n"))
            respond(socket, *head);
    });
}

void ModelHubFake::respond(QTcpSocket* socket, const QByteArray& head) {
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    const QByteArray path = request.value(1);
    QByteArray range;
    for (const QByteArray& line : lines)
        if (line.toLower().startsWith("range:"))
            range = line.mid(6).trimmed();
    // Added for each request, even one without a Range header, which adds an empty entry; this
    // keeps ranges in step with statuses.
    ranges.append(range);

    if (!files.contains(path)) {
        statuses.append(404);
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        emit requestServed();
        return;
    }
    // The exchange clears failStatus, so one request fails and the next is served. An unknown path
    // was answered above and does not use it up.
    if (const int status = std::exchange(failStatus, 0); status != 0) {
        // An error page, sent whole: a downloader that writes it into the file shows.
        const QByteArray page = "<html><body>error " + QByteArray::number(status) + "</body></html>";
        statuses.append(status);
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Failed\r\nContent-Type: text/html\r\nContent-Length: " +
                      QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
        socket->disconnectFromHost();
        emit requestServed();
        return;
    }
    const QByteArray& body = files[path];
    qint64 from = 0;
    // Only the open form counts: "bytes=100-" has 10 characters, so the 3 after the "=" are taken
    // and from is 100. "bytes=0-99" leaves it at 0, which sends the whole file.
    if (!ignoreRange && range.startsWith("bytes=") && range.endsWith('-'))
        from = range.mid(6, range.size() - 7).toLongLong();
    QByteArray reply;
    if (refusePastEnd && from > 0 && from >= body.size()) {
        statuses.append(416);
        socket->write("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + QByteArray::number(body.size()) +
                      "\r\nContent-Length: 13\r\nConnection: close\r\n\r\nnot in range\n");
        socket->disconnectFromHost();
        emit requestServed();
        return;
    }
    // Starts one byte late and says so in Content-Range: a request from 100 is answered from 101.
    // The condition keeps the new start within the file.
    if (wrongStart && from > 0 && from + 1 < body.size())
        from += 1;
    if (from > 0 && from < body.size()) {
        statuses.append(206);
        reply = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) + "-" +
                QByteArray::number(body.size() - 1) + "/" + QByteArray::number(body.size()) + "\r\n";
    } else {
        // An offset at or past the end lands here when refusePastEnd is off, and the whole file is
        // sent.
        from = 0;
        statuses.append(200);
        reply = "HTTP/1.1 200 OK\r\n";
    }
    reply += "Content-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(body.size() - from) +
             "\r\nConnection: close\r\n\r\n";
    socket->write(reply);
    // The limit holds for this response alone and counts body bytes; -1 means none. Content-Length
    // above still announces the full rest, so the client can notice the cut.
    const qint64 limit = cutOff;
    cutOff = -1;
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qint64>(0);
    const QByteArray rest = body.mid(from);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent, rest, limit] {
        // With a chunk of 4 and 10 bytes to send, the ticks write 4, 4 and 2; a chunk of 0 sends
        // everything in one go.
        qint64 n = chunk > 0 ? chunk : rest.size();
        n = std::min<qint64>(n, rest.size() - *sent);
        if (limit >= 0)
            n = std::min<qint64>(n, limit - *sent);
        socket->write(rest.mid(*sent, n));
        *sent += n;
        if (limit >= 0 && *sent >= limit) {
            timer->stop();
            // abort() throws away unsent data, so the bytes up to the limit are pushed out first.
            socket->flush();
            socket->abort();
            emit requestServed();
        } else if (*sent >= rest.size()) {
            timer->stop();
            socket->disconnectFromHost();
            emit requestServed();
        }
    });
    timer->start(5);
}

} // namespace brantel::test
