/*
 * Keeps a branch's transfer state in two JSON files below .git: a lock at the path git uses for
 * its own branch lock, and a record for the time when no lock is held. takeUpSkellanTransfer turns
 * a leftover lock into a record and tells the caller to start fresh, resume or refuse;
 * holdResumedTransfer turns the record back into a lock, and parkSkellanLock does the reverse. In
 * each of these moves the new file is written before the old one is deleted. Nothing is cached in
 * memory: reads go to disk through readLockOrRecord, whose empty result means "not ours".
 */
#include "SkellanLock.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringList>

#include "AtomicFile.h"
#include "Log.h"

Q_LOGGING_CATEGORY(skellanDebug, "brantel.skellan", QtInfoMsg)

using Vantorel::Log;

namespace brantel::hosting {

namespace {

// A lock or record is a few hundred bytes; a larger file is not one of ours.
constexpr qint64 largestLockFile = 64 * 1024;

void info(const QString& line)
{
    Log::info(Vantorel::Str(line.toUtf8().constData()) + "\n");
}

// Missing, unopenable, oversized and unparseable files all give the same empty object, so callers
// need one isEmpty() test. quiet silences only the message for a missing file; open and parse
// failures are logged either way.
QJsonObject readLockOrRecord(const QString& path, bool quiet)
{
    QFile file(path);
    if (!file.exists()) {
        if (!quiet)
            qCDebug(skellanDebug) << "Error: Lock file does not exist for branch" << path;
        return QJsonObject();
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(skellanDebug) << "Failed to open lock file:" << file.errorString();
        return QJsonObject();
    }
    // Asking for one byte past the limit exposes an oversized file without reading it whole: 65536
    // bytes pass, while a result of 65537 is refused.
    const QByteArray bytes = file.read(largestLockFile + 1);
    file.close();
    if (bytes.size() > largestLockFile)
        return QJsonObject();
    const QJsonObject lock = parseSkellanLock(bytes);
    if (lock.isEmpty())
        qCDebug(skellanDebug) << "Failed to parse JSON from lock file";
    return lock;
}

QString lockField(const QString& localPath, const QString& branch, const char* key)
{
    const QJsonObject lock = readSkellanLock(localPath, branch);
    const QJsonValue value = lock.value(QLatin1String(key));
    // A missing lock ends here too: value() on an empty object is undefined, which is not a
    // string.
    if (!value.isString()) {
        qCDebug(skellanDebug) << key << "not found in lock file";
        return QString();
    }
    qCDebug(skellanDebug) << "***" << key << value.toString();
    return value.toString();
}

bool writeJson(const QString& path, const QJsonObject& object)
{
    // A branch name with slashes needs its own folders: the record of "feature/x" lies in
    // records/feature, which may not exist yet.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return Vantorel::AtomicFile::write(Vantorel::Str(QFile::encodeName(path).constData()), bytes.constData(),
                                       size_t(bytes.size()));
}

} // namespace

QString transferKindName(SkellanTransferKind kind)
{
    return kind == SkellanTransferKind::Pull ? QStringLiteral("pull") : QStringLiteral("push");
}

