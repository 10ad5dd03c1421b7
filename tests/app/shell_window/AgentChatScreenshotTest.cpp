// The Ask Repository panel in the main window's dock on a real repository: empty, then with a
// question, an answer and a live run card; its pictures stay in tests/artifacts and the colours
// of the card borders, the header and the Ask button are sampled from them. A stage request
// asked there is approved and the window refreshes the repository. A commit approved in the dock
// reaches the status bar, and a reload shows it as a recorded card above a live one.
#include <gtest/gtest.h>

#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>

#include "AgentChatProbe.h"
#include "DicVar.h"
#include "SettingsStores.h"
#include "EntryWindow.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"
#include "TestPaths.h"

namespace {

using Agentic::AgentChatWidgetProbe;

// Within antialiasing of the style sheet's colour.
::testing::AssertionResult near(const QImage& image, QPoint at, const char* expected)
{
    // Each channel is compared separately. For "#2F81F7", red is 47 and passes from 33 to 61. A
    // point outside the image yields an invalid colour that reads as black, so callers must sample
    // inside the picture.
    const QColor want(QString::fromLatin1(expected));
    const QColor got = image.pixelColor(at);
    if (std::abs(got.red() - want.red()) <= 14 && std::abs(got.green() - want.green()) <= 14 &&
        std::abs(got.blue() - want.blue()) <= 14)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << at.x() << "," << at.y() << " is "
                                         << got.name().toStdString() << ", not " << expected;
}

// Root must be an ancestor of the widget, as mapTo requires. The result is in root's logical
// coordinates, which equal the pixels of root's grab at a device pixel ratio of 1, and it goes
// stale as soon as the widget is scrolled or laid out again.
QRect rectIn(QWidget* widget, QWidget* root)
{
    return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size());
}

