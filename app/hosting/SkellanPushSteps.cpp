#include "SkellanPushSteps.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QUuid>

#include "Log.h"
#include "Prompts.h"
#include "SettingsStores.h"
#include "SkellanClient.h"
#include "SkellanGit.h"
#include "SkellanInventory.h"
#include "SkellanLock.h"
#include "SkellanReplies.h"
#include "StrText.h"

using Vantorel::Log;

namespace brantel::hosting {

namespace {

constexpr qint64 productChunkSize = 268435456;
qint64 chunkSizeOverride = 0;


QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A JSON POST of a push step; a failure (network, HTTP status or an "error" reply) fills `error`.
QJsonObject pushRequest(QNetworkAccessManager& network, const QString& apiAddress, const char* endpoint,
                        const QString& apiKey, const QJsonObject& body, const SkellanCancel& cancel, QString* error)
{
    SkellanRequest request;
    request.url = QUrl(apiAddress + QLatin1String(endpoint));
    request.headers = {{"x-api-key", apiKey.toUtf8()}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Indented);
    request.cancel = cancel;
    const SkellanReply reply = sendSkellanRequest(network, request);
    const QJsonObject object = parseReplyObject(reply.body);
    if (!reply.ok()) {
        *error = reply.error;
        if (object.value(QLatin1String("error")).isString())
            *error += QStringLiteral(": ") + object.value(QLatin1String("error")).toString();
    } else if (object.contains(QLatin1String("error"))) {
        *error = object.value(QLatin1String("error")).toString();
    }
    return object;
}

QString lockText(const QJsonObject& lock, const char* key)
{
    return lock.value(QLatin1String(key)).toString();
}

} // namespace

bool parseSkellanUrl(const QString& url, QString& apiAddress, QString& repoPath)
{
    // "brantel://host:port/a/b" splits into "brantel:", "", "host:port", "a", "b". A user and
    // password before the host are dropped: the server takes its key, and they would be logged.
    const QStringList parts = url.split(QLatin1Char('/'));
    const QString hostPort = parts.size() > 2 ? parts[2].mid(parts[2].lastIndexOf(QLatin1Char('@')) + 1) : QString();
    const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
    if (parts.size() < 5 || colon <= 0 || colon == hostPort.size() - 1) {
        qCDebug(skellanDebug) << "Invalid URL format";
        Log::info("Invalid URL format\n");
        return false;
    }
    apiAddress = QStringLiteral("https://") + hostPort;
    repoPath = QLatin1Char('/') + parts[3] + QLatin1Char('/') + parts[4];
    qCDebug(skellanDebug) << "apiUrl: " + apiAddress;
    qCDebug(skellanDebug) << "repoPath: " + repoPath;
    return true;
}

QString skellanIntegrationKey()
{
    if (!integrationsDocument.has("skellan"))
        return QString();
    Vantorel::DicVar* group = integrationsDocument.getVar("skellan");
    return group->has("api_key") ? brantel::toQString(group->get("api_key")->getValue()) : QString();
}

bool hasSkellanApiKey()
{
    if (!skellanIntegrationKey().isEmpty())
        return true;
    brantel::prompts().warning(nullptr, QStringLiteral("Configuration Error"),
                               QStringLiteral("Skellan api_key is missing. Please define it in the application "
                                              "settings."));
    return false;
}

qint64 skellanChunkSize()
{
    return chunkSizeOverride > 0 ? chunkSizeOverride : productChunkSize;
}

void setSkellanChunkSizeForTests(qint64 bytes)
{
    chunkSizeOverride = bytes;
}

bool SkellanStep::fail(const QString& text)
{
    why = text;
    if (!text.isEmpty())
        skellanInfo(text);
    return false;
}

bool SkellanStep::refuse(const QString& text)
{
    refusal = true;
    return fail(text);
}

QJsonObject buildPushStartBody(const QString& repoPath, const QString& clientId, const QString& branch,
                               const QString& headCommit, const QString& remoteCommit)
{
    return QJsonObject{{QStringLiteral("repo_path"), repoPath},
                       {QStringLiteral("client_id"), clientId},
                       {QStringLiteral("branch"), branch},
                       {QStringLiteral("head_commit"), headCommit},
                       {QStringLiteral("remote_commit"), remoteCommit}};
}

SkellanPushSession::SkellanPushSession(QString local, QString api, QString repo, QString branchName)
    : localPath(std::move(local)), apiAddress(std::move(api)), repoPath(std::move(repo)), branch(std::move(branchName)),
      clientIdText(newId()), lockPath(skellanLockPath(localPath, branch))
{
}

QString SkellanPushSession::initiate()
{
    qCDebug(skellanDebug) << "Initiate push with client id:" << clientIdText;
    skellanInfo(QStringLiteral("Initiate push with client id:") + clientIdText);
    if (!isValidBranchName(branch)) {
        fail(QStringLiteral("Push refused: %1 is not a valid branch name").arg(branch));
        return QString();
    }
    const SkellanResume earlier = takeUpSkellanTransfer(localPath, branch, SkellanTransferKind::Push);
    if (earlier.state == SkellanResume::State::Refused) {
        fail(earlier.why);
        return QString();
    }
    if (earlier.state == SkellanResume::State::Resume) {
        const QJsonObject& lock = earlier.record;
        const QString session = lockText(lock, "session_id");
        skellanInfo(QStringLiteral("Resuming push session ") + session);
        skellanInfo(QStringLiteral("Resuming push for remote commit: ") + lockText(lock, "remote"));
        skellanInfo(QStringLiteral("Resuming push for local commit: ") + lockText(lock, "head"));
        qCWarning(skellanDebug) << "Lock file exists; resumeing push session " << session;
        if (session.isEmpty()) {
            refuse(QStringLiteral("The recorded push has no session id; it starts afresh next time"));
            return QString();
        }
        if (!holdResumedTransfer(localPath, branch, lock, clientIdText)) {
            fail(QStringLiteral("Failed to create tmp lock file: %1 exists").arg(lockPath));
            return QString();
        }
        return session;
    }

    const QString head = readLocalBranchHead(localPath, branch);
    bool listed = false;
    const QString remote = fetchSkellanBranchSha(apiAddress, repoPath, branch, &listed, cancel);
    if (!listed) {
        fail(QStringLiteral("The server's branches cannot be read"));
        return QString();
    }
    if (head == remote) {
        qCDebug(skellanDebug) << "Already up to date.";
        fail(QStringLiteral("Already up to date."));
        return QString();
    }
    if (head.isEmpty()) {
        fail(QStringLiteral("Push refused: the local branch %1 has no commit").arg(branch));
        return QString();
    }
    // The server's commit must be in the pushed history: otherwise the push would drop its commits.
    if (!remote.isEmpty() && descendsFrom(localPath, head, remote) != 1) {
        fail(QStringLiteral("Push refused: the server's branch has commits that are not in the local branch; pull "
                            "first"));
        return QString();
    }
    qCDebug(skellanDebug) << "Branch:" << branch << ", Head commit:" << head << ", Remote commit:" << remote;
    skellanInfo(QStringLiteral("Initialiating Push, Branch:") + branch + QStringLiteral(", Head commit:") + head +
         QStringLiteral(", Remote commit:") + remote);
    QJsonObject lock{{QStringLiteral("client_id"), clientIdText}, {QStringLiteral("creation_time"), now()},
                     {QStringLiteral("branch"), branch},          {QStringLiteral("head"), head},
                     {QStringLiteral("remote"), remote},          {QStringLiteral("session_id"), QString()},
                     {QStringLiteral("kind"), transferKindName(SkellanTransferKind::Push)}};
    if (!writeSkellanLock(localPath, branch, lock)) {
        qCWarning(skellanDebug) << "Failed to create tmp lock file.";
        fail(QStringLiteral("Failed to create tmp lock file."));
        return QString();
    }
    QNetworkAccessManager network;
    QString error;
    const QJsonObject reply = pushRequest(network, apiAddress, "/api/push/start", skellanServerKey("skellan"),
                                          buildPushStartBody(repoPath, clientIdText, branch, head, remote), cancel,
                                          &error);
    if (!error.isEmpty()) {
        removeSkellanLock(localPath, branch);
        qCWarning(skellanDebug) << "Error initiating push:" << error;
        fail(QStringLiteral("Error initiating push:") + error);
        return QString();
    }
    const QString session = reply.value(QStringLiteral("session_id")).toString();
    if (session.isEmpty()) {
        // A lock without a session would stop every later push of the branch.
        removeSkellanLock(localPath, branch);
        fail(QStringLiteral("Error initiating push: the server answered without a session id"));
        return QString();
    }
    lock.insert(QStringLiteral("session_id"), session);
    if (!writeSkellanLock(localPath, branch, lock)) {
        fail(QStringLiteral("Failed to record the push session in %1").arg(lockPath));
        return QString();
    }
    qCDebug(skellanDebug) << "Push initiated successfully. Session ID:" << session;
    skellanInfo(QStringLiteral("Push initiated successfully. Session ID: ") + session);
    return session;
}

SkellanObjectPusher::SkellanObjectPusher(QString local, QString api, QString repo, QString session, QString key)
    : apiKey(std::move(key)), localPath(std::move(local)), apiAddress(std::move(api)), repoPath(std::move(repo)),
      sessionId(std::move(session)), network(std::make_unique<QNetworkAccessManager>())
{
}

SkellanObjectPusher::~SkellanObjectPusher() = default;

bool SkellanObjectPusher::pushObjects(const SkellanProgressCallback& callback)
{
    progress = callback;
    skellanInfo(QStringLiteral("Pushing objects."));
    const QString objectsFolder = localPath + QStringLiteral("/.git/objects");
    bool listed = false;
    const QJsonArray remote = fetchSkellanObjects(apiAddress, repoPath, &listed, cancel);
    // Taken as empty, a failed listing would upload every object again.
    if (!listed)
        return fail(QStringLiteral("The server's objects cannot be listed"));
    const QJsonArray local = listLocalObjects(localPath + QStringLiteral("/.git"));
    const QJsonObject comparison = compareObjectLists(local, remote);
    // Objects the server holds in another size go again from their first byte.
    QJsonArray uploads = comparison.value(QStringLiteral("missing_remotely")).toArray();
    for (const QJsonValue& modified : comparison.value(QStringLiteral("modified_objects")).toArray())
        uploads.append(modified);
    percent = 0;
    skellanInfo(QStringLiteral("Local objects: ") + QString::number(local.size()));
    skellanInfo(QStringLiteral("Remote objects: ") + QString::number(remote.size()));
    skellanInfo(QStringLiteral("Missing objects on remote: ") + QString::number(uploads.size()));
    int uploaded = 0;
    for (const QJsonValue& value : uploads) {
        const QString relative = value.toObject().value(QStringLiteral("relative_path")).toString();
        if (canceled())
            return fail(QStringLiteral("Canceled by the user"));
        qCDebug(skellanDebug) << "Pushing object" << relative;
        skellanInfo(QStringLiteral("Pushing object") + relative);
        if (!uploadObjectFile(objectsFolder, relative, skellanChunkSize()))
            return false;
        ++uploaded;
        percent = int(float(uploaded) / float(uploads.size()) * 100.0f);
        if (progress)
            progress(percent, 0, 0, QStringLiteral("Pushed object:") + relative);
    }
    return true;
}

bool SkellanObjectPusher::uploadObjectFile(const QString& objectsFolder, const QString& relativePath, qint64 chunkSize)
{
    const QString path = objectsFolder + QLatin1Char('/') + relativePath;
    QFile file(path);
    if (!isTransferableObjectPath(relativePath) || !file.exists()) {
        qCDebug(skellanDebug) << "Error: The file" << path << "does not exist.";
        return fail(QStringLiteral("Error: The file %1 does not exist.").arg(path));
    }
    QString mode = file.size() > chunkSize ? QStringLiteral("start") : QStringLiteral("full");
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(skellanDebug) << "Could not open file for reading:" << path;
        return fail(QStringLiteral("Could not open file for reading: ") + path);
    }
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(chunkSize);
        if (chunk.isEmpty())
            return fail(QStringLiteral("Could not read ") + path + QStringLiteral(": ") + file.errorString());
        const QJsonObject reply = uploadChunk(apiAddress, repoPath, sessionId, relativePath, chunk, mode);
        const bool failed = reply.contains(QStringLiteral("error"));
        QString message;
        if (failed)
            message = QStringLiteral("Error uploading chunk for object:") + relativePath;
        else if (mode == QLatin1String("append"))
            message = QStringLiteral("Push append ") + QString::number(chunkSize) + QStringLiteral("(bytes): ") + relativePath;
        else if (mode == QLatin1String("start"))
            message = QStringLiteral("Push start ") + QString::number(chunkSize) + QStringLiteral("(bytes): ") + relativePath;
        if (progress && !message.isEmpty())
            progress(percent, -1, -1, message);
        mode = QStringLiteral("append");
        if (failed) {
            qCDebug(skellanDebug) << "Error uploading chunk for file:" << relativePath;
            return fail(QStringLiteral("Error uploading chunk for object:") + relativePath + QStringLiteral(": ") +
                        reply.value(QStringLiteral("error")).toString());
        }
    }
    qCDebug(skellanDebug) << "Upload completed successfully.";
    return true;
}

