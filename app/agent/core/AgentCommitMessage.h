#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The commit message of a commit proposal: the one the analyst's answer holds, or one written
// from the run's read-only evidence (status snapshot and live diff) in the chosen style. Pure
// functions; the style instruction texts are agentCommitStyleInstruction's (AgentPolicy.h).
namespace Agentic {

// The cleaned message of the first fenced block whose info string is empty, "text" or
// "commit_message" (fences paired line by line, in order), else of a "Commit Message" section
// under a heading of one to four hash signs, else of a "commit message:" line and its
// continuation; the placeholder when none holds text.
QString commitMessageFromAnswer(const QString& answer);

// True for an empty message, the placeholder and the known error texts (trimmed, any case).
bool isUnusableCommitMessage(const QString& message);

// A conventional-commit subject and, unless the style is "one_liner", bullets of the changed
// paths and the diff statistics ("detailed" adds the diff's source and truncation).
QString synthesizeCommitMessage(const QJsonObject& toolResults, const QString& style, bool includeUntracked);

// The helpers of the synthesis.
QString guessCommitType(const QStringList& allPaths, const QStringList& newPaths, const QStringList& deletedPaths);
bool allPathsLookLikeTests(const QStringList& paths);
QString commonPathScope(const QStringList& paths);
QString pathSubjectLabel(const QString& path);
QStringList statusPathList(const QJsonObject& snapshot, const QString& key);
void summarizePathList(QStringList& bullets, const QString& verb, const QStringList& paths);
QStringList diffStatEvidenceLines(const QString& stat);

} // namespace Agentic
