#pragma once

#include "PublishingRecords.h"
#include "RewriteJournal.h"

#include <functional>

// The local history rewrite: checks, backup branch, a scripted interactive rebase with a stop at
// every queued commit, validation, the audit record, and the one path back to the original
// branch when anything fails. Plain code: it runs on any thread and never touches a widget.
namespace brantel::publish {

using RewriteProgress = std::function<void(const QString& message)>;

// Carries out the plan behind the backup branch. Blocking; every git command goes through the
// publishing runner. Any failure after the first change restores and verifies the original state.
RewriteResult runHistoryRewrite(const RewriteJob& job, const QString& backupBranch, const RewriteProgress& progress);

// Stop and Restore for a rewrite whose program was killed: the same restore, from the journal.
// It first compares the repository with the journal; when the restore would take away later
// work (or an earlier restore was not verified) it changes nothing and returns the question
// (`needsConfirmation`), unless `confirmation` answers it for the very same state.
RewriteResult restoreInterruptedRewrite(const QString& gitExecutable, const QString& repositoryPath,
                                        const RewriteJournal& journal, const RewriteProgress& progress,
                                        const RestoreConfirmation& confirmation = RestoreConfirmation());

// "rebase-merge" or "rebase-apply" exists in the git directory.
bool isRebaseInProgress(const QString& gitDir);

// A non-blank relative path that stays inside the work tree once cleaned, and names nothing
// inside a ".git" folder.
bool isSafeSecurityEditPath(const QString& path);

// The sequence-editor helper beside the program.
QString rebaseTodoHelperPath();

// The options every git command of a rewrite runs with, so that the user's configuration cannot
// change what the plan does: reflogs kept, no automatic gc or maintenance, no branch moved but
// the rewritten one, no autosquash or autostash, no signing prompt, no hook, messages and
// instructions exactly as git wrote them.
QStringList rewriteGitOptions(const QString& emptyHooksFolder);

} // namespace brantel::publish
