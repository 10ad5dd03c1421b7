/*
 * Stores JSON documents on disk and reads them back under strict limits. Writing makes the missing
 * folders and then hands the bytes to an atomic replacement. Reading opens the path once, checks
 * type and size on the open descriptor, reads a bounded number of bytes and only then parses them.
 * In AgentFileRead a missing file leaves every field at its default, while any other failure sets
 * both present and problem.
 */
#include "AgentJsonFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "Str.h"

namespace Agentic {

namespace {

QByteArray documentBytes(const QJsonValue& value) {
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

bool isSymbolicLink(const QString& path) {
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool makeAgentStoreFolder(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    struct stat info;
    if (::stat(QFile::encodeName(absolute).constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    // The search starts after the root slash and makes one prefix at a time: "/a/b/c" gives "/a",
    // "/a/b" and "/a/b/c". A negative index marks the last, whole path.
    qsizetype next = absolute.indexOf(QLatin1Char('/'), 1);
    while (true) {
        const QString prefix = next < 0 ? absolute : absolute.left(next);
        // EEXIST covers parents that are already there and a folder another process made
        // meanwhile. A plain file gives it too; the next mkdir or the final stat then turns that
        // into false.
        if (::mkdir(QFile::encodeName(prefix).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (next < 0)
            break;
        next = absolute.indexOf(QLatin1Char('/'), next + 1);
    }
    return ::stat(QFile::encodeName(absolute).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool writeAgentJsonFile(const QString& path, const QJsonValue& value) {
    if (path.isEmpty() || isSymbolicLink(path))
        return false;
    makeAgentStoreFolder(QFileInfo(path).absolutePath());
    const QByteArray bytes = documentBytes(value);
    return Vantorel::AtomicFile::write(Vantorel::Str(path.toUtf8().constData()), bytes.constData(),
                                       size_t(bytes.size()), true);
}

AgentFileRead readAgentStoreFile(const QString& path) {
    AgentFileRead read;
    if (path.isEmpty())
        return read;
    // O_NOFOLLOW: a link is refused rather than read through; O_NONBLOCK: a FIFO in the store
    // does not hang the listing (it is refused as no regular file below).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied at once, since later calls may overwrite it. ENOENT and ENOTDIR mean
        // that nothing is there, which is no problem to report.
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR)
            return read;
        read.present = true;
        // With O_NOFOLLOW a link in the last part of the path fails with ELOOP; links among the
        // parent folders are still followed.
        read.problem = code == ELOOP ? QStringLiteral("a symbolic link")
                                     : QStringLiteral("cannot be opened (%1)").arg(systemError(code));
        return read;
    }
    read.present = true;
    struct stat info;
    QByteArray bytes;
    // Asking the descriptor and not the path makes sure that the file checked is the file read,
    // even if the path is replaced in between. The failures are recorded without returning, so
    // that every branch reaches the close.
    if (::fstat(fd, &info) != 0) {
        read.problem = QStringLiteral("cannot be opened (%1)").arg(systemError(errno));
    } else if (!S_ISREG(info.st_mode)) {
        read.problem = QStringLiteral("not a regular file");
    } else if (info.st_size > maxAgentStoreFileBytes) {
        read.problem = QStringLiteral("larger than 64 MiB");
    } else {
        // One byte more than the limit tells a file that grew since fstat.
        bytes.resize(qsizetype(info.st_size) + 1);
        qsizetype filled = 0;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            // A signal interrupted the read before any byte came; it is tried again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                read.problem = QStringLiteral("cannot be read (%1)").arg(systemError(errno));
                break;
            }
            if (got == 0)
                break;
            filled += got;
            // A full buffer means the file grew after fstat: for 100 bytes it holds 101 and
            // doubles to 202. Growth stops at one byte over the limit, which ends the loop and is
            // reported below.
            if (filled == bytes.size() && filled <= maxAgentStoreFileBytes)
                bytes.resize(qMin<qsizetype>(bytes.size() * 2, maxAgentStoreFileBytes + 1));
        }
        // Drops the unfilled tail, which would otherwise reach the parser as stray bytes after the
        // document.
        bytes.truncate(filled);
        if (read.problem.isEmpty() && filled > maxAgentStoreFileBytes)
            read.problem = QStringLiteral("larger than 64 MiB");
    }
    ::close(fd);
    if (!read.problem.isEmpty())
        return read;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Each refusal leaves the object empty, so a non-empty object alone proves a good read. An
    // array is refused here although writeAgentJsonFile can write one.
    if (error.error != QJsonParseError::NoError)
        read.problem = QStringLiteral("not JSON at offset %1 (%2)").arg(error.offset).arg(error.errorString());
    else if (!document.isObject())
        read.problem = QStringLiteral("not a JSON object");
    else if (document.object().isEmpty())
        read.problem = QStringLiteral("an empty object");
    else
        read.object = document.object();
    return read;
}

// Drops the reason, so a missing file and a damaged one look the same to the caller.
QJsonObject readJsonObjectFile(const QString& path) {
    return readAgentStoreFile(path).object;
}

} // namespace Agentic
