#pragma once

#include <QString>
#include <QStringList>

// Where the agent store lives. The store's operations are AgentRuntimeService's.
namespace Agentic {

// The program's application-data folder with "/" appended, created when missing: the shell's
// rule, repeated here so that the store needs no widgets. Empty when there is none.
QString agentAppDataFolder();

// <app data>/agents and its "runs" folder, cleaned; empty when there is no application-data
// folder (then every write is refused and every listing is empty).
QString agentsRootPath();
QString agentRunsRootPath();

// "thread-" and the first 24 hexadecimal digits of the SHA-256 of agentId + "|" + the cleaned
// repository path.
QString agentThreadId(const QString& agentId, const QString& repoPath);

// One plain folder name: not empty, "." or "..", without '/', '\\', ':' or control characters.
bool isPlainRunFolderName(const QString& runId);

// The ten files of a run bundle, in the order they are written (result.json last).
QStringList agentBundleFileNames();

} // namespace Agentic
