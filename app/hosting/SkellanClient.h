#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

#include "CommitRecord.h"
#include "List.h"
#include "SkellanHttp.h"
#include "Str.h"
#include "StrPair.h"

class QNetworkAccessManager;

namespace brantel::hosting {

// POSTs body (indented JSON) to url with Content-Type "application/json" and the "x-api-key"
// header, and waits in a local event loop for the reply (sendSkellanRequest). The reply's object
// (empty when the body is not a JSON object); networkError, when given, receives the failure's
// text ("" on success, a refusal of the address included); isObject whether the body was one.
QJsonObject postSkellanJson(QNetworkAccessManager& network, const QUrl& url, const QString& apiKey,
                            const QJsonObject& body, QString* networkError = nullptr, bool* isObject = nullptr);

// True when the server at serverUrl may receive its api_key (keyMayTravelTo: https, or http to
// this machine); otherwise logs it and warns as for a missing key ("Configuration Error").
bool mayReceiveSkellanKey(const QString& serverUrl);

// The api_key of the "servers.json" group named serverName, or "".
QString skellanServerKey(const QString& serverName);

// The branch and remote listings of a repository on a Skellan server (POST "/api/branch" and
// "/api/remotes" with "repo_path"): the "name" of each listed entry. The lists keep their
// contents when the server's group has no api_key or the reply holds "error".
void fetchSkellanBranches(const QString& serverName, const QString& serverUrl, const QString& repoPath,
                          QStringList& localBranches, QStringList& remoteBranches);
void fetchSkellanRemotes(const QString& serverName, const QString& serverUrl, const QString& repoPath,
                         QStringList& remotes);
// The references of the repository on the server: one pair per "local_refs" and "remote_refs"
// element, first "sha", second "name". The lists keep their contents on any failure.
void fetchSkellanRefLists(const Vantorel::Str& serverName, const Vantorel::Str& branch, const Vantorel::Str& serverUrl,
                          const Vantorel::Str& repoPath, Vantorel::List<Vantorel::StrPair>& localRefs,
                          Vantorel::List<Vantorel::StrPair>& remoteRefs);
// The server's history of the branch, at most maxCount commits (-1: all); empty when the key
// check fails or the reply holds "error".
std::vector<brantel::graph::CommitRecord> fetchSkellanCommits(const Vantorel::Str& serverName,
                                                              const Vantorel::Str& branch, int maxCount,
                                                              const Vantorel::Str& serverUrl,
                                                              const Vantorel::Str& repoPath);
// The server's status text of the branch, filling the five lists; "Credentials missing" when
// the key check fails, the error text on an error reply (the lists then keep their contents).
QString fetchSkellanStatus(const Vantorel::Str& serverName, const Vantorel::Str& branch, const Vantorel::Str& serverUrl,
                           const Vantorel::Str& repoPath, QStringList& added, QStringList& deleted,
                           QStringList& modified, QStringList& renamed, QStringList& untracked);

// The object and reference queries of the transfers (API address and repository path from
// parseSkellanUrl, the key of the "skellan" group of "servers.json"). ok tells a failed request
// (network, HTTP status, a body that is not JSON, an "error" reply) from an empty answer.
QJsonArray fetchSkellanObjects(const QString& apiAddress, const QString& repoPath, bool* ok,
                               const SkellanCancel& cancel = SkellanCancel());
QJsonObject requestSkellanRefs(const QString& apiAddress, const QString& repoPath, const QString& branch,
                               bool* ok = nullptr, const SkellanCancel& cancel = SkellanCancel());
// The server's commit of the branch; empty when the server lacks the branch or the request failed
// (ok false).
QString fetchSkellanBranchSha(const QString& apiAddress, const QString& repoPath, const QString& branch,
                              bool* ok = nullptr, const SkellanCancel& cancel = SkellanCancel());

// The client of one repository on a Skellan server; it lives for one operation.
class SkellanClient {
public:
    SkellanClient(QString serverName, QString serverUrl, QString repoPath, QString apiKey);
    ~SkellanClient();
    SkellanClient(const SkellanClient&) = delete;
    SkellanClient& operator=(const SkellanClient&) = delete;

    // True when the server's group in "servers.json" holds an api_key and the server's address
    // may receive it (keyMayTravelTo); else warns ("Configuration Error") and returns false.
    bool checkApiKey() const;
    // The one request routine: POST serverUrl + endpoint with the key and the extra headers; the
    // reply's object, or {"error": text} after a network failure.
    QJsonObject post(const QString& endpoint, const QJsonObject& body,
                     const QMap<QByteArray, QByteArray>& extraHeaders = {});
    // POST /api/diff {"repo_path", "commit" and "file_path" when set}.
    QJsonObject fetchDiff(const QString& commit, const QString& filePath);
    // POST /api/refs {"repo_path", "branch" when set}.
    QJsonObject fetchRefs(const QString& branch);
    // POST /api/status {"repo_path", "branch"}; without "error" the lists are refilled.
    QJsonObject fetchStatus(const QString& branch, QStringList& added, QStringList& deleted, QStringList& modified,
                            QStringList& renamed, QStringList& untracked);
    // POST /api/revwalk {"repo_path", "branch"}: at most maxCount records (-1: all).
    std::vector<brantel::graph::CommitRecord> fetchRevwalk(const QString& branch, int maxCount);
    // The reply as indented JSON to the debug output and the log (error channel when isError).
    static void logResponse(const QString& label, const QJsonObject& reply, bool isError);

private:
    QString serverName, serverUrl, repoPath, apiKey;
    QNetworkAccessManager* network;
};

} // namespace brantel::hosting
