#include "CollaborationRequests.h"

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QUrl>

#include "SettingsStores.h"
#include "StrText.h"

namespace brantel::collab {

QString accountText(const char* key) {
    return toQString(accountSettings.getString(key, Vantorel::Str()));
}

QJsonObject accountIdentity() {
    return QJsonObject{{QStringLiteral("email"), accountText("email")},
                       {QStringLiteral("activation_code"), accountText("activation_code")}};
}

QString collaborationUrl(const QString& path) {
    return toQString(collaborationServerBaseUrl) + path;
}

QString collaborationFailureText(const QString& fallback) {
    const QString refusal = collaborationServerRefusal();
    return refusal.isEmpty() ? fallback : refusal;
}

QNetworkRequest collaborationJsonRequest(const QString& url) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

QByteArray indentedJson(const QJsonObject& body) {
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

bool carriesAccountData(const QJsonObject& body) {
    for (auto it = body.constBegin(); it != body.constEnd(); ++it) {
        const QString key = it.key().toLower();
        // "token", "access_token", ...; a model's "max_tokens" is a count, no secret.
        if (key == QLatin1String("email") || key == QLatin1String("activation_code") || key == QLatin1String("token") ||
            key.endsWith(QLatin1String("_token")) || key == QLatin1String("bearer"))
            return true;
    }
    return false;
}

} // namespace brantel::collab
