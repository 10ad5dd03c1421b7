#pragma once

#include <QString>
#include <QStringList>

struct git_repository;

namespace brantel::remote {

// The servers the HTTP login of Settings > Credentials... > Profile may go to. That login is
// typed without a server; it goes to a server only once the user has agreed to it for that
// server, as git's credential helpers keep a login with the server it was given for. Each
// binding names the server, the user and a digest of the login (protected at rest like the
// password), so that another login of the same user name (another profile's token) is asked for
// afresh. Kept in credentials.json "http_login_servers"; a file without it binds nothing.

// The server part of a URL a login is bound to: "<scheme>://<host>[:<port>]" in lower case, the
// scheme's default port left out; with withPath the URL's path follows ("/git/r.git", no
// trailing '/'), as git keeps it where credential.useHttpPath is set.
QString loginServerOf(const QString& url, bool withPath);

// Whether git would keep logins for url by their path (credential.useHttpPath, and
// credential.<url>.useHttpPath for the most specific matching url) in repo's configuration, or
// in the user's and the system's without a repository.
bool credentialUsesHttpPath(git_repository* repo, const QString& url);

// Whether a binding's server covers the asking server: the same server, or the asking server
// below a binding that names no path.
bool loginServerCovers(const QString& bound, const QString& asking);

// GUI thread only (the credentials document). The servers the login user/password is bound to.
QStringList serversBoundToLogin(const QString& user, const QString& password);
// Binds the login to server and saves the document; false when the save failed (the binding
// then holds for this run only).
bool bindLoginToServer(const QString& server, const QString& user, const QString& password);

} // namespace brantel::remote
