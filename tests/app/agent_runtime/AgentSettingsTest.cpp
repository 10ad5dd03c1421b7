// The agent's settings readers over the process-wide documents: blanks, "(null)", wrong case,
// the environment first, nothing added by the readers that must not add, and a protected token.
#include <gtest/gtest.h>

#include <QFile>

#include <string>

#include "AgentPolicy.h"
#include "AgentSettings.h"
#include "AppTestSupport.h"
#include "DicVar.h"
#include "SettingsStores.h"
#include "TempHome.h"

using namespace Agentic;
using brantel::credentialsDocument;
using brantel::settingsDocument;
using brantel::test::EnvGuard;

namespace {

class AgentSettingsTest : public ::testing::Test {
protected:
    AgentSettingsTest() {
        qunsetenv("BRANTEL_AGENT_URL");
        qunsetenv("BRANTEL_AGENT_TOKEN");
        brantel::loadSettingsStores();
    }

    static void set(Vantorel::DicDocument& document, const char* group, const char* key, const char* value) {
        document.getVar(group)->get(key)->setString(value);
    }

    static std::string treeOf(const Vantorel::DicDocument& document) {
        std::string text;
        document.getRoot().writeChildren(text, 0);
        return text;
    }

    brantel::test::TempHome home;
    brantel::test::OffscreenApp app;
};

TEST_F(AgentSettingsTest, RuntimeAndStyleTakeOnlyTheirExactWords) {
    struct Case {
        const char* value; // nullptr: no key
        const char* runtime;
        const char* style;
    };
    const Case cases[] = {
        {nullptr, "agent_server", "balanced"},
        {"", "agent_server", "balanced"},
        {"(null)", "agent_server", "balanced"},
        {"  native_direct  ", "native_direct", "balanced"},
        {"Native_Direct", "agent_server", "balanced"},
        {"agent_server", "agent_server", "balanced"},
        {" one_liner ", "agent_server", "one_liner"},
        {"detailed", "agent_server", "detailed"},
        {"Detailed", "agent_server", "balanced"},
    };
    EXPECT_FALSE(settingsDocument.has("agentic_ai"));
    EXPECT_EQ(agentRuntimeMode(), "agent_server");
    EXPECT_FALSE(settingsDocument.has("agentic_ai")) << "a missing group is not added";
    for (const Case& c : cases) {
        settingsDocument.remove("agentic_ai");
        settingsDocument.getVar("agentic_ai");
        if (c.value) {
            set(settingsDocument, "agentic_ai", "runtime", c.value);
            set(settingsDocument, "agentic_ai", "commit_message_style", c.value);
        }
        const std::string before = treeOf(settingsDocument);
        EXPECT_EQ(agentRuntimeMode(), c.runtime) << (c.value ? c.value : "no key");
        EXPECT_EQ(agentCommitMessageStyle(), c.style) << (c.value ? c.value : "no key");
        EXPECT_EQ(treeOf(settingsDocument), before) << "the readers add nothing";
    }
}

TEST_F(AgentSettingsTest, TheServerAddressAndTokenPreferTheEnvironment) {
    struct Case {
        const char* environment; // nullptr: unset
        const char* setting;     // nullptr: no key
        const char* url;
        const char* token;
    };
    const Case cases[] = {
        {nullptr, nullptr, "http://127.0.0.1:8765", ""},
        {nullptr, "(null)", "http://127.0.0.1:8765", ""},
        {nullptr, "   ", "http://127.0.0.1:8765", ""},
        {"   ", " http://agent.local:9000 ", "http://agent.local:9000", "http://agent.local:9000"},
        {" http://from-env:1 ", "http://from-settings:2", "http://from-env:1", "http://from-env:1"},
        {"", "tok", "tok", "tok"},
    };
    for (const Case& c : cases) {
        const char* label = c.setting ? c.setting : "no key";
        std::unique_ptr<EnvGuard> url, token;
        if (c.environment) {
            url = std::make_unique<EnvGuard>("BRANTEL_AGENT_URL", c.environment);
            token = std::make_unique<EnvGuard>("BRANTEL_AGENT_TOKEN", c.environment);
        }
        settingsDocument.remove("agentic_ai");
        credentialsDocument.remove("AgenticAI");
        if (c.setting) {
            set(settingsDocument, "agentic_ai", "server_url", c.setting);
            set(credentialsDocument, "AgenticAI", "server_token", c.setting);
        }
        const std::string settingsBefore = treeOf(settingsDocument), credentialsBefore = treeOf(credentialsDocument);
        EXPECT_EQ(agentServerUrl(), c.url) << label;
        EXPECT_EQ(agentServerToken(), c.token) << label;
        EXPECT_EQ(treeOf(settingsDocument), settingsBefore);
        EXPECT_EQ(treeOf(credentialsDocument), credentialsBefore);
    }
}

TEST_F(AgentSettingsTest, ProviderAndModelFallBack) {
    EXPECT_FALSE(credentialsDocument.has("AI") && credentialsDocument.getVar("AI")->has("openai_model_name"));
    const std::string before = treeOf(credentialsDocument);
    EXPECT_EQ(agentOpenAIModelName(), "gpt-5.5");
    EXPECT_EQ(treeOf(credentialsDocument), before) << "the model read adds nothing";
    EXPECT_EQ(agentProviderName(), "OpenAI");
    EXPECT_TRUE(credentialsDocument.getVar("AI")->has("ai_model")) << "the provider read adds its key, empty";
    EXPECT_EQ(agentOpenAIKey(), "");
    struct Case {
        const char* value;
        const char* provider;
        const char* model;
    };
    const Case cases[] = {
        {"  Claude  ", "Claude", "Claude"}, {"(null)", "OpenAI", "gpt-5.5"}, {"   ", "OpenAI", "gpt-5.5"},
        {"gpt-4.1-mini", "gpt-4.1-mini", "gpt-4.1-mini"},
    };
    for (const Case& c : cases) {
        set(credentialsDocument, "AI", "ai_model", c.value);
        set(credentialsDocument, "AI", "openai_model_name", c.value);
        EXPECT_EQ(agentProviderName(), c.provider) << c.value;
        EXPECT_EQ(agentOpenAIModelName(), c.model) << c.value;
    }
}

TEST_F(AgentSettingsTest, AProtectedTokenAndKeyReadBackPlainAndTheSnapshotHoldsThem) {
    set(credentialsDocument, "AgenticAI", "server_token", "agent-token-123");
    set(credentialsDocument, "AI", "openai_key", "sk-test-456");
    ASSERT_TRUE(credentialsDocument.save());
    QFile file(home.appData(QCoreApplication::applicationName()) + "/credentials.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains("agent-token-123"));
    EXPECT_FALSE(stored.contains("sk-test-456"));
    EXPECT_TRUE(stored.contains("server_token"));

    brantel::loadSettingsStores();
    set(settingsDocument, "agentic_ai", "runtime", "native_direct");
    set(settingsDocument, "agentic_ai", "commit_message_style", "one_liner");
    set(credentialsDocument, "AI", "openai_model_name", "gpt-x");
    const AgentSettingsSnapshot snapshot = takeAgentSettingsSnapshot();
    EXPECT_EQ(snapshot.serverToken, "agent-token-123");
    EXPECT_EQ(snapshot.openAIKey, "sk-test-456");
    EXPECT_EQ(snapshot.runtimeMode, "native_direct");
    EXPECT_EQ(snapshot.commitMessageStyle, "one_liner");
    EXPECT_EQ(snapshot.commitStyleInstruction, agentCommitStyleInstruction("one_liner"));
    EXPECT_EQ(snapshot.serverUrl, "http://127.0.0.1:8765");
    EXPECT_EQ(snapshot.providerName, "OpenAI");
    EXPECT_EQ(snapshot.openAIModelName, "gpt-x");
}

} // namespace
