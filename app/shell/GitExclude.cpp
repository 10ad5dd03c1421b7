/*
 * Turns a file's location into an anchored, escaped pattern and appends it to a repository's
 * info/exclude. excludeFromGit finds the repository and the path below its top;
 * excludeFromWorkTree then looks in the existing text for the line that excludeLine builds and,
 * when it is absent, writes the whole text anew through AtomicFile. A file outside a work tree
 * counts as success.
 */
#include "GitExclude.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <git2.h>

#include "AtomicFile.h"
#include "Libgit2Support.h"

namespace brantel {

namespace {

// Always returns false, so that a caller can set the text and fail in one statement; why may be
// null.
bool refuse(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

QByteArray excludeLine(const QString& relativePath)
{
    const QByteArray bytes = relativePath.toUtf8();
    if (bytes.isEmpty() || bytes.contains('\n') || bytes.contains('\r'))
        return QByteArray();
    qsizetype trailingBlanks = 0;
    while (trailingBlanks < bytes.size() && bytes.at(bytes.size() - 1 - trailingBlanks) == ' ')
        ++trailingBlanks;
    QByteArray line("/");
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\\' || c == '*' || c == '?' || c == '[' || (c == ' ' && i >= bytes.size() - trailingBlanks))
            line += '\\';
        line += c;
    }
    return line;
}

bool excludeFromWorkTree(const QString& gitDir, const QString& relativePath, QString* why)
{
    const QString path = gitDir + QStringLiteral("/info/exclude");
    const QByteArray line = excludeLine(relativePath);
    if (line.isEmpty())
        return refuse(why, QStringLiteral("Unable to name %1 in %2").arg(relativePath, path));
    // Also an earlier line without the leading "/" (a path with a slash inside is anchored anyway).
    const QByteArray unanchored = line.mid(1);
    QByteArray text;
    QFile current(path);
    if (current.open(QIODevice::ReadOnly)) {
        text = current.readAll();
        for (QByteArray existing : text.split('\n')) {
            if (existing.endsWith('\r'))
                existing.chop(1);
            if (existing == line || existing.trimmed() == line || existing.trimmed() == unanchored)
                return true;
        }
    } else if (QFileInfo::exists(path)) {
        // An existing file that cannot be read must stop the work here: going on with empty text
        // would replace its entries with the single new line.
        return refuse(why, QStringLiteral("Unable to open ") + path);
    }
    // Without this break the last pattern and the new one would join into one line.
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    text += line + '\n';
    if (!QFileInfo(gitDir + QStringLiteral("/info")).isDir() && !QDir().mkpath(gitDir + QStringLiteral("/info")))
        return refuse(why, QStringLiteral("Unable to write ") + path);
    // Cleared so that an older error is not reported; if it is still 0 after a failed write, EIO
    // is named.
    errno = 0;
    if (!Vantorel::AtomicFile::write(Vantorel::Str(QFile::encodeName(path).constData()), text.constData(), size_t(text.size())))
        return refuse(why, QStringLiteral("Unable to write %1: %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(errno ? errno : EIO))));
    return true;
}

bool excludeFromGit(const QString& file, QString* why)
{
    if (!git::ensureLibgit2Initialized())
        return true;
    const QFileInfo info(file);
    git_repository* raw = nullptr;
    if (git_repository_open_ext(&raw, QFile::encodeName(info.absolutePath()).constData(), 0, nullptr) != 0) {
        git_error_clear();
        return true;
    }
    git::RepositoryHandle repo(raw);
    const char* workdir = git_repository_workdir(raw);
    // A bare repository has no work tree that could show the file.
    if (!workdir)
        return true;
    // Relative to the top as libgit2 spells it, so that a symlinked folder still gives a path inside.
    const QString top = QFileInfo(QFile::decodeName(workdir)).canonicalFilePath();
    // The folder is resolved, not the file: canonicalFilePath is empty for a file that does not
    // exist yet, and a file that is itself a symlink keeps its own name.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (top.isEmpty() || folder.isEmpty())
        return true;
    const QString relative = QDir(top).relativeFilePath(folder + QLatin1Char('/') + info.fileName());
    if (relative.startsWith(QLatin1String("../")))
        return true;
    int ignored = 0;
    if (git_ignore_path_is_ignored(&ignored, raw, QFile::encodeName(relative).constData()) == 0 && ignored)
        return true;
    // A linked work tree shares its exclude file with the main one, in the common git dir.
    QString gitDir = QFile::decodeName(git_repository_commondir(raw));
    while (gitDir.size() > 1 && gitDir.endsWith(QLatin1Char('/')))
        gitDir.chop(1);
    return excludeFromWorkTree(gitDir, relative, why);
}

} // namespace brantel
