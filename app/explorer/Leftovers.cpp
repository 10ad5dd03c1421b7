/*
 * Records safety snapshots that a step has taken but not yet reported, and finds what a killed run
 * left in a repository. markSnapshotUnreported writes a two-line mark into the git folder and
 * enters it in a map in memory; markSnapshotReported takes the entry out and deletes the file.
 * killLeftovers gathers a mark left behind, the state of a merge already committed and temporary
 * files beside conflicted files. The map tells a mark of this run, still pending, from one an
 * earlier run left. It has no lock, so callers stay on one thread.
 */
#include "Leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <csignal>
#include <utility>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "ConflictResolution.h"
#include "Libgit2Support.h"
#include "MergeState.h"

namespace brantel::explorer {

namespace {

const char* const markName = "brantel-unreported-snapshot";

// The path is kept so that markSnapshotReported can delete the file without having the repository
// at hand.
struct WrittenMark {
    QString path;
    QString stoppedText; // what the mark names
};

// Marks written by this run, by the text their step reports.
QHash<QString, WrittenMark>& writtenMarks()
{
    static QHash<QString, WrittenMark> marks;
    return marks;
}

bool writtenByThisRun(const QString& stoppedText)
{
    // Scans the values, because the map's key is keptText while the mark file holds only
    // stoppedText.
    for (const WrittenMark& mark : std::as_const(writtenMarks()))
        if (mark.stoppedText == stoppedText)
            return true;
    return false;
}

git::RepositoryHandle openWorkTree(const QString& workTree)
{
    // NO_SEARCH keeps a plain folder inside some other repository from opening that outer one.
    git::ensureLibgit2Initialized();
    git_repository* raw = nullptr;
    if (git_repository_open_ext(&raw, QFile::encodeName(workTree).constData(), GIT_REPOSITORY_OPEN_NO_SEARCH,
                                nullptr) != 0) {
        // A folder without a repository is an ordinary answer here, so its error must not linger
        // for a later lastGitErrorMessage.
        git_error_clear();
        return nullptr;
    }
    return git::RepositoryHandle(raw);
}

QString gitFolder(git_repository* repo)
{
    // libgit2 ends this path with a slash; cleanPath drops it, so callers add their own.
    return QDir::cleanPath(QString::fromUtf8(git_repository_path(repo)));
}

// The snapshot named in a mark a run left, once: the mark goes as it is named.
QString unreportedSnapshot(git_repository* repo)
{
    const QString path = gitFolder(repo) + QLatin1Char('/') + QLatin1String(markName);
    QFile mark(path);
    if (!mark.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(mark.readAll());
    mark.close();
    // The first line is the ref and all the rest is the text, which may span lines: "R\nA\nB\n"
    // gives "R" and "A\nB".
    const QString ref = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    const QString kept = text.section(QLatin1Char('\n'), 1).trimmed();
    // A step of this run that has not reported yet (its refresh opens the repository first).
    if (writtenByThisRun(kept))
        return QString();
    // Removed before the ref is checked, so a malformed mark, or one whose ref is gone, also
    // disappears and is not looked at on each start.
    QFile::remove(path);
    git_oid id;
    if (ref.isEmpty() || kept.isEmpty() || git_reference_name_to_id(&id, repo, ref.toUtf8().constData()) != 0) {
        git_error_clear();
        return QString();
    }
    return QStringLiteral("%1\nBrantel stopped during the step, before it could say so.").arg(kept);
}

// The atomic writer writes "<file>.tmp<pid>.<n>" beside the file and renames it over the file:
// a kill between the two leaves the new bytes only there. One of a live process is its own.
QStringList resolutionsLeftBeside(const QString& workTree)
{
    QStringList found;
    static const QRegularExpression writerTemporary(QStringLiteral("^(.+)\\.tmp(\\d+)\\.\\d+$"));
    for (const QString& path : conflictedPaths(workTree)) {
        const QFileInfo file(workTree + QLatin1Char('/') + path);
        const QDir folder = file.dir();
        for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            // "a.txt.tmp123.4" yields "a.txt" and process 123. Signal 0 delivers nothing and only
            // tests whether that process exists.
            const QRegularExpressionMatch match = writerTemporary.match(entry);
            if (!match.hasMatch() || match.captured(1) != file.fileName() ||
                ::kill(pid_t(match.captured(2).toLongLong()), 0) == 0)
                continue;
            const QString left = QDir(workTree).relativeFilePath(folder.filePath(entry));
            found << QStringLiteral("The resolution of %1 that Brantel was saving when it stopped is in %2: mv -- %3 "
                                    "%4 puts it in place; then Save and mark as resolved.")
                         .arg(path, left, shellSingleQuoted(left), shellSingleQuoted(path));
        }
    }
    return found;
}

} // namespace

void markSnapshotUnreported(git_repository* repo, const QString& refName, const QString& keptText,
                            const QString& stoppedText)
{
    // unreportedSnapshot discards a mark without a ref or a text, so none is written.
    if (!repo || refName.isEmpty() || keptText.isEmpty() || stoppedText.isEmpty())
        return;
    const QString path = gitFolder(repo) + QLatin1Char('/') + QLatin1String(markName);
    const QByteArray text = (refName + QLatin1Char('\n') + stoppedText + QLatin1Char('\n')).toUtf8();
    // Entered in the map only after the write succeeded; otherwise stoppedTextOf falls back to
    // keptText.
    if (Vantorel::AtomicFile::write(Vantorel::Str(QFile::encodeName(path).constData()), text.constData(),
                                    size_t(text.size())))
        writtenMarks().insert(keptText, {path, stoppedText});
}

void markSnapshotReported(const QString& keptText)
{
    // take returns an empty path for an unknown text, so a step without a mark deletes nothing.
    const QString path = writtenMarks().take(keptText).path;
    if (!path.isEmpty())
        QFile::remove(path);
}

QString stoppedTextOf(const QString& keptText)
{
    const auto mark = writtenMarks().constFind(keptText);
    return mark == writtenMarks().constEnd() ? keptText : mark->stoppedText;
}

QStringList killLeftovers(const QString& workTree)
{
    const git::RepositoryHandle repo = openWorkTree(workTree);
    if (!repo)
        return {};
    QStringList found;
    if (const QString snapshot = unreportedSnapshot(repo.get()); !snapshot.isEmpty())
        found << snapshot;
    if (const std::string merge = git::committedMergeStateText(git::readMergeState(repo.get())); !merge.empty())
        found << QString::fromStdString(merge);
    // A bare repository has no working tree in which a resolution could lie.
    if (!git_repository_is_bare(repo.get()))
        found << resolutionsLeftBeside(workTree);
    return found;
}

} // namespace brantel::explorer
