#pragma once

#include <QJsonObject>
#include <QString>

#include "AgentToolResults.h"

// The analyst's six read-only tools and their dispatcher. Every tool only reads: nothing here
// changes a repository, its index included. Blocks the calling thread on git; any thread.
namespace Agentic {

// Runs the catalog tool of exactly that name (letter case included) for the repository, once it
// is an existing folder inside a work tree. The integrity review reads `evidence` (the results
// of the tools before it in this turn) instead of the repository.
AgentToolExecution executeAgentTool(const QString& name, const QString& repoPath, const QJsonObject& evidence);

// The tools themselves, for a path the dispatcher has checked.
QJsonObject getRepositorySummary(const QString& repoPath);
QJsonObject getStatusSnapshot(const QString& repoPath);
QJsonObject getLiveDiff(const QString& repoPath);
QJsonObject listRecentCommits(const QString& repoPath);
QJsonObject getRemoteHeads(const QString& repoPath);

// The remote a branch's configuration names, used only when `git remote` lists it and it does
// not start with "-": anything else counts as not configured.
QString listedConfiguredRemote(const QString& configured, const QStringList& remotes);

} // namespace Agentic
