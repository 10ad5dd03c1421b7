#pragma once

#include <QJsonObject>
#include <QString>

#include "AgentRecords.h"

// What the analyst is told before it sees a question: the policy that follows its system prompt
// and the rendered context that carries the tool evidence. Pure: the settings they depend on
// (the commit-message style) are read by the caller on the GUI thread and passed in.
namespace Agentic {

// The system prompt, "\n\nAgent policy:\n" and the policy object (answer contract, allowed
// tools, actions blocked without approval, tool execution rule) as indented JSON.
QString agentPolicyPrompt(const AgentDefinition& definition);

// "Corvane local repository evidence:\n" and the context object as indented JSON: the
// definition, the cleaned repository path, the tool results, the tool catalog, the commit
// message style with its instruction and the mutation policy.
QString renderAgentContext(const AgentDefinition& definition, const QString& repoPath, const QJsonObject& toolResults,
                           const QString& commitMessageStyle);

// The instruction sentence of a commit-message style id ("one_liner", "detailed"; anything else
// is "balanced"). Exact, case-sensitive.
QString agentCommitStyleInstruction(const QString& style);

} // namespace Agentic
