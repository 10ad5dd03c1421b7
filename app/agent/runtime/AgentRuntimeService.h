#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

#include "AgentRecords.h"
#include "AgentSettings.h"
#include "AgentStore.h"

namespace Agentic {

// Called on the turn's thread right after the status snapshot and live diff tools, with the
// cleaned repository path, the trimmed prompt and the tool results so far. What it returns is
// kept as the result's repository_state (in memory only), so that an approval can check the
// state the evidence showed.
using AgentEvidenceHook =
    std::function<QString(const QString& repoPath, const QString& prompt, const QJsonObject& toolResults)>;

// The in-process analyst ("native_direct") with the agent store's operations. Holds no state:
// every call stands alone.
class AgentRuntimeService : public AgentStore {
public:
    // Answers one question about one repository: runs the six read-only tools, renders the
    // prompt, asks OpenAI when the settings choose it and a key is set (else, or when that
    // fails, answers from the evidence alone), and writes the run bundle. Every problem is in the
    // result; a refused turn (no repository, empty prompt) is saved too. Reads no settings
    // document: the snapshot was taken on the GUI thread. Blocks the calling thread, which
    // should not be the GUI thread; changes no repository.
    static AgentRunResult runTurn(const AgentSettingsSnapshot& settings, const QString& repoPath,
                                  const QString& prompt, const AgentEvidenceHook& evidenceHook = {});
};

} // namespace Agentic
