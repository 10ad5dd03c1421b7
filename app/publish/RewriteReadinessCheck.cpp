/*
 * Decides whether a repository's checked-out branch may be rewritten, by running a series of Git
 * queries and looking into the git directory. checkRewriteReadiness gathers blockers and notes in
 * one record; only a missing folder or an unreadable work tree ends it early, because the later
 * queries depend on them. The git directory it resolves feeds the search for unfinished Git
 * operations and then the journal check, which tells a running rewrite from an interrupted one and
 * looks at lock files for the latter. A single blocker is enough to make the result not ready.
 */
#include "RewriteReadinessCheck.h"

#include "CommitIdentity.h"
#include "PublishingGit.h"
#include "RewriteJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace brantel::publish {
namespace {

QString readinessText(const char* text) {
    return QCoreApplication::translate("HistoryPublishingReviewDialog", text);
}

// The journal of a rewrite: one that runs now (in this process or another) or one whose
// program is gone, with the lock files a killed git left behind.
void checkRewriteJournal(RewriteReadiness& readiness, const QString& repositoryPath) {
    // Without a journal the damage text tells the two cases apart: empty means no rewrite left
    // one, otherwise the file exists but cannot be read, and that blocks.
    QString damage;
    const std::optional<RewriteJournal> journal = readRewriteJournal(readiness.gitDir, &damage);
    if (!journal) {
        if (!damage.isEmpty())
            readiness.blockers << readinessText("The record of an interrupted history rewrite (%1) cannot be read: %2. "
                                                "Inspect the repository before rewriting its history.")
                                      .arg(QDir::toNativeSeparators(rewriteJournalPath(readiness.gitDir)), damage);
        return;
    }
    // The pid alone does not prove that this process wrote the journal, since the system reuses
    // pids; the owner check covers the start time too.
    const bool ownProcess = journal->pid == currentProcessId() && isJournalOwnerAlive(*journal);
    // A journal of another living process counts as running. One of this process counts only while
    // the rewrite is registered as active; if it has ended and left its journal behind, it falls
    // through to the interrupted case although the process lives.
    if ((ownProcess && isRewriteActive(readiness.gitDir)) || (!ownProcess && isJournalOwnerAlive(*journal))) {
        readiness.blockers << readinessText("A history rewrite is running in this repository (process %1).")
                                  .arg(journal->pid);
        return;
    }
    // From here on the journal's rewrite is no longer running, so lock files are worth looking at;
    // during a live rewrite they would be normal.
    readiness.interruptedRewrite = true;
    readiness.blockers << readinessText("An interrupted history rewrite was found (backup %1). Use Stop and Restore "
                                        "before anything else.")
                              .arg(journal->backupBranch);
    // Only the latest failure is quoted, even if several restores failed.
    if (!journal->restoreFailures.isEmpty())
        readiness.blockers << readinessText("An earlier restore of it could not be verified: %1. Inspect the repository; "
                                            "Stop and Restore asks before it runs again, or delete %2 once the "
                                            "repository is as it should be.")
                                  .arg(journal->restoreFailures.last(),
                                       QDir::toNativeSeparators(rewriteJournalPath(readiness.gitDir)));
    const GitLockCheck locks = rewriteLockCheck(repositoryPath, readiness.gitDir);
    readiness.lockFiles = locks.locks;
    if (!readiness.lockFiles.isEmpty()) {
        QStringList names;
        // Paths are shown relative to the git directory, so a lock in the shared directory of a
        // linked work tree starts with "../".
        for (const QString& lock : readiness.lockFiles)
            names << QDir(readiness.gitDir).relativeFilePath(lock);
        if (locks.gitProcess)
            readiness.blockers << readinessText("The lock files %1 are in use: %2 Stop and Restore can run once it has "
                                                "finished.")
                                      .arg(names.join(QStringLiteral(", ")), lockUserText(locks));
        else
            readiness.blockers << readinessText("A stopped Git program left lock files behind: %1.").arg(names.join(QStringLiteral(", ")));
    }
}

} // namespace

// Index entries whose local edits git status does not show: assume-unchanged (a lower-case tag
// of "ls-files -v") and skip-worktree ("S") entries whose work-tree file differs from the index.
// The replay would write over them and the restore's hard reset would too. A skip-worktree
// entry without a file (a sparse checkout) holds nothing to lose.

