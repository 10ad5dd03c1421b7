/*
 * Runs AI menu entries against a small temporary repository and checks which windows open, what
 * they show and what reaches the disk. Each test scripts the model through AIProcessor's static
 * reply function, triggers an action, then finds the outcome by scanning Qt's top-level windows.
 * The reply function, the warm-up hook and the window list are shared by the whole process, so the
 * fixture resets them after each test. Prompts recorded in `requests` show whether the model was
 * reached at all.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

#include "AIProcessor.h"
#include "AiFileActions.h"
#include "AppTestSupport.h"
#include "CodeReviewWidget.h"
#include "Corvane.h"
#include "CorvaneForm.h"
#include "DiffViewer.h"
#include "DrivingPrompts.h"
#include "RepoBuilder.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TextResultWindow.h"
#include "WarmupWidget.h"

namespace {

using brantel::ai::AIProcessor;
using brantel::ai::ModelAnswer;
using brantel::ai::ModelRequest;
using brantel::explorer::CodeReviewWidget;
using brantel::explorer::runAiFileAction;
using brantel::explorer::test::DrivingPrompts;
using brantel::test::RepoBuilder;
using brantel::views::DiffViewer;
using brantel::views::TextResultWindow;

// Hidden windows are skipped, so a result counts only while it is on screen. Qt promises no order
// for top-level widgets, which is why callers check for a size of one before they use front().
template <typename Window>
QList<Window*> openWindows() {
    QList<Window*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            found << window;
    return found;
}

class AiFileActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        brantel::loadSettingsStores();
        repo.file("src/calc.cpp", "int add(int a, int b) {\n    return a + b;\n}\n")
            .file("lib/Main.hs", "main :: IO ()\nmain = print 1\n")
            .commitAll("first");
        explorer.ui->lineEditPath->setText(repo.path());
    }
    // Runs before the fixture's members are destroyed. The reply function captures `this`, so it
    // has to be dropped while the fixture still exists.
    void TearDown() override {
        AIProcessor::setReplyFunction({});
        AIProcessor::setWarmupHook({});
        // topLevelWidgets() returns its own list, so deleting widgets does not disturb the
        // iteration. The explorer is left out because it is a member held by value and is
        // destroyed with the fixture.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isWindow() && widget != &explorer)
                delete widget;
    }

    // Every request gets `reply`, streamed in two pieces.
    void answerWith(const QString& text) {
        // Kept in a member because the lambda runs after this call has returned, when the `text`
        // reference may no longer be valid. A later answerWith() replaces the text for all
        // following requests.
        reply = text;
        AIProcessor::setReplyFunction([this](const ModelRequest& request) {
            requests << request.prompt;
            if (request.onToken) {
                // The split falls after one character, so "**Fine** code" arrives as "*" and
                // "*Fine** code", with a Markdown marker cut in half. The pieces have to be put
                // together before they can be rendered.
                request.onToken(reply.left(1));
                request.onToken(reply.mid(1));
            }
            return ModelAnswer{ModelAnswer::Answered, reply};
        });
    }
    QString full(const QString& treePath) const { return repo.path() + "/" + treePath; }
    void run(const char* entry, const QString& treePath) {
        runAiFileAction(explorer, QString::fromLatin1(entry), full(treePath), treePath);
    }

    // Declared first because `repo` is created inside it; members are destroyed in reverse, so the
    // folder outlives the repository helper and the explorer.
    brantel::test::TempHome home;
    RepoBuilder repo{home.folder("repo")};
    DrivingPrompts prompts;
    Corvane explorer{nullptr, false};
    QString reply;
    QStringList requests;
};

// No reply function is set here, so every entry has to fall back to the not-loaded text.
TEST_F(AiFileActionsTest, WithoutTheLibraryEveryEntryShowsTheNotLoadedText) {
    for (const char* entry : brantel::explorer::aiToolEntries)
        run(entry, "src/calc.cpp");
    for (const char* entry : brantel::explorer::aiTranslationEntries)
        run(entry, "lib/Main.hs");
    const QList<TextResultWindow*> windows = openWindows<TextResultWindow>();
    // Nothing is closed between the runs, so this one count covers both loops: one text window for
    // each tool entry and each translation entry.
    EXPECT_EQ(windows.size(), 12);
    for (TextResultWindow* window : windows)
        EXPECT_EQ(window->textView()->toPlainText().trimmed(), AIProcessor::notLoadedText().trimmed())
            << window->windowTitle().toStdString();
    // Not a diff: no viewer opened over the file.
    EXPECT_TRUE(openWindows<DiffViewer>().isEmpty());
}

TEST_F(AiFileActionsTest, TextEntriesShowTheReplyUnderTheirTitles) {
    answerWith(QStringLiteral("**Fine** code"));
    const struct {
        const char* entry;
        const char* path;
        const char* title;
    } cases[] = {
        {"Executive Summary", "src/calc.cpp", "AI Executive Summary: src/calc.cpp"},
        {"Summarize File", "src/calc.cpp", "AI Summary: src/calc.cpp"},
        {"Generate Documentation", "src/calc.cpp", "Generated Documentation: src/calc.cpp"},
        {"Explain Code in Plain English", "src/calc.cpp", "Code Explanation: src/calc.cpp"},
        {"Security Audit", "src/calc.cpp", "Security Audit Report: src/calc.cpp"},
        {"Code Complexity Analysis", "src/calc.cpp", "Code Complexity Analysis: src/calc.cpp"},
        {"Who Edited This Last? (Git Blame AI)", "src/calc.cpp", "Git Blame AI: src/calc.cpp"},
        {"Convert to C++", "lib/Main.hs", "AI Transle Haskell to Cpp: lib/Main.hs"},
    };
    for (const auto& c : cases) {
        run(c.entry, c.path);
        const QList<TextResultWindow*> windows = openWindows<TextResultWindow>();
        ASSERT_EQ(windows.size(), 1) << c.entry;
        TextResultWindow* window = windows.front();
        EXPECT_EQ(window->windowTitle(), QString::fromLatin1(c.title));
        // The reply is rendered as Markdown, so the asterisks of "**Fine** code" are gone from the
        // plain text.
        EXPECT_EQ(window->textView()->toPlainText(), QStringLiteral("Fine code")) << c.entry;
        const bool explain = std::string(c.entry) == "Explain Code in Plain English";
        // Of these entries only the explanation offers saving; for the others the button pointer
        // is null.
        EXPECT_EQ(window->saveButton() != nullptr, explain) << c.entry;
        if (explain) {
            ASSERT_TRUE(window->saveText());
            // The suffix is added to the whole file name, extension included, giving
            // src/calc.cpp-explain.md.
            EXPECT_TRUE(QFile::exists(full("src/calc.cpp") + "-explain.md"));
        }
        // Closing each window here keeps the size check of the next case at exactly one.
        delete window;
    }
    EXPECT_EQ(requests.size(), 8);
}

TEST_F(AiFileActionsTest, CodeRewritesOpenADiffViewerUnlessTheReplyIsAnError) {
    // The hunk header matches the fixture's file: three old lines become four, one added and three
    // kept as context. The patch therefore applies to src/calc.cpp as SetUp() wrote it.
    answerWith(QStringLiteral("@@ -1,3 +1,4 @@\n+// Adds two numbers.\n int add(int a, int b) {\n     return a + b;\n }\n"));
    for (const char* entry : {"Generate Comments", "Refactor Code", "Code Style & Formatting Fix"}) {
        run(entry, "src/calc.cpp");
        const QList<DiffViewer*> viewers = openWindows<DiffViewer>();
        ASSERT_EQ(viewers.size(), 1) << entry;
        EXPECT_EQ(viewers.front()->currentPath(), full("src/calc.cpp"));
        // The added comment lands at index 0. value(0) gives an empty string for an empty list, so
        // a failed patch shows up as a mismatch instead of an assertion inside Qt.
        EXPECT_EQ(viewers.front()->workingLines().value(0), QStringLiteral("// Adds two numbers.")) << entry;
        delete viewers.front();
    }
    EXPECT_TRUE(openWindows<TextResultWindow>().isEmpty());

    // Replies of these two kinds are messages, not patches, so they must end up in a text window
    // titled with the entry name and the tree path.
    for (const QString& error : {QStringLiteral("Error: The local model gave an empty reply.\n"),
                                 QStringLiteral("Processing request... (AI response pending)\n")}) {
        answerWith(error);
        run("Generate Comments", "src/calc.cpp");
        EXPECT_TRUE(openWindows<DiffViewer>().isEmpty());
        const QList<TextResultWindow*> windows = openWindows<TextResultWindow>();
        ASSERT_EQ(windows.size(), 1);
        EXPECT_EQ(windows.front()->windowTitle(), QStringLiteral("Generate Comments: src/calc.cpp"));
        delete windows.front();
    }
    // An unreadable file never reaches the model, and its error is shown as text.
    AIProcessor::setReplyFunction({});
    run("Refactor Code", "src/gone.cpp");
    EXPECT_TRUE(openWindows<DiffViewer>().isEmpty());
    ASSERT_EQ(openWindows<TextResultWindow>().size(), 1);
    EXPECT_TRUE(openWindows<TextResultWindow>().front()->textView()->toPlainText().startsWith("Error: Unable to open file"));
}

TEST_F(AiFileActionsTest, TranslationToPythonShowsTheReviewAndSavesBesideTheSource) {
    // Two fenced blocks, one tagged and one bare, sit between two prose lines. The code parts are
    // joined by a line feed into the translated view, and the prose goes to the explanation.
    answerWith(QStringLiteral("Intro line\n```python\ndef main():\n    print(1)\n```\nOutro\n```\nmain()\n```\n"));
    run("Convert to Python", "lib/Main.hs");

    const QList<TextResultWindow*> windows = openWindows<TextResultWindow>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.front()->windowTitle(), QStringLiteral("AI Transle Haskell to Python: lib/Main.hs"));
    EXPECT_TRUE(openWindows<brantel::explorer::WarmupWidget>().isEmpty());
    // Here the reply was streamed and the hook is gone when run() returns. The unreadable file
    // further down streams nothing and leaves the hook set.
    EXPECT_FALSE(AIProcessor::hasWarmupHook());

    const QList<CodeReviewWidget*> reviews = openWindows<CodeReviewWidget>();
    ASSERT_EQ(reviews.size(), 1);
    CodeReviewWidget* review = reviews.front();
    EXPECT_EQ(review->windowTitle(), QStringLiteral("Main.hs -> Main.py - Translation Review"));
    EXPECT_EQ(review->size(), QSize(1400, 1024));
    EXPECT_EQ(review->tabs()->tabText(0), QStringLiteral("Original Haskel Code: Main.hs"));
    EXPECT_EQ(review->tabs()->tabText(1), QStringLiteral("Translated Python Code:Main.py"));
    // Both prose parts, joined by a line feed (one Markdown paragraph).
    EXPECT_EQ(review->explanationView()->toPlainText(), QStringLiteral("Intro line Outro"));
    EXPECT_EQ(review->translatedView()->toPlainText(), QStringLiteral("def main():\n    print(1)\nmain()"));
    EXPECT_EQ(qobject_cast<QTextEdit*>(review->tabs()->widget(0))->toPlainText(),
              QStringLiteral("main :: IO ()\nmain = print 1\n"));

    const QString target = full("lib/Main.py");
    EXPECT_EQ(review->savePath(), target);
    // Editing the view before saving shows that the file gets the view's current text and not the
    // model's reply.
    review->translatedView()->setPlainText(QStringLiteral("print('edited')\n"));
    review->findChild<QPushButton*>(QStringLiteral("saveTranslatedCode"))->click();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("print('edited')\n"));
    // Closed so that the same QFile can be opened again below; open() fails on a file that is
    // already open.
    saved.close();
    // The target did not exist yet, so the first save asks nothing.
    EXPECT_TRUE(prompts.scripted.shown.isEmpty());

    // An existing file is replaced only when the user agrees.
    review->translatedView()->setPlainText(QStringLiteral("second\n"));
    prompts.scripted.answer(QMessageBox::No);
    review->saveTranslatedCode();
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("print('edited')\n"));
    saved.close();
    prompts.scripted.answer(QMessageBox::Yes);
    review->saveTranslatedCode();
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("second\n"));
    // One question for the save that was declined and one for the save that was accepted.
    EXPECT_EQ(prompts.scripted.shown.size(), 2);
}

TEST_F(AiFileActionsTest, AnUnreadableTranslationShowsTheErrorAndKeepsTheHook) {
    // Set directly instead of through answerWith(), because this function streams no pieces. It
    // still records prompts, so an empty `requests` shows that the read error stopped the flow
    // before the model.
    AIProcessor::setReplyFunction([this](const ModelRequest& request) {
        requests << request.prompt;
        return ModelAnswer{ModelAnswer::Answered, QString()};
    });
    run("Convert to Python", "lib/Gone.hs");
    EXPECT_TRUE(requests.isEmpty());
    const QList<CodeReviewWidget*> reviews = openWindows<CodeReviewWidget>();
    ASSERT_EQ(reviews.size(), 1);
    EXPECT_TRUE(reviews.front()->explanationView()->toPlainText().startsWith("Error: Unable to open file"));
    EXPECT_TRUE(reviews.front()->translatedView()->toPlainText().isEmpty());
    // The warm-up window goes at the end of the flow even though no piece came.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(openWindows<brantel::explorer::WarmupWidget>().isEmpty());
    EXPECT_TRUE(AIProcessor::hasWarmupHook());
}

TEST_F(AiFileActionsTest, TheCodeCheckReviewsTheCurrentDiffAndLogsOnlyItsSize) {
    // The diff is placed straight into the explorer's state, so no file has to be selected first.
    explorer.fileTreeState.diffText = QByteArray("+int secretValue = 42;\n");
    answerWith(QStringLiteral("Add a comment for secretValue"));
    brantel::test::InfoLogCapture log;
    explorer.aiCodeCheck();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.front().endsWith("Now, analyze the following diff:\n\n+int secretValue = 42;\n"));
    // The reply "Add a comment for secretValue" has 29 characters, and that number is what the log
    // may carry.
    EXPECT_EQ(log.count(QStringLiteral("Result: 29 characters\n")), 1);
    // Both the diff and the reply contain this word, so the check catches either of them leaking
    // into the info log.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String("secretValue"))) << line.toStdString();
}

} // namespace
