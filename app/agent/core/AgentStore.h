#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "AgentRecords.h"

namespace Agentic {

// What a history card shows of a saved run: the run's record without its steps, tool traces,
// prompt artifacts, evidence and tool results (left empty; Details reads them from the bundle),
// and how many tool traces the run has.
struct AgentSavedRunCard {
    AgentRunResult shown;
    qsizetype tool_count = 0;
};

// The agent store: the analyst's definition, one thread per agent and repository, and one
// bundle of ten JSON files per run, under <app data>/agents. The folders are the store; nothing
// is held in memory, and every operation may be called on any instance.
//
// Every file is replaced atomically and is owner-only (folders 0700, files 0600); a run folder
// or store file that is a symbolic link is neither read nor rewritten; a store file over 64 MiB
// is not read. A run id names a folder only when it is one plain name: not empty, "." or "..",
// and without '/', '\\', ':' or control characters. AgentRuntimeService (app/agent/runtime) adds
// the analyst turn to these, so callers name them AgentRuntimeService:: as well.
class AgentStore {
public:
    // The built-in repository analyst, built fresh on every call.
    static AgentDefinition defaultDefinition();

    // Writes the definition file unless something exists at its path already.
    static void ensureDefinitionFile(const AgentDefinition& definition);
    // The thread of that agent and repository, keeping a stored created_at_utc, written back
    // with updated_at_utc set to now (a failed write still returns the thread).
    static AgentThread loadOrCreateThread(const AgentDefinition& definition, const QString& repoPath);
    // Writes the run's bundle and returns its folder; "" when the run id is refused or
    // result.json could not be written. The folder is named by the run id; when that folder holds
    // another run (an id the server handed out again), the next free "<id>-2", "<id>-3", ... The analyst turn calls writeRunBundle, the completion of
    // a server run saveRunBundle; they are one operation.
    static QString writeRunBundle(const AgentRunResult& result);
    static QString saveRunBundle(const AgentRunResult& result);
    // The newest `limit` runs of the repository and the built-in analyst, oldest first (equal
    // start times by folder name), each with run_directory set to the folder it was read from.
    // A result.json that exists but does not read is skipped and logged once with its path and
    // the reason, never its content.
    static QList<AgentRunResult> listSavedRuns(const QString& repoPath, int limit);
    // The same runs as listSavedRuns, holding only what their history cards show.
    static QList<AgentSavedRunCard> listSavedRunCards(const QString& repoPath, int limit);
    // The whole run saved in the folder (run_directory set to it); false with the reason when its
    // result.json is gone, a link or does not read.
    static bool readSavedRun(const QString& folder, AgentRunResult& run, QString& problem);
    // Appends the event to the saved run's approval_events unless it is there already (same id,
    // or same type, timestamp and data.approval_id); true when result.json was rewritten. Of the
    // runs saved under the id, the one that requested the event's approval, else the newest.
    static bool recordApprovalEvent(const QString& runId, const QJsonObject& event);
    // Puts the event in place of the saved event with its id (in the run recordApprovalEvent
    // chooses); true when result.json was rewritten, false when no saved event has that id.
    static bool replaceApprovalEvent(const QString& runId, const QJsonObject& event);
    // Takes the saved event with the event's id out of the run's approval events; true when
    // result.json was rewritten, false when no saved event has that id.
    static bool removeApprovalEvent(const QString& runId, const QJsonObject& event);
};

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
