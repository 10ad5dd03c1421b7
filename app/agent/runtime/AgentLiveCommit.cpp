#include "AgentLiveCommit.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "AgentGitCommand.h"
#include "AgentPathRules.h"
#include "AgentWorkflow.h"
#include "CommitIdentity.h"

namespace Agentic {

namespace {

QString gitErrorOr(const GitCommandResult& result, const char* fallback) {
    return Agentic::gitErrorOr(result, QString::fromLatin1(fallback));
}

qsizetype nonEmptyLineCount(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
}

} // namespace

// The paths of a `status --porcelain=v2 -z` listing; untracked ones only when asked for.
QStringList statusListingPaths(const QString& listing, bool includeUntracked) {
    QStringList paths;
    for (const QString& entry : listing.split(QChar(0), Qt::SkipEmptyParts)) {
        // Ordinary changes have 8 fields before the path, unmerged ones 10; "?" and "!" one.
        const QChar kind = entry.at(0);
        int fields = kind == QLatin1Char('1') ? 8 : kind == QLatin1Char('u') ? 10 : kind == QLatin1Char('?') ? 1 : -1;
        if (fields < 0 || (kind == QLatin1Char('?') && !includeUntracked))
            continue;
        qsizetype at = 0;
        for (int i = 0; i < fields && at >= 0; ++i)
            at = entry.indexOf(QLatin1Char(' '), at) + 1;
        if (at > 0 && at < entry.size())
            paths.append(entry.mid(at));
    }
    paths.sort();
    paths.removeDuplicates();
    return paths;
}

// What the work tree holds at a path: the SHA-256 of its bytes, "link:" and its target, the
// checked-out commit of a submodule or nested repository ("head:" and its HEAD), "folder", or
// "deleted".
QString workTreeDigest(const QString& repo, const QString& path) {
    const QString full = repo + QLatin1Char('/') + path;
    const QFileInfo info(full);
    if (info.isSymLink())
        return QStringLiteral("link:") + info.symLinkTarget();
    if (info.isDir()) {
        // `add -u` takes a submodule's checked-out commit and `add -A` a nested repository's
        // HEAD: moving either since the proposal is a change. Only a folder with its own ".git"
        // is asked, so that git never answers for the enclosing repository.
        if (!QFileInfo::exists(full + QStringLiteral("/.git")))
            return QStringLiteral("folder");
        const GitCommandResult head = runGitCommand(full, {"rev-parse", "-q", "--verify", "HEAD"}, 15000);
        return head.ok ? QStringLiteral("head:") + head.output
                       : QStringLiteral("head-unreadable:%1").arg(head.exitCode);
    }
    QFile file(full);
    if (!info.exists() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("deleted");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QStringLiteral("unreadable");
    return QString::fromLatin1(hash.result().toHex());
}

bool holdsUnmergedEntry(const QString& porcelainV1) {
    for (const QString& line : porcelainV1.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.size() >= 2 && isConflictStatusCode(QStringView(line).left(2)))
            return true;
    return false;
}

QString commitRepositoryState(const QString& repoPath, bool includeUntracked) {
    const QString repo = cleanPathText(repoPath);
    if (repo.isEmpty())
        return QString();
    const GitCommandResult head = runGitCommand(repo, {"rev-parse", "-q", "--verify", "HEAD"}, 15000);
    const GitCommandResult ref = runGitCommand(repo, {"symbolic-ref", "-q", "HEAD"}, 15000);
    const GitCommandResult status = runGitCommand(
        repo, {"status", "--porcelain=v2", "-z", "--no-renames", "--untracked-files=all"}, 20000, GitOutputTrim::EndOnly);
    // An unborn HEAD fails the verify with exit code 1 and nothing on standard error; a
    // detached one has no symbolic ref (exit code 1 as well).
    if (!status.ok || (!head.ok && head.exitCode != 1) || (!ref.ok && ref.exitCode != 1))
        return QString();
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const auto add = [&digest](const QString& text) {
        digest.addData(text.toUtf8());
        digest.addData(QByteArrayView("\0", 1));
    };
    add(repo);
    add(head.ok ? head.output : QStringLiteral("unborn"));
    add(ref.output);
    add(QStringLiteral("commit_current_changes"));
    add(includeUntracked ? QStringLiteral("with_new_files") : QStringLiteral("tracked_only"));
    for (const QString& path : statusListingPaths(status.output, includeUntracked)) {
        add(path);
        add(workTreeDigest(repo, path));
    }
    return QString::fromLatin1(digest.result().toHex());
}

QString staleApprovalText() {
    return QStringLiteral(
        "The repository changed since this approval was proposed. Nothing was changed; re-run the request to refresh "
        "the plan.");
}

bool applyApprovedCommit(const QString& repoPath, const QString& expectedState, const QString& message,
                         bool includeUntracked, QString& commitSha, QString& error) {
    commitSha.clear();
    error.clear();
    const QString repo = cleanPathText(repoPath);
    if (!isSelectedWorkTree(repo, error))
        return false;
    // What the proposal described must still be what a commit would take: edits made since,
    // new files when they are included, another HEAD or branch all refuse.
    if (expectedState.isEmpty() || commitRepositoryState(repo, includeUntracked) != expectedState) {
        error = staleApprovalText();
        return false;
    }
    const GitCommandResult status = runGitCommand(repo, {"status", "--porcelain=v1"}, 20000, GitOutputTrim::EndOnly);
    if (!status.ok) {
        error = gitErrorOr(status, "Could not inspect repository status.");
        return false;
    }
    if (status.output.trimmed().isEmpty()) {
        error = QStringLiteral("There are no working tree changes to commit.");
        return false;
    }
    if (holdsUnmergedEntry(status.output)) {
        error = QStringLiteral("Unresolved merge conflicts are present. Resolve conflicts before committing.");
        return false;
    }
    const QStringList stagedNew{"diff", "--cached", "--name-only", "--diff-filter=A"};
    if (!includeUntracked) {
        const GitCommandResult added = runGitCommand(repo, stagedNew, 30000);
        if (!added.ok) {
            error = gitErrorOr(added, "Could not inspect staged new files.");
            return false;
        }
        if (!added.output.isEmpty()) {
            error = QStringLiteral("%1 staged new file(s) would be committed. New files are excluded unless explicitly "
                                   "requested; unstage them or ask to include new files.")
                        .arg(nonEmptyLineCount(added.output));
            return false;
        }
    }
    // Before anything is staged: without an identity the commit would fail after the staging.
    error = brantel::commitIdentityRefusal(QStringLiteral("git"), repo);
    if (!error.isEmpty())
        return false;
    const GitCommandResult add = runGitCommand(repo, {"add", includeUntracked ? "-A" : "-u"}, 120000);
    if (!add.ok) {
        error = gitErrorOr(add, includeUntracked ? "Could not stage current changes." : "Could not stage tracked changes.");
        return false;
    }
    const GitCommandResult staged = runGitCommand(repo, {"diff", "--cached", "--name-only"}, 30000);
    if (!staged.ok) {
        error = gitErrorOr(staged, "Could not inspect staged changes.");
        return false;
    }
    if (staged.output.isEmpty()) {
        error = includeUntracked ? QStringLiteral("No staged changes remained after staging.")
                                 : QStringLiteral("No tracked changes remained after staging. New/untracked files were "
                                                  "intentionally not added.");
        return false;
    }
    if (!includeUntracked) {
        const GitCommandResult recheck = runGitCommand(repo, stagedNew, 30000);
        if (!recheck.ok) {
            error = gitErrorOr(recheck, "Could not re-check staged new files.");
            return false;
        }
        if (!recheck.output.isEmpty()) {
            error = QStringLiteral("Safety stop: %1 new file(s) are staged, but this approval excludes new files. No commit "
                                   "was created.")
                        .arg(nonEmptyLineCount(recheck.output));
            return false;
        }
    }
    const GitCommandResult commit = runGitCommand(repo, {"commit", "-m", cleanCommitMessage(message)}, 120000);
    if (!commit.ok) {
        error = gitFailureText(commit, QStringLiteral("git commit failed."));
        return false;
    }
    const GitCommandResult newHead = runGitCommand(repo, {"rev-parse", "HEAD"}, 15000);
    if (!newHead.ok || newHead.output.isEmpty()) {
        error = gitErrorOr(newHead, "Commit was created, but the new HEAD could not be read.");
        return false;
    }
    commitSha = newHead.output;
    return true;
}

} // namespace Agentic
