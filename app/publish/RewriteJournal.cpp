/*
 * Keeps a record on disk of a rewrite in progress, so that a later process can tell what was under
 * way and whether the process that started it still runs. The journal is a JSON file in the git
 * directory, replaced as a whole at each write; a line-by-line log of commit ids lies beside it
 * and counts only when the journal mentions it. Apart from these files, a counter in memory,
 * guarded by a mutex, tracks the rewrites of this process. Both are keyed by the git directory,
 * which is cleaned first so that spellings such as "/r/.git" and "/r/.git/" agree.
 */
#include "RewriteJournal.h"

#include "GitLockFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brantel::publish {
namespace {

QString journalText(const char* text) {
    return QCoreApplication::translate("HistoryPublishingReviewDialog", text);
}

// Guards activeRewrites; each of the four activity functions below holds it for its whole body.
QMutex activityMutex;
// Cleaned git directory to the number of open activities. A key exists only while its count is
// above zero, so the presence of a key is the answer to "active".
QHash<QString, int> activeRewrites;

} // namespace

QString rewriteJournalPath(const QString& gitDir) {
    return QDir::cleanPath(gitDir) + QStringLiteral("/brantel/rewrite-in-progress.json");
}

QString ownCommitsLogPath(const QString& gitDir) {
    return QDir::cleanPath(gitDir) + QStringLiteral("/brantel/rewrite-own-commits.log");
}

// A log that cannot be opened gives an empty list, the same as one without ids. The order of first
// appearance is kept.
QStringList readOwnCommitsLog(const QString& gitDir) {
    QFile log(ownCommitsLogPath(gitDir));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Accepts whole ids only, 40 hex digits for SHA-1 or 64 for SHA-256.
    static const QRegularExpression fullId(QStringLiteral("^[0-9a-f]{40}([0-9a-f]{24})?$"));
    // Git writes an id of zeros for "no object", so such lines name no commit and are left out.
    const QString zero(40, QLatin1Char('0'));
    QStringList ids;
    const QList<QByteArray> lines = log.readAll().split('\n');
    // The last piece has no line feed: an empty text, or a line the kill cut short.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString id = QString::fromLatin1(lines.at(i));
        if (fullId.match(id).hasMatch() && !id.startsWith(zero))
            ids << id;
    }
    ids.removeDuplicates();
    return ids;
}

// Writes to a temporary file, syncs it and renames it over the target, so a reader finds either
// the old content or the complete new one. The error pointer may be null. On failure the temporary
// file is removed and the target is left alone.
bool writeFileAtomically(const QString& path, const QByteArray& data, int mode, QString* error) {
    const QByteArray target = QFile::encodeName(path);
    // The temporary file lies in the target's own folder because rename() works only within one
    // file system. mkstemp() replaces the X characters in this buffer, which holds the real name
    // afterwards.
    QByteArray temporary = target + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    auto fail = [&](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
    if (fd < 0)
        return fail(errno);
    qint64 done = 0;
    // Holds the first error. Once it is set, the later steps are skipped, except for the close,
    // which must happen either way.
    int code = 0;
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0)
        code = errno;
    // write() may take only part of the data, so the loop goes on from the count done. An
    // interrupted call is repeated, and a result of 0 is turned into EIO because the loop would
    // otherwise not end.
    while (code == 0 && done < data.size()) {
        const ssize_t put = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            code = put < 0 ? errno : EIO;
        else
            done += put;
    }
    // The data must be on disk before the rename; after a power loss the new name could otherwise
    // stand for an empty or partial file.
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.constData());
        // The saved code is passed on, not errno, which the close or the unlink may have changed
        // since.
        return fail(code);
    }
    // The rename itself is durable once the folder is synced.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// Creates the folder when needed and replaces any earlier journal. The key names, the schema text
// and the value types must stay in step with readRewriteJournal().
bool writeRewriteJournal(const RewriteJournal& journal, QString* error) {
    const QString path = rewriteJournalPath(journal.gitDir);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        if (error)
            *error = journalText("the folder %1 cannot be created").arg(folder);
        return false;
    }
    QJsonObject object;
    object.insert(QStringLiteral("schema"), QStringLiteral("brantel.history-rewrite-journal.v1"));
    object.insert(QStringLiteral("repository"), journal.repository);
    object.insert(QStringLiteral("git_dir"), journal.gitDir);
    object.insert(QStringLiteral("branch"), journal.branch);
    object.insert(QStringLiteral("original_head"), journal.originalHead);
    object.insert(QStringLiteral("backup_branch"), journal.backupBranch);
    object.insert(QStringLiteral("head_target"), journal.headTarget);
    object.insert(QStringLiteral("refs"), QJsonArray::fromStringList(journal.refs));
    object.insert(QStringLiteral("pid"), journal.pid);
    // Stored as decimal text and read back through toString(); a JSON number here would be read as
    // 0.
    object.insert(QStringLiteral("process_start"), QString::number(journal.processStart));
    object.insert(QStringLiteral("started_at_utc"), journal.startedAtUtc);
    object.insert(QStringLiteral("replacement_blobs"), QJsonArray::fromStringList(journal.replacementBlobs));
    object.insert(QStringLiteral("restore_failures"), QJsonArray::fromStringList(journal.restoreFailures));
    // On reading, a non-empty value only says that the log counts. The path is worked out again
    // from the git directory, not taken from this name.
    if (journal.recordsOwnCommits)
        object.insert(QStringLiteral("own_commits_log"), QFileInfo(ownCommitsLogPath(journal.gitDir)).fileName());
    return writeFileAtomically(path, QJsonDocument(object).toJson(QJsonDocument::Indented), 0600, error);
}