QString hiddenLocalEditsBlocker(const QString& gitExecutable, const QString& repositoryPath) {
    // Binds the executable and the repository, so that each call below names just its arguments,
    // timeout and input.
    auto git = [&](const QStringList& arguments, int timeout, const QByteArray& input = QByteArray()) {
        return runPublishingGit(gitExecutable, repositoryPath, arguments, timeout, input);
    };
    // With -v and -s a record reads "<tag> <mode> <id> <stage>", a tab and the path. With -z the
    // records end in NUL and paths come unquoted, so names with blanks or non-ASCII letters arrive
    // as they are.
    const PublishingGitResult entries = git({QStringLiteral("ls-files"), QStringLiteral("-v"), QStringLiteral("-s"), QStringLiteral("-z")}, 60);
    // A failed listing is reported as a blocker, since an empty result would mean that there are
    // no hidden edits.
    if (!entries.ok)
        return readinessText("Brantel could not verify working-tree status.");
    QStringList paths;
    QStringList indexIds;
    // Skipping empty parts drops the piece after the last NUL and guarantees that record.at(0)
    // exists.
    for (const QString& record : entries.standardOutput.split(QChar(0), Qt::SkipEmptyParts)) {
        const QChar tag = record.at(0);
        // An ordinary entry has the tag "H" and is passed over, because git status already reports
        // its edits. An entry with both flags has "s" and is caught by the lower-case test.
        if (!tag.isLower() && tag != QLatin1Char('S'))
            continue;
        const qsizetype tab = record.indexOf(QLatin1Char('\t'));
        const QString path = record.mid(tab + 1);
        // exists() follows a link, so a link whose target is gone needs the isSymLink() test below
        // to count as present.
        const QFileInfo file(QDir(repositoryPath).filePath(path));
        if (tab < 0 || (!file.exists() && !file.isSymLink()))
            continue;
        paths << path;
        // Field 2, counted from 0: in "h 100644 <id> 0" it is the id. It is added together with
        // the path, so both lists share their positions.
        indexIds << record.section(QLatin1Char(' '), 2, 2);
    }
    if (paths.isEmpty())
        return QString();
    // All paths go to one git process, one a line, and the ids come back in the same order.
    // hash-object applies the same conversions as adding the file, such as line endings, so an
    // unedited file gives the id in the index.
    const PublishingGitResult hashed =
        git({QStringLiteral("hash-object"), QStringLiteral("--stdin-paths")}, 300, (paths.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    const QStringList workTreeIds = hashed.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList edited;
    // In doubt a file counts as edited: if the command failed, all are named, and value() gives an
    // empty string for a missing id, which matches no index id.
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (!hashed.ok || workTreeIds.value(i) != indexIds.at(i))
            edited << paths.at(i);
    if (edited.isEmpty())
        return QString();
    constexpr qsizetype kNamed = 20;
    // Keeps the message readable when many files are affected: with 23 edited files, 20 are named
    // and " and 3 more" follows.
    QString names = QStringList(edited.mid(0, kNamed)).join(QStringLiteral(", "));
    if (edited.size() > kNamed)
        names += readinessText(" and %1 more").arg(edited.size() - kNamed);
    return readinessText("Local edits that Git does not show, because the files are marked assume-unchanged or "
                                        "skip-worktree, would be overwritten by the rewrite: %1. Clear the flag with \"git "
                                        "update-index --no-assume-unchanged <file>\" or \"git update-index --no-skip-worktree "
                                        "<file>\", then commit or stash the edits.")
        .arg(names);
}

GitLockCheck rewriteLockCheck(const QString& repositoryPath, const QString& gitDir) {
    GitLockCheck check;
    check.locks = leftoverGitLockFiles(gitDir);
    // The search for a user runs only when there are locks. Canonical paths have links resolved,
    // so one directory is not missed for being spelled in two ways.
    if (!check.locks.isEmpty())
        findLockUser(check, {QFileInfo(repositoryPath).canonicalFilePath(), QFileInfo(gitDir).canonicalFilePath()});
    return check;
}

RewriteReadiness checkRewriteReadiness(const QString& gitExecutable, const QString& repositoryPath) {
    RewriteReadiness readiness;
    if (repositoryPath.isEmpty() || !QFileInfo(repositoryPath).isDir()) {
        readiness.blockers << readinessText("The selected repository path does not exist.");
        return readiness;
    }
    auto git = [&](const QStringList& arguments, int timeout = 30, const QByteArray& input = QByteArray()) {
        return runPublishingGit(gitExecutable, repositoryPath, arguments, timeout, input);
    };
    const PublishingGitResult toplevel = git({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")});
    // Also the end for a bare repository, which has no work tree to show.
    if (!toplevel.ok) {
        readiness.blockers << readinessText("The selected path is not a readable Git worktree: %1").arg(gitRunFailureText(toplevel));
        return readiness;
    }
    // On a detached HEAD this fails without an error text. The short form gives "main" rather than
    // "refs/heads/main".
    const PublishingGitResult branch =
        git({QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"), QStringLiteral("--short"), QStringLiteral("HEAD")});
    if (branch.ok && !branch.standardOutput.trimmed().isEmpty())
        readiness.branch = branch.standardOutput.trimmed();
    else
        readiness.blockers << readinessText("History rewrite requires a checked-out local branch; detached HEAD is not supported.");
    // A branch without commits passes the check above but fails here, as HEAD then names no
    // commit.
    const PublishingGitResult head = git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("HEAD")});
    if (head.ok)
        readiness.head = head.standardOutput.trimmed();
    else
        readiness.blockers << readinessText("The current branch has no readable HEAD commit.");
    // The replay commits every rewritten commit anew: each needs a committer.
    const QString identity = commitIdentityRefusal(gitExecutable, repositoryPath);
    if (!identity.isEmpty())
        readiness.blockers << identity;
    const PublishingGitResult gitDir = git({QStringLiteral("rev-parse"), QStringLiteral("--absolute-git-dir")});
    if (gitDir.ok)
        readiness.gitDir = QDir::cleanPath(gitDir.standardOutput.trimmed());
    else
        readiness.blockers << readinessText("Brantel could not resolve the repository metadata directory.");
    // Asking for all untracked files overrides a user setting that hides them, so a single
    // untracked file makes the tree unclean.
    const PublishingGitResult status =
        git({QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("--untracked-files=all")}, 60);
    if (!status.ok)
        readiness.blockers << readinessText("Brantel could not verify working-tree status.");
    else if (!status.standardOutput.trimmed().isEmpty())
        readiness.blockers << readinessText("The working tree is not clean. Commit, stash, or remove local changes before "
                                            "rewriting history.");
    // Skipped when status failed: that has already blocked, and the hidden-edit check could repeat
    // the same message.
    if (status.ok) {
        const QString hidden = hiddenLocalEditsBlocker(gitExecutable, repositoryPath);
        if (!hidden.isEmpty())
            readiness.blockers << hidden;
    }
    const PublishingGitResult shallow = git({QStringLiteral("rev-parse"), QStringLiteral("--is-shallow-repository")});
    if (shallow.ok && shallow.standardOutput.trimmed() == QLatin1String("true"))
        readiness.blockers << readinessText("This is a shallow clone. Fetch complete history before preparing it for publication.");
    const PublishingGitResult upstream = git({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"),
                                              QStringLiteral("--symbolic-full-name"), QStringLiteral("@{upstream}")});
    // Having an upstream or not never blocks; it only changes the note.
    if (upstream.ok) {
        readiness.upstream = upstream.standardOutput.trimmed();
        readiness.notes << readinessText("The branch tracks %1. Remote history is not changed; publishing the rewritten "
                                         "branch later requires an explicit force push with lease.")
                               .arg(readiness.upstream);
    } else {
        readiness.notes << readinessText("No upstream branch is configured. The rewrite remains local until you "
                                         "explicitly publish it.");
    }
    if (!readiness.gitDir.isEmpty()) {
        const QDir dir(readiness.gitDir);
        // Some of these are files and some directories; exists() accepts both. The first one found
        // is enough, so at most one such blocker is added.
        for (const char* entry : {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD", "BISECT_LOG", "rebase-merge", "rebase-apply"}) {
            if (QFileInfo::exists(dir.filePath(QLatin1String(entry)))) {
                readiness.blockers << readinessText("A Git operation is already active (%1). Complete or abort it before "
                                                    "rewriting history.")
                                          .arg(QLatin1String(entry));
                break;
            }
        }
        // Passes the top of the work tree, because repositoryPath may be a folder inside it.
        checkRewriteJournal(readiness, toplevel.standardOutput.trimmed());
    }
    readiness.notes << readinessText("Rewritten commits receive new commit IDs. Cryptographic commit signatures on "
                                     "rewritten commits cannot be preserved.");
    // Has to come after the last check that can add a blocker.
    readiness.ready = readiness.blockers.isEmpty();
    return readiness;
}

} // namespace brantel::publish
