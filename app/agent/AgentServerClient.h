#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkReply;
class QNetworkRequest;

namespace Agentic {

// The agent server's client, one per chat panel: creates runs, fetches a run, its artifact list
// and single artifacts, submits approval decisions (all under "/v1/agent-runs"), and follows one
// run's events over a server-sent-events stream. Every operation returns at once; its outcome
// arrives as a signal on the GUI thread. Run, artifact and approval ids go into the path as one
// percent-encoded segment each; a blank id is refused. The bearer token is sent only over https
// or to this machine; elsewhere a request is not sent and fails like an unreachable server.
// Every request but the stream gives up after 30 s; a stream silent for 120 s fails.
class AgentServerClient : public QObject {
    Q_OBJECT
public:
    explicit AgentServerClient(QObject* parent = nullptr);
    ~AgentServerClient() override;

    // An empty URL is ignored.
    void setBaseUrl(const QUrl& url);
    // Trimmed; empty switches authorisation off. A secret: never logged or shown.
    void setToken(const QString& token);
    QUrl baseUrl() const { return base; }
    // The base URL without user name or password, for status texts and saved runs.
    QUrl displayBaseUrl() const;

    // Time-outs in milliseconds (tests shorten them): of each request, and of a stream that
    // brings no byte.
    void setTimeouts(int requestMs, int streamSilenceMs);

    void createRun(const QJsonObject& request);
    void fetchRun(const QString& runId);
    void fetchArtifacts(const QString& runId);
    void fetchArtifact(const QString& runId, const QString& artifactId);
    void submitApproval(const QString& runId, const QString& approvalId, const QJsonObject& decision);
    // A blank id does nothing at all; otherwise any open stream is closed first.
    void connectEventStream(const QString& runId);
    void disconnectEventStream();

    // Largest event block the stream accepts without a separator.
    static constexpr qsizetype maxEventBlockBytes = 8 * 1024 * 1024;

signals:
    void healthFetched(QJsonObject health);
    void runCreated(QString runId, QJsonObject response);
    // Emitted right after runCreated with the client_run_id of the request it answers.
    void runCreatedFor(QString clientRunId, QString runId, QJsonObject response);
    void runFetched(QString runId, QJsonObject run);
    void artifactsFetched(QString runId, QJsonArray artifacts);
    void artifactFetched(QString runId, QString artifactId, QByteArray content, QString contentType);
    void approvalSubmitted(QString runId, QString approvalId, QJsonObject response);
    void eventStreamConnected(QString runId);
    void eventStreamDisconnected(QString runId);
    void eventReceived(QString runId, QJsonObject event);
    void requestFailed(QString operation, QString errorMessage, int httpStatus, QJsonObject response);
    void eventStreamFailed(QString runId, QString errorMessage, int httpStatus, QJsonObject response);
    // Emitted right after requestFailed with what the failed request was about: the run id (for
    // createRun the request's client_run_id) and the artifact or approval id (else empty).
    void requestFailedFor(QString operation, QString runId, QString itemId, QString errorMessage, int httpStatus,
                          QJsonObject response);

private slots:
    void onEventStreamReadyRead();
    void onEventStreamFinished();

private:
    using JsonHandler = std::function<void(const QJsonObject&)>;
    struct Subject {
        QString operation;
        QString runId;
        QString itemId;
    };

    QUrl urlForPath(const QString& path) const;
    QNetworkRequest buildRequest(const QString& path, const QByteArray& accept) const;
    bool mayCarryToken() const;
    QString farTokenText() const;
    void failLater(const Subject& subject, const QString& message);
    void fail(const Subject& subject, const QString& message, int status, const QJsonObject& response);
    void getJson(const Subject& subject, const QString& path, JsonHandler onSuccess);
    void postJson(const Subject& subject, const QString& path, const QJsonObject& body, JsonHandler onSuccess);
    void watchJsonReply(QNetworkReply* reply, const Subject& subject, JsonHandler onSuccess);
    void processEventBuffer();
    void processEventBlock(QByteArrayView block);
    void closeStream();
    void failStream(const QString& message, int status, const QJsonObject& response);

    QNetworkAccessManager network;
    QUrl base{QStringLiteral("http://127.0.0.1:8765")};
    QString token;
    int requestTimeoutMs = 30000;
    QPointer<QNetworkReply> eventStream;
    QByteArray eventBuffer;
    // Where the next separator search starts: bytes before it hold none.
    qsizetype eventScanFrom = 0;
    QString eventStreamRunId;
    // Grows whenever a stream closes, so a handler that closed it ends the cutting of its bytes.
    quint64 streamGeneration = 0;
    QTimer streamSilence;
    int silenceLimitMs = 120000;
    QElapsedTimer lastStreamBytes;
};

} // namespace Agentic
