/*
 * Asks a Skellan server over HTTP for a repository's branches, remotes, references, status,
 * history, diffs and objects, and turns the JSON replies into Qt lists and commit records.
 * Operations on a named server build a SkellanClient, check the stored key and the address, and
 * then post; transfers build a request from an API address and may carry a cancel token. Both
 * paths leave through sendSkellanRequest. On the client path a failed request comes back as an
 * object holding "error", which callers test before they touch their output lists. Keys are read
 * from the shared serversDocument.
 */
#include "SkellanClient.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>

#include "Log.h"
#include "Prompts.h"
#include "RequestGuard.h"
#include "SettingsStores.h"
#include "SkellanLock.h"
#include "SkellanReplies.h"
#include "StrText.h"
#include "UrlText.h"

using Vantorel::Log;

namespace brantel::hosting {

namespace {

// Longest reply text a log line holds; the rest is counted, not written.
constexpr qsizetype loggedReplyLimit = 4000;


// Adds the line end itself, so callers pass the text without one.
void error(const QString& line)
{
    Log::error(brantel::toStr(line + QLatin1Char('\n')));
}

// The form of an address for log lines: a user name or password written into the URL is taken out
// first. Wrap a server address in this before logging it.
QString shown(const QString& url)
{
    return brantel::withoutUrlUserInfo(url);
}

QString text(const Vantorel::Str& value)
{
    return brantel::toQString(value);
}

// Gives one string per array element, in the order of the reply. A missing list, or a value that
// is not an array, reads as an empty array and so gives an empty list; an element without "name"
// still adds an empty string.
QStringList names(const QJsonObject& reply, const char* list)
{
    QStringList found;
    for (const QJsonValue& entry : reply.value(QLatin1String(list)).toArray())
        found << entry.toObject().value(QStringLiteral("name")).toString();
    return found;
}

// The counterpart of names for arrays whose elements are plain strings rather than objects.
QStringList texts(const QJsonObject& reply, const char* list)
{
    QStringList found;
    for (const QJsonValue& entry : reply.value(QLatin1String(list)).toArray())
        found << entry.toString();
    return found;
}

// The old pairs go before the reply is read, so a caller that wants to keep them on failure has to
// test for "error" before calling this.
void fillPairs(const QJsonObject& reply, const char* list, Vantorel::List<Vantorel::StrPair>& pairs)
{
    pairs.clear();
    for (const QJsonValue& entry : reply.value(QLatin1String(list)).toArray()) {
        const QJsonObject ref = entry.toObject();
        pairs.append(Vantorel::StrPair(brantel::toStr(ref.value(QStringLiteral("sha")).toString()),
                                       brantel::toStr(ref.value(QStringLiteral("name")).toString())));
    }
}

// One query of a named server: the key check, then the request; an empty object and no request
// when the check fails. `sent` tells the two apart.
template <typename Query>
QJsonObject askServer(const QString& serverName, const QString& serverUrl, const QString& repoPath, const QString& label,
                      Query query, bool* sent)
{
    SkellanClient client(serverName, serverUrl, repoPath, skellanServerKey(serverName));
    *sent = client.checkApiKey();
    if (!*sent)
        return QJsonObject();
    const QJsonObject reply = query(client);
    // Logged here for success and failure alike, so the callers need not log the reply again; the
    // presence of "error" only picks the channel.
    SkellanClient::logResponse(label, reply, reply.contains(QStringLiteral("error")));
    return reply;
}

// A transfer knows an API address but no server name, so its key comes from one fixed group. It is
// looked up for each request, so a changed setting counts from the next one.
QString transferKey()
{
    return skellanServerKey(QStringLiteral("skellan"));
}

// The address and endpoint are joined as plain text: the endpoint brings the leading slash, as in
// "/api/refs".
SkellanRequest transferQuery(const QString& apiAddress, const char* endpoint, const QJsonObject& body,
                             const SkellanCancel& cancel)
{
    SkellanRequest request;
    request.url = QUrl(apiAddress + QLatin1String(endpoint));
    request.headers = {{"x-api-key", transferKey().toUtf8()}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Indented);
    request.cancel = cancel;
    return request;
}

} // namespace

QJsonObject postSkellanJson(QNetworkAccessManager& network, const QUrl& url, const QString& apiKey,
                            const QJsonObject& body, QString* networkError, bool* isObject)
{
    SkellanRequest request;
    request.url = url;
    request.headers = {{"x-api-key", apiKey.toUtf8()}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Indented);
    const SkellanReply reply = sendSkellanRequest(network, request);
    // Written on success too, so a text left from an earlier call does not look like a new
    // failure.
    if (networkError)
        *networkError = reply.error;
    // The body is parsed even after a failed request, so an object can come back together with a
    // network error. A filled object alone does not prove success; networkError tells.
    return parseReplyObject(reply.body, isObject);
}

// The rule is applied to an address with a path, built the way post joins serverUrl and endpoint,
// so the check and the later request see the same scheme and host.
bool mayReceiveSkellanKey(const QString& serverUrl)
{
    // A key that could be read on the way is not sent: told like a missing one.
    if (brantel::keyMayTravelTo(QUrl(serverUrl + QStringLiteral("/api"))))
        return true;
    Log::warningf("Skellan: the server %s gets no api_key over plain http\n", shown(serverUrl).toUtf8().constData());
    brantel::prompts().warning(nullptr, QStringLiteral("Configuration Error"), skellanAddressRefusal());
    return false;
}

QString skellanServerKey(const QString& serverName)
{
    // The bytes are held in a local because constData points into them; they have to live through
    // both lookups below.
    const QByteArray group = serverName.toUtf8();
    // Both levels are tested before they are read, first the group and then its "api_key", so an
    // unknown server and a server without a key both end as an empty string, which checkApiKey
    // reports as missing.
    if (group.isEmpty() || !serversDocument.has(group.constData()))
        return QString();
    Vantorel::DicVar* node = serversDocument.getVar(group.constData());
    if (!node->has("api_key"))
        return QString();
    return brantel::toQString(node->get("api_key")->getValue());
}

void fetchSkellanBranches(const QString& serverName, const QString& serverUrl, const QString& repoPath,
                          QStringList& localBranches, QStringList& remoteBranches)
{
    bool sent = false;
    // The lambda runs inside askServer, after the key check and before it returns. So its
    // references to the locals stay valid, and "Fetching branches" is logged only when a request
    // really follows.
    const QJsonObject reply = askServer(serverName, serverUrl, repoPath, QStringLiteral("BranchSkellan Response"),
                                        [&](SkellanClient& client) {
                                            skellanInfo(QStringLiteral("Fetching branches for repo: ") + repoPath);
                                            return client.post(QStringLiteral("/api/branch"),
                                                               QJsonObject{{QStringLiteral("repo_path"), repoPath}});
                                        },
                                        &sent);
    // Both tests are needed: a failed key check gives an empty object, which holds no "error" and
    // would otherwise empty the two lists below.
    if (!sent || reply.contains(QStringLiteral("error")))
        return;
    localBranches = names(reply, "local_branches");
    remoteBranches = names(reply, "remote_branches");
}

void fetchSkellanRemotes(const QString& serverName, const QString& serverUrl, const QString& repoPath,
                         QStringList& remotes)
{
    bool sent = false;
    const QJsonObject reply = askServer(serverName, serverUrl, repoPath, QStringLiteral("RemotesSkellan Response"),
                                        [&](SkellanClient& client) {
                                            skellanInfo(QStringLiteral("Fetching remotes for repo: ") + repoPath);
                                            return client.post(QStringLiteral("/api/remotes"),
                                                               QJsonObject{{QStringLiteral("repo_path"), repoPath}});
                                        },
                                        &sent);
    if (!sent || reply.contains(QStringLiteral("error")))
        return;
    remotes = names(reply, "remotes");
}

void fetchSkellanRefLists(const Vantorel::Str& serverName, const Vantorel::Str& branch, const Vantorel::Str& serverUrl,
                          const Vantorel::Str& repoPath, Vantorel::List<Vantorel::StrPair>& localRefs,
                          Vantorel::List<Vantorel::StrPair>& remoteRefs)
{
    bool sent = false;
    const QJsonObject reply =
        askServer(text(serverName), text(serverUrl), text(repoPath), QStringLiteral("RefsSkellan Response"),
                  [&](SkellanClient& client) { return client.fetchRefs(text(branch)); }, &sent);
    if (!sent || reply.contains(QStringLiteral("error")))
        return;
    fillPairs(reply, "local_refs", localRefs);
    fillPairs(reply, "remote_refs", remoteRefs);
}

// Does not go through askServer, since the result is a vector of records and not a JSON object;
// fetchRevwalk logs the reply itself. The key check still has to come before the request.
std::vector<brantel::graph::CommitRecord> fetchSkellanCommits(const Vantorel::Str& serverName,
                                                              const Vantorel::Str& branch, int maxCount,
                                                              const Vantorel::Str& serverUrl,
                                                              const Vantorel::Str& repoPath)
{
    SkellanClient client(text(serverName), text(serverUrl), text(repoPath), skellanServerKey(text(serverName)));
    if (!client.checkApiKey())
        return {};
    return client.fetchRevwalk(text(branch), maxCount);
}

QString fetchSkellanStatus(const Vantorel::Str& serverName, const Vantorel::Str& branch, const Vantorel::Str& serverUrl,
                           const Vantorel::Str& repoPath, QStringList& added, QStringList& deleted,
                           QStringList& modified, QStringList& renamed, QStringList& untracked)
{
    bool sent = false;
    // The five lists are passed on by reference and filled inside SkellanClient::fetchStatus, so
    // after an error they are already known to be untouched here.
    const QJsonObject reply = askServer(text(serverName), text(serverUrl), text(repoPath),
                                        QStringLiteral("StatusSkellan Response"),
                                        [&](SkellanClient& client) {
                                            return client.fetchStatus(text(branch), added, deleted, modified, renamed,
                                                                      untracked);
                                        },
                                        &sent);
    if (!sent)
        return QStringLiteral("Credentials missing");
    if (reply.contains(QStringLiteral("error"))) {
        const QString failure = reply.value(QStringLiteral("error")).toString();
        error(QStringLiteral("Status request failed: ") + failure);
        return failure;
    }
    skellanInfo(QStringLiteral("Status fetched successfully"));
    // A reply without "status" gives an empty string, which differs from both failure texts above
    // unless the error text itself is empty.
    return reply.value(QStringLiteral("status")).toString();
}

QJsonArray fetchSkellanObjects(const QString& apiAddress, const QString& repoPath, bool* ok,
                               const SkellanCancel& cancel)
{
    // The manager is created per call and therefore belongs to the calling thread, as Qt requires
    // of the thread that uses it.
    QNetworkAccessManager network;
    // ok is written without a null test in this function, so the caller has to pass a valid
    // pointer; requestSkellanRefs, by contrast, accepts null.
    const SkellanReply reply = sendSkellanRequest(
        network, transferQuery(apiAddress, "/api/objects", QJsonObject{{QStringLiteral("repo_path"), repoPath}}, cancel));
    *ok = false;
    if (!reply.ok()) {
        qCDebug(skellanDebug) << "An error occurred while fetching remote objects:" << reply.error;
        return QJsonArray();
    }
    const QJsonArray entries = parseObjectsReply(reply.body, ok);
    if (!*ok) {
        qCDebug(skellanDebug) << "Failed to parse JSON response";
        return QJsonArray();
    }
    qCDebug(skellanDebug) << "Fetched remote objects from API";
    qCDebug(skellanDebug).noquote() << QStringLiteral("Found %1 remote objects in %2/.git/objects")
                                           .arg(entries.size())
                                           .arg(shown(apiAddress + QStringLiteral("/api/objects")));
    return entries;
}

QJsonObject requestSkellanRefs(const QString& apiAddress, const QString& repoPath, const QString& branch, bool* ok,
                               const SkellanCancel& cancel)
{
    // The branch key is left out, not sent empty, when no branch is given: the body is then just
    // {"repo_path": ...}.
    QJsonObject body{{QStringLiteral("repo_path"), repoPath}};
    if (!branch.isEmpty())
        body.insert(QStringLiteral("branch"), branch);
    QNetworkAccessManager network;
    const SkellanReply reply = sendSkellanRequest(network, transferQuery(apiAddress, "/api/refs", body, cancel));
    bool object = false;
    // The body is parsed only after a successful request; otherwise object stays false and refs
    // stays empty.
    const QJsonObject refs = reply.ok() ? parseReplyObject(reply.body, &object) : QJsonObject();
    // Three conditions have to hold. For example, a reply {"error": "unknown repo"} arrives and is
    // an object, yet ok becomes false; that object is still returned, so callers should look at ok
    // and not at whether the result is empty.
    if (ok)
        *ok = reply.ok() && object && !refs.contains(QStringLiteral("error"));
    if (!reply.ok()) {
        qCWarning(skellanDebug) << "Network error:" << reply.error;
        return QJsonObject();
    }
    qCDebug(skellanDebug) << "Local Refs:" << refs.value(QStringLiteral("local_refs")).toArray().size();
    qCDebug(skellanDebug) << "Remote Refs:" << refs.value(QStringLiteral("remote_refs")).toArray().size();
    return refs;
}

QString fetchSkellanBranchSha(const QString& apiAddress, const QString& repoPath, const QString& branch, bool* ok,
                              const SkellanCancel& cancel)
{
    const QJsonObject refs = requestSkellanRefs(apiAddress, repoPath, branch, ok, cancel);
    // Also runs after a failed request, on whatever object came back. An empty result thus has two
    // meanings, a branch that was not found or a failed request, and only ok separates them.
    const QString sha = branchShaFromRefs(refs, branch);
    if (sha.isEmpty())
        qCWarning(skellanDebug) << "Error: Commit ref for" << shown(apiAddress) << repoPath << branch << "not found";
    return sha;
}

// The body logs the members and not the parameters, whose contents have been moved away by then.
// The network manager has no parent, so the destructor has to delete it; copying is disabled in
// the class, which keeps that to one delete.
SkellanClient::SkellanClient(QString name, QString url, QString path, QString key)
    : serverName(std::move(name)), serverUrl(std::move(url)), repoPath(std::move(path)), apiKey(std::move(key)),
      network(new QNetworkAccessManager)
{
    skellanInfo(QStringLiteral("Initializing SkellanClient for ") + shown(serverUrl) + QStringLiteral(", repo: ") + repoPath);
}

SkellanClient::~SkellanClient()
{
    delete network;
}

// Looks the key up by serverName in the settings and does not test the apiKey member; the
// functions above fill that member from the same lookup. A missing key is reported first and ends
// the check, so the user gets one warning, not two.
bool SkellanClient::checkApiKey() const
{
    if (skellanServerKey(serverName).isEmpty()) {
        Log::warning("Skellan api_key is missing\n");
        brantel::prompts().warning(nullptr, QStringLiteral("Configuration Error"),
                                   QStringLiteral("Skellan api_key is missing. Please define it in the application "
                                                  "settings."));
        return false;
    }
    return mayReceiveSkellanKey(serverUrl);
}

QJsonObject SkellanClient::post(const QString& endpoint, const QJsonObject& body,
                                const QMap<QByteArray, QByteArray>& extraHeaders)
{
    SkellanRequest request;
    request.url = QUrl(serverUrl + endpoint);
    request.headers = {{"x-api-key", apiKey.toUtf8()}};
    // Extra headers are appended after the key and do not replace it.
    for (auto it = extraHeaders.cbegin(); it != extraHeaders.cend(); ++it)
        request.headers.append({it.key(), it.value()});
    request.body = QJsonDocument(body).toJson(QJsonDocument::Indented);
    const SkellanReply reply = sendSkellanRequest(*network, request);
    if (!reply.ok()) {
        error(QStringLiteral("Request to ") + endpoint + QStringLiteral(" failed: ") + reply.error);
        // A transport failure takes the same shape as an error told by the server, so callers need
        // a single test for "error" to catch both.
        return QJsonObject{{QStringLiteral("error"), reply.error}};
    }
    // Success here means only that the request went through; the parsed object may still hold an
    // "error" from the server.
    skellanInfo(QStringLiteral("Request to ") + endpoint + QStringLiteral(" succeeded"));
    return parseReplyObject(reply.body);
}

// Empty arguments leave their key out of the body. With commit "" and filePath "a.txt" the server
// gets "repo_path" and "file_path" only.
QJsonObject SkellanClient::fetchDiff(const QString& commit, const QString& filePath)
{
    skellanInfo(QStringLiteral("Fetching diff for repo: ") + repoPath + QStringLiteral(", commit: ") + commit);
    QJsonObject body{{QStringLiteral("repo_path"), repoPath}};
    if (!commit.isEmpty())
        body.insert(QStringLiteral("commit"), commit);
    if (!filePath.isEmpty())
        body.insert(QStringLiteral("file_path"), filePath);
    return post(QStringLiteral("/api/diff"), body);
}

QJsonObject SkellanClient::fetchRefs(const QString& branch)
{
    skellanInfo(QStringLiteral("Fetching refs for repo: ") + repoPath);
    QJsonObject body{{QStringLiteral("repo_path"), repoPath}};
    if (!branch.isEmpty())
        body.insert(QStringLiteral("branch"), branch);
    return post(QStringLiteral("/api/refs"), body);
}

QJsonObject SkellanClient::fetchStatus(const QString& branch, QStringList& added, QStringList& deleted,
                                       QStringList& modified, QStringList& renamed, QStringList& untracked)
{
    // Unlike fetchRefs, this sends "branch" even when it is empty.
    skellanInfo(QStringLiteral("Fetching status for branch: ") + branch + QStringLiteral(", repo: ") + repoPath);
    const QJsonObject reply = post(QStringLiteral("/api/status"),
                                   QJsonObject{{QStringLiteral("repo_path"), repoPath}, {QStringLiteral("branch"), branch}});
    if (reply.contains(QStringLiteral("error"))) {
        error(QStringLiteral("Status error: ") + reply.value(QStringLiteral("error")).toString());
        return reply;
    }
    // Reached only without "error", so the lists are replaced together or not at all. A list that
    // the reply lacks becomes empty.
    added = texts(reply, "added");
    deleted = texts(reply, "deleted");
    modified = texts(reply, "modified");
    renamed = texts(reply, "renamed");
    untracked = texts(reply, "untracked");
    return reply;
}

std::vector<brantel::graph::CommitRecord> SkellanClient::fetchRevwalk(const QString& branch, int maxCount)
{
    skellanInfo(QStringLiteral("Fetching revwalk for branch: ") + branch + QStringLiteral(", repo: ") + repoPath);
    // maxCount is not part of the request: the limit is applied below, after the whole reply has
    // arrived, so a small limit does not shorten the transfer.
    const QJsonObject reply = post(QStringLiteral("/api/revwalk"),
                                   QJsonObject{{QStringLiteral("repo_path"), repoPath}, {QStringLiteral("branch"), branch}});
    logResponse(QStringLiteral("RevWalk Response"), reply, reply.contains(QStringLiteral("error")));
    if (reply.contains(QStringLiteral("error"))) {
        error(QStringLiteral("Revwalk error: ") + reply.value(QStringLiteral("error")).toString());
        return {};
    }
    std::vector<brantel::graph::CommitRecord> commits;
    const QJsonArray list = reply.value(QStringLiteral("commits")).toArray();
    // A negative maxCount switches the limit off, and 0 gives no commits. With 5 commits in the
    // reply and maxCount 3, the loop stops at i = 3, once three records are stored.
    for (qsizetype i = 0; i < list.size() && (maxCount < 0 || qsizetype(commits.size()) < maxCount); ++i) {
        const QJsonObject entry = list.at(i).toObject();
        brantel::graph::CommitRecord record;
        record.hash = entry.value(QStringLiteral("sha")).toString().toStdString();
        record.message = entry.value(QStringLiteral("message")).toString().toStdString();
        record.authorName = entry.value(QStringLiteral("author_name")).toString().toStdString();
        record.authorEmail = entry.value(QStringLiteral("author_email")).toString().toStdString();
        // "2024-05-01T10:00:00+02:00" loses its offset.
        const QString date = entry.value(QStringLiteral("date")).toString();
        // Cuts the last six characters, the length of "+02:00": the 25 characters of the example
        // become the 19 of "2024-05-01T10:00:00". The time is not converted, so it stays the local
        // time of that offset. A text of six characters or fewer is kept whole, which also covers
        // a missing date.
        record.date = (date.size() > 6 ? date.left(date.size() - 6) : date).toStdString();
        // Parents keep the order of the reply, so the first one listed stays first.
        for (const QJsonValue& parent : entry.value(QStringLiteral("parents")).toArray())
            record.parents.push_back(parent.toString().toStdString());
        // No entry is skipped, so the index is the position both in the reply and in the returned
        // vector.
        record.index = int32_t(i);
        commits.push_back(std::move(record));
    }
    Log::debugf("Retrieved %d commits\n", int(commits.size()));
    return commits;
}

void SkellanClient::logResponse(const QString& label, const QJsonObject& reply, bool isError)
{
    QByteArray json = QJsonDocument(reply).toJson(QJsonDocument::Indented);
    // The size named in the suffix is that of the full text, because json is replaced only after
    // the right side is built. A reply of 10000 bytes is logged as its first 4000 bytes followed
    // by "... (10000 bytes)"; one of exactly 4000 is not cut.
    if (json.size() > loggedReplyLimit)
        json = json.left(loggedReplyLimit) + "... (" + QByteArray::number(json.size()) + " bytes)";
    qCDebug(skellanDebug).noquote() << label << ":" << json;
    const QString line = label + QStringLiteral(": ") + QString::fromUtf8(json);
    if (isError)
        error(line);
    else
        skellanInfo(line);
}

} // namespace brantel::hosting
