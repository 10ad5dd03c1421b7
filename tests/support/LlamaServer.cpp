/*
 * Runs llama-server as a child process. start() checks the program, picks a port, launches the
 * process and polls healthy() until it succeeds, the process ends or the time is up; stop(), which
 * the destructor also calls, ends the process. The server listens on tcpPort, healthy() probes it
 * and baseUrl() is built from it, so the URL is of use only after a successful start().
 * withShortPrompt() stands apart and only rewrites a request body.
 */
#include "LlamaServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>

#include "SshServer.h"

namespace brantel::test {

namespace {

constexpr int readyMilliseconds = 120000;

// A blocking GET of /health: the server answers 503 while it loads the model.
bool healthy(int port) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!socket.waitForConnected(1000))
        return false;
    socket.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    if (!socket.waitForBytesWritten(1000))
        return false;
    QByteArray answer;
    // The status line is all that is needed, so reading ends at the first line break, however many
    // pieces it comes in. Two seconds without data end the loop too.
    while (socket.waitForReadyRead(2000)) {
        answer += socket.readAll();
        if (answer.contains("\r\n"))
            break;
    }
    return answer.startsWith("HTTP/1.1 200");
}

} // namespace

LlamaServer::~LlamaServer() {
    stop();
}

QString LlamaServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(tcpPort);
}

bool LlamaServer::start(const QString& modelPath, const QStringList& extraArguments, QString* error) {
    const QString program = QStringLiteral(BRANTEL_LLAMA_SERVER_PROGRAM);
    if (!QFileInfo(program).isExecutable()) {
        *error = QStringLiteral("llama-server not found at %1: run scripts/setup").arg(program);
        return false;
    }
    tcpPort = freeLoopbackPort();
    if (tcpPort == 0) {
        *error = QStringLiteral("no free loopback port");
        return false;
    }
    server = std::make_unique<QProcess>();
    // Error output joins standard output, so the readAll() calls below put both into the reason.
    server->setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("-m"),       modelPath,         QStringLiteral("--host"),
                          QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(tcpPort),
                          QStringLiteral("-c"),       QStringLiteral("2048"), QStringLiteral("-np"),
                          QStringLiteral("1"),        QStringLiteral("-t"),     QStringLiteral("1"),
                          QStringLiteral("--no-webui")};
    arguments += extraArguments;
    server->start(program, arguments);
    if (!server->waitForStarted(10000)) {
        *error = QStringLiteral("llama-server did not start: ") + server->errorString();
        return false;
    }
    const QDeadlineTimer deadline(readyMilliseconds);
    while (!deadline.hasExpired()) {
        if (server->state() == QProcess::NotRunning) {
            *error = QStringLiteral("llama-server ended: ") + QString::fromUtf8(server->readAll());
            return false;
        }
        if (healthy(tcpPort))
            return true;
        QThread::msleep(100);
    }
    *error = QStringLiteral("llama-server did not become ready: ") + QString::fromUtf8(server->readAll());
    // The process is still held in server at this point; stop() or the destructor ends it.
    return false;
}

void LlamaServer::stop() {
    if (!server)
        return;
    // The process is asked to end and is killed only if it is still there after 10 seconds. The
    // reset below lets a second stop() return at once.
    if (server->state() != QProcess::NotRunning) {
        server->terminate();
        if (!server->waitForFinished(10000)) {
            server->kill();
            server->waitForFinished(5000);
        }
    }
    server.reset();
}

QByteArray withShortPrompt(const QByteArray& responsesBody) {
    QJsonObject request = QJsonDocument::fromJson(responsesBody).object();
    // Only keys already present are replaced: {"input": [], "model": "m"} becomes
    // {"input":"Answer.","model":"m"}, with no instructions added.
    for (const char* key : {"input", "instructions"})
        if (request.contains(QLatin1String(key)))
            request.insert(QLatin1String(key), QStringLiteral("Answer."));
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

} // namespace brantel::test
