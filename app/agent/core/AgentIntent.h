#pragma once

#include <QString>
#include <QStringList>

// Which of the four approval-gated actions a prompt asks for, from fixed English phrases. Pure:
// any thread. The phrase tests compare lower-case text and read the typographic apostrophes
// ’ and ‘ as the ASCII one, so "Don’t include untracked files" excludes them.
namespace Agentic {

bool isUnstageAddedFilesRequest(const QString& prompt);
bool isCommitRequest(const QString& prompt);
bool isPushRequest(const QString& prompt);
bool isStageMissingFilesRequest(const QString& prompt);
bool requestIncludesUntrackedFiles(const QString& prompt);

// The paths of a `git add` written in the prompt, normalised, in order, without duplicates;
// empty when there is none. Tokens are only split, never run: they become paths after "--".
QStringList parseExplicitGitAddRequest(const QString& prompt);
// The same with another reading of each path token.
QStringList parseExplicitGitAddRequest(const QString& prompt, QString (*normalizePath)(const QString&));
// isStageMissingFilesRequest without its first test (an explicit `git add`): the wording alone.
bool asksToStageMissingFiles(const QString& prompt);

// The first test that holds, in the order unstage, commit, push, stage: "unstage_added_files",
// "commit_current_changes", "push_current_branch", "stage_missing_files"; else "ask_repository".
QString agentWorkflowForPrompt(const QString& prompt);

} // namespace Agentic
