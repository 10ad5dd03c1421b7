/*
 * Publishes an approved push: HEAD goes to the upstream that the current branch's configuration
 * names, and nowhere else. pushRepositoryState condenses the branch, HEAD, upstream and tracking
 * id into a digest; applyApprovedPush builds it again and goes on only if it equals the approved
 * one. The checks run from local reads to questions for the remote, and the push itself comes
 * last, so a refusal leaves the remote as it was. Nothing is kept between calls: each answer is
 * read from git afresh.
 */
#include "AgentLivePush.h"

#include <QCryptographicHash>
#include <QStringList>

#include "AgentGitCommand.h"
#include "AgentGitReaders.h"
#include "AgentLiveCommit.h"
#include "AgentPathRules.h"

namespace Agentic {

namespace {

// The upstream of a branch as its configuration names it: `for-each-ref` reads the remote and
// the ref from branch.<name>.remote and .merge without splitting a display name at a '/'.
struct Upstream {
    // Tells a failed git call from a branch without an upstream, which sets this to true and
    // leaves the three texts empty.
    bool read = false; // git answered
    QString remote;
    QString ref;          // "refs/heads/..." on the remote
    QString trackingRef;  // the local ref that follows it
};

// Asks for four NUL-separated fields, for example "refs/heads/main", "origin", "refs/heads/main",
// "refs/remotes/origin/main". The split keeps empty fields, so a branch without an upstream still
// gives four. The exact comparison of the ref name is needed because for-each-ref takes its
// argument as a pattern.
Upstream upstreamOf(const QString& repo, const QString& branchRef) {
    Upstream upstream;
    const GitCommandResult run = runGitCommand(
        repo,
        {"for-each-ref", "--format=%(refname)%00%(upstream:remotename)%00%(upstream:remoteref)%00%(upstream)", "--",
         branchRef},
        15000, GitOutputTrim::EndOnly);
    if (!run.ok)
        return upstream;
    upstream.read = true;
    for (const QString& line : run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QChar(0));
        if (fields.size() == 4 && fields[0] == branchRef) {
            upstream.remote = fields[1];
            upstream.ref = fields[2];
            upstream.trackingRef = fields[3];
        }
    }
    return upstream;
}

// "refs/heads/feature/x" gives "feature/x". A ref outside refs/heads/ gives an empty text, which
// the push treats as having no upstream.
QString branchOfRef(const QString& ref) {
    static const QString heads = QStringLiteral("refs/heads/");
    return ref.startsWith(heads) ? ref.mid(heads.size()) : QString();
}

} // namespace

QString pushRepositoryState(const QString& repoPath) {
    const QString repo = cleanPathText(repoPath);
    if (repo.isEmpty())
        return QString();
    const GitCommandResult head = runGitCommand(repo, {"rev-parse", "-q", "--verify", "HEAD"}, 15000);
    const GitCommandResult ref = runGitCommand(repo, {"symbolic-ref", "-q", "HEAD"}, 15000);
    // Exit code 1 is an answer (unborn or detached HEAD) and becomes part of the digest; any other
    // failure, such as -1 after a time-out, gives no state at all.
    if ((!head.ok && head.exitCode != 1) || (!ref.ok && ref.exitCode != 1))
        return QString();
    // A detached HEAD has no branch to look up. `read` is set by hand here, so that it gets a
    // digest with empty upstream fields instead of counting as a failed read.
    const Upstream upstream = ref.ok ? upstreamOf(repo, ref.output) : Upstream{true, {}, {}, {}};
    if (!upstream.read)
        return QString();
    QString tracking;
    if (!upstream.trackingRef.isEmpty()) {
        const GitCommandResult id =
            runGitCommand(repo, {"rev-parse", "-q", "--verify", upstream.trackingRef}, 15000);
        // The tracking ref may be configured but not exist locally: exit code 1 then puts an empty
        // id into the digest.
        if (!id.ok && id.exitCode != 1)
            return QString();
        tracking = id.output;
    }
    // The order of the parts belongs to the digest: changing it invalidates approvals already
    // given. The NUL after each part keeps "ab", "c" from hashing like "a", "bc".
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const QString& part : {repo, QStringLiteral("push_current_branch"), ref.output,
                                head.ok ? head.output : QStringLiteral("unborn"), upstream.remote, upstream.ref, tracking}) {
        digest.addData(part.toUtf8());
        digest.addData(QByteArrayView("\0", 1));
    }
    return QString::fromLatin1(digest.result().toHex());
}