QJsonObject SkellanObjectPusher::uploadChunk(const QString& api, const QString& repo, const QString& session,
                                             const QString& relativePath, const QByteArray& chunk, const QString& mode)
{
    SkellanRequest request;
    request.url = QUrl(api + QStringLiteral("/api/push/object"));
    request.contentType = "application/octet-stream";
    // Content-Length goes with the body.
    request.headers = {{"File-Path", relativePath.toUtf8()},
                       {"Repo-Path", repo.toUtf8()},
                       {"Session-ID", session.toUtf8()},
                       {"Upload-Mode", mode.toUtf8()},
                       {"x-api-key", apiKey.toUtf8()}};
    request.body = chunk;
    request.cancel = cancel;
    const SkellanReply reply = sendSkellanRequest(*network, request);
    if (!reply.ok()) {
        qCDebug(skellanDebug) << "Failed to upload chunk:" << reply.error;
        return QJsonObject{{QStringLiteral("error"), reply.error}};
    }
    qCDebug(skellanDebug) << "Chunk uploaded successfully with mode" << mode;
    return parseReplyObject(reply.body);
}

SkellanRefPusher::SkellanRefPusher(QString local, QString api, QString repo, QString branchName, QString session,
                                   QString key)
    : apiKey(std::move(key)), localPath(std::move(local)), apiAddress(std::move(api)), repoPath(std::move(repo)),
      sessionId(std::move(session)), branch(std::move(branchName))
{
}