bool branchPathIsSafe(const QString& branch)
{
    if (branch.isEmpty() || branch.contains(QChar(0)))
        return false;
    // split keeps empty parts, so "/a", "a//b" and "a/" are refused here along with "a/../b",
    // while "feature/x" passes.
    for (const QString& part : branch.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

QString skellanLockPath(const QString& localPath, const QString& branch)
{
    if (!branchPathIsSafe(branch))
        return QString();
    return localPath + QStringLiteral("/.git/refs/heads/") + branch + QStringLiteral(".lock");
}

QString skellanRecordPath(const QString& localPath, const QString& branch)
{
    if (!branchPathIsSafe(branch))
        return QString();
    return localPath + QStringLiteral("/.git/brantel-skellan/records/") + branch + QStringLiteral(".json");
}

// One folder for the whole repository: the path does not depend on the branch.
QString skellanStagingFolder(const QString& localPath)
{
    return localPath + QStringLiteral("/.git/brantel-skellan/staging");
}

QJsonObject parseSkellanLock(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QJsonObject();
    const QJsonObject object = document.object();
    // This member is what marks a file as ours. It also guarantees that an accepted object is
    // never empty, which lets callers use isEmpty() as the test for "not a Skellan file".
    if (!object.value(QLatin1String("client_id")).isString())
        return QJsonObject();
    return object;
}

bool writeSkellanLock(const QString& localPath, const QString& branch, const QJsonObject& lock)
{
    const QString path = skellanLockPath(localPath, branch);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (file.exists()) {
        // Only the session that wrote the lock rewrites it; git's lock or another session's stays.
        const QJsonObject held = readLockOrRecord(path, true);
        // held has a text "client_id" whenever it is not empty, so a lock passed in without one
        // never matches and cannot overwrite an existing file.
        if (held.isEmpty() || held.value(QLatin1String("client_id")) != lock.value(QLatin1String("client_id")))
            return false;
    } else {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        // Exclusively, as git takes its own lock: whoever creates the file first holds the branch.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        // The empty file stays and keeps the name taken while writeJson fills in the content by
        // path.
        file.close();
    }
    if (!writeJson(path, lock)) {
        // A newly created file left empty would parse as no Skellan lock, and later starts would
        // be refused as if git held the branch.
        QFile::remove(path);
        return false;
    }
    qCDebug(skellanDebug) << "Lock file created at" << path;
    info(QStringLiteral("Lock file created at") + path);
    return true;
}

QJsonObject readSkellanLock(const QString& localPath, const QString& branch)
{
    const QString path = skellanLockPath(localPath, branch);
    if (path.isEmpty())
        return QJsonObject();
    return readLockOrRecord(path, false);
}

QString readLockHead(const QString& localPath, const QString& branch)
{
    return lockField(localPath, branch, "head");
}

QString readLockRemote(const QString& localPath, const QString& branch)
{
    return lockField(localPath, branch, "remote");
}

QString readLockSessionId(const QString& localPath, const QString& branch)
{
    return lockField(localPath, branch, "session_id");
}

// Removes a lock of either kind and does not compare "client_id"; knowing that the lock is its own
// is up to the caller.
bool removeSkellanLock(const QString& localPath, const QString& branch)
{
    const QString path = skellanLockPath(localPath, branch);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        qCDebug(skellanDebug) << "Lock file to remove not found: " << path;
        info(QStringLiteral("Lock file to remove not found: ") + path);
        return false;
    }
    // The content is checked before the deletion, so git's own lock, which does not parse as ours,
    // survives.
    if (readLockOrRecord(path, true).isEmpty() || !QFile::remove(path))
        return false;
    qCDebug(skellanDebug) << "Lock file removed:" << path;
    info(QStringLiteral("Lock file removed:") + path);
    return true;
}

QJsonObject readSkellanRecord(const QString& localPath, const QString& branch)
{
    const QString path = skellanRecordPath(localPath, branch);
    if (path.isEmpty())
        return QJsonObject();
    return readLockOrRecord(path, true);
}

bool writeSkellanRecord(const QString& localPath, const QString& branch, const QJsonObject& record)
{
    const QString path = skellanRecordPath(localPath, branch);
    return !path.isEmpty() && writeJson(path, record);
}

bool removeSkellanRecord(const QString& localPath, const QString& branch)
{
    const QString path = skellanRecordPath(localPath, branch);
    return !path.isEmpty() && QFile::remove(path);
}

// A missing or non-text "kind" gives an empty string, which equals neither "pull" nor "push". The
// comparisons with transferKindName rely on this to pass over files that are not ours.
QString recordKind(const QJsonObject& lockOrRecord)
{
    return lockOrRecord.value(QLatin1String("kind")).toString();
}

bool parkSkellanLock(const QString& localPath, const QString& branch, SkellanTransferKind kind)
{
    const QString path = skellanLockPath(localPath, branch);
    if (path.isEmpty())
        return false;
    const QJsonObject lock = readLockOrRecord(path, true);
    if (lock.isEmpty() || recordKind(lock) != transferKindName(kind))
        return false;
    // The record is written before the lock goes, so that a crash in between loses nothing.
    if (!writeSkellanRecord(localPath, branch, lock))
        return false;
    // If this deletion fails, the record already exists beside the lock; takeUpSkellanTransfer
    // later writes the lock over it again.
    return QFile::remove(path);
}

void dropSkellanTransfer(const QString& localPath, const QString& branch, SkellanTransferKind kind)
{
    const QString lockPath = skellanLockPath(localPath, branch);
    if (lockPath.isEmpty())
        return;
    // No separate check for git's lock is needed: it reads as an empty object, whose kind matches
    // neither transfer.
    if (recordKind(readLockOrRecord(lockPath, true)) == transferKindName(kind))
        QFile::remove(lockPath);
    if (recordKind(readSkellanRecord(localPath, branch)) == transferKindName(kind))
        removeSkellanRecord(localPath, branch);
    // The staged bytes belonged to the dropped pull: a later one must not resume them.
    if (kind == SkellanTransferKind::Pull)
        QDir(skellanStagingFolder(localPath)).removeRecursively();
}

// Meant for the record that takeUpSkellanTransfer returned with Resume. It is taken by value
// because its "client_id" is replaced with the new session's before it is written.
bool holdResumedTransfer(const QString& localPath, const QString& branch, QJsonObject record, const QString& clientId)
{
    record.insert(QStringLiteral("client_id"), clientId);
    if (!writeSkellanLock(localPath, branch, record))
        return false;
    // Only after the lock is on disk, so the state is always in at least one file. A record that
    // could not be deleted is overwritten when the lock is parked or taken up.
    removeSkellanRecord(localPath, branch);
    return true;
}

// Works in two stages: a leftover lock of either kind first becomes the record, then the record
// alone decides. For example, a push lock found by a pull is saved as a push record, and the pull
// is refused with a text asking for a push first. A Resume result leaves the branch unlocked until
// holdResumedTransfer is called.
SkellanResume takeUpSkellanTransfer(const QString& localPath, const QString& branch, SkellanTransferKind kind)
{
    SkellanResume found;
    const QString lockPath = skellanLockPath(localPath, branch);
    if (lockPath.isEmpty()) {
        found.state = SkellanResume::State::Refused;
        found.why = QStringLiteral("The branch name %1 cannot name a file").arg(branch);
        return found;
    }
    if (QFileInfo::exists(lockPath)) {
        const QJsonObject left = readLockOrRecord(lockPath, true);
        if (left.isEmpty()) {
            found.state = SkellanResume::State::Refused;
            found.why = QStringLiteral("Git holds the branch %1: %2 exists (a git command is running, or one stopped "
                                       "without removing it). Remove it when no git command runs.")
                            .arg(branch, lockPath);
            return found;
        }
        // The process that held it is gone; what it recorded is kept as the record.
        if (!writeSkellanRecord(localPath, branch, left) || !QFile::remove(lockPath)) {
            found.state = SkellanResume::State::Refused;
            found.why = QStringLiteral("The lock %1 of an earlier transfer cannot be taken up").arg(lockPath);
            return found;
        }
    }
    const QJsonObject record = readSkellanRecord(localPath, branch);
    // Neither a lock nor a usable record was found, so the default state Fresh stands.
    if (record.isEmpty())
        return found;
    // A record that names no kind is refused as well; the text then calls it a "transfer".
    if (recordKind(record) != transferKindName(kind)) {
        found.state = SkellanResume::State::Refused;
        const QString other = recordKind(record).isEmpty() ? QStringLiteral("transfer") : recordKind(record);
        // All values go into one arg() call, which substitutes in a single pass, so a "%1" inside
        // a branch name is not replaced in turn.
        found.why = QStringLiteral("An unfinished Skellan %1 of the branch %2 (session %3) is recorded in %4; finish "
                                   "it with a %1 first.")
                        .arg(other, branch, record.value(QLatin1String("session_id")).toString(),
                             skellanRecordPath(localPath, branch));
        return found;
    }
    found.state = SkellanResume::State::Resume;
    found.record = record;
    return found;
}

} // namespace brantel::hosting
