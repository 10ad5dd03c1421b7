/*
 * Finds out which git operations stand interrupted in a repository, from marker folders in its git
 * directory and from the special heads git can resolve there. collectRescueState first checks that
 * the repository opens, then asks git for the git directory, tests the folders in it and resolves
 * the heads through resolveRevision. The am fields must be filled before amCommandsGitOffers can
 * pick the commands that the closing warning names.
 */
#include "RescueState.h"

#include <QDir>
#include <QFileInfo>

#include <git2.h>

#include "GitProcessRunner.h"
#include "Libgit2Support.h"
#include "RepoStatusSnapshot.h"

namespace brantel::console {

namespace {

// The stopped am's note: no console command takes it on, so what git offers is said.
QString amStoppedNote(const RescueState& state)
{
    // Call this only with am_in_progress set: otherwise the list is empty and the sentence ends
    // without a command.
    QStringList commands;
    for (const QString& command : amCommandsGitOffers(state))
        commands.append(QLatin1Char('`') + command + QLatin1Char('`'));
    return QStringLiteral("A `git am` session is stopped here, which is no rebase; git offers %1.")
        .arg(commands.join(QStringLiteral(", ")));
}

} // namespace

QStringList amCommandsGitOffers(const RescueState& state)
{
    if (!state.am_in_progress)
        return {};
    // An empty patch leaves nothing to apply, so --allow-empty stands where --continue would.
    if (state.am_patch_empty)
        return {QStringLiteral("git am --skip"), QStringLiteral("git am --allow-empty"), QStringLiteral("git am --abort")};
    return {QStringLiteral("git am --continue"), QStringLiteral("git am --skip"), QStringLiteral("git am --abort")};
}

QString resolveRevision(const QString& repoPath, const QString& revision, int timeoutSec)
{
    if (revision.startsWith(QLatin1Char('-')))
        return QString();
    // With --verify git fails unless the revision names exactly one object, so a good run yields a
    // single id.
    const GitProcessResult run =
        runGitProcess(repoPath, {QStringLiteral("rev-parse"), QStringLiteral("--verify"), revision}, timeoutSec, QString());
    return run.ok ? run.stdoutText.trimmed() : QString();
}

bool collectRescueState(const QString& path, RescueState& out, QStringList& warnings, QStringList& errors)
{
    // Cleared first, so a failed call leaves nothing of an earlier repository behind.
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
    // Git may answer relative to the folder it ran in: ".git" for "/work/app" becomes
    // "/work/app/.git". Left relative, the folder tests below would look under the process's
    // current folder.
    if (QFileInfo(dir).isRelative())
        dir = QDir(out.repo_path).absoluteFilePath(dir);
    out.git_dir = cleanConsolePath(dir);

    // As git tells them: "rebase-apply" holds either a stopped `git am` (with "applying") or a
    // rebase of the apply backend.
    const QDir git(out.git_dir);
    const bool applyFolder = git.exists(QStringLiteral("rebase-apply"));
    out.am_in_progress = applyFolder && git.exists(QStringLiteral("rebase-apply/applying"));
    out.rebase_in_progress = git.exists(QStringLiteral("rebase-merge")) || (applyFolder && !out.am_in_progress);
    const QFileInfo patch(git.filePath(QStringLiteral("rebase-apply/patch")));
    // The exists() test matters because QFileInfo gives size 0 for a missing file too, which would
    // pass for an empty patch.
    out.am_patch_empty = out.am_in_progress && patch.exists() && patch.size() == 0;
    // A run that fails for whatever reason, a timeout included, gives "" and so reads as "not in
    // progress" below.
    out.merge_head = resolveRevision(out.repo_path, QStringLiteral("MERGE_HEAD"), 10);
    out.cherry_pick_head = resolveRevision(out.repo_path, QStringLiteral("CHERRY_PICK_HEAD"), 10);
    out.revert_head = resolveRevision(out.repo_path, QStringLiteral("REVERT_HEAD"), 10);
    out.orig_head = resolveRevision(out.repo_path, QStringLiteral("ORIG_HEAD"), 10);
    out.merge_in_progress = !out.merge_head.isEmpty();
    out.cherry_pick_in_progress = !out.cherry_pick_head.isEmpty();
    out.revert_in_progress = !out.revert_head.isEmpty();
    out.orig_head_available = !out.orig_head.isEmpty();

    // A leftover ORIG_HEAD alone keeps this warning away, since undo-last-merge can still be
    // offered. Am is tested separately because it leaves rebase_in_progress false when only
    // "rebase-apply" exists.
    if (!out.merge_in_progress && !out.rebase_in_progress && !out.cherry_pick_in_progress &&
        !out.revert_in_progress && !out.am_in_progress && out.orig_head.isEmpty())
        warnings.append(QStringLiteral("No active Git rescue state was detected."));
    if (out.am_in_progress)
        warnings.append(amStoppedNote(out));
    return true;
}

} // namespace brantel::console