// The cards are put in through the probe with a fixed result, so no question is run and the
// sampled colours depend on the drawing alone.
TEST(AgentChatScreenshot, PanelInTheDockWithCards)
{
    brantel::test::TempHome home;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::prepareEntryWindow();
    QTemporaryDir dir;
    const QString repo = dir.filePath(QStringLiteral("demo"));
    // The second write of README.md stays uncommitted, which gives the one modified file that the
    // canned answer below speaks of.
    brantel::test::RepoBuilder(repo)
        .file(QStringLiteral("README.md"), "# Demo\n")
        .commitAll(QStringLiteral("First commit"))
        .file(QStringLiteral("README.md"), "# Demo\nmore\n");

    const brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1600, 1000), true);
    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(repo, &error)) << error.toStdString();
    brantel::test::settleRefresh();

    entry.window->showAgentChat();
    auto* dock = entry.window->findChild<QDockWidget*>(QStringLiteral("AgentChatDock"));
    ASSERT_NE(dock, nullptr);
    auto* panel = qobject_cast<Agentic::AgentChatWidget*>(dock->widget());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(brantel::test::waitForHistory(*panel));
    brantel::test::settleRefresh();
    // The label shows the normalised path, so the expected one is normalised in the same way.
    EXPECT_EQ(brantel::test::child<QLabel>(*panel, "AgentScope")->text(), QDir::cleanPath(repo));
    const QString folder = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
    // QImage::save does not create folders, and mkpath also succeeds when the folder is already
    // there.
    QDir().mkpath(folder);
    EXPECT_TRUE(entry.window->grab().toImage().save(folder + QStringLiteral("/agent-chat-empty.png")));

    AgentChatWidgetProbe::clearEmptyState(*panel);
    // Objects given to deleteLater go away only when their deferred delete event is delivered.
    // Sending those events now, for all receivers, removes them before the cards are added.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AgentChatWidgetProbe::appendQuestionCard(*panel, QStringLiteral("Is this repository healthy?"));
    Agentic::AgentRunResult result;
    result.provider_id = QStringLiteral("local_evidence");
    // Fixed times, 1.5 seconds apart, keep the card's content the same on each run.
    result.run.started_at_utc = QStringLiteral("2026-03-05T14:07:09.123Z");
    result.run.finished_at_utc = QStringLiteral("2026-03-05T14:07:10.623Z");
    // One section has its text on the heading's line and the others have lists below theirs, with
    // code and bold text among them, so the picture shows how each form is drawn.
    result.answer_markdown = QStringLiteral(
        "direct_answer: Yes. The work tree has one modified file.\n\n"
        "evidence_checked\n- `git status` lists **README.md** as modified\n- no conflicts\n\n"
        "risks_or_uncertainties\n- nothing is pushed yet\n\n"
        "recommended_next_actions\n- review the change, then commit it");
    AgentChatWidgetProbe::appendAssistantCard(*panel, result);
    AgentChatWidgetProbe::appendLiveRunCard(*panel);
    brantel::test::settleRefresh();

    // Grabbed before any scrolling for the samples, so the saved picture shows the window as the
    // cards left it.
    const QImage window = entry.window->grab().toImage();
    EXPECT_TRUE(window.save(folder + QStringLiteral("/agent-chat.png")));
    // How far the cards scroll depends on the fonts' heights: each card is scrolled into view
    // before the panel is drawn and sampled.
    auto* cards = panel->findChild<QScrollArea*>();
    ASSERT_NE(cards, nullptr);
    // Scrolls no further than needed, lets the pending events run so that the move takes effect,
    // and then draws the whole panel. Points to sample must therefore be in the panel's
    // coordinates.
    const auto inView = [&](QWidget* card) {
        cards->ensureWidgetVisible(card, 0, 0);
        QCoreApplication::processEvents();
        return panel->grab().toImage();
    };
    QList<QFrame*> answers = panel->findChildren<QFrame*>(QStringLiteral("AssistantCard"));
    // The answer and the live run card share this object name. The answer was appended first, so
    // it is at index 0.
    ASSERT_EQ(answers.size(), 2);
    QImage picture = inView(answers[0]);
    ASSERT_FALSE(picture.isNull());
    // Measured after inView, because scrolling moves the card within the panel.
    const QRect answer = rectIn(answers[0], panel);
    // Halfway down the side, the point is clear of the corners. One pixel in from the left it
    // falls on the coloured edge; the next two checks take the top border and the fill near the
    // lower right corner.
    EXPECT_TRUE(near(picture, QPoint(answer.left() + 1, answer.center().y()), "#8ED1FC"));
    EXPECT_TRUE(near(picture, QPoint(answer.center().x(), answer.top()), "#3D485A"));
    EXPECT_TRUE(near(picture, QPoint(answer.right() - 20, answer.bottom() - 4), "#252B35"));
    auto* questionCard = panel->findChild<QFrame*>(QStringLiteral("QuestionCard"));
    // The earlier picture was taken with the answer scrolled into view, so the question card needs
    // a new one. The header and the Ask button are sampled from this one too.
    picture = inView(questionCard);
    const QRect question = rectIn(questionCard, panel);
    // The question card carries its coloured edge on the right, where the answer card has it on
    // the left.
    EXPECT_TRUE(near(picture, QPoint(question.right() - 1, question.center().y()), "#2F81F7"));
    EXPECT_TRUE(near(picture, QPoint(question.left() + 6, question.bottom() - 4), "#202737"));
    const QRect header = rectIn(brantel::test::child<QFrame>(*panel, "AgentHeader"), panel);
    EXPECT_TRUE(near(picture, QPoint(header.left() + 4, header.center().y()), "#243049"));
    EXPECT_TRUE(near(picture, QPoint(header.right() - 4, header.center().y()), "#17333A"));
    const QRect ask = rectIn(brantel::test::child<QPushButton>(*panel, "AskButton"), panel);
    // Close to the top edge, so that the button's caption is not hit.
    EXPECT_TRUE(near(picture, QPoint(ask.center().x(), ask.top() + 3), "#2F81F7"));

    // The test deletes both objects itself, the window first, while the temporary directory with
    // the repository still exists.
    delete entry.window;
    delete entry.runtime;
    brantel::setProcessEndHook(nullptr);
}

