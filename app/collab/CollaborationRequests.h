#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class QNetworkRequest;

// What every request to the collaboration server shares: the account's identity, read when the
// request is built (never cached), the address, and the JSON form of the body.
namespace brantel::collab {

// A text of the account settings, empty when unset.
QString accountText(const char* key);
// {"email": the account's e-mail address, "activation_code": its account code}.
QJsonObject accountIdentity();

// The collaboration server's base address followed by the path ("/api/chat/init"); only the
// path when no address is set, which the address rule then refuses.
QString collaborationUrl(const QString& path);

// The text of a failed collaboration request: why nothing was sent ("No collaboration server is
// configured.") when the address rule refuses every request, else the fallback.
QString collaborationFailureText(const QString& fallback);

// A request for the URL with Content-Type "application/json" and nothing else set.
QNetworkRequest collaborationJsonRequest(const QString& url);

// The body in the JSON writer's indented form.
QByteArray indentedJson(const QJsonObject& body);

// True when the body carries the account's e-mail address ("email"), its account code or a
// token ("token", "..._token", "bearer").
bool carriesAccountData(const QJsonObject& body);

} // namespace brantel::collab
