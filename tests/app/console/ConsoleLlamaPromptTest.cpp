#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "ConsoleDialog.h"
#include "ConsoleExecutor.h"
#include "ConsoleLogCapture.h"
#include "DicVar.h"
#include "LlamaModel.h"
#include "SettingsStores.h"
#include "SharedLlamaModel.h"
#include "TempHome.h"
#include "TinyGguf.h"

using namespace brantel;

namespace {

// The prompt path against the real library and a generated model (the build's CPU back-end
// folder is linked beside this test program).
class ConsoleLlamaPrompt : public ::testing::Test {
protected:
    ConsoleLlamaPrompt() {
        loadSettingsStores();
        settingsDocument.getVar("local_llama")->get("backend")->setString("CPU");
        const std::string path = models.filePath(QStringLiteral("chat.gguf")).toStdString();
        tools::TinyGgufOptions options;
        options.ending = tools::TinyGgufEnding::Always;
        EXPECT_TRUE(tools::writeTinyGguf(path, options));
        Vantorel::DicVar* ai = credentialsDocument.getVar("AI");
        ai->get("guff_file")->setString(path.c_str());
        ai->get("context_size")->setString("512");
        executor.connectConsole(&dialog);
    }

    test::TempHome home;
    QTemporaryDir models;
    // The window takes the info channel for its page; the capture, made after it, takes it back.
    console::ConsoleDialog dialog;
    ConsoleLogCapture capture;
    console::ConsoleExecutor executor;
};

TEST_F(ConsoleLlamaPrompt, LlamaLoadsTheSharedModelOnceAnswersAndClearsTheHistory) {
    dialog.inputBox()->addItems({QStringLiteral("repo status"), QStringLiteral("help")});
    ConsoleLogCapture::clear();
    EXPECT_TRUE(executor.executeConsoleCommand(Vantorel::Str("llama")));
    QStringList logged = ConsoleLogCapture::messages();
    EXPECT_EQ(logged.value(0), "Prompt: 19 characters\n");
    EXPECT_EQ(logged.count("AI Llama loaded\n"), 1);
    // This model ends every reply at once.
    EXPECT_EQ(logged.value(logged.size() - 1), "Response: 0 characters\n");
    ASSERT_NE(sharedLlamaModel(), nullptr);
    EXPECT_EQ(dialog.inputBox()->count(), 0);

    ConsoleLogCapture::clear();
    executor.executeConsoleCommand(Vantorel::Str("what now"));
    logged = ConsoleLogCapture::messages();
    EXPECT_EQ(logged.value(0), "Prompt: 8 characters\n");
    EXPECT_EQ(logged.count("AI Llama loaded\n"), 0);
    EXPECT_EQ(logged.value(logged.size() - 1), "Response: 0 characters\n");
    replaceSharedLlamaModel(nullptr);
}

// What the user asks and every piece of the answer are shown on the console's page, and only
// their sizes reach the info channel, which the program writes to its log file.
TEST_F(ConsoleLlamaPrompt, PromptsAndAnswersStayOutOfTheLog) {
    const std::string path = models.filePath(QStringLiteral("talk.gguf")).toStdString();
    tools::TinyGgufOptions options;
    options.ending = tools::TinyGgufEnding::Never;
    ASSERT_TRUE(tools::writeTinyGguf(path, options));
    credentialsDocument.getVar("AI")->get("guff_file")->setString(path.c_str());
    credentialsDocument.getVar("AI")->get("context_size")->setString("128");
    ConsoleLogCapture::clear();
    EXPECT_TRUE(executor.executeConsoleCommand(Vantorel::Str("llama tell me about zebrafish")));
    QCoreApplication::processEvents();
    const QStringList logged = ConsoleLogCapture::messages();
    EXPECT_EQ(logged.count("Prompt: 23 characters\n"), 1);
    EXPECT_EQ(logged.count("AI Llama loaded\n"), 1);
    // The model never ends its reply: the context fills after many pieces, all on the page.
    const QString page = dialog.findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit_print"))->toPlainText();
    ASSERT_TRUE(page.startsWith("llama tell me about zebrafish\n")) << page.toStdString();
    const QString answer = page.mid(page.indexOf('\n') + 1).trimmed();
    EXPECT_GT(answer.size(), 40);
    const QString all = logged.join(QString());
    EXPECT_FALSE(all.contains("zebrafish")) << all.toStdString();
    EXPECT_FALSE(all.contains(answer.left(40))) << all.toStdString();
    replaceSharedLlamaModel(nullptr);
}

TEST_F(ConsoleLlamaPrompt, AModelThatCannotLoadIsTriedAgainNextTime) {
    credentialsDocument.getVar("AI")->get("guff_file")->setString("/nowhere/model.gguf");
    dialog.inputBox()->addItem(QStringLiteral("help"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        ConsoleLogCapture::clear();
        executor.executeConsoleCommand(Vantorel::Str("llama hi  there"));
        const QStringList logged = ConsoleLogCapture::messages();
        EXPECT_EQ(logged.value(0), "Prompt: 8 characters\n");
        EXPECT_EQ(logged.count("Error loading AI Llama model\n"), 1);
        EXPECT_EQ(sharedLlamaModel(), nullptr);
        EXPECT_EQ(dialog.inputBox()->count(), 0);
    }
}

} // namespace