bool SkellanRefPusher::pushRefs()
{
    if (sessionId.isEmpty())
        return fail(QStringLiteral("Failed to push refs, invalid session ID."));
    skellanInfo(QStringLiteral("Push refs initiated with session ID: ") + sessionId);
    const QString commit = readLockHead(localPath, branch);
    if (commit.isEmpty())
        return fail(QStringLiteral("Failed to initiate push refs, failed to get commit from lock."));
    const QString recorded = readLockRemote(localPath, branch);

    // The server's branch moves only onto objects it holds, and only from where the push found it.
    bool listed = false;
    const QJsonArray remote = fetchSkellanObjects(apiAddress, repoPath, &listed, cancel);
    if (!listed)
        return fail(QStringLiteral("The server's objects cannot be listed"));
    const QJsonObject comparison = compareObjectLists(listLocalObjects(localPath + QStringLiteral("/.git")), remote);
    int missing = int(comparison.value(QStringLiteral("modified_objects")).toArray().size());
    for (const QJsonValue& entry : comparison.value(QStringLiteral("missing_remotely")).toArray()) {
        qint64 size = 0;
        if (!entrySize(entry.toObject(), "size", &size) || size > 0)
            ++missing;
    }
    if (missing > 0)
        return fail(QStringLiteral("The server does not hold every object of the push yet (%1 missing)").arg(missing));
    const QString serverCommit = fetchSkellanBranchSha(apiAddress, repoPath, branch, &listed, cancel);
    if (!listed)
        return fail(QStringLiteral("The server's branches cannot be read"));
    if (serverCommit == commit) {
        skellanInfo(QStringLiteral("The server's branch is already at ") + commit);
        return true;
    }
    if (serverCommit != recorded)
        return refuse(QStringLiteral("Push refused: the server's branch moved since the push began (it is at %1, the "
                                     "push began at %2); pull first")
                          .arg(serverCommit.isEmpty() ? QStringLiteral("no commit") : serverCommit,
                               recorded.isEmpty() ? QStringLiteral("no commit") : recorded));
    if (!recorded.isEmpty() && descendsFrom(localPath, commit, recorded) != 1)
        return refuse(QStringLiteral("Push refused: %1 does not descend from the server's %2").arg(commit, recorded));

    skellanInfo(QStringLiteral("Push commit updating remote refs to commit: ") + commit);
    QNetworkAccessManager network;
    QString error;
    const QJsonObject reply = pushRequest(network, apiAddress, "/api/push/ref", apiKey,
                                          QJsonObject{{QStringLiteral("repo_path"), repoPath},
                                                      {QStringLiteral("commit_id"), commit},
                                                      {QStringLiteral("session_id"), sessionId},
                                                      {QStringLiteral("branch"), branch}},
                                          cancel, &error);
    if (!error.isEmpty()) {
        qCDebug(skellanDebug) << "Error details:" << error;
        return fail(QStringLiteral("Error pushing refs: ") + error);
    }
    qCDebug(skellanDebug) << "Reference updated successfully:" << reply;
    skellanInfo(QStringLiteral("Reference updated successfully"));
    return true;
}