bool applyApprovedPush(const QString& repoPath, const QString& expectedState, const QString& remote,
                       const QString& branch, QString& pushResult, QString& error) {
    pushResult.clear();
    error.clear();
    const QString repo = cleanPathText(repoPath);
    if (!isSelectedWorkTree(repo, error))
        return false;
    const GitCommandResult current = runGitCommand(repo, {"branch", "--show-current"}, 15000);
    // On a detached HEAD `branch --show-current` succeeds and prints nothing, so the exit code
    // alone is not enough.
    if (!current.ok || current.output.isEmpty()) {
        error = QStringLiteral("Current checkout is detached or the branch could not be determined.");
        return false;
    }
    const QString currentBranch = current.output;

    // The target is the branch's configured upstream, whatever the request names: a remote or
    // branch that differs refuses, so an approval can never send HEAD elsewhere.
    const Upstream upstream = upstreamOf(repo, QStringLiteral("refs/heads/") + currentBranch);
    const QString pushRemote = upstream.remote;
    const QString pushBranch = branchOfRef(upstream.ref);
    // Also reached when git could not read the upstream, as the fields then stay empty.
    if (pushRemote.isEmpty() || pushBranch.isEmpty()) {
        error = QStringLiteral("No upstream branch is configured for `%1`.").arg(currentBranch);
        return false;
    }
    const QString upstreamName = pushRemote + QLatin1Char('/') + pushBranch;
    // An empty remote or branch in the request accepts the configured upstream. The branch is
    // compared without its remote: "main", not "origin/main".
    const QString approvedRemote = remote.trimmed();
    if (!approvedRemote.isEmpty() && approvedRemote != pushRemote) {
        error = QStringLiteral("Approval remote `%1` is not the upstream remote `%2`.").arg(approvedRemote, pushRemote);
        return false;
    }
    const QString approvedBranch = branch.trimmed();
    if (!approvedBranch.isEmpty() && approvedBranch != pushBranch) {
        error = QStringLiteral("Approval target `%1` no longer matches upstream `%2`.").arg(approvedBranch, upstreamName);
        return false;
    }
    const GitCommandResult remotes = runGitCommand(repo, {"remote"}, 15000);
    // The remote must be a configured name: a URL or "." written directly into the branch's
    // configuration is not in the list and refuses.
    if (!remotes.ok || pushRemote.startsWith(QLatin1Char('-')) || !readRemoteNames(remotes.output).contains(pushRemote)) {
        error = QStringLiteral("Remote `%1` is not configured or is not accessible.").arg(pushRemote);
        return false;
    }
    // Compared after the target checks, so that a changed target gets its own message, and before
    // the remote is contacted. Uncommitted edits are not part of this state and do not make a push
    // approval stale.
    if (expectedState.isEmpty() || pushRepositoryState(repo) != expectedState) {
        error = staleApprovalText();
        return false;
    }

    const GitCommandResult status = runGitCommand(repo, {"status", "--porcelain=v1"}, 20000, GitOutputTrim::EndOnly);
    if (!status.ok) {
        error = gitErrorOr(status, QStringLiteral("Could not inspect repository status."));
        return false;
    }
    if (holdsUnmergedEntry(status.output)) {
        error = QStringLiteral("Unresolved merge conflicts are present. Resolve conflicts before pushing.");
        return false;
    }
    const GitCommandResult counts =
        runGitCommand(repo, {"rev-list", "--left-right", "--count", "HEAD...@{upstream}"}, 20000);
    if (!counts.ok) {
        error = gitErrorOr(counts, QStringLiteral("Could not compare local branch with upstream."));
        return false;
    }
    // The output is "<ahead> <behind>": "2 0" means two commits to push, "0 3" refuses. The count
    // is against the local tracking ref. Text that is no number converts to 0 and refuses as well.
    const QStringList parts = whiteSpaceParts(counts.output);
    if (parts.isEmpty() || parts.first().toInt() < 1) {
        error = QStringLiteral("There are no unpublished commits to push.");
        return false;
    }
    const GitCommandResult url = runGitCommand(repo, {"remote", "get-url", "--", pushRemote}, 15000);
    if (!url.ok || url.output.isEmpty()) {
        error = QStringLiteral("Remote `%1` is not configured or is not accessible.").arg(pushRemote);
        return false;
    }
    // Only asks whether the remote answers; the listing is not compared, and a branch that the
    // remote lacks still passes.
    const GitCommandResult heads = runGitCommand(repo, {"ls-remote", "--heads", "--", pushRemote, pushBranch}, 30000);
    if (!heads.ok) {
        error = gitErrorOr(heads, QStringLiteral("Could not inspect the live remote head for `%1/%2`.")
                                      .arg(pushRemote, pushBranch));
        return false;
    }
    // The full ref on the right leaves git nothing to guess about the target. Without a leading
    // "+", git rejects an update that is not a fast-forward.
    const GitCommandResult push =
        runGitCommand(repo, {"push", "--", pushRemote, QStringLiteral("HEAD:refs/heads/%1").arg(pushBranch)}, 120000);
    if (!push.ok) {
        error = gitFailureText(push, QStringLiteral("git push failed."));
        return false;
    }
    // The push has already happened, so an unreadable short id only shortens the text to
    // "origin/main"; the call still succeeds.
    const GitCommandResult shortHead = runGitCommand(repo, {"rev-parse", "--short", "HEAD"}, 15000);
    pushResult = upstreamName + (shortHead.ok && !shortHead.output.isEmpty() ? QStringLiteral(" @ ") + shortHead.output
                                                                              : QString());
    return true;
}

} // namespace Agentic
