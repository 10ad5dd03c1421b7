/*
 * Runs console commands against a real main window and checks their results in the JSON reply, in
 * files under the app data folder and in the windows that open. The fixture builds a fresh window
 * for each test after clearing two stored files and reloading the settings stores. Dialog answers
 * are scripted before a command runs, since the command opens its dialogs during the call.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

#include "AppData.h"
#include "AppTestSupport.h"
#include "ConsoleExecutor.h"
#include "DicVar.h"
#include "GitMainWindow.h"
#include "ProcessEnd.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "WindowConsoleCommands.h"

using brantel::test::ScriptedPrompts;

namespace {

// No separator is inserted, so the folder has to end with one.
QString appFile(const char* name) {
    return QString::fromUtf8(brantel::appDataFolder().c_str()) + QLatin1String(name);
}

// The window's console with its commands installed, as main() installs them.
class WindowConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be in place before the window is constructed below; the other intervals keep
        // their defaults.
        GitMainWindow::Intervals intervals;
        intervals.deferredConfiguration = 3600 * 1000;
        GitMainWindow::setIntervalsForTesting(intervals);
        brantel::setProcessEndHook([](int) {});
        // Removed before the stores load, so that a later existence check speaks for this test
        // alone. A file that is not there only makes remove() return false.
        for (const char* name : {"credentials.json", "eula_acceptance.json"})
            QFile::remove(appFile(name));
        brantel::loadSettingsStores();
        window = std::make_unique<GitMainWindow>();
        brantel::installWindowConsoleCommands(window.get());
    }
    // The window goes first, so its destruction still runs under the test's intervals and process
    // end hook.
    void TearDown() override {
        window.reset();
        GitMainWindow::setIntervalsForTesting(GitMainWindow::Intervals());
        brantel::setProcessEndHook({});
    }

    // Runs the line with the JSON switch and parses the last line logged meanwhile. With nothing
    // logged, or no JSON object in that line, the result is an empty object, whose missing keys
    // read as false.
    QJsonObject envelope(const QString& line) {
        brantel::test::InfoLogCapture capture;
        window->consoleExecutor().executeConsoleCommand(Vantorel::Str((line + " --json").toUtf8().constData()));
        const QStringList lines = capture.lines();
        return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines.last().toUtf8()).object();
    }

    std::unique_ptr<GitMainWindow> window;
};

TEST_F(WindowConsoleTest, OnboardingDialogsShowWhatTheSwitchesAskAndRecordOnlyTheCredentials) {
    {
        ScriptedPrompts prompts;
        const QJsonObject both = envelope("onboarding dialogs --license-only --credentials-only");
        EXPECT_FALSE(both.value("ok").toBool());
        // An empty envelope would also pass the check of "ok" above; the exact error text shows
        // that the command really answered.
        EXPECT_EQ(both.value("errors").toArray(),
                  QJsonArray({"Use either `--license-only` or `--credentials-only`, not both."}));
        EXPECT_TRUE(prompts.shown.isEmpty());
    }
    {
        ScriptedPrompts prompts;
        prompts.answer(int(QDialog::Accepted));
        const QJsonObject credentials = envelope("onboarding dialogs --credentials-only");
        EXPECT_TRUE(credentials.value("ok").toBool()) << QJsonDocument(credentials).toJson().toStdString();
        const QJsonObject data = credentials.value("data").toObject();
        EXPECT_EQ(data.value("dialogs").toArray(), QJsonArray({"Credentials"}));
        EXPECT_TRUE(data.value("credentials_saved").toBool());
        EXPECT_FALSE(data.value("eula_preview_mode").toBool());
        // A missing key gives Undefined, for which isNull() is false, so "repo" must be present
        // and explicitly null.
        EXPECT_TRUE(credentials.value("repo").isNull());
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].kind, "exec");
        ASSERT_TRUE(QFileInfo::exists(appFile("credentials.json")));
        // Qt's permission flags are hexadecimal digits: 0x0077 covers group and others. Mode 0600
        // reads as 0x6600 and gives 0, while 0644 reads as 0x6644 and would give 0x44.
        EXPECT_EQ(QFileInfo(appFile("credentials.json")).permissions() & 0x0077, 0);
    }
    {
        ScriptedPrompts prompts;
        prompts.answer(int(QDialog::Accepted));
        const QJsonObject license = envelope("onboarding dialogs --license-only");
        EXPECT_TRUE(license.value("ok").toBool());
        EXPECT_EQ(license.value("data").toObject().value("dialogs").toArray(), QJsonArray({"EULA"}));
        EXPECT_TRUE(license.value("data").toObject().value("eula_preview_mode").toBool());
        EXPECT_EQ(prompts.shown.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(appFile("eula_acceptance.json"))); // the preview records nothing
    }
}

// git3d and aisecurity open their settings windows, one more top-level window each run.
TEST_F(WindowConsoleTest, Git3dAndAisecurityOpenTheirWindowsEachTime) {
    // Matches by meta-object class name, namespace included, and skips hidden windows.
    const auto count = [](const char* className) {
        int n = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->inherits(className))
                ++n;
        return n;
    };
    // The second run must find two of each kind; a command that raised its existing window again
    // would leave the count at 1.
    for (int run = 1; run <= 2; ++run) {
        EXPECT_TRUE(window->consoleExecutor().executeConsoleCommand(Vantorel::Str("git3d")));
        EXPECT_TRUE(window->consoleExecutor().executeConsoleCommand(Vantorel::Str("aisecurity")));
        EXPECT_EQ(count("Git3DSettings"), run);
        EXPECT_EQ(count("brantel::ai::AISecuritySettings"), run);
    }
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("Git3DSettings") || widget->inherits("brantel::ai::AISecuritySettings"))
            widget->close();
}

// `test` shows the kanban AI review for its sample task (nothing sent: another AI back-end).
TEST_F(WindowConsoleTest, TestShowsTheKanbanReviewForASampleTask) {
    brantel::credentialsDocument.getVar("AI")->get("ai_model")->setString("OpenAI");
    ScriptedPrompts prompts;
    QString title;
    // ASSERT_TRUE returns from this lambda only. The title then stays empty and the comparison at
    // the end fails too, as it does when no dialog is run.
    prompts.onExec = [&title](QDialog* dialog) {
        ASSERT_TRUE(dialog->inherits("brantel::collab::KanbanAIReviewDialog"));
        EXPECT_EQ(dialog->windowTitle(), "AI Review Suggestions");
        title = dialog->findChild<QLineEdit*>("originalTitleEdit")->text();
    };
    window->consoleExecutor().executeConsoleCommand(Vantorel::Str("test"));
    EXPECT_EQ(title, "fix login bug");
}

} // namespace
