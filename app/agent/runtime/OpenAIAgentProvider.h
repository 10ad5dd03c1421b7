#pragma once

#include <QString>

#include "AgentProvider.h"

namespace Agentic {

// One synchronous request to OpenAI's Responses interface per call, on the calling thread (it
// runs a local event loop for at most 45 s). The key travels only over https or to loopback; the
// key, prompts, bodies and answers are never logged, their sizes are.
class OpenAIAgentProvider : public AgentProvider {
public:
    // Both trimmed; an empty base address is OpenAI's public v1 root.
    OpenAIAgentProvider(const QString& apiKey, const QString& baseUrl);
    QString providerId() const override;
    AgentProviderResult respond(const AgentProviderRequest& request) override;

    // The v1 root of OpenAI's public API.
    static QString defaultBaseUrl();
    // At most this much of a reply is read.
    static constexpr qint64 maxReplyBytes = 16 * 1024 * 1024;

private:
    QString apiKey;
    QString baseUrl;
};

} // namespace Agentic
