#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "HttpLoginBinding.h"

struct git_config;
struct git_repository;

namespace brantel::remote {

// The certificate authorities git trusts beside the system's for a repository and URL:
// http.sslCAInfo and http.sslCAPath (http.<url>.sslCAInfo and http.<url>.sslCAPath where one
// matches the URL, as git matches them), GIT_SSL_CAINFO and GIT_SSL_CAPATH before them.
struct CaLocations {
    QString file;
    QString folder;
    bool isEmpty() const { return file.isEmpty() && folder.isEmpty(); }
};
// As git reads them for the repository; without one (a clone), from the user's and the system's
// configuration. Without a URL, only the plain keys count.
CaLocations caLocationsFor(git_repository* repo, const QString& url);

// A snapshot of the configuration git reads for repo, or of the user's and the system's without
// one; null when none can be read. The caller frees it.
git_config* gitConfigSnapshotFor(git_repository* repo);

// One libgit2 operation with a remote on the thread that runs it (a fetch, a push, a clone, a
// connect), for the callbacks libgit2 calls meanwhile: what URL it reaches and which CAs it
// trusts, and what login it has handed out, so that a second request for a login in the same
// operation is read as the server's refusal of the first. Attempts nest; the innermost counts.
class RemoteAttempt {
public:
    RemoteAttempt(QString url, CaLocations ca);
    RemoteAttempt(git_repository* repo, const QString& url) : RemoteAttempt(url, caLocationsFor(repo, url))
    {
        useHttpPath = credentialUsesHttpPath(repo, url);
    }
    ~RemoteAttempt();
    RemoteAttempt(const RemoteAttempt&) = delete;
    RemoteAttempt& operator=(const RemoteAttempt&) = delete;

    // The attempt running on this thread; null outside one.
    static RemoteAttempt* current();

    const QString& url() const { return target; }
    const CaLocations& caLocations() const { return ca; }

    // The login handed to libgit2 last in this attempt.
    struct Login {
        QString server;    // "https://host:port"
        QByteArray digest; // of the user name and password, never the password itself
        bool stored = false;
        QString user;
    };
    std::optional<Login> lastLogin;
    // Logins are kept by the URL's path too (credential.useHttpPath, HttpLoginBinding.h).
    bool useHttpPath = false;
    // The user cancelled a login question of this attempt: it ends as cancelled, with no other
    // road tried.
    bool loginCancelled = false;

private:
    QString target;
    CaLocations ca;
    RemoteAttempt* outer = nullptr;
};

} // namespace brantel::remote
