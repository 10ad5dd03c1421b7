#pragma once

#include <QString>

#include "SettingsStores.h"
#include "StrText.h"

namespace brantel {

// The Veritome certificate service's settings, in the "Blockchain" group of the credentials:
// "certificate_server" (its https address; none by default, and then nothing is asked),
// "certificate_api_key" (a secret, protected at rest) and "certificate_token", which holds the
// service's placeholder until the user sets another.
inline constexpr char certificateTokenPlaceholder[] = "token_placeholder";

// A text of the credentials, empty when the group or the key is missing; creates nothing.
inline QString credentialText(const char* group, const char* key) {
    if (!credentialsDocument.has(group))
        return QString();
    Vantorel::DicVar* node = credentialsDocument.getVar(group);
    return node->has(key) ? toQString(node->get(key)->getValue()) : QString();
}

inline QString certificateServiceAddress() { return credentialText("Blockchain", "certificate_server").trimmed(); }
inline QString certificateApiKey() { return credentialText("Blockchain", "certificate_api_key"); }
inline QString certificateToken() {
    const QString token = credentialText("Blockchain", "certificate_token");
    return token.isEmpty() ? QString::fromLatin1(certificateTokenPlaceholder) : token;
}

} // namespace brantel
