// What the analyst is told: its definition, the policy after its system prompt, the rendered
// context, the tool catalog and the style instructions; and the identifiers of its records.
#include "AgentCoreFixture.h"

#include <QJsonArray>
#include <QCryptographicHash>
#include <QRegularExpression>

#include "AgentIdentifiers.h"
#include "AgentPolicy.h"
#include "AgentStore.h"
#include "AgentToolCatalog.h"

using namespace Agentic;

namespace {

// These lists are compared as a whole, so the order of the entries matters as well as their names.
const QStringList blockedActions{"commit",       "push",       "stage",         "unstage",
                                 "index_mutation", "pull",     "merge",         "reset",
                                 "delete_files", "edit_files", "credential_access", "unrestricted_shell"};
const QStringList toolNames{"repository.get_summary",         "repository.get_status_snapshot",
                            "repository.get_live_diff",       "repository.list_recent_commits",
                            "repository.get_remote_heads",    "workflow.execute_repository_integrity_review"};

TEST(AgentPolicy, TheDefinitionIsBuiltFreshWithItsRules) {
    AgentDefinition definition = AgentStore::defaultDefinition();
    // The exact length catches any edit to the prompt's middle, which the checks of its start and
    // end would miss. Whoever changes the wording has to update this number.
    EXPECT_EQ(definition.system_prompt.size(), 678);
    EXPECT_TRUE(definition.system_prompt.startsWith("You are the Corvane Repository Analyst, a read-only native desktop"));
    EXPECT_TRUE(definition.system_prompt.endsWith("operational, and suitable for a native Git client."));
    EXPECT_FALSE(definition.system_prompt.contains('\n'));
    EXPECT_EQ(definition.allowed_tools, toolNames);
    EXPECT_EQ(definition.blocked_without_approval, blockedActions);
    EXPECT_EQ(definition.answer_contract["sections"].toArray().size(), 4);
    EXPECT_EQ(definition.id, "corvane_repository_analyst_v001");
    // The caller holds its own copy, so emptying the list here must not reach the next definition,
    // which still has six tools.
    definition.allowed_tools.clear();
    EXPECT_EQ(AgentStore::defaultDefinition(), AgentStore::defaultDefinition());
    EXPECT_EQ(AgentStore::defaultDefinition().allowed_tools.size(), 6);
}

TEST(AgentPolicy, ThePolicyFollowsTheSystemPromptWithItsKeysAscending) {
    const AgentDefinition definition = AgentStore::defaultDefinition();
    const QString prompt = agentPolicyPrompt(definition);
    const QString separator = "\n\nAgent policy:\n";
    // Asserted, because the JSON below is cut out by the length of this prefix.
    ASSERT_TRUE(prompt.startsWith(definition.system_prompt + separator));
    const QString json = prompt.mid(definition.system_prompt.size() + separator.size());
    EXPECT_TRUE(json.endsWith("}\n"));
    QJsonParseError error;
    const QJsonObject policy = QJsonDocument::fromJson(json.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // QJsonObject returns its keys sorted whatever their order in the text, so this proves only
    // which keys exist. The order as written is checked on the raw text next.
    EXPECT_EQ(policy.keys(), (QStringList{"allowed_tools", "answer_contract", "blocked_without_approval", "tool_execution"}));
    EXPECT_LT(json.indexOf("\"allowed_tools\""), json.indexOf("\"answer_contract\""));
    EXPECT_LT(json.indexOf("\"blocked_without_approval\""), json.indexOf("\"tool_execution\""));
    EXPECT_EQ(jsonStringList(policy["blocked_without_approval"].toArray()), blockedActions);
    EXPECT_EQ(policy["answer_contract"].toObject(), definition.answer_contract);
    EXPECT_TRUE(json.contains("\n    \"allowed_tools\": [\n        \"repository.get_summary\",")) << "four spaces a level";
}

TEST(AgentPolicy, TheContextCarriesTheEvidenceAndTheCatalog) {
    const AgentDefinition definition = AgentStore::defaultDefinition();
    const QJsonObject tools{{"repository.get_summary", QJsonObject{{"branch", "main %1"}}}};
    // The path has blanks around it, a doubled slash, a "." part and a trailing slash, and must
    // come out as /work/repo/sub. The "%1" in the branch name must reach the context unchanged.
    const QString text = renderAgentContext(definition, "  /work//repo/./sub/ ", tools, "detailed");
    const QString prefix = "Corvane local repository evidence:\n";
    ASSERT_TRUE(text.startsWith(prefix));
    const QJsonObject context = QJsonDocument::fromJson(text.mid(prefix.size()).toUtf8()).object();
    // All eight members are checked below, so a new one needs its own check as well as a new
    // count.
    EXPECT_EQ(context.size(), 8);
    EXPECT_EQ(context["repo_path"], QJsonValue("/work/repo/sub"));
    EXPECT_EQ(context["agent"].toObject(), definition.toJson());
    EXPECT_EQ(context["tool_results"].toObject(), tools);
    EXPECT_EQ(context["local_first"], QJsonValue(true));
    EXPECT_EQ(context["commit_message_style"], QJsonValue("detailed"));
    EXPECT_EQ(context["commit_message_style_instruction"], QJsonValue(agentCommitStyleInstruction("detailed")));
    EXPECT_TRUE(context["mutation_policy"].toString().startsWith("The model has no direct mutation tools."));
    const QJsonArray catalog = context["tool_catalog"].toArray();
    // Asserted before the loop, which pairs each entry with the expected name at the same index.
    ASSERT_EQ(catalog.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const QJsonObject tool = catalog[i].toObject();
        EXPECT_EQ(tool["name"], QJsonValue(toolNames[i]));
        EXPECT_EQ(tool["mode"], QJsonValue("read"));
        EXPECT_EQ(tool["requires_approval"], QJsonValue(false));
        // Only the tool that asks for remote heads is marked as using the network; the other five
        // must say false.
        EXPECT_EQ(tool["network"], QJsonValue(toolNames[i] == "repository.get_remote_heads"));
    }
    // Two calls must give the same object, not merely equal ones: the catalog is shared, while the
    // definition is made anew for each caller.
    EXPECT_EQ(&agentToolCatalog(), &agentToolCatalog());
}

TEST(AgentPolicy, EachStyleHasItsInstruction) {
    const QString balanced = "Use a concise subject, a blank line, and 2-4 short bullets when the diff is non-trivial. "
                             "For tiny changes, one line is acceptable.";
    EXPECT_EQ(agentCommitStyleInstruction("one_liner"),
              "Use a single concise subject line only. Keep it under 72 characters when practical.");
    EXPECT_EQ(agentCommitStyleInstruction("detailed"),
              "Use a concise subject, a blank line, and a useful body with the important changed areas and rationale.");
    // A style is matched exactly. "Detailed" with a capital and " one_liner" with a leading blank
    // are unknown, and like an empty style they get the balanced instruction.
    for (const char* style : {"balanced", "Detailed", "", " one_liner"})
        EXPECT_EQ(agentCommitStyleInstruction(style), balanced) << style;
}

TEST(AgentIdentifiers, IdsDigestsAndTimesHaveTheirForms) {
    // The anchors rule out the braces that QUuid writes by default, and the character classes rule
    // out capitals.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(newLowerUuid())
                    .hasMatch());
    EXPECT_NE(newLowerUuid(), newLowerUuid());
    // This is the published SHA-256 test value for "abc", so the digest is checked against
    // something outside the program.
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The letter é is the two bytes c3 a9 in UTF-8. Equal digests show that the text is hashed as
    // UTF-8 and not in QString's own 16-bit form.
    EXPECT_EQ(sha256Hex("é"), QString::fromLatin1(QCryptographicHash::hash("\xc3\xa9", QCryptographicHash::Sha256).toHex()));
    // Three digits of milliseconds and a closing Z are required, the same form the sample runs use
    // for their start time.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$").match(currentUtcTimestamp()).hasMatch());
}

} // namespace
