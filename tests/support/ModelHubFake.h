#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace brantel::test {

// A model hub on loopback: serves files under the catalogue's own paths with HTTP ranges, in
// chunks paced by a timer (so that a transfer can be paused midway), and on demand ignores
// ranges or cuts a transfer off.
class ModelHubFake : public QObject {
    Q_OBJECT
public:
    ModelHubFake();
    ~ModelHubFake() override;

    bool listen();
    // "http://127.0.0.1:<port>".
    QString baseUrl() const;

    void serve(const QByteArray& path, const QByteArray& body);
    // Body bytes sent per 5 ms tick; 0 sends all at once.
    void setChunk(int bytes) { chunk = bytes; }
    // Answer every request with 200 and the whole file.
    void setIgnoreRange(bool on) { ignoreRange = on; }
    // Answer a range that starts at or after the file's end with 416 and "bytes */<size>".
    void setRefuseRangePastEnd(bool on) { refusePastEnd = on; }
    // Answer ranges with 206 from one byte after the asked start.
    void setWrongRangeStart(bool on) { wrongStart = on; }
    // Close the next transfer's connection after that many body bytes (-1: never).
    void cutOffNextAfter(qint64 bytes) { cutOff = bytes; }
    // Answer the next request with this status and an error page as its body.
    void failNextWith(int status) { failStatus = status; }

    // The Range header of each request ("" without one) and the status sent.
    QList<QByteArray> ranges;
    QList<int> statuses;

signals:
    void requestServed();

private:
    void handle(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const QByteArray& head);

    QTcpServer* server;
    QMap<QByteArray, QByteArray> files;
    int chunk = 0;
    bool ignoreRange = false;
    bool refusePastEnd = false;
    bool wrongStart = false;
    qint64 cutOff = -1;
    int failStatus = 0;
};

} // namespace brantel::test
