/*
 * Puts approved paths into the index, or takes approved newly added files out of it, provided the
 * repository is still as the proposal described it. Both actions filter the approved paths,
 * compare the digest from indexPathsState, run git in batches and then read the index back to
 * confirm the effect. Unstaging also saves, before it touches the index, those staged versions
 * that the work tree no longer has. An empty `error` is the sign of success between the steps, so
 * it must be empty when a step begins. A batch that fails leaves the earlier ones applied.
 */
#include "AgentLiveStage.h"

#include <QCryptographicHash>
#include <QDir>

#include "AgentGitCommand.h"
#include "AgentLiveCommit.h"
#include "AgentPathInspection.h"
#include "AgentPathRules.h"
#include "CommitIdentity.h"
#include "Libgit2Support.h"
#include "SafetySnapshot.h"

namespace Agentic {

namespace {

// Paths travel as command-line arguments, whose total length the system limits. 250 paths make
// three runs: 100, 100 and 50.
constexpr qsizetype batchSize = 100;

// The approved entries, each as text (anything else counts as empty), normalised, empty ones
// dropped, distinct in their first place.
QStringList requestedPathsOf(const QJsonArray& paths) {
    QStringList requested;
    for (const QJsonValue& value : paths) {
        const QString path = normalizeRequestedPath(value.toString());
        if (!path.isEmpty() && !requested.contains(path))
            requested.append(path);
    }
    return requested;
}

// The parts of a NUL-separated listing, normalised, distinct, in their order.
QStringList nulListedPaths(const QString& listing) {
    QStringList paths;
    for (const QString& part : listing.split(QChar(0), Qt::SkipEmptyParts)) {
        const QString path = normalizeRequestedPath(part);
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(path);
    }
    return paths;
}

// Of the paths, those whose staged version the work tree no longer has: taking them out of the
// index would lose it, so it goes into a safety snapshot first. The snapshot's ref (empty when
// none was needed), or an error.
QString keepStagedOnlyVersions(const QString& repo, const QStringList& paths, QStringList& kept, QString& error) {
    // An empty return has two meanings, so the caller must look at `error` first: with an error
    // the unstage must not go on, without one there was nothing to save. `error` is not cleared
    // here.
    kept.clear();
    brantel::git::ensureLibgit2Initialized();
    git_repository* raw = nullptr;
    const QByteArray root = repo.toUtf8();
    // With flags 0 libgit2 also searches the parent folders for the repository.
    if (git_repository_open_ext(&raw, root.constData(), 0, nullptr) != 0) {
        error = QStringLiteral("Unstage did not run: the repository cannot be opened (%1).")
                    .arg(QString::fromUtf8(brantel::git::lastGitErrorMessage()));
        return QString();
    }
    const brantel::git::RepositoryHandle handle(raw);
    const brantel::git::UncommittedWork work = brantel::git::uncommittedWork(handle.get());
    if (!work.ok) {
        error = QStringLiteral("Unstage did not run: the repository's status cannot be read (%1).")
                    .arg(QString::fromStdString(work.error));
        return QString();
    }
    brantel::git::SafetySnapshotRequest request = brantel::safetySnapshotRequest("Unstage");
    // Narrows the snapshot to paths that are both staged-only and about to leave the index; other
    // staged-only versions stay staged and need no copy. `kept` and `onlyPaths` hold the same
    // paths, one for the result text and one for the snapshot.
    for (const std::string& path : work.stagedOnly)
        if (paths.contains(QString::fromStdString(path))) {
            kept.append(QString::fromStdString(path));
            request.onlyPaths.push_back(path);
        }
    if (kept.isEmpty())
        return QString();
    const brantel::git::SafetySnapshot taken = brantel::git::takeSafetySnapshot(handle.get(), request);
    // The index is still untouched here, so stopping loses nothing.
    if (!taken.ok) {
        error = QStringLiteral("Unstage did not run: no safety snapshot of the staged versions could be kept (%1).")
                    .arg(QString::fromStdString(taken.error));
        return QString();
    }
    return QString::fromStdString(taken.refName);
}

// The action name is part of the digest, so an approval to stage never matches an unstage. `paths`
// must be the approved list as it came, not the filtered one, because the digest also covers paths
// that the action skips.
bool stateStillMatches(const QString& repo, const char* action, const QJsonArray& paths,
                       const QString& expectedState, QString& error) {
    if (expectedState.isEmpty() || indexPathsState(repo, QLatin1String(action), paths) != expectedState) {
        error = staleApprovalText();
        return false;
    }
    return true;
}

// Runs `command` followed by "--" and each batch of paths; the failure text of the first batch
// that fails, else an empty text.
QString runInBatches(const QString& repo, const QStringList& command, const QStringList& paths, const QString& fallback) {
    // An empty path list runs no git and counts as success. That matters because the command would
    // otherwise end in a bare "--"; both callers refuse an empty list before they get here.
    for (qsizetype at = 0; at < paths.size(); at += batchSize) {
        const GitCommandResult run =
            runGitCommand(repo, command + QStringList{QStringLiteral("--")} + paths.mid(at, batchSize), 120000);
        if (!run.ok)
            return gitFailureText(run, fallback);
    }
    return QString();
}

} // namespace

// Digests the requested paths first and then what git lists under them with the work-tree content
// of each, so a new file in an approved folder changes the state just as an edit does. Unsafe
// paths are left out here without an error; the apply functions refuse them themselves. When no
// usable path remains, the state is empty and never matches.
QString indexPathsState(const QString& repoPath, const QString& action, const QJsonArray& paths) {
    const QString repo = cleanPathText(repoPath);
    QStringList safe;
    for (const QString& path : requestedPathsOf(paths))
        if (isSafeRelativePath(QDir::cleanPath(path)))
            safe.append(QDir::cleanPath(path));
    if (repo.isEmpty() || safe.isEmpty())
        return QString();
    // Makes the state independent of order and repetition: "b", "a", "b" gives the same digest as
    // "a", "b".
    safe.sort();
    safe.removeDuplicates();
    QStringList listed;
    for (qsizetype at = 0; at < safe.size(); at += batchSize) {
        const GitCommandResult status = runGitCommand(
            repo,
            QStringList{"status", "--porcelain=v2", "-z", "--no-renames", "--untracked-files=all", "--"} +
                safe.mid(at, batchSize),
            20000, GitOutputTrim::EndOnly);
        if (!status.ok)
            return QString();
        // Untracked files are included, as new files are what a stage approval is often about.
        listed += statusListingPaths(status.output, true);
    }
    // Each batch arrives sorted, but their concatenation is not. A folder in one batch and a file
    // below it in another can also list the same entry twice.
    listed.sort();
    listed.removeDuplicates();
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const auto add = [&digest](const QString& text) {
        digest.addData(text.toUtf8());
        digest.addData(QByteArrayView("\0", 1));
    };
    add(repo);
    add(action);
    for (const QString& path : safe)
        add(path);
    // Marks where the requested paths end and the found ones begin. A requested path without
    // changes appears only before this mark.
    add(QStringLiteral("listed"));
    for (const QString& path : listed) {
        add(path);
        add(workTreeDigest(repo, path));
    }
    return QString::fromLatin1(digest.result().toHex());
}

// An empty list means either no staged additions or a failure; only `error` tells them apart.
QStringList listStagedNewFiles(const QString& repoPath, QString& error) {
    error.clear();
    // With -z git prints names as they are. Without it, names with special characters come quoted
    // and escaped and would not equal the approved paths.
    const GitCommandResult added = runGitCommand(
        repoPath, {"diff", "--cached", "--name-only", "-z", "--diff-filter=A"}, 30000, GitOutputTrim::EndOnly);
    if (!added.ok) {
        error = gitErrorOr(added, QStringLiteral("Could not inspect staged new files."));
        return {};
    }
    return nulListedPaths(added.output);
}

bool applyApprovedStage(const QString& repoPath, const QString& expectedState, const QJsonArray& paths,
                        QString& stageResult, QString& error) {
    stageResult.clear();
    error.clear();
    const QString repo = cleanPathText(repoPath);
    if (!isSelectedWorkTree(repo, error))
        return false;
    const QStringList requested = requestedPathsOf(paths);
    if (requested.isEmpty()) {
        error = QStringLiteral("No approved paths were provided for staging.");
        return false;
    }
    QStringList toStage;
    QStringList skipped;
    // One unsafe path refuses the whole request before anything is staged, while a path that is
    // merely no longer eligible is set aside and counted for the result text.
    for (const QString& path : requested) {
        const QString cleaned = QDir::cleanPath(path);
        if (!isSafeRelativePath(cleaned)) {
            error = QStringLiteral("Refusing to stage unsafe path `%1`.").arg(path);
            return false;
        }
        const RequestedPathState state = inspectRequestedPath(repo, cleaned, error);
        if (!error.isEmpty())
            return false;
        (state.eligible ? toStage : skipped).append(cleaned);
    }
    // Requests that differ as text may become equal once cleaned; a duplicate would be counted
    // twice in the result.
    toStage.removeDuplicates();
    if (toStage.isEmpty()) {
        error = QStringLiteral("None of the approved paths currently have stageable changes.");
        return false;
    }
    // The last check before the index changes, which keeps the time between comparing and staging
    // short.
    if (!stateStillMatches(repo, "stage_missing_files", paths, expectedState, error))
        return false;
    error = runInBatches(repo, {QStringLiteral("add")}, toStage, QStringLiteral("git add failed."));
    if (!error.isEmpty())
        return false;

    // Success of `git add` does not prove that a path is staged: one whose content equals HEAD
    // shows no staged difference. So the index is read back for the same paths.
    QStringList staged;
    for (qsizetype at = 0; at < toStage.size(); at += batchSize) {
        const GitCommandResult diff = runGitCommand(
            repo, QStringList{"diff", "--cached", "--name-only", "-z", "--"} + toStage.mid(at, batchSize), 30000,
            GitOutputTrim::EndOnly);
        if (!diff.ok) {
            error = gitErrorOr(diff, QStringLiteral("Could not inspect staged changes after git add."));
            return false;
        }
        staged += nulListedPaths(diff.output);
    }
    qsizetype unconfirmed = 0;
    for (const QString& path : toStage) {
        const QString wanted = QDir::cleanPath(path);
        bool confirmed = false;
        for (const QString& entry : staged) {
            const QString got = QDir::cleanPath(entry);
            // An approved path may be a folder: "src" is confirmed by "src/a.cpp". The added slash
            // keeps "src2/a.cpp" from confirming it.
            if (!wanted.isEmpty() && !got.isEmpty() && (got == wanted || got.startsWith(wanted + QLatin1Char('/')))) {
                confirmed = true;
                break;
            }
        }
        unconfirmed += confirmed ? 0 : 1;
    }
    // Only reports: what `git add` staged stays in the index.
    if (unconfirmed > 0) {
        error = QStringLiteral("Safety stop: %1 approved path(s) still do not appear in staged changes after git add.")
                    .arg(unconfirmed);
        return false;
    }
    // Counts approved paths, not files, so a folder with ten new files counts as one.
    stageResult = QStringLiteral("%1 approved path(s) staged; no commit created").arg(toStage.size());
    if (!skipped.isEmpty())
        stageResult += QStringLiteral(" (%1 approved path(s) were skipped or no longer eligible)").arg(skipped.size());
    return true;
}

bool applyApprovedUnstage(const QString& repoPath, const QString& expectedState,
                          const QJsonArray& paths, QString& unstageResult, QString& error) {
    unstageResult.clear();
    error.clear();
    const QString repo = cleanPathText(repoPath);
    if (!isSelectedWorkTree(repo, error))
        return false;
    const QStringList stagedNew = listStagedNewFiles(repo, error);
    if (!error.isEmpty())
        return false;
    if (stagedNew.isEmpty()) {
        error = QStringLiteral("There are no staged newly added files to unstage.");
        return false;
    }
    // An approval names what it takes out of the index; none names nothing, never everything.
    const QStringList requested = requestedPathsOf(paths);
    if (requested.isEmpty()) {
        error = QStringLiteral("No approved paths were provided for unstaging.");
        return false;
    }
    QStringList toUnstage;
    qsizetype skipped = 0;
    for (const QString& path : requested) {
        const QString cleaned = QDir::cleanPath(path);
        if (!isSafeRelativePath(cleaned)) {
            error = QStringLiteral("Refusing to unstage unsafe path `%1`.").arg(path);
            return false;
        }
        // Matches whole file names only: an approved folder "src" does not stand for a staged
        // "src/a.cpp" and is counted as skipped.
        if (stagedNew.contains(cleaned))
            toUnstage.append(cleaned);
        else
            ++skipped;
    }
    toUnstage.removeDuplicates();
    if (toUnstage.isEmpty()) {
        error = QStringLiteral("None of the approved paths are still staged as newly added files.");
        return false;
    }
    // Comes before the snapshot, so a stale approval leaves no snapshot ref behind.
    if (!stateStillMatches(repo, "unstage_added_files", paths, expectedState, error))
        return false;
    // Without a HEAD there is nothing to restore the index from: `rm --cached` takes the entries
    // out and leaves the files alone.
    const GitCommandResult head = runGitCommand(repo, {"rev-parse", "-q", "--verify", "HEAD"}, 15000);
    // Exit code 1 means an unborn HEAD and selects `rm --cached` below; any other failure leaves
    // the choice open and stops.
    if (!head.ok && head.exitCode != 1) {
        error = gitErrorOr(head, QStringLiteral("Could not resolve HEAD."));
        return false;
    }
    QStringList kept;
    // Has to run before the index changes: afterwards no index entry leads to these staged
    // versions any more.
    const QString snapshot = keepStagedOnlyVersions(repo, toUnstage, kept, error);
    if (!error.isEmpty())
        return false;
    // HEAD has no entry for a newly added file, so restoring the index from it removes the entry.
    // On the `rm` side, -f is needed because git otherwise refuses a file whose staged content
    // differs from the one on disk.
    error = head.ok ? runInBatches(repo, {QStringLiteral("restore"), QStringLiteral("--staged")}, toUnstage,
                                   QStringLiteral("git restore --staged failed."))
                    : runInBatches(repo, {QStringLiteral("rm"), QStringLiteral("--cached"), QStringLiteral("-f"),
                                          QStringLiteral("-q")},
                                   toUnstage, QStringLiteral("git rm --cached failed."));
    if (!error.isEmpty())
        return false;
    // Lists the staged additions again and counts the approved ones still among them: with three
    // paths to unstage and one still listed, the call stops with a count of 1, and the other two
    // stay unstaged.
    const QStringList still = listStagedNewFiles(repo, error);
    if (!error.isEmpty())
        return false;
    qsizetype remaining = 0;
    for (const QString& path : toUnstage)
        remaining += still.contains(path) ? 1 : 0;
    if (remaining > 0) {
        error = QStringLiteral("Safety stop: %1 approved path(s) are still staged as new files.").arg(remaining);
        return false;
    }
    unstageResult =
        QStringLiteral("%1 newly added file(s) removed from staging; files remain in the working tree").arg(toUnstage.size());
    if (skipped > 0)
        unstageResult += QStringLiteral(" (%1 approved path(s) were no longer staged additions)").arg(skipped);
    // Names the saved files and the command that stages one again, since the snapshot ref is
    // otherwise not reported. Both values go through a single arg call, so a file name that
    // contains "%2" is not replaced by the ref.
    if (!snapshot.isEmpty())
        unstageResult += QStringLiteral("; the staged versions the working tree no longer had (%1) are kept in %2 (git "
                                        "restore --staged --source=%2^2 -- <path> stages one again)")
                             .arg(kept.join(QStringLiteral(", ")), snapshot);
    return true;
}

} // namespace Agentic
