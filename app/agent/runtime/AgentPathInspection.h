#pragma once

#include <QString>
#include <QStringList>

#include "AgentWorkflow.h"

// The present git state of paths a prompt names, read with runGitCommand (bare git, literal
// pathspecs, so "*" or ":(top)" names only itself), and the workflow requirements the analyst
// appends to a change request. Nothing here changes the repository.
namespace Agentic {

// The approvals' inspection of one requested path: a path that could leave the repository is
// refused without running git ("Refusing to stage unsafe path `%1`."); otherwise `status` and
// `ls-files` for the path (30 s each) give its state. `error` is cleared first and is non-empty
// exactly when the inspection refused the path or did not finish.
RequestedPathState inspectRequestedPath(const QString& repoPath, const QString& requestedPath, QString& error);

// The analyst's variant: generated is the case-sensitive test on the cleaned path, and an unsafe
// path gives "Unsafe requested path: %1" with the text as the prompt's path list holds it.
RequestedPathState inspectAnalystRequestedPath(const QString& repoPath, const QString& requestedPath, QString& error);

// The scoped inspection of a pasted `git add`'s paths, in order, or, at the first inspection
// that fails, the text that says it could not complete. Empty without a repository or paths.
QString scopedPathInspectionText(const QString& repoPath, const QStringList& paths);

// The one block of workflow requirements for the prompt (unstage, commit, push, stage; the first
// that holds), or an empty text. The stage block of a pasted `git add` adds the explicit request
// and the scoped inspection; the commit block names the style's instruction.
QString workflowRequirementsText(const QString& prompt, const QString& repoPath, const QString& commitMessageStyle);

} // namespace Agentic
