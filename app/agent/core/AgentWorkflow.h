#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The workflow requirements the analyst appends to a change request (unstage, commit, push,
// stage), and the present git state of a requested path with the report of a pasted `git add`.
// Pure text work; the inspection that runs git is in app/agent/runtime.
namespace Agentic {

// parseExplicitGitAddRequest with the analyst's path reading (normalizeAnalystRequestedPath).
QStringList parseAnalystGitAddRequest(const QString& prompt);
// isStageMissingFilesRequest, its explicit `git add` test on the analyst's path list.
bool isAnalystStageRequest(const QString& prompt);
// Generated or build output, tested case-sensitively on the cleaned path as it is (no
// lower-casing, no trailing '/' removed); the empty path counts as generated.
bool isAnalystGeneratedPath(const QString& cleanedPath);

// The four blocks, each starting with two line breaks. The commit block names the style's
// instruction and the staging policy (new files only when the prompt asks for them).
QString unstageWorkflowRequirements();
QString commitWorkflowRequirements(const QString& commitMessageStyle, bool includeUntracked);
QString pushWorkflowRequirements();
QString stageWorkflowRequirements();
// The explicit stage request that lists the requested paths.
QString explicitStageRequestText(const QStringList& paths);

// The state of one requested path right now. After a successful inspection exactly one of
// eligible, alreadyStaged, clean, ignored, missing and conflicted holds, except that eligible
// and conflicted may both hold; after a refusal or failure none does. generated always stands.
struct RequestedPathState {
    QString path; // the requested text after QDir::cleanPath
    bool eligible = false; // `git add` would change the index
    bool alreadyStaged = false;
    bool clean = false;
    bool ignored = false;
    bool missing = false;
    bool conflicted = false;
    bool generated = false;
};

// The two-letter unmerged codes of git's porcelain status: DD AU UD UA DU AA UU.
bool isConflictStatusCode(QStringView code);

// Sets the state flags from `git status --porcelain=v1 --untracked-files=all --ignored=matching
// -- <path>` (its start untrimmed: the first line's index column may be a blank), whether
// `ls-files` named a tracked file and whether the path exists.
void readRequestedPathState(RequestedPathState& state, const QString& statusListing, bool tracked, bool exists);

// The scoped inspection of a pasted `git add`: the count, the eligible line ("(none)" when
// empty), one line per other category that has paths, and the closing reminder.
QString scopedPathInspectionReport(const QList<RequestedPathState>& inspected, qsizetype requestedCount);
// The text that stands for an inspection that stopped with an error.
QString scopedPathInspectionFailure(const QString& error, const QStringList& paths);

} // namespace Agentic
