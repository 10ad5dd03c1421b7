/*
 * Asks git about a requested path and turns the status listing, the tracked listing and a look at
 * the disk into one RequestedPathState. Approvals and the analyst share this path and differ only
 * in the generated-path test and the refusal's wording. The analyst's states feed a scoped report,
 * which workflowRequirementsText appends to the stage instructions. Callers must read `error`
 * before they use a state, because a failed inspection still returns one that is only partly
 * filled.
 */
#include "AgentPathInspection.h"

#include <QDir>
#include <QFileInfo>

#include "AgentGitCommand.h"
#include "AgentIntent.h"
#include "AgentPathRules.h"
#include "AgentToolGit.h"
#include "UrlText.h"

namespace Agentic {

namespace {

enum class Inspector { Approvals, Analyst };

QString inspectionError(const GitCommandResult& run, const QString& fallback) {
    return run.error.isEmpty() ? fallback : brantel::withoutUrlUserInfo(run.error);
}

RequestedPathState inspect(const QString& repoPath, const QString& requestedPath, QString& error, Inspector inspector) {
    error.clear();
    RequestedPathState state;
    state.path = QDir::cleanPath(requestedPath);
    state.generated = inspector == Inspector::Analyst ? isAnalystGeneratedPath(state.path) : isGeneratedPath(state.path);
    // The check sees the cleaned path, so "a/../b" is judged as "b", while the refusal quotes the
    // text as it was requested.
    if (!isSafeRelativePath(state.path)) {
        error = inspector == Inspector::Analyst ? QStringLiteral("Unsafe requested path: %1").arg(requestedPath)
                                                : QStringLiteral("Refusing to stage unsafe path `%1`.").arg(requestedPath);
        return state;
    }
    // The listing keeps its start: the first line's index column may be a blank.
    const GitCommandResult status =
        runGitCommand(repoPath,
                      {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("--untracked-files=all"),
                       QStringLiteral("--ignored=matching"), QStringLiteral("--"), state.path},
                      agentGitWaitMs(30000), GitOutputTrim::EndOnly);
    if (!status.ok) {
        error = inspectionError(status, QStringLiteral("Could not inspect requested path `%1`.").arg(state.path));
        return state;
    }
    // Without --error-unmatch, ls-files succeeds with no output for an untracked path, so an empty
    // listing is an answer and not a failure.
    const GitCommandResult files =
        runGitCommand(repoPath, {QStringLiteral("ls-files"), QStringLiteral("--"), state.path}, agentGitWaitMs(30000));
    if (!files.ok) {
        error = inspectionError(files, QStringLiteral("Could not inspect tracked state for `%1`.").arg(state.path));
        return state;
    }
    // QFileInfo::exists follows links, so a link whose target is gone counts as missing.
    const bool exists = QFileInfo::exists(cleanPathText(repoPath) + QLatin1Char('/') + state.path);
    readRequestedPathState(state, status.output, !files.output.trimmed().isEmpty(), exists);
    return state;
}

} // namespace

RequestedPathState inspectRequestedPath(const QString& repoPath, const QString& requestedPath, QString& error) {
    return inspect(repoPath, requestedPath, error, Inspector::Approvals);
}

RequestedPathState inspectAnalystRequestedPath(const QString& repoPath, const QString& requestedPath, QString& error) {
    return inspect(repoPath, requestedPath, error, Inspector::Analyst);
}

QString scopedPathInspectionText(const QString& repoPath, const QStringList& paths) {
    const QString repo = cleanPathText(repoPath);
    if (repo.isEmpty() || paths.isEmpty())
        return QString();
    QList<RequestedPathState> inspected;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        QString error;
        RequestedPathState state = inspectAnalystRequestedPath(repo, path, error);
        // One failed path drops the states gathered so far; the failure text replaces the whole
        // report.
        if (!error.isEmpty())
            return scopedPathInspectionFailure(error, paths);
        inspected.append(std::move(state));
    }
    // The count includes the blank entries skipped above: for "a", "" and "b" the report gets two
    // states and the count 3.
    return scopedPathInspectionReport(inspected, paths.size());
}

QString workflowRequirementsText(const QString& prompt, const QString& repoPath, const QString& commitMessageStyle) {
    const QStringList paths = parseAnalystGitAddRequest(prompt);
    // The order of these tests decides for a prompt that matches several: unstage wins over
    // commit, commit over push, and push over stage.
    if (isUnstageAddedFilesRequest(prompt))
        return unstageWorkflowRequirements();
    if (isCommitRequest(prompt))
        return commitWorkflowRequirements(commitMessageStyle, requestIncludesUntrackedFiles(prompt));
    if (isPushRequest(prompt))
        return pushWorkflowRequirements();
    // A prompt may ask for missing files without naming a path; it then gets the stage block with
    // no inspection.
    if (paths.isEmpty() && !asksToStageMissingFiles(prompt))
        return QString();
    QString text = stageWorkflowRequirements();
    if (!paths.isEmpty())
        text += explicitStageRequestText(paths) + scopedPathInspectionText(repoPath, paths);
    return text;
}

} // namespace Agentic
