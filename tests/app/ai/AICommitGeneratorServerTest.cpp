/*
 * Runs the commit message generator and the commit dialog against a real llama-server, so replies
 * and refusals come from the server itself and not from a scripted fake. The fixture writes a tiny
 * model, and each of its tests starts the server with its own arguments and points the shared AI
 * settings at it. Those settings choose the address, so they must be written before a request is
 * made. The last test sits outside the fixture and starts no server.
 */
#include "AICommitGenerator.h"
#include "CommitDialog.h"
#include "AiRequestSettings.h"
#include "CommitMessageStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "DicVar.h"
#include "LlamaServer.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TinyGguf.h"

using namespace brantel;

namespace {

// The real llama-server with a tiny model: a grammar fixes what it answers.
class AICommitGeneratorServerTest : public ::testing::Test {
protected:
    AICommitGeneratorServerTest() {
        loadSettingsStores();
        modelPath = models.filePath("tiny.gguf").toStdString();
        std::string error;
        EXPECT_TRUE(tools::writeTinyGguf(modelPath, tools::TinyGgufOptions{}, &error)) << error;
    }

    void startServer(const QStringList& arguments) {
        QString error;
        ASSERT_TRUE(server.start(QString::fromStdString(modelPath), arguments, &error)) << error.toStdString();
        Vantorel::DicVar* ai = credentialsDocument.getVar("AI");
        ai->get("ai_model")->setString("Llama Server");
        ai->get("local_llm_address")->setString((server.baseUrl() + "/v1/chat/completions").toUtf8().constData());
        ai->get("model_name")->setString("tiny");
        ai->get("commit_message_style")->setString("one_liner");
    }

    test::TempHome home;
    test::OffscreenApp app;
    // Declared before the server and so destroyed after it: the directory with the model file
    // outlives the server that was started from it.
    QTemporaryDir models;
    std::string modelPath;
    test::LlamaServer server;
};

// Has to match the literal in the grammar below, since the test cleans this text itself and
// compares the result with the server's reply.
const QString fixedReply = QStringLiteral("**Commit Message:** `fix: tidy the parser`");

TEST_F(AICommitGeneratorServerTest, TheMessageIsTheServersReplyCleaned) {
    startServer({"--grammar", "root ::= \"**Commit Message:** `fix: tidy the parser`\""});
    ai::AICommitGenerator generator(nullptr);
    bool done = false;
    bool ok = false;
    QString text;
    generator.requestRemoteCommitMessage("diff --git a/p.c b/p.c\n+tidy\n", [&](const QString& t, bool k) {
        done = true;
        ok = k;
        text = t;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 120000));
    EXPECT_TRUE(ok) << text.toStdString();
    EXPECT_EQ(text, ai::cleanGeneratedCommitMessage(fixedReply));
    // Pins the wording too, because the comparison above would still hold if the cleaning left the
    // label and the backticks in place.
    EXPECT_EQ(text, "fix: tidy the parser");
}

TEST_F(AICommitGeneratorServerTest, AServerThatWantsAKeyRefusesAndTheDialogShowsItsReason) {
    startServer({"--api-key", "only-for-this-test"});
    views::CommitDialog dialog("main", "repo");
    dialog.setMessage("kept");
    dialog.generateButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.errorLabel()->text().isEmpty(); }, 60000));
    EXPECT_TRUE(dialog.errorLabel()->text().startsWith("Error fetching commit message. "))
        << dialog.errorLabel()->text().toStdString();
    EXPECT_TRUE(dialog.errorLabel()->text().contains("Invalid API Key")) << dialog.errorLabel()->text().toStdString();
    EXPECT_EQ(dialog.getMessage(), "kept");
}

} // namespace

namespace {

TEST(CommitDialogChatServer, WithoutAnAddressTheDialogSaysSoAndSendsNothing) {
    test::TempHome home;
    test::OffscreenApp app;
    loadSettingsStores();
    Vantorel::DicVar* ai = credentialsDocument.getVar("AI");
    ai->get("ai_model")->setString("Llama Server");
    // An address made only of a blank counts as not set.
    ai->get("local_llm_address")->setString(" ");
    views::CommitDialog dialog("main", "repo");
    dialog.setMessage("kept");
    dialog.generateButton()->click();
    // Read straight after the click with no event loop in between, so the error has to be set
    // before click() returns.
    EXPECT_EQ(dialog.errorLabel()->text(), "Llama server address not set!");
    EXPECT_EQ(dialog.getMessage(), "kept");
}

} // namespace
