#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

namespace Agentic {

// The agent server's client as the chat panel holds it. The server's wire protocol comes with
// the server-backed runs; until then every request operation reports, on the next turn of the
// event loop, requestFailed with its operation name and "The agent server is not available in
// this build yet.", so a server run falls back to the in-process analyst. Nothing is sent.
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

    void createRun(const QJsonObject& request);
    void fetchRun(const QString& runId);
    void fetchArtifacts(const QString& runId);
    void fetchArtifact(const QString& runId, const QString& artifactId);
    void submitApproval(const QString& runId, const QString& approvalId, const QJsonObject& decision);
    // An id that is blank does nothing; otherwise the stream fails like the requests.
    void connectEventStream(const QString& runId);
    void disconnectEventStream();

    static QString notAvailableText();

signals:
    void healthFetched(QJsonObject health);
    void runCreated(QString runId, QJsonObject response);
    void runFetched(QString runId, QJsonObject run);
    void artifactsFetched(QString runId, QJsonArray artifacts);
    void artifactFetched(QString runId, QString artifactId, QByteArray content, QString contentType);
    void approvalSubmitted(QString runId, QString approvalId, QJsonObject response);
    void eventStreamConnected(QString runId);
    void eventStreamDisconnected(QString runId);
    void eventReceived(QString runId, QJsonObject event);
    void requestFailed(QString operation, QString errorMessage, int httpStatus, QJsonObject response);
    void eventStreamFailed(QString runId, QString errorMessage, int httpStatus, QJsonObject response);

private:
    void failLater(const QString& operation);

    QUrl base{QStringLiteral("http://127.0.0.1:8765")};
    QString token;
};

} // namespace Agentic
