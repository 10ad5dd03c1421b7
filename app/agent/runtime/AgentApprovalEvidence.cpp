/*
 * Collects the repository state that an approval is tied to. For unstage, commit, push and
 * automatic stage requests, the prompt selects a hook that is run later with the repository path
 * and the tool results. A pasted `git add` gets no hook; its paths are inspected one by one,
 * turned into a scope, and the state of the scope's paths is then taken. Errors travel as text,
 * and an empty text means success.
 */
#include "AgentApprovalEvidence.h"

#include "AgentIntent.h"
#include "AgentLiveCommit.h"
#include "AgentLivePush.h"
#include "AgentLiveStage.h"
#include "AgentPathInspection.h"
#include "AgentStageProposal.h"
#include "AgentToolResults.h"

namespace Agentic {

AgentEvidenceHook approvalEvidenceHook(const QString& prompt) {
    if (isUnstageAddedFilesRequest(prompt))
        return [](const QString& repo, const QString&, const QJsonObject& results) {
            const QJsonObject snapshot = toolResultOf(results, "repository.get_status_snapshot");
            return indexPathsState(repo, QStringLiteral("unstage_added_files"),
                                   snapshot.value(QLatin1String("added")).toArray());
        };
    // The choice about untracked files is made now and captured by value, so the hook holds no
    // reference to the prompt and may outlive it.
    if (isCommitRequest(prompt))
        return [include = requestIncludesUntrackedFiles(prompt)](const QString& repo, const QString&, const QJsonObject&) {
            return commitRepositoryState(repo, include);
        };
    if (isPushRequest(prompt))
        return [](const QString& repo, const QString&, const QJsonObject&) { return pushRepositoryState(repo); };
    // The second condition keeps a pasted `git add` away from the automatic scope, which is built
    // from the snapshot and not from the paths the user named.
    if (isStageMissingFilesRequest(prompt) && parseExplicitGitAddRequest(prompt).isEmpty())
        return [](const QString& repo, const QString&, const QJsonObject& results) {
            const QJsonObject scope = buildAutomaticStageScope(toolResultOf(results, "repository.get_status_snapshot"));
            return indexPathsState(repo, QStringLiteral("stage_missing_files"),
                                   scope.value(QLatin1String("paths")).toArray());
        };
    // An empty std::function-like hook must be tested before it is called.
    return {};
}

QJsonObject buildRequestedStageScope(const QString& repoPath, const QJsonObject& snapshot, const QStringList& requested,
                                     QString& error) {
    // The loop takes any text in `error` as a failed inspection, so a message left from an earlier
    // call must not remain.
    error.clear();
    // Only identical texts are merged, and the first of each keeps its place: "a", "b", "a"
    // becomes "a", "b", whereas "a" and "./a" are both inspected.
    QStringList distinct = requested;
    distinct.removeDuplicates();
    QList<RequestedPathState> inspected;
    for (const QString& path : distinct) {
        if (path.isEmpty())
            continue;
        RequestedPathState state = inspectRequestedPath(repoPath, path, error);
        if (!error.isEmpty())
            return {};
        inspected.append(std::move(state));
    }
    return requestedStageScope(snapshot, distinct, inspected);
}

RequestedStageProposal inspectRequestedStageProposal(const QString& repoPath, const QJsonObject& snapshot,
                                                     const QStringList& requested) {
    RequestedStageProposal proposal;
    proposal.scope = buildRequestedStageScope(repoPath, snapshot, requested, proposal.error);
    const QJsonArray paths = proposal.scope.value(QLatin1String("paths")).toArray();
    // After an error, or when no path qualifies, repositoryState stays empty, and the scope and
    // error tell the two cases apart.
    if (proposal.error.isEmpty() && !paths.isEmpty())
        proposal.repositoryState = indexPathsState(repoPath, QStringLiteral("stage_missing_files"), paths);
    return proposal;
}

} // namespace Agentic
