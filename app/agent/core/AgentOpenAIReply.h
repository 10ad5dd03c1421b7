#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "AgentProvider.h"

// What an OpenAI Responses reply means. The reply is untrusted: it becomes the answer text, the
// response id and the raw object, nothing else.
namespace Agentic {

// The top-level "output_text", trimmed; else every non-blank "output_text" or "text" part of the
// "message" items of "output", trimmed and joined with a blank line; empty when there is none.
QString extractResponseText(const QJsonObject& reply);

// Fills raw, response_id and then either output_text (ok) or error from a finished request: the
// body, the HTTP status (0 when none arrived) and whether the network layer reported an error,
// with its text.
void readOpenAIReply(AgentProviderResult& result, const QByteArray& body, int httpStatus, bool networkFailed,
                     const QString& networkErrorText);

} // namespace Agentic