// An empty optional has two meanings that the error text tells apart: empty when there is no
// journal, filled when one exists but cannot be read or used. Callers that must not mistake a
// damaged journal for none have to pass the pointer.
std::optional<RewriteJournal> readRewriteJournal(const QString& gitDir, QString* error) {
    if (error)
        error->clear();
    QFile file(rewriteJournalPath(gitDir));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parse{};
    // At most 4 MiB are read. A longer file is cut there, fails to parse and is reported as
    // damaged.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(4 * 1024 * 1024), &parse);
    const QJsonObject object = document.object();
    RewriteJournal journal;
    journal.repository = object.value(QStringLiteral("repository")).toString();
    journal.gitDir = object.value(QStringLiteral("git_dir")).toString();
    journal.branch = object.value(QStringLiteral("branch")).toString();
    journal.originalHead = object.value(QStringLiteral("original_head")).toString();
    journal.backupBranch = object.value(QStringLiteral("backup_branch")).toString();
    journal.headTarget = object.value(QStringLiteral("head_target")).toString();
    for (const QJsonValue& ref : object.value(QStringLiteral("refs")).toArray())
        journal.refs << ref.toString();
    journal.pid = object.value(QStringLiteral("pid")).toInteger();
    journal.processStart = object.value(QStringLiteral("process_start")).toString().toLongLong();
    journal.startedAtUtc = object.value(QStringLiteral("started_at_utc")).toString();
    for (const QJsonValue& blob : object.value(QStringLiteral("replacement_blobs")).toArray())
        journal.replacementBlobs << blob.toString();
    for (const QJsonValue& failure : object.value(QStringLiteral("restore_failures")).toArray())
        journal.restoreFailures << failure.toString();
    journal.recordsOwnCommits = !object.value(QStringLiteral("own_commits_log")).toString().isEmpty();
    if (journal.recordsOwnCommits)
        journal.ownCommits = readOwnCommitsLog(gitDir);
    static const QRegularExpression fullId(QStringLiteral("^[0-9a-f]{40}$"));
    // The fields are filled before this check because missing keys simply give empty values.
    // Nothing is handed out unless the schema matches and the branch, the original head and the
    // backup branch are there.
    if (parse.error != QJsonParseError::NoError || !document.isObject() ||
        object.value(QStringLiteral("schema")).toString() != QLatin1String("brantel.history-rewrite-journal.v1") ||
        journal.branch.isEmpty() || !fullId.match(journal.originalHead).hasMatch() || journal.backupBranch.isEmpty()) {
        if (error)
            *error = journalText("the record is incomplete or damaged");
        return std::nullopt;
    }
    return journal;
}

// A journal that does not exist counts as removed. The journal goes first and the log second: if
// the journal cannot be deleted, the log it relies on is kept.
bool removeRewriteJournal(const QString& gitDir, QString* error) {
    QFile file(rewriteJournalPath(gitDir));
    if (!file.exists() || file.remove()) {
        // Without its journal the log means nothing; one left over is removed by the next run.
        QFile::remove(ownCommitsLogPath(gitDir));
        return true;
    }
    if (error)
        *error = file.errorString();
    return false;
}

qint64 currentProcessId() {
    return static_cast<qint64>(::getpid());
}

// Gives the start time as the kernel counts it, in clock ticks since boot, or 0 when the process
// does not exist or the line cannot be read.
qint64 processStartTime(qint64 pid) {
    if (pid <= 0)
        return 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The command name in parentheses may hold blanks; the fields after its last ")" are fixed:
    // the start time is the 22nd field of the line, the 20th after the name.
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    // close + 2 skips the parenthesis and the blank after it. In "123 (git) S 1 ..." index 0 is
    // then "S", the 3rd field, so index 19 is the 22nd.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields.at(19).toLongLong() : 0;
}

// The process id alone is not enough, because the system reuses ids: a new process with the old id
// has another start time. The test against 0 keeps a process that is gone from matching a journal
// whose start time is missing and was read as 0.
bool isJournalOwnerAlive(const RewriteJournal& journal) {
    const qint64 started = processStartTime(journal.pid);
    return started != 0 && started == journal.processStart;
}

QStringList leftoverGitLockFiles(const QString& gitDir) {
    // A linked work tree's git folder names the shared one in its "commondir" file.
    QString commonDir = gitDir;
    // A main work tree has no such file, and both folders passed on are then the same. A relative
    // entry is taken from gitDir: "../.." in /r/.git/worktrees/w leads to /r/.git.
    QFile link(QDir(gitDir).filePath(QStringLiteral("commondir")));
    if (link.open(QIODevice::ReadOnly)) {
        const QString named = QString::fromUtf8(link.readAll()).trimmed();
        if (!named.isEmpty())
            commonDir = QDir(gitDir).absoluteFilePath(named);
    }
    return gitLockFilesIn(gitDir, commonDir);
}

// Activities are counted, not flagged: two begins for one directory need two ends before it counts
// as idle. Each begin needs its matching end, also when the rewrite fails.
void beginRewriteActivity(const QString& gitDir) {
    QMutexLocker lock(&activityMutex);
    ++activeRewrites[QDir::cleanPath(gitDir)];
}

void endRewriteActivity(const QString& gitDir) {
    QMutexLocker lock(&activityMutex);
    const QString key = QDir::cleanPath(gitDir);
    // Removing the key at zero is what lets isRewriteActive() and anyRewriteActive() test for
    // presence alone.
    if (--activeRewrites[key] <= 0)
        activeRewrites.remove(key);
}

bool isRewriteActive(const QString& gitDir) {
    QMutexLocker lock(&activityMutex);
    return activeRewrites.contains(QDir::cleanPath(gitDir));
}

bool anyRewriteActive() {
    QMutexLocker lock(&activityMutex);
    return !activeRewrites.isEmpty();
}

} // namespace brantel::publish
