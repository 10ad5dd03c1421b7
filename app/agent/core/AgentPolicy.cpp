/*
 * Builds the fixed texts that frame an analyst turn: the default agent definition, the policy
 * appended to its system prompt, and the evidence document the answer must rest on. The definition
 * is the shared input, since its tool and blocked-action lists go into the policy and the whole of
 * it is embedded in the context. Both documents are a plain text label followed by indented JSON.
 * The commit style id travels as a parameter and is turned into an instruction sentence on the
 * way. No state is kept between calls, so equal inputs give equal text.
 */
#include "AgentPolicy.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "AgentPathRules.h"
#include "AgentStore.h"
#include "AgentToolCatalog.h"

namespace Agentic {

namespace {

// QJsonObject keeps its keys sorted, so the printed order is alphabetical and not the order of the
// initializer lists below. Indented output also ends with a line feed, which therefore closes both
// the policy and the context text.
QString indentedJson(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace

// Fills four fields and leaves the rest of AgentDefinition at its defaults.
AgentDefinition AgentStore::defaultDefinition() {
    AgentDefinition definition;
    // LocalEvidenceAgentProvider and readPushReadiness look up tool results by these same names,
    // so a rename has to reach their lookups too.
    definition.allowed_tools = {QStringLiteral("repository.get_summary"),
                                QStringLiteral("repository.get_status_snapshot"),
                                QStringLiteral("repository.get_live_diff"),
                                QStringLiteral("repository.list_recent_commits"),
                                QStringLiteral("repository.get_remote_heads"),
                                QStringLiteral("workflow.execute_repository_integrity_review")};
    // These are action names, not tool names; they reach the model as part of the policy object in
    // agentPolicyPrompt.
    definition.blocked_without_approval = {
        QStringLiteral("commit"),         QStringLiteral("push"),          QStringLiteral("stage"),
        QStringLiteral("unstage"),        QStringLiteral("index_mutation"), QStringLiteral("pull"),
        QStringLiteral("merge"),          QStringLiteral("reset"),         QStringLiteral("delete_files"),
        QStringLiteral("edit_files"),     QStringLiteral("credential_access"), QStringLiteral("unrestricted_shell")};
    // The four ids stand in the same order as the four headings named in the system prompt, for
    // example risks_or_uncertainties for `Risks / Uncertainties`. Change both together, or the
    // policy and the prompt ask for different sections.
    definition.answer_contract = QJsonObject{
        {"sections", QJsonArray{"direct_answer", "evidence_checked", "risks_or_uncertainties", "recommended_next_actions"}}};
    // The headings asked for here are also the ones LocalEvidenceAgentProvider writes, so a reader
    // meets the same sections whichever provider answered.
    definition.system_prompt = QStringLiteral(
        "You are the Corvane Repository Analyst, a read-only native desktop agent. Answer only from the local "
        "repository evidence provided by Corvane tools. Format the response as clean Markdown for a desktop inspector: "
        "use the headings `Direct Answer`, `Evidence Checked`, `Risks / Uncertainties`, and `Recommended Next "
        "Actions`. Do not emit JSON, YAML, snake_case field names, or raw tool payloads in the answer. Never claim "
        "that you committed, pushed, pulled, merged, edited files, accessed credentials, or ran arbitrary shell "
        "commands. If evidence is missing or a tool failed, say exactly what is missing. Keep the response concise, "
        "operational, and suitable for a native Git client.");
    return definition;
}

// The prompt comes first and unchanged, so an edited system_prompt still gets the current lists of
// the same definition after it.
QString agentPolicyPrompt(const AgentDefinition& definition) {
    const QJsonObject policy{
        {"answer_contract", definition.answer_contract},
        {"allowed_tools", stringListToJsonArray(definition.allowed_tools)},
        {"blocked_without_approval", stringListToJsonArray(definition.blocked_without_approval)},
        {"tool_execution", QStringLiteral("All V1 tool evidence is executed by Corvane before the model response. The "
                                          "model must not invent tool results.")}};
    return definition.system_prompt + QStringLiteral("\n\nAgent policy:\n") + indentedJson(policy);
}

QString renderAgentContext(const AgentDefinition& definition, const QString& repoPath, const QJsonObject& toolResults,
                           const QString& commitMessageStyle) {
    // Tool results are nested as JSON values and not pasted as text, so quotes and line feeds
    // inside evidence are escaped and cannot break the document's structure.
    const QJsonObject context{
        {"agent", definition.toJson()},
        {"repo_path", cleanPathText(repoPath)},
        {"tool_results", toolResults},
        {"tool_catalog", agentToolCatalogJson()},
        {"local_first", true},
        {"commit_message_style", commitMessageStyle},
        {"commit_message_style_instruction", agentCommitStyleInstruction(commitMessageStyle)},
        {"mutation_policy",
         QStringLiteral("The model has no direct mutation tools. Brantel Desktop can request approval for supported "
                        "mutations such as commit, push, stage selected untracked files, and unstage staged additions.")}};
    // One pass: a marker-like text inside the evidence stays as it is.
    return QStringLiteral("Corvane local repository evidence:\n") + indentedJson(context);
}

// The final return doubles as the default: "balanced", an empty id and a differently cased one
// such as "Detailed" all end there.
QString agentCommitStyleInstruction(const QString& style) {
    if (style == QLatin1String("one_liner"))
        return QStringLiteral("Use a single concise subject line only. Keep it under 72 characters when practical.");
    if (style == QLatin1String("detailed"))
        return QStringLiteral(
            "Use a concise subject, a blank line, and a useful body with the important changed areas and rationale.");
    return QStringLiteral("Use a concise subject, a blank line, and 2-4 short bullets when the diff is non-trivial. For "
                          "tiny changes, one line is acceptable.");
}

} // namespace Agentic
