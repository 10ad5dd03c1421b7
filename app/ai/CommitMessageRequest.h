#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>

// The HTTP requests of the commit composer: one commit-message request per provider, and the
// chunk and synthesis requests of the chunked fallback. Settings are read afresh at each call
// (GUI thread); keys go only into headers, never into a log or a refusal text.
namespace brantel::ai {

// A request ready to post, or the reason it may not be sent.
struct AiHttpRequest {
    QNetworkRequest request;
    QByteArray body;
    // Not empty: nothing may be sent; the box title and text that say why.
    QString refusalTitle;
    QString refusalText;
    // The refusal is a missing service address (an automatic run only logs it).
    bool missingAddress = false;

    bool refused() const { return !refusalText.isEmpty(); }
};

// The diff, then "# New files:" and a "# - " line per staged path.
QString commitMessageSource(const QString& diff, const QStringList& stagedFiles);
// The strict schema of the OpenAI reply ("brantel_commit_message"); a new object each call.
QJsonObject commitMessageJsonSchema();

// The commit-message request of a canonical provider other than "Local Llama": the Llama server,
// OpenAI, Claude, else the collaboration server. The time-out is the transfer time-out.
AiHttpRequest buildCommitMessageRequest(const QString& provider, const QString& source, int timeoutMs);
// One request of the chunked fallback ("Llama Server", "OpenAI" or "Claude"); any other provider
// is refused with "Chunked commit-message fallback is not available for <label>.".
AiHttpRequest buildChunkCompletionRequest(const QString& provider, const QString& systemText, const QString& userText,
                                          int tokenLimit, int timeoutMs);

} // namespace brantel::ai
