#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QObject;

namespace brantel::hosting {

// POSTs body (indented JSON) to url with Content-Type "application/json" and the "x-api-key"
// header, over the platform's TLS verification, and waits in a local event loop for the reply.
// The reply's object (empty when the body is not a JSON object); networkError, when given,
// receives the reply's error text ("" on success); isObject whether the body was an object.
QJsonObject postSkellanJson(QNetworkAccessManager& network, const QUrl& url, const QString& apiKey,
                            const QJsonObject& body, QString* networkError = nullptr, bool* isObject = nullptr);

// The api_key of the "servers.json" group named serverName, or "".
QString skellanServerKey(const QString& serverName);

// The branch and remote listings of a repository on a Skellan server (POST "/api/branch" and
// "/api/remotes" with "repo_path"): the "name" of each listed entry. The lists stay empty
// when the server's group has no api_key or the reply holds "error".
void fetchSkellanBranches(const QString& serverName, const QString& serverUrl, const QString& repoPath,
                          QStringList& localBranches, QStringList& remoteBranches);
void fetchSkellanRemotes(const QString& serverName, const QString& serverUrl, const QString& repoPath,
                         QStringList& remotes);

// The client of one repository on a Skellan server.
class SkellanClient {
public:
    SkellanClient(QString serverName, QString serverUrl, QString repoPath, QString apiKey);
    ~SkellanClient();
    SkellanClient(const SkellanClient&) = delete;
    SkellanClient& operator=(const SkellanClient&) = delete;

    // True when the server's group in "servers.json" holds an api_key; else warns
    // ("Configuration Error") and returns false.
    bool checkApiKey() const;
    // POST /api/diff {"repo_path", "commit" and "file_path" when set}: the reply's object, or
    // one whose "error" holds the failure text.
    QJsonObject fetchDiff(const QString& commit, const QString& filePath);

private:
    QString serverName, serverUrl, repoPath, apiKey;
    QNetworkAccessManager* network;
};

} // namespace brantel::hosting
