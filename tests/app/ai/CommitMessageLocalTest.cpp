#include "CommitInspectorWidget.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include "DicVar.h"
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
    QTest::qWait(200);
    EXPECT_FALSE(editor->toPlainText().contains('\n')) << editor->toPlainText().toStdString();
}

TEST_F(CommitMessageLocalTest, WithoutAModelTheLocalBoxShowsAndTheTextStays) {
    setBackend("CPU");
    brantel::credentialsDocument.getVar("AI")->get("guff_file")->setString(
        models.filePath("missing.gguf").toUtf8().constData());
    editor->setPlainText("the user's text");
    panel->requestCommitMessage("Local Llama");
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Local");
    EXPECT_EQ(prompts.shown[0].text, "Local Llama not loaded, please load model at Settings->Credentials->AI");
    EXPECT_EQ(editor->toPlainText(), "the user's text");
}

} // namespace commit_message_local_test
