#pragma once

#include <QJsonObject>
#include <QString>

// An answer provider turns one analyst turn into Markdown: the OpenAI Responses provider
// (app/agent/runtime) asks a model; the local-evidence provider here writes a fixed report from
// the turn's tool results and needs nothing else.
namespace Agentic {

struct AgentProviderRequest {
    QString model;
    QString instructions;
    QString input; // the rendered context, the question and the workflow requirements
    QString user;
    qint32 max_output_tokens = 0;
    QJsonObject metadata;
};

struct AgentProviderResult {
    bool ok = false; // output_text holds a usable answer
    QString provider_id;
    QString model;
    QString response_id;
    QString output_text; // Markdown; untrusted when it came from a model
    QString error;
    QJsonObject raw; // the provider's reply object, when there was one
};

class AgentProvider {
public:
    virtual ~AgentProvider() = default;
    virtual QString providerId() const = 0;
    virtual AgentProviderResult respond(const AgentProviderRequest& request) = 0;
};

// The answer written from the evidence alone: always ok, model "local-evidence-v1".
class LocalEvidenceAgentProvider : public AgentProvider {
public:
    explicit LocalEvidenceAgentProvider(const QJsonObject& toolResults) : toolResults(toolResults) {}
    QString providerId() const override;
    // Ignores the request.
    AgentProviderResult respond(const AgentProviderRequest& request) override;

private:
    QJsonObject toolResults;
};

} // namespace Agentic