// A stage request asked in the dock runs the analyst in process and ends in its card; Approve
// stages the plan's paths and the window refreshes the repository and says so.
TEST(AgentChatScreenshot, StageRequestApprovedInTheDock)
{
    brantel::test::TempHome home;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::prepareEntryWindow();
    // Set before the window is built and the question asked, so the request runs in this process
    // and needs no agent server.
    brantel::settingsDocument.getVar("agentic_ai")->get("runtime")->setString("native_direct");
    QTemporaryDir dir;
    const QString repo = dir.filePath(QStringLiteral("demo"));
    // Three files are left untracked after the commit. No ignore file covers build/out.log, so it
    // is the stage plan that has to leave it out.
    brantel::test::RepoBuilder(repo)
        .file(QStringLiteral("README.md"), "# Demo\n")
        .commitAll(QStringLiteral("First commit"))
        .file(QStringLiteral("src/main.c"), "int main(void) { return 0; }\n")
        .file(QStringLiteral("build/out.log"), "log\n")
        .file(QStringLiteral("notes.txt"), "todo\n");

    const brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1600, 1000), true);
    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(repo, &error)) << error.toStdString();
    brantel::test::settleRefresh();
    entry.window->showAgentChat();
    auto* panel = qobject_cast<Agentic::AgentChatWidget*>(
        entry.window->findChild<QDockWidget*>(QStringLiteral("AgentChatDock"))->widget());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(brantel::test::waitForHistory(*panel));
    brantel::test::child<QPlainTextEdit>(*panel, "PromptEdit")->setPlainText(QStringLiteral("stage the missing files"));
    QTest::mouseClick(brantel::test::child<QPushButton>(*panel, "AskButton"), Qt::LeftButton);
    auto* ask = brantel::test::child<QPushButton>(*panel, "AskButton");
    // The Ask button is disabled while a request runs, so its return marks the end. qWaitFor keeps
    // processing events meanwhile, which the run needs to get on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask->isEnabled(); }, 120000));
    auto* card = panel->findChild<QFrame*>(QStringLiteral("ApprovalCard"));
    ASSERT_NE(card, nullptr) << brantel::test::statusText(*panel).toStdString();
    brantel::test::settleRefresh();
    const QString folder = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
    QDir().mkpath(folder);
    EXPECT_TRUE(entry.window->grab().toImage().save(folder + QStringLiteral("/agent-chat-stage.png")));

    // Buttons are found by their caption. If there were no Approve, nothing would be clicked and
    // the checks of the status and the index below would fail.
    for (QPushButton* button : card->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Approve"))
            QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask->isEnabled(); }, 120000));
    // The tree's cache file, which the window wrote on opening, is excluded: only the user's files.
    EXPECT_EQ(brantel::test::statusText(*panel).toStdString(),
              "Approved stage completed: 2 approved path(s) staged; no commit created");
    // Asks Git for the index itself instead of relying on the panel's message. build/out.log must
    // not be listed.
    EXPECT_EQ(brantel::test::runGit(repo, {QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only")})
                  .out.trimmed()
                  .toStdString(),
              "notes.txt\nsrc/main.c");
    EXPECT_TRUE(entry.window->statusBar()->currentMessage().startsWith(
        QStringLiteral("Repository mutation completed: stage_missing_files")))
        << entry.window->statusBar()->currentMessage().toStdString();

    delete entry.window;
    delete entry.runtime;
    brantel::setProcessEndHook(nullptr);
}

// A commit asked for in the dock: Approve commits and the status bar says so; a second request
// and a reload show the recorded "Commit Approved" card above the live one.
TEST(AgentChatScreenshot, ApprovalCardsInTheDock)
{
    brantel::test::TempHome home;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::prepareEntryWindow();
    brantel::settingsDocument.getVar("agentic_ai")->get("runtime")->setString("native_direct");
    QTemporaryDir dir;
    const QString repo = dir.filePath(QStringLiteral("demo"));
    // Kept as a variable, because the repository is changed again after the first approval.
    brantel::test::RepoBuilder builder(repo);
    builder.file(QStringLiteral("README.md"), "# Demo\n").file(QStringLiteral("notes.txt"), "notes\n").commitAll(QStringLiteral("First commit"));
    // Git needs an identity to commit, and the approved commit is made by the program, not by the
    // builder.
    builder.git({QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Approver")});
    builder.git({QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("approver@example.com")});
    builder.file(QStringLiteral("README.md"), "# Demo\nmore\n");

    const brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1600, 1000), true);
    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(repo, &error)) << error.toStdString();
    brantel::test::settleRefresh();
    entry.window->showAgentChat();
    auto* panel = entry.window->findChild<Agentic::AgentChatWidget*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(brantel::test::waitForHistory(*panel));
    brantel::test::settleRefresh();
    auto* ask = brantel::test::child<QPushButton>(*panel, "AskButton");
    // Returns false if the button is not enabled again within two minutes. click() does nothing on
    // a disabled button, so an earlier request must have finished before the next is asked.
    const auto askAndWait = [&](const char* prompt) {
        brantel::test::child<QPlainTextEdit>(*panel, "PromptEdit")->setPlainText(QString::fromLatin1(prompt));
        ask->click();
        return QTest::qWaitFor([&] { return ask->isEnabled(); }, 120000);
    };
    // The return type is spelled out because the two return statements, a button and nullptr,
    // would otherwise deduce different types.
    const auto button = [](QWidget* card, const char* caption) -> QPushButton* {
        for (QPushButton* push : card->findChildren<QPushButton*>())
            if (push->text() == QLatin1String(caption))
                return push;
        return nullptr;
    };
    ASSERT_TRUE(askAndWait("please commit my changes"));
    QFrame* card = panel->findChild<QFrame*>(QStringLiteral("ApprovalCard"));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(button(card, "Approve"), nullptr);
    button(card, "Approve")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask->isEnabled(); }, 120000));
    // Read after the approval has finished, so this is the new commit. The status bar shows its
    // first 12 characters.
    const QString head = brantel::test::runGit(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}).out.trimmed();
    EXPECT_EQ(entry.window->statusBar()->currentMessage(),
              QStringLiteral("Repository mutation completed: commit_current_changes (%1)").arg(head.left(12)));

    // Gives the second request a change to commit. That request is left undecided, so that the
    // reload meets one decided and one open approval.
    builder.file(QStringLiteral("notes.txt"), "notes\nand more\n");
    ASSERT_TRUE(askAndWait("please commit my changes"));
    // Leaving the repository and coming back clears the conversation, so the cards checked below
    // are drawn from the saved runs.
    panel->setRepositoryPath(QString());
    panel->setRepositoryPath(repo);
    brantel::test::settleRefresh();
    QList<QFrame*> cards; // the cleared conversation's cards are hidden until their deferred delete
    // isHidden is true only for a widget hidden itself, so a card that is merely scrolled out of
    // view still counts.
    for (QFrame* shown : panel->findChildren<QFrame*>(QStringLiteral("ApprovalCard")))
        if (!shown->isHidden())
            cards << shown;
    ASSERT_EQ(cards.size(), 2);
    // Older runs come first: the approved commit on top, the open request below it.
    EXPECT_EQ(cards[0]->findChild<QLabel*>(QStringLiteral("AssistantTitle"))->text(), QStringLiteral("Commit Approved"));
    EXPECT_EQ(cards[1]->findChild<QLabel*>(QStringLiteral("AssistantTitle"))->text(), QStringLiteral("Commit Approval Required"));
    const QString folder = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
    QDir().mkpath(folder);
    // The whole conversation, both cards in it, and the window as the user sees its end.
    // The conversation is drawn on the scroll area's background: its picture takes that colour.
    auto* conversation = brantel::test::child<QWidget>(*panel, "ConversationContainer");
    QWidget* viewport = conversation->parentWidget();
    // A new QImage has undefined pixels, so it must be filled before anything is painted on it.
    QImage whole(conversation->size(), QImage::Format_ARGB32);
    const QImage window = entry.window->grab().toImage();
    // The viewport's corner is mapped into the window, because the colour is read from the
    // window's picture.
    whole.fill(window.pixelColor(viewport->mapTo(entry.window, QPoint(1, 1))));
    {
        // The block ends the painter before the image is saved.
        QPainter painter(&whole);
        // Draws the full conversation, including what is scrolled out of view. With DrawChildren
        // alone the container paints no background of its own, so the fill shows between the
        // cards.
        conversation->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    EXPECT_TRUE(whole.save(folder + QStringLiteral("/agent-chat-approvals.png")));
    EXPECT_TRUE(window.save(folder + QStringLiteral("/agent-chat-approvals-window.png")));

    delete entry.window;
    delete entry.runtime;
    brantel::setProcessEndHook(nullptr);
}

} // namespace
