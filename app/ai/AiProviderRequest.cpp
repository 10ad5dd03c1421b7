/*
 * Reads stored AI settings and assembles a provider request in steps: the address, a JSON request
 * with its time-out, then the key headers added to that same request.
 */
#include "AiProviderRequest.h"

#include "DicVar.h"
#include "RequestGuard.h"
#include "SettingsStores.h"
#include "StrText.h"

namespace brantel::ai {

QString storedAiText(const char* key, bool* has) {
    // Both levels are asked with has() first, so an absent group or key gives an empty string and
    // getVar is not called for it.
    Vantorel::DicVar* group = credentialsDocument.has("AI") ? credentialsDocument.getVar("AI") : nullptr;
    const bool present = group && group->has(key);
    if (has)
        *has = present;
    return present ? toQString(group->get(key)->getValue()) : QString();
}

QUrl openAiChatCompletionsUrl() {
    return QUrl(openAiBaseUrl() + QStringLiteral("/v1/chat/completions"));
}

QUrl anthropicMessagesUrl() {
    return QUrl(anthropicBaseUrl() + QStringLiteral("/v1/messages"));
}

QNetworkRequest aiJsonRequest(const QUrl& url, int timeoutMs, bool acceptJson) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (acceptJson)
        request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(timeoutMs);
    return request;
}

void addOpenAiKey(QNetworkRequest& request, const QString& key) {
    // Qt copies raw headers to the request it makes for a redirect, so the redirect rule is set
    // wherever a key is added.
    keepRedirectsOnOrigin(request);
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
}

void addAnthropicKey(QNetworkRequest& request, const QString& key) {
    keepRedirectsOnOrigin(request);
    request.setRawHeader("x-api-key", key.toUtf8());
    request.setRawHeader("anthropic-version", "2023-06-01");
}

} // namespace brantel::ai
