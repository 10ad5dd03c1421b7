#include "SkellanPullSteps.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>

#include <algorithm>
#include <cstdio>

#include "Log.h"
#include "ObjectFileVerifier.h"
#include "SkellanClient.h"
#include "SkellanGit.h"
#include "SkellanInventory.h"
#include "SkellanLock.h"
#include "SkellanReplies.h"
#include "StrText.h"

using Vantorel::Log;

namespace brantel::hosting {

namespace {


QString uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

qint64 fileSize(const QString& path)
{
    const QFileInfo file(path);
    return file.exists() ? file.size() : -1;
}

// Loose objects first, then each pack before its index (git finds a pack by its index, so the
// index may arrive only once the pack is in), the pack list last.
int downloadRank(const QString& relative)
{
    if (isLooseObjectPath(relative))
        return 0;
    if (relative.endsWith(QLatin1String(".pack")))
        return 1;
    if (relative.endsWith(QLatin1String(".idx")))
        return 2;
    return 3;
}

QString packBase(const QString& relative)
{
    return relative.left(relative.lastIndexOf(QLatin1Char('.')));
}

// Replaces target by staged in one step (rename(2) overwrites).
bool moveInto(const QString& staged, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    return std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) == 0;
}

} // namespace

SkellanPullSession::SkellanPullSession(QString local, QString api, QString repo, QString branchName)
    : localPath(std::move(local)), repoPath(std::move(repo)), apiAddress(std::move(api)), branch(std::move(branchName)),
      clientIdText(uuid()), sessionIdText(uuid())
{
}

