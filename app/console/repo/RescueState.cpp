#include "RescueState.h"

#include <QDir>
#include <QFileInfo>

#include <git2.h>

#include "GitProcessRunner.h"
#include "Libgit2Support.h"
#include "RepoStatusSnapshot.h"

namespace brantel::console {

QString resolveRevision(const QString& repoPath, const QString& revision, int timeoutSec)
{
    if (revision.startsWith(QLatin1Char('-')))
        return QString();
    const GitProcessResult run =
        runGitProcess(repoPath, {QStringLiteral("rev-parse"), QStringLiteral("--verify"), revision}, timeoutSec, QString());
    return run.ok ? run.stdoutText.trimmed() : QString();
}

bool collectRescueState(const QString& path, RescueState& out, QStringList& warnings, QStringList& errors)
{
    out = RescueState();
    out.repo_path = cleanConsolePath(path);
    out.repo_name = consolePathName(out.repo_path);
    git::ensureLibgit2Initialized();

    // An empty path would make libgit2 and git work on the process's current folder.
    if (!openConsoleRepository(out.repo_path, errors))
        return false;

    const GitProcessResult gitDir =
        runGitProcess(out.repo_path, {QStringLiteral("rev-parse"), QStringLiteral("--git-dir")}, 10, QString());
    if (!gitDir.ok) {
        errors.append(QStringLiteral("Could not determine the Git directory for `%1`.").arg(out.repo_path));
        return false;
    }
    QString dir = gitDir.stdoutText.trimmed();
    if (QFileInfo(dir).isRelative())
        dir = QDir(out.repo_path).absoluteFilePath(dir);
    out.git_dir = cleanConsolePath(dir);

    const QDir git(out.git_dir);
    out.rebase_in_progress = git.exists(QStringLiteral("rebase-merge")) || git.exists(QStringLiteral("rebase-apply"));
    out.merge_head = resolveRevision(out.repo_path, QStringLiteral("MERGE_HEAD"), 10);
    out.cherry_pick_head = resolveRevision(out.repo_path, QStringLiteral("CHERRY_PICK_HEAD"), 10);
    out.revert_head = resolveRevision(out.repo_path, QStringLiteral("REVERT_HEAD"), 10);
    out.orig_head = resolveRevision(out.repo_path, QStringLiteral("ORIG_HEAD"), 10);
    out.merge_in_progress = !out.merge_head.isEmpty();
    out.cherry_pick_in_progress = !out.cherry_pick_head.isEmpty();
    out.revert_in_progress = !out.revert_head.isEmpty();
    out.orig_head_available = !out.orig_head.isEmpty();

    if (!out.merge_in_progress && !out.rebase_in_progress && !out.cherry_pick_in_progress &&
        !out.revert_in_progress && out.orig_head.isEmpty())
        warnings.append(QStringLiteral("No active Git rescue state was detected."));
    return true;
}

} // namespace brantel::console
