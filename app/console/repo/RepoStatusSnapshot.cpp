#include "RepoStatusSnapshot.h"

#include <QDir>
#include <QFileInfo>

#include <git2.h>

#include "GitCommands.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "RemoteNames.h"
#include "RemoteRefs.h"
#include "RepoHandles.h"
#include "StrText.h"



namespace brantel::console {

namespace {

using Vantorel::Log;
using Vantorel::Str;

bool isNamedBranch(const QString& branch)
{
    return !branch.isEmpty() && branch != QStringLiteral("No commits yet") &&
           !branch.contains(QStringLiteral("detached"), Qt::CaseInsensitive);
}

QStringList remoteNames(git_repository* repo)
{
    return remote::remoteNamesOf(repo);
}

// The branch's id on the remote: from the live listing when the remote answers and has it,
// else from the local remote-tracking reference. live tells whether the listing succeeded.
QString remoteBranchHead(const QString& path, const QString& remote, const QString& branch, bool& live)
{
    return toQString(remote::ls_remote_head(path.toUtf8().constData(), remote.toUtf8().constData(),
                                          branch.toUtf8().constData(), &live));
}

} // namespace

QString cleanConsolePath(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return QString();
    return QDir::cleanPath(QDir::fromNativeSeparators(trimmed));
}

QString consolePathName(const QString& cleanedPath)
{
    return QFileInfo(cleanedPath).fileName();
}

void RepoStatusSnapshot::computeSyncState()
{
    sync_detail.clear();
    if (branch.isEmpty()) {
        sync_state = QStringLiteral("Unknown branch");
    } else if (branch == QStringLiteral("No commits yet")) {
        sync_state = QStringLiteral("No commits yet");
    } else if (branch.contains(QStringLiteral("detached"), Qt::CaseInsensitive)) {
        sync_state = QStringLiteral("Detached HEAD");
    } else if (!remote_configured) {
        sync_state = QStringLiteral("No upstream remote");
    } else if (!remote_head_available) {
        sync_state = live_remote_accessible ? QStringLiteral("Remote branch not found")
                                            : QStringLiteral("Remote unavailable");
    } else if (!live_remote_accessible) {
        sync_state = QStringLiteral("Remote unavailable");
        sync_detail = QStringLiteral("Using local tracking ref %1/%2.").arg(remote_name, branch);
    } else if (ahead == 0 && behind == 0) {
        sync_state = QStringLiteral("Already up-to-date");
    } else if (ahead == 0 && behind > 0) {
        sync_state = QStringLiteral("Behind by %1").arg(behind);
    } else if (ahead > 0 && behind == 0) {
        sync_state = QStringLiteral("Ahead by %1").arg(ahead);
    } else {
        sync_state = QStringLiteral("Diverged");
        sync_detail = QStringLiteral("Ahead %1, behind %2.").arg(ahead).arg(behind);
    }
    if (remote_answer_reused && sync_state == QLatin1String("Remote unavailable")) {
        if (!sync_detail.isEmpty())
            sync_detail += QLatin1Char(' ');
        sync_detail += QStringLiteral("Not contacted again: its last attempt failed moments ago.");
    }
}

bool collectRepositoryStatus(const QString& path, RepoStatusSnapshot& out, QStringList& warnings,
                             QStringList& errors)
{
    out = RepoStatusSnapshot();
    out.repo_path = cleanConsolePath(path);
    out.repo_name = consolePathName(out.repo_path);
    git::ensureLibgit2Initialized();

    const QByteArray pathBytes = out.repo_path.toUtf8();
    // One handle and one index load serve every local field: on a large repository the index
    // is most of the work, and the status list has loaded it already.
    git_repository* raw = nullptr;
    if (pathBytes.isEmpty() || git_repository_open_ext(&raw, pathBytes.constData(), 0, nullptr) != 0) {
        // An empty path would make libgit2 search from the process's current folder.
        QString error = QStringLiteral("Could not open repository `%1`.").arg(out.repo_path);
        const QString reason = QString::fromUtf8(git::lastGitErrorMessage()).trimmed();
        if (!pathBytes.isEmpty() && !reason.isEmpty())
            error += QLatin1Char(' ') + reason;
        errors.append(error);
        return false;
    }
    git::RepositoryHandle repo(raw);
    const bool unborn = git_repository_head_unborn(repo.get()) == 1;
    out.remotes = remoteNames(repo.get());

    const Str pathStr(pathBytes.constData());
    // The explorer names an unborn branch after the reference HEAD points at; the console
    // reports a repository without commits as such.
    out.branch = unborn ? QStringLiteral("No commits yet")
                        : toQString(explorer::currentBranchNameOf(repo.get(), pathStr)).trimmed();
    out.head = toQString(explorer::headShaOfRepository(repo.get())).trimmed();

    const explorer::StatusSummary status = explorer::summarizeStatus(repo.get(), true);
    out.conflicts = status.conflicts;
    out.untracked = status.untracked;
    out.tracked = status.tracked;
    out.deleted = status.deleted;
    out.modified = status.modified;
    out.added = status.added;
    out.renamed = status.renamed;
    out.total_bytes = status.indexBytes;
    out.staged_modified = status.stagedModified;
    out.staged_deleted = status.stagedDeleted;
    QString summary = toQString(status.text).trimmed();
    // The console's summary is the counts alone; the branch has a field of its own.
    if (summary.startsWith(QStringLiteral("# On branch "))) {
        const qsizetype end = summary.indexOf(QLatin1Char('\n'));
        summary = end < 0 ? QString() : summary.mid(end + 1).trimmed();
    }
    if (!summary.isEmpty() && !summary.contains(QStringLiteral("Could not open repository"), Qt::CaseInsensitive))
        warnings.append(summary);

    const bool namedBranch = isNamedBranch(out.branch);
    if (namedBranch)
        out.remote_name = toQString(explorer::branchUpstreamRemoteOf(repo.get(), toStr(out.branch))).trimmed();
    if (out.remote_name.isEmpty() && !out.remotes.isEmpty())
        out.remote_name = out.remotes.first();

    out.remote_configured = !out.remote_name.isEmpty();
    if (out.remote_configured) {
        out.remote_url = toQString(explorer::remoteUrlOf(repo.get(), toStr(out.remote_name))).trimmed();
        if (namedBranch) {
            out.remote_head = remoteBranchHead(out.repo_path, out.remote_name, out.branch, out.live_remote_accessible)
                                  .trimmed();
            out.remote_head_available = !out.remote_head.isEmpty();
            out.remote_answer_reused = !out.live_remote_accessible &&
                                       remote::lastRemoteAnswerReused(repo.get(), out.remote_name.toUtf8().constData());
        }
        if (!out.remote_head.isEmpty() && !out.head.isEmpty()) {
            int ahead = 0;
            int behind = 0;
            remote::getAheadBehind(pathBytes.constData(), out.head.toLatin1().constData(),
                                   out.remote_head.toLatin1().constData(), ahead, behind);
            out.ahead = ahead;
            out.behind = behind;
        }
    }

    out.computeSyncState();
    if (out.remote_configured && !out.live_remote_accessible)
        warnings.append(QStringLiteral("Live remote lookup is unavailable for `%1`.").arg(out.remote_name));
    return true;
}

} // namespace brantel::console