QString writeSkellanPullLock(const SkellanPullSession& session, const QString& head, const QString& remote)
{
    const QString path = skellanLockPath(session.localFolder(), session.branchName());
    const QJsonObject lock{{QStringLiteral("client_id"), session.clientId()},
                           {QStringLiteral("creation_time"),
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                           {QStringLiteral("branch"), session.branchName()},
                           {QStringLiteral("head"), head},
                           {QStringLiteral("remote"), remote},
                           {QStringLiteral("session_id"), session.sessionId()},
                           {QStringLiteral("kind"), transferKindName(SkellanTransferKind::Pull)}};
    if (!writeSkellanLock(session.localFolder(), session.branchName(), lock)) {
        qCWarning(skellanDebug) << "Error creating lock file at" << path;
        return QString();
    }
    skellanInfo(QStringLiteral("Lock file created at ") + path);
    return path;
}

QString SkellanPullSession::initiate()
{
    if (!isValidBranchName(branch)) {
        fail(QStringLiteral("Pull refused: %1 is not a valid branch name").arg(branch));
        return QString();
    }
    const SkellanResume earlier = takeUpSkellanTransfer(localPath, branch, SkellanTransferKind::Pull);
    if (earlier.state == SkellanResume::State::Refused) {
        fail(earlier.why);
        return QString();
    }
    if (earlier.state == SkellanResume::State::Resume) {
        qCWarning(skellanDebug) << "Lock file exists; resumeing pull session.";
        const QJsonObject& lock = earlier.record;
        sessionIdText = lock.value(QStringLiteral("session_id")).toString();
        const QString remote = lock.value(QStringLiteral("remote")).toString();
        skellanInfo(QStringLiteral("Resuming pull session ") + sessionIdText);
        skellanInfo(QStringLiteral("Resuming pull for remote commit: ") + remote);
        skellanInfo(QStringLiteral("Resuming pull for local commit: ") + lock.value(QStringLiteral("head")).toString());
        if (sessionIdText.isEmpty()) {
            refuse(QStringLiteral("The recorded pull has no session id; it starts afresh next time"));
            return QString();
        }
        // The recorded commit is pulled only while it is still the server's branch.
        bool listed = false;
        const QString now = fetchSkellanBranchSha(apiAddress, repoPath, branch, &listed, cancel);
        if (!listed) {
            fail(QStringLiteral("The server's branches cannot be read"));
            return QString();
        }
        if (now != remote) {
            refuse(QStringLiteral("Pull refused: the server's branch moved since the pull began (it is at %1, the pull "
                                  "began at %2); pull again")
                       .arg(now.isEmpty() ? QStringLiteral("no commit") : now, remote));
            return QString();
        }
        if (!holdResumedTransfer(localPath, branch, lock, clientIdText)) {
            fail(QStringLiteral("Error creating lock file at ") + skellanLockPath(localPath, branch));
            return QString();
        }
        return sessionIdText;
    }

    const QString head = readLocalBranchHead(localPath, branch);
    bool listed = false;
    const QString remote = fetchSkellanBranchSha(apiAddress, repoPath, branch, &listed, cancel);
    if (!listed) {
        fail(QStringLiteral("The server's branches cannot be read"));
        return QString();
    }
    if (remote.isEmpty()) {
        refuse(QStringLiteral("Pull refused: the server has no branch %1").arg(branch));
        return QString();
    }
    if (writeSkellanPullLock(*this, head, remote).isEmpty()) {
        fail(QStringLiteral("Error creating lock file at ") + skellanLockPath(localPath, branch));
        return QString();
    }
    return sessionIdText;
}

SkellanObjectPuller::SkellanObjectPuller(QString local, QString api, QString repo, QString key, QString branchName,
                                         QString session)
    : apiAddress(std::move(api)), repoPath(std::move(repo)), apiKey(std::move(key)), branch(std::move(branchName)),
      sessionId(std::move(session)), localPath(std::move(local)), network(std::make_unique<QNetworkAccessManager>())
{
}

SkellanObjectPuller::~SkellanObjectPuller() = default;

bool SkellanObjectPuller::pullObjects(const SkellanProgressCallback& callback)
{
    progress = callback;
    const QString session = readLockSessionId(localPath, branch);
    if (session.isEmpty())
        return fail(QStringLiteral("Failed to initiate pull session."));
    skellanInfo(QStringLiteral("Pull session initiated with session ID: ") + session);
    bool listed = false;
    const QJsonArray remote = fetchSkellanObjects(apiAddress, repoPath, &listed, cancel);
    if (!listed)
        return fail(QStringLiteral("The server's objects cannot be listed"));
    const QJsonArray local = listLocalObjects(localPath + QStringLiteral("/.git"));
    skellanInfo(QStringLiteral("Remote object count: ") + QString::number(remote.size()));
    skellanInfo(QStringLiteral("Local object count: ") + QString::number(local.size()));
    qCDebug(skellanDebug) << "Remote Objects count:" << remote.size();
    const QJsonObject comparison = compareObjectLists(local, remote);

    struct Download {
        QString relative;
        qint64 size;
        bool modified;
    };
    std::vector<Download> downloads;
    const auto take = [&](const QJsonValue& value, const char* sizeKey, bool modified) {
        const QJsonObject entry = value.toObject();
        const QString relative = entry.value(QStringLiteral("relative_path")).toString();
        qint64 size = 0;
        if (!isTransferableObjectPath(relative) || !entrySize(entry, sizeKey, &size)) {
            qCDebug(skellanDebug) << "Invalid object in missingLocally array" << entry;
            return;
        }
        if (modified)
            skellanInfo(QStringLiteral("MODIFIED OBJECT ") + relative);
        downloads.push_back({relative, size, modified});
    };
    for (const QJsonValue& value : comparison.value(QStringLiteral("missing_locally")).toArray())
        take(value, "size", false);
    for (const QJsonValue& value : comparison.value(QStringLiteral("modified_objects")).toArray())
        take(value, "remote_size", true);
    std::stable_sort(downloads.begin(), downloads.end(), [](const Download& a, const Download& b) {
        const int rankA = downloadRank(a.relative), rankB = downloadRank(b.relative);
        if ((rankA == 1 || rankA == 2) && (rankB == 1 || rankB == 2) && packBase(a.relative) != packBase(b.relative))
            return packBase(a.relative) < packBase(b.relative);
        return rankA < rankB;
    });

    percent = 0;
    const QString objectsFolder = localPath + QStringLiteral("/.git/objects");
    int finished = 0;
    for (const Download& download : downloads) {
        if (canceled())
            return fail(QStringLiteral("Canceled by the user"));
        const QString local = objectsFolder + QLatin1Char('/') + download.relative;
        // A local file that verifies stays as it is (the server may have compressed it otherwise);
        // a local pack list stays too: it lists the local packs.
        if (download.modified && (download.relative == QLatin1String("info/packs") ||
                                  ObjectFileVerifier::verify(local, download.relative))) {
            skellanInfo(QStringLiteral("Kept the local object ") + download.relative);
        } else {
            skellanInfo(QStringLiteral("Pulling object:") + download.relative);
            qCDebug(skellanDebug) << "Pulling object:" << download.relative;
            if (!downloadObject(objectsFolder, download.relative, download.size))
                return false;
        }
        ++finished;
        percent = int(float(finished) / float(downloads.size()) * 100.0f);
        if (progress)
            progress(percent, 0, 0, QStringLiteral("Pulling object:") + download.relative);
    }
    return true;
}

bool SkellanObjectPuller::downloadObject(const QString& objectsFolder, const QString& relativePath, qint64 expectedSize)
{
    if (expectedSize == 0)
        return true;
    // The staging folder lies beside objects/, so that nothing half-written or unverified is
    // ever in the repository's objects.
    const QString staged = skellanStagingFolder(localPath) + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(staged).absolutePath());
    qint64 position = qMax<qint64>(0, fileSize(staged));
    // Only a file named by its content may continue where it stopped: another (the pack list,
    // the commit graph) may have changed on the server since, and a resume would splice the two.
    if (position > expectedSize || (position > 0 && !ObjectFileVerifier::kindOf(relativePath).namedByContent)) {
        QFile::remove(staged);
        position = 0;
    }
    if (position == expectedSize) {
        qCDebug(skellanDebug) << "File already fully downloaded:" << staged;
        if (progress)
            progress(percent, -1, -1, QStringLiteral("File already fully downloaded:") + staged);
    } else if (position > 0 && progress) {
        progress(percent, -1, -1,
                 QStringLiteral("Resume file download for:") + staged +
                     QStringLiteral(" position %1 bytes").arg(position));
    }
    const qint64 chunk = skellanChunkSize();
    expectedTotal = expectedSize;
    while (position < expectedSize) {
        const qint64 last = qMin(position + chunk - 1, expectedSize - 1);
        const bool ok = downloadObjectChunk(staged, relativePath, position, last);
        QString message;
        if (expectedSize > chunk)
            message = QStringLiteral("Pull part ") + QStringLiteral("bytes=%1-%2").arg(position).arg(last) +
                      QStringLiteral(": ") + relativePath;
        else if (!ok)
            message = QStringLiteral("Error downloading chunk for object:") + relativePath;
        if (progress && !message.isEmpty())
            progress(percent, -1, -1, message);
        if (!ok) {
            qCDebug(skellanDebug) << " downloadObjectChunk returned false";
            return false;
        }
        position = qMax<qint64>(0, fileSize(staged));
        qCDebug(skellanDebug) << "Downloaded " << position << " of " << expectedSize;
    }
    QString why;
    if (!ObjectFileVerifier::verify(staged, relativePath, &why)) {
        // Bytes that do not verify are not kept: the next pull fetches the file afresh.
        QFile::remove(staged);
        return fail(QStringLiteral("The server's %1 failed verification (%2)").arg(relativePath, why));
    }
    if (!install(objectsFolder, staged, relativePath))
        return false;
    qCDebug(skellanDebug) << "Download of" << relativePath << "completed successfully.";
    return true;
}

