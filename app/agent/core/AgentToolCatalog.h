#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The six read-only repository tools the analyst gathers its evidence with.
namespace Agentic {

struct AgentToolDescriptor {
    QString name; // the tool id, also the key of its output in a run's tool results
    QString label;
    QString description;
    QString mode; // "read" for every tool
    bool requires_approval = false;
    bool network = false;

    QJsonObject toJson() const;
};

// Built once (thread-safe) and never changed: summary, status snapshot, live diff, recent
// commits, remote heads, integrity review.
const QList<AgentToolDescriptor>& agentToolCatalog();
QJsonArray agentToolCatalogJson();

} // namespace Agentic
