/*
 * Checks how the commit message style is resolved: a value in the AI node of the credentials
 * document wins, then the agentic_ai node of the settings document, then the default "extended".
 * The test writes to the two shared documents step by step, so an expectation rests on the writes
 * before it.
 */
#include "CommitMessageStyle.h"

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "DicVar.h"
#include "SettingsStores.h"
#include "TempHome.h"

using namespace brantel;
using namespace brantel::ai;

namespace {

class CommitMessageStyleSettings : public ::testing::Test {
protected:
    // The members are built before this body runs, so the stores load with the temporary home
    // already in place.
    CommitMessageStyleSettings() { loadSettingsStores(); }
    test::TempHome home;
    test::OffscreenApp app;
};

TEST_F(CommitMessageStyleSettings, ResolutionPrefersTheAiSettingThenTheSettingsDocument) {
    EXPECT_EQ(resolveCommitMessageStyle(), "extended");
    // Stored text is normalised first: spaces and capitals do not stop " Subject-Only " from
    // resolving to one_liner.
    settingsDocument.getVar("agentic_ai")->get("commit_message_style")->setString(" Subject-Only ");
    EXPECT_EQ(resolveCommitMessageStyle(), "one_liner");
    credentialsDocument.getVar("AI")->get("commit_message_style")->setString("(null)");
    EXPECT_EQ(readAiSetting("commit_message_style"), "");
    EXPECT_EQ(resolveCommitMessageStyle(), "one_liner") << "\"(null)\" counts as empty";
    credentialsDocument.getVar("AI")->get("commit_message_style")->setString("github");
    EXPECT_EQ(resolveCommitMessageStyle(), "medium");
    EXPECT_EQ(commitMessageStyleInstruction(), commitMessageStyleInstructionFor("medium"));
    EXPECT_EQ(readAiSetting("no_such_key"), "");
    EXPECT_FALSE(credentialsDocument.getVar("AI")->has("no_such_key")) << "reading creates nothing";
}

} // namespace