bool SkellanObjectPuller::install(const QString& objectsFolder, const QString& staged, const QString& relativePath)
{
    const QString target = objectsFolder + QLatin1Char('/') + relativePath;
    if (relativePath.endsWith(QLatin1String(".pack"))) {
        // It joins the objects together with its index.
        stagedPacks.insert(packBase(relativePath));
        return true;
    }
    if (relativePath.endsWith(QLatin1String(".idx"))) {
        const QString base = packBase(relativePath);
        const QString stagedPack = skellanStagingFolder(localPath) + QLatin1Char('/') + base + QStringLiteral(".pack");
        const QString localPack = objectsFolder + QLatin1Char('/') + base + QStringLiteral(".pack");
        const bool waiting = stagedPacks.contains(base);
        const QString pack = waiting ? stagedPack : localPack;
        if (!QFileInfo::exists(pack))
            return fail(QStringLiteral("The server listed %1 without its pack").arg(relativePath));
        if (ObjectFileVerifier::indexedPackChecksum(staged) != ObjectFileVerifier::packChecksum(pack)) {
            QFile::remove(staged);
            return fail(QStringLiteral("The index %1 does not describe its pack").arg(relativePath));
        }
        if (waiting && !moveInto(stagedPack, localPack))
            return fail(QStringLiteral("Cannot move %1 into the objects folder").arg(base + QStringLiteral(".pack")));
        stagedPacks.remove(base);
    }
    if (!moveInto(staged, target))
        return fail(QStringLiteral("Cannot move %1 into the objects folder").arg(relativePath));
    return true;
}

