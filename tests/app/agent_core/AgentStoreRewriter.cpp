// Rewrites one large run bundle through the agent store until it is killed, so that a listing
// in another process can check that it never meets a partial result.json.
// Usage: brantel_agent_store_rewriter RUNS_ROOT REPOSITORY (RUNS_ROOT: what the test expects).
#include <QJsonObject>
#include <QString>

#include <cstdio>

#include "AgentStore.h"

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    if (Agentic::agentRunsRootPath() != QString::fromLocal8Bit(argv[1]))
        return 3; // another store than the test's: nothing to prove
    Agentic::AgentRunResult result;
    result.run.id = QStringLiteral("busy");
    result.run.repo_path = QString::fromLocal8Bit(argv[2]);
    result.run.started_at_utc = QStringLiteral("2026-01-01T00:00:00.000Z");
    for (int i = 0; i < 2000; ++i)
        result.warnings.append(QStringLiteral("warning %1 with some padding text to make the document large").arg(i));
    for (qint64 round = 0;; ++round) {
        result.run.metadata = QJsonObject{{"round", round}};
        if (Agentic::AgentStore::writeRunBundle(result).isEmpty())
            return 1;
        if (round == 0) {
            std::puts("writing");
            std::fflush(stdout);
        }
    }
}
