#include "CommitInspectorWidget.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QThread>
#include <QTemporaryDir>

#include <atomic>

#include "AIProcessor.h"
#include "CommitMessageStyle.h"
#include "CommitPanelSwitch.h"
#include "CommitDialog.h"
#include "DicVar.h"
#include "LlamaModel.h"
#include "Log.h"
#include "LocalModelFixture.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"

// Named, not anonymous: the test sources of one program compile in shared batches.
namespace commit_message_local_test {

using brantel::ai::CommitInspectorWidget;

// The panel's "Local Llama" path on the real inference library and a generated model.
class CommitMessageLocalTest : public brantel::test::LocalModelTest {
protected:
    CommitMessageLocalTest() {
        CommitInspectorWidget::setIntervalsForTesting({600000, 0, 0});
        brantel::credentialsDocument.getVar("AI")->get("auto_commit_ai_on_diff")->setString("false");
        panel = std::make_unique<CommitInspectorWidget>();
        panel->setAutomaticAiAllowed(false);
        panel->showCommitEditor(true);
        panel->setDiffText(QStringLiteral("diff --git a/a.c b/a.c\n@@ -1 +1 @@\n-a\n+b\n"), models.path());
        editor = panel->findChild<QTextEdit*>(QStringLiteral("textEditMessage"));
    }
    ~CommitMessageLocalTest() override {
        panel.reset();
        CommitInspectorWidget::setIntervalsForTesting({});
    }

    brantel::test::ScriptedPrompts prompts;
    std::unique_ptr<CommitInspectorWidget> panel;
    QTextEdit* editor = nullptr;
};

TEST_F(CommitMessageLocalTest, TheLocalModelTypesItsMessage) {
    setBackend("CPU");
    useModel(brantel::tools::TinyGgufEnding::ByChance, 2048);
    // Greedy: the same words every run.
    brantel::credentialsDocument.getVar("AI")->get("temperature")->setString("0");
    brantel::credentialsDocument.getVar("AI")->get("commit_message_style")->setString("one_liner");
    QSignalSpy stopped(panel.get(), &CommitInspectorWidget::animationStopRequested);
    editor->setPlainText("mine");
    panel->requestCommitMessage("Local Llama");
    EXPECT_EQ(stopped.count(), 1);
    // The tiny model's words become a one-line message typed into the editor.
    ASSERT_TRUE(prompts.shown.isEmpty()) << prompts.shown[0].text.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->toPlainText() != "mine" && !editor->toPlainText().isEmpty(); },
                                10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->typingMessage(); }, 20000)) << "the message is typed whole";
    EXPECT_FALSE(editor->toPlainText().contains('\n')) << editor->toPlainText().toStdString();
}

// The style changes while the GUI thread loads the model, before the worker starts: the worker
// prompts in the style the request was made in, and the reply is cleaned in the same one.
void changeStyleOnceLoaded(Vantorel::Str line) {
    if (QByteArray(line.c_str() ? line.c_str() : "").startsWith("AI Llama loaded"))
        brantel::credentialsDocument.getVar("AI")->get("commit_message_style")->setString("extended");
}

TEST_F(CommitMessageLocalTest, TheWorkerPromptsInTheStyleOfTheRequest) {
    setBackend("CPU");
    useModel(brantel::tools::TinyGgufEnding::Always, 2048);
    brantel::credentialsDocument.getVar("AI")->get("commit_message_style")->setString("one_liner");
    QString prompt;
    brantel::ai::AIProcessor::setReplyFunction([&prompt](const brantel::ai::ModelRequest& request) {
        prompt = request.prompt;
        return brantel::ai::ModelAnswer{brantel::ai::ModelAnswer::Answered, QStringLiteral("Fix the reader\n\n- body")};
    });
    Vantorel::Log::registerCallback(&changeStyleOnceLoaded, Vantorel::Log::Info);
    panel->requestCommitMessage("Local Llama");
    Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Info);
    brantel::ai::AIProcessor::setReplyFunction({});
    EXPECT_EQ(brantel::ai::readAiSetting("commit_message_style"), "extended") << "the model was not loaded";
    EXPECT_TRUE(prompt.contains(brantel::ai::commitMessageStyleInstructionFor("one_liner"))) << prompt.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->toPlainText() == "Fix the reader"; }, 10000))
        << editor->toPlainText().toStdString();
}

TEST_F(CommitMessageLocalTest, WithoutAModelTheEditorSaysSoAndTheTextStays) {
    setBackend("CPU");
    brantel::credentialsDocument.getVar("AI")->get("guff_file")->setString(
        models.filePath("missing.gguf").toUtf8().constData());
    editor->setPlainText("the user's text");
    panel->requestCommitMessage("Local Llama");
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(editor->placeholderText(), "Local Llama not loaded, please load model at Settings->Credentials->AI");
    EXPECT_EQ(editor->toPlainText(), "the user's text");
}

// The commit dialog on the local model whose turn streams pieces and then fails as the context
// fills: the queued pieces are dropped, the user's text stays, and the label names the failure.
TEST_F(CommitMessageLocalTest, TheCommitDialogDropsThePiecesOfAFailedTurn) {
    setBackend("CPU");
    useModel(brantel::tools::TinyGgufEnding::Never, 1024);
    brantel::credentialsDocument.getVar("AI")->get("ai_model")->setString("Local Llama");
    brantel::views::CommitDialog dialog("main", "repo");
    dialog.setDiff(QStringLiteral("diff --git a/a.c b/a.c\n@@ -1 +1 @@\n-a\n+b\n"));
    dialog.setMessage("mine");
    dialog.generateButton()->click();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.getMessage(), "mine");
    EXPECT_EQ(dialog.errorLabel()->text(), brantel::ai::LlamaModel::turnFailedText());
}

// The local model's answer held while the panel shows another repository (the explorer switched)
// or goes: the answer for the first repository lands in no editor.
TEST_F(CommitMessageLocalTest, AnAnswerHeldByTheModelLandsInNoEditorOfAnotherRepository) {
    setBackend("CPU");
    useModel(brantel::tools::TinyGgufEnding::Always, 2048);
    for (const bool panelDeleted : {false, true}) {
        SCOPED_TRACE(panelDeleted ? "panel deleted" : "another repository shown");
        std::atomic<bool> released{false};
        brantel::ai::AIProcessor::setReplyFunction([&released](const brantel::ai::ModelRequest&) {
            for (int round = 0; round < 2000 && !released; ++round)
                QThread::msleep(5);
            return brantel::ai::ModelAnswer{brantel::ai::ModelAnswer::Answered,
                                            QStringLiteral("Fix the first repository")};
        });
        QTemporaryDir other;
        bool switched = false;
        QTimer::singleShot(0, [&] {
            brantel::test::leaveTheAskingRepository(panel, panelDeleted, other.path());
            switched = true;
            released = true;
        });
        panel->requestCommitMessage("Local Llama");
        brantel::ai::AIProcessor::setReplyFunction({});
        ASSERT_TRUE(switched);
        ASSERT_TRUE(brantel::test::waitUntilNoAnswerCanLand(panel));
        EXPECT_TRUE(prompts.shown.isEmpty());
        if (!panelDeleted) {
            EXPECT_EQ(editor->toPlainText(), "typed for the second repository");
        }
    }
}

} // namespace commit_message_local_test