bool SkellanObjectPuller::downloadObjectChunk(const QString& target, const QString& relativePath, qint64 first,
                                              qint64 last)
{
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qCWarning(skellanDebug) << "Unable to open file for writing:" << target;
        return fail(QStringLiteral("Unable to open file for writing: ") + target);
    }
    const QByteArray range = QStringLiteral("bytes=%1-%2").arg(first).arg(last).toLatin1();
    SkellanRequest request;
    request.method = "GET";
    request.contentType.clear();
    request.url = QUrl(apiAddress + QStringLiteral("/api/pull/object"));
    request.headers = {{"Repo-Path", repoPath.toUtf8()},
                       {"File-Path", relativePath.toUtf8()},
                       {"Range", range},
                       {"x-api-key", apiKey.toUtf8()}};
    request.cancel = cancel;
    QString refusal;
    const qint64 wanted = last - first + 1;
    qint64 received = 0;
    // Only the requested bytes are kept: a 206 whose Content-Range names exactly this range.
    request.accept = [&](QNetworkReply& reply) {
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        qint64 from = -1, to = -1, total = -1;
        if (status != 206 || !parseContentRange(reply.rawHeader("Content-Range"), &from, &to, &total) ||
            from != first || to != last || (total >= 0 && expectedTotal >= 0 && total != expectedTotal)) {
            refusal = QStringLiteral("the server answered the range %1 with status %2 and Content-Range \"%3\"")
                          .arg(QString::fromLatin1(range))
                          .arg(status)
                          .arg(QString::fromLatin1(reply.rawHeader("Content-Range")));
            return false;
        }
        return true;
    };
    request.sink = [&](const QByteArray& piece) {
        if (received + piece.size() > wanted) {
            refusal = QStringLiteral("the server sent more than the range %1").arg(QString::fromLatin1(range));
            return false;
        }
        received += piece.size();
        return file.write(piece) == piece.size();
    };
    const SkellanReply reply = sendSkellanRequest(*network, request);
    const bool flushed = file.flush();
    file.close();
    if (!refusal.isEmpty() || !reply.ok() || !flushed || received != wanted) {
        const QString error = !refusal.isEmpty() ? refusal
                              : !reply.ok()      ? reply.error
                              : !flushed         ? QStringLiteral("the staging file cannot be written")
                                                 : QStringLiteral("the range %1 ended after %2 of %3 bytes")
                                                       .arg(QString::fromLatin1(range))
                                                       .arg(received)
                                                       .arg(wanted);
        qCWarning(skellanDebug) << "Error downloading chunk:" << error;
        return fail(QStringLiteral("Error downloading chunk:") + error);
    }
    qCWarning(skellanDebug) << "Success downloading chunk:" << relativePath;
    skellanInfo(QStringLiteral("Success downloading chunk:") + relativePath);
    return true;
}

SkellanPullFinish::SkellanPullFinish(QString local, QString branchName)
    : localPath(std::move(local)), branch(std::move(branchName))
{
}

QString SkellanPullFinish::remoteCommitId() const
{
    QJsonObject state = readSkellanLock(localPath, branch);
    if (state.isEmpty())
        state = readSkellanRecord(localPath, branch);
    return state.value(QStringLiteral("remote")).toString();
}

bool SkellanPullFinish::updateRefs()
{
    const QString session = readLockSessionId(localPath, branch);
    const QString remote = readLockRemote(localPath, branch);
    qCDebug(skellanDebug) << "sessionId" << session << "remote commit" << remote;
    if (!isObjectId(remote))
        return refuse(QStringLiteral("Pull refused: the server's commit of %1 is unknown").arg(branch));
    const QString head = readLocalBranchHead(localPath, branch);
    if (head.isEmpty()) {
        qCDebug(skellanDebug) << "Creating new branch ref:" << branch;
        skellanInfo(QStringLiteral("Creating new branch ref."));
    }
    // Never a branch on a commit whose history is not all here.
    const QString missing = missingObjectsFor(localPath, remote, head);
    if (!missing.isEmpty())
        return fail(QStringLiteral("Failed to update refs: %1 is missing locally").arg(missing));
    const BranchMove move = fastForwardBranch(localPath, branch, remote, [this] {
        return parkSkellanLock(localPath, branch, SkellanTransferKind::Pull);
    });
    if (!move.moved) {
        if (move.refused)
            return refuse(QStringLiteral("Pull refused: ") + move.why);
        return fail(QStringLiteral("Failed to update refs: ") + move.why);
    }
    qCDebug(skellanDebug) << "Refs updated successfully in branch " << branch << "to" << remote;
    skellanInfo(QStringLiteral("Refs updated successfully in branch ") + branch + QStringLiteral(" to ") + remote);
    return true;
}

bool SkellanPullFinish::release()
{
    const QJsonObject record = readSkellanRecord(localPath, branch);
    const QJsonObject lock = readSkellanLock(localPath, branch);
    const QString session = (record.isEmpty() ? lock : record).value(QStringLiteral("session_id")).toString();
    qCDebug(skellanDebug) << "session_id" << session;
    if (recordKind(record) != QLatin1String("pull") && recordKind(lock) != QLatin1String("pull"))
        return fail(QStringLiteral("No pull of %1 to release").arg(branch));
    dropSkellanTransfer(localPath, branch, SkellanTransferKind::Pull);
    qCDebug(skellanDebug) << "Releasing pull with session id:" << session;
    skellanInfo(QStringLiteral("Releasing pull with session id:") + session);
    return true;
}

} // namespace brantel::hosting
