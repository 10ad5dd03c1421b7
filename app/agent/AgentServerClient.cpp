#include "AgentServerClient.h"

#include <QTimer>

namespace Agentic {

AgentServerClient::AgentServerClient(QObject* parent) : QObject(parent) {}

AgentServerClient::~AgentServerClient() = default;

QString AgentServerClient::notAvailableText()
{
    return QStringLiteral("The agent server is not available in this build yet.");
}

void AgentServerClient::setBaseUrl(const QUrl& url)
{
    if (!url.isEmpty())
        base = url;
}

void AgentServerClient::setToken(const QString& value)
{
    token = value.trimmed();
}

void AgentServerClient::failLater(const QString& operation)
{
    // Asynchronous like a real reply: the caller finishes its own step before it hears back.
    QTimer::singleShot(0, this, [this, operation] { emit requestFailed(operation, notAvailableText(), 0, QJsonObject()); });
}

void AgentServerClient::createRun(const QJsonObject&)
{
    failLater(QStringLiteral("createRun"));
}

void AgentServerClient::fetchRun(const QString&)
{
    failLater(QStringLiteral("fetchRun"));
}

void AgentServerClient::fetchArtifacts(const QString&)
{
    failLater(QStringLiteral("fetchArtifacts"));
}

void AgentServerClient::fetchArtifact(const QString&, const QString&)
{
    failLater(QStringLiteral("fetchArtifact"));
}

void AgentServerClient::submitApproval(const QString&, const QString&, const QJsonObject&)
{
    failLater(QStringLiteral("submitApproval"));
}

void AgentServerClient::connectEventStream(const QString& runId)
{
    const QString id = runId.trimmed();
    if (id.isEmpty())
        return;
    QTimer::singleShot(0, this, [this, id] { emit eventStreamFailed(id, notAvailableText(), 0, QJsonObject()); });
}

void AgentServerClient::disconnectEventStream() {}

} // namespace Agentic