SkellanPushRelease::SkellanPushRelease(QString local, QString api, QString repo, QString branchName, QString key)
    : apiKey(std::move(key)), localPath(std::move(local)), apiAddress(std::move(api)), repoPath(std::move(repo)),
      branch(std::move(branchName))
{
}

bool SkellanPushRelease::release()
{
    const QString session = readLockSessionId(localPath, branch);
    if (session.isEmpty()) {
        qCDebug(skellanDebug) << "Failed to retrieve session ID from lock file";
        return fail(QStringLiteral("Failed to retrieve session ID from lock file"));
    }
    qCDebug(skellanDebug) << "Session found:" << session;
    QNetworkAccessManager network;
    QString error;
    pushRequest(network, apiAddress, "/api/push/end", apiKey,
                QJsonObject{{QStringLiteral("repo_path"), repoPath},
                            {QStringLiteral("session_id"), session},
                            {QStringLiteral("branch"), branch}},
                cancel, &error);
    if (!error.isEmpty()) {
        qCDebug(skellanDebug) << "Error details:" << error;
        return fail(QStringLiteral("Error details:") + error);
    }
    qCDebug(skellanDebug) << "Push terminated successfully. Session ID:" << session;
    skellanInfo(QStringLiteral("Push terminated successfully. Session ID:") + session);
    dropSkellanTransfer(localPath, branch, SkellanTransferKind::Push);
    return true;
}

} // namespace brantel::hosting
