#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

// What every request to an AI provider shares, whichever feature sends it: the stored AI
// settings as they are, the two cloud endpoints and their fixed headers.
namespace brantel::ai {

// credentials.json AI.<key> exactly as stored (not trimmed); has tells whether the key exists.
QString storedAiText(const char* key, bool* has = nullptr);

// The OpenAI chat-completions and the Anthropic messages endpoints under their base addresses.
QUrl openAiChatCompletionsUrl();
QUrl anthropicMessagesUrl();

// A JSON POST request with the transfer time-out; acceptJson adds "Accept: application/json".
QNetworkRequest aiJsonRequest(const QUrl& url, int timeoutMs, bool acceptJson);

// The providers' key headers ("Authorization: Bearer"; "x-api-key" with "anthropic-version");
// the request then follows no redirect off its origin.
void addOpenAiKey(QNetworkRequest& request, const QString& key);
void addAnthropicKey(QNetworkRequest& request, const QString& key);

} // namespace brantel::ai
