/*
 * Keeps the analyst's tools in one fixed table and turns that table into JSON. The first call of
 * the catalog function builds the list and later calls hand out a reference to the same one. The
 * JSON function walks it and lets each descriptor write itself, so both forms carry the same tools
 * in the same order.
 */
#include "AgentToolCatalog.h"

namespace Agentic {

QJsonObject AgentToolDescriptor::toJson() const {
    return QJsonObject{{"name", name},
                       {"label", label},
                       {"description", description},
                       {"mode", mode},
                       {"requires_approval", requires_approval},
                       {"network", network}};
}

const QList<AgentToolDescriptor>& agentToolCatalog() {
    // The lambda runs once, on the first call, and the list is const afterwards, so callers may
    // keep the returned reference without copying it.
    static const QList<AgentToolDescriptor> catalog = [] {
        // Fixes the mode to "read" and approval to false, leaving only the network flag to each
        // entry. The texts are read as Latin-1, so a character outside that set would come out
        // wrong.
        const auto read = [](const char* name, const char* label, const char* description, bool network) {
            return AgentToolDescriptor{QString::fromLatin1(name), QString::fromLatin1(label),
                                       QString::fromLatin1(description), QStringLiteral("read"), false, network};
        };
        return QList<AgentToolDescriptor>{
            read("repository.get_summary", "Repository Summary",
                 "Load repository identity, branch, remote, head, and ahead/behind summary.", false),
            read("repository.get_status_snapshot", "Status Snapshot",
                 "Inspect staged, modified, deleted, untracked, and conflict signals.", false),
            read("repository.get_live_diff", "Live Diff", "Read a bounded current working-tree or staged diff excerpt.",
                 false),
            read("repository.list_recent_commits", "Recent Commits", "List recent commit metadata for repository context.",
                 false),
            read("repository.get_remote_heads", "Remote Heads",
                 "Inspect configured remotes and a bounded remote heads snapshot.", true),
            read("workflow.execute_repository_integrity_review", "Repository Integrity Review",
                 "Generate a structured read-only integrity report from gathered repository evidence.", false),
        };
    }();
    return catalog;
}

QJsonArray agentToolCatalogJson() {
    QJsonArray array;
    for (const AgentToolDescriptor& tool : agentToolCatalog())
        array.append(tool.toJson());
    return array;
}

} // namespace Agentic
