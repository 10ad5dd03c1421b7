// The "Ask Repository" panel offscreen, by object names: its tree, the scope and send rules,
// the saved-run history, the cards and Markdown views, the dialogs, and outside text that must
// stay text.
#include "AgentChatProbe.h"

#include "AgentMarkdownView.h"
#include "AgentRunDisplay.h"
#include "AgentRuntimeService.h"
#include "AgentServerClient.h"
#include "AppTestSupport.h"
#include "RoundedScrollBar.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>

#include <memory>

using namespace brantel;
using namespace brantel::test;
using Agentic::AgentChatWidget;
using Agentic::AgentChatWidgetProbe;
using Agentic::AgentRunResult;

namespace {

// Shared base of the tests. Each test gets a fresh fixture, so runs written by saveRun in one test
// are made for folders of that test's own home. The helpers cover three needs: putting runs in the
// store, reading the conversation in layout order, and carrying out pending deletions before
// widgets are compared.
class AgentChatWidgetTest : public ::testing::Test {
protected:
    // The initializers run in the order in which the members are declared, so the home is there
    // before the application object is built.
    AgentChatWidgetTest() : home(std::make_unique<TempHome>()), app(std::make_unique<OffscreenApp>()) {}

    // A saved run of the built-in analyst for the repository, written to the store.
    static void saveRun(const QString& repo, int minute, const QString& question)
    {
        // Fills only the fields these tests depend on. The minute makes runs of one repository
        // distinct in both id and time: minute 5 is written as "10:05" and finishes two seconds
        // later. The hash of the path keeps runs of two repositories apart when they share a
        // minute.
        AgentRunResult result;
        result.ok = true;
        result.run.id = QStringLiteral("run-%1-%2").arg(minute).arg(qHash(repo));
        result.run.repo_path = repo;
        result.run.status = QStringLiteral("completed");
        result.run.started_at_utc = QStringLiteral("2026-01-01T10:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0'));
        result.run.finished_at_utc = QStringLiteral("2026-01-01T10:%1:02.000Z").arg(minute, 2, 10, QLatin1Char('0'));
        result.thread.repo_path = repo;
        result.user_message.body = question;
        result.user_message.created_at_utc = result.run.started_at_utc;
        result.answer_markdown = QStringLiteral("### Direct Answer\nAnswer %1.").arg(minute);
        result.provider_id = QStringLiteral("local_evidence");
        // An ASSERT in a helper leaves only the helper, not the calling test. A failed write is
        // still recorded as a fatal failure, but the test goes on with fewer saved runs than it
        // expects, so the later failures follow from this one.
        ASSERT_FALSE(Agentic::AgentRuntimeService::writeRunBundle(result).isEmpty());
    }

    // Returns the widgets in the order the layout holds them, which is the order on screen,
    // whereas findChildren follows the object tree. An item that is not a widget comes back as a
    // null pointer. The pointers are borrowed: the panel owns the cards and may delete them at its
    // next rebuild.
    static QList<QWidget*> cardWidgets(QWidget& panel)
    {
        QList<QWidget*> widgets;
        QLayout* layout = child<QWidget>(panel, "ConversationContainer")->layout();
        for (int i = 0; i < layout->count(); ++i)
            widgets << layout->itemAt(i)->widget();
        return widgets;
    }

    // A widget given to deleteLater stays in the object tree until its deferred delete event is
    // handled, so findChildren would still return it. Sending these events here ends such widgets
    // at once, without running the event loop for anything else.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The declaration order matters: members are destroyed in reverse, so the application goes
    // first and the home is still there while it shuts down.
    std::unique_ptr<TempHome> home;
    std::unique_ptr<OffscreenApp> app;
};

TEST_F(AgentChatWidgetTest, TreeHasTheHeaderPillsStartersSplitterAndComposer)
{
    AgentChatWidget panel;
    // The meta object gives the fully qualified class name only when the class has its own
    // Q_OBJECT; without it the name of a base class would be returned.
    EXPECT_EQ(QString::fromLatin1(panel.metaObject()->className()), QStringLiteral("Agentic::AgentChatWidget"));
    for (const char* name : {"AgentHeader", "AgentHeaderIcon", "AgentEyebrow", "AgentTitle", "AgentScope",
                             "AgentContentSplitter", "ConversationFrame", "ConversationScroll", "ConversationContainer",
                             "AgentComposerSection", "AgentStatus", "PromptFrame", "PromptEdit", "AskButton"})
        EXPECT_NE(panel.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    // findChildren returns siblings in the order in which they were added to their parent, so the
    // comparison checks the order of the pills as well as their texts.
    QStringList pills;
    for (QLabel* pill : panel.findChildren<QLabel*>(QStringLiteral("AgentPill")))
        pills << pill->text();
    EXPECT_EQ(pills, QStringList({"read-only", "local evidence", "approval gated"}));

    const QList<QPushButton*> starters = panel.findChildren<QPushButton*>(QStringLiteral("StarterPrompt"));
    ASSERT_EQ(starters.size(), 4);
    // One row per starter, in the order in which the buttons are expected. The label is what the
    // button shows, the prompt is what its property carries to be sent, and the accent is looked
    // for in the style sheet of that button.
    const struct {
        const char* label;
        const char* prompt;
        const char* accent;
    } expected[] = {{"Repo health", "Is this repository healthy?", "#7EE787"},
                    {"Recent changes", "What changed recently?", "#8ED1FC"},
                    {"Next steps", "What should I do next?", "#D2A8FF"},
                    {"Sync status", "Is this branch behind remote?", "#FFD166"}};
    // The grid is the second item in the layout of the starters' parent. The cast gives null if
    // that item holds another kind of layout, and the ASSERT stops the test before the positions
    // are read.
    auto* grid = qobject_cast<QGridLayout*>(starters[0]->parentWidget()->layout()->itemAt(1)->layout());
    ASSERT_NE(grid, nullptr);
    for (int i = 0; i < 4; ++i) {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(starters[i]), &row, &column, &rowSpan, &columnSpan);
        // Two buttons a row, filled from left to right: the starter at index 3 has to sit in row
        // 1, column 1, since 1 * 2 + 1 = 3.
        EXPECT_EQ(row * 2 + column, i);
        EXPECT_EQ(starters[i]->text(), QString::fromLatin1(expected[i].label));
        EXPECT_EQ(starters[i]->property("starterPrompt").toString(), QString::fromLatin1(expected[i].prompt));
        EXPECT_TRUE(starters[i]->styleSheet().contains(QStringLiteral("border-left: 3px solid %1").arg(expected[i].accent)));
    }
    // The panel gets a definite size and is shown before the splitter is read, so that the sizes
    // come from a real layout pass.
    panel.resize(520, 1000);
    panel.show();
    const QList<int> sizes = child<QSplitter>(panel, "AgentContentSplitter")->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // The ratio wanted is 560 / 200 = 2.8, and the tolerance lets it lie between 2.5 and 3.1. A
    // ratio is compared instead of pixels because the header and the composer take their share of
    // the 1000 pixels first.
    EXPECT_NEAR(double(sizes[0]) / sizes[1], 560.0 / 200.0, 0.3) << sizes[0] << " " << sizes[1];
    // No repository has been set yet, and the conversation already holds its empty state: a single
    // AssistantCard, with a property on the container that tells it from a real answer.
    EXPECT_TRUE(child<QWidget>(panel, "ConversationContainer")->property("emptyState").toBool());
    EXPECT_EQ(conversationCards(panel), QStringList({"AssistantCard"}));
}

TEST_F(AgentChatWidgetTest, BlankScopeDisablesTheControlsAndSaysWhy)
{
    AgentChatWidget panel;
    // A path of three spaces has to count as no repository. Checking only for an empty string
    // would enable the controls for a scope that does not exist.
    panel.setRepositoryPath(QStringLiteral("   "));
    waitForHistory(panel);
    EXPECT_EQ(child<QLabel>(panel, "AgentScope")->text(), QStringLiteral("No local repository scope is active."));
    EXPECT_EQ(child<QLabel>(panel, "AgentTitle")->text(), QStringLiteral("No repository selected"));
    EXPECT_EQ(statusText(panel), QStringLiteral("Open or select a local repository before asking."));
    EXPECT_FALSE(child<QPushButton>(panel, "AskButton")->isEnabled());
    EXPECT_FALSE(child<QPlainTextEdit>(panel, "PromptEdit")->isEnabled());
    for (QPushButton* starter : panel.findChildren<QPushButton*>(QStringLiteral("StarterPrompt")))
        EXPECT_FALSE(starter->isEnabled());

    const QString repo = home->folder(QStringLiteral("work/demo"));
    // The same panel now gets a real folder, with a slash at the end. The scope has to show the
    // path without the slash and the title its last part, "demo"; a name taken after the last
    // slash of the raw text would be empty. The controls disabled above must come back as well.
    panel.setRepositoryPath(repo + QStringLiteral("/"));
    waitForHistory(panel);
    EXPECT_EQ(child<QLabel>(panel, "AgentTitle")->text(), QStringLiteral("demo"));
    EXPECT_EQ(child<QLabel>(panel, "AgentScope")->text(), repo);
    EXPECT_EQ(statusText(panel), QStringLiteral("No saved repository agent runs yet."));
    EXPECT_TRUE(child<QPushButton>(panel, "AskButton")->isEnabled());
}

TEST_F(AgentChatWidgetTest, StarterSendsAtOnceEnterOnlyBreaksTheLineAndABusyPanelRefuses)
{
    // The agent server is asked first (its live card shows), and nothing listens there.
    EnvGuard server("BRANTEL_AGENT_URL", "http://127.0.0.1:9");
    // The guard is declared before the panel and therefore outlives it, so the address is in place
    // for as long as the panel can start a request.
    AgentChatWidget panel;
    panel.setRepositoryPath(home->folder(QStringLiteral("demo")));
    waitForHistory(panel);
    auto* box = child<QPlainTextEdit>(panel, "PromptEdit");
    auto* ask = child<QPushButton>(panel, "AskButton");

    box->setPlainText(QStringLiteral("abc"));
    // setPlainText leaves the cursor at the start. Without this move the two line breaks would go
    // in front, giving "\n\nabc" instead of "abc\n\n".
    box->moveCursor(QTextCursor::End);
    // Return and the keypad's Enter are different key codes, so both are pressed. Each must add a
    // line break and send nothing.
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("abc\n\n"));
    box->setPlainText(QStringLiteral("   "));
    // The status is kept to show that a blank prompt is ignored without a word: the click on Ask
    // adds no card, leaves the three spaces in the box and leaves the status line as it was.
    const QString before = statusText(panel);
    QTest::mouseClick(ask, Qt::LeftButton);
    EXPECT_EQ(conversationCards(panel), QStringList({"AssistantCard"}));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("   "));
    EXPECT_EQ(statusText(panel), before);

    // Index 3 is "Sync status", whose prompt is "Is this branch behind remote?". The box still
    // holds the three spaces here, so finding it empty afterwards shows that sending a starter
    // clears it too.
    QPushButton* sync = panel.findChildren<QPushButton*>(QStringLiteral("StarterPrompt")).at(3);
    QTest::mouseClick(sync, Qt::LeftButton);
    EXPECT_TRUE(box->toPlainText().isEmpty());
    // The card of the empty state is gone and two cards take its place: the question and the live
    // card of the run. From here until the run ends, Ask, the box and all starters must be
    // disabled.
    EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard", "AssistantCard"}));
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("QuestionText"))->text(), QStringLiteral("Is this branch behind remote?"));
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("QuestionMeta"))->text(), QStringLiteral("You asked just now"));
    EXPECT_FALSE(ask->isEnabled());
    EXPECT_FALSE(box->isEnabled());
    for (QPushButton* starter : panel.findChildren<QPushButton*>(QStringLiteral("StarterPrompt")))
        EXPECT_FALSE(starter->isEnabled());

    // A submission and a Re-run while the run is under way: refused, the box kept.
    box->setPlainText(QStringLiteral("second question"));
    // The probe calls startRun directly, because the disabled button and box no longer take clicks
    // or keys. The refusal is therefore tested in the method itself and not only through the
    // disabled controls. Text set from code still reaches a disabled box, which is how the second
    // question got there.
    AgentChatWidgetProbe::startRun(panel, box->toPlainText(), true);
    EXPECT_EQ(statusText(panel), QStringLiteral("Wait for the current run to finish before starting another one."));
    AgentChatWidgetProbe::startRun(panel, QStringLiteral("re-run prompt"), false);
    EXPECT_EQ(statusText(panel), QStringLiteral("Wait for the current run to finish before starting another one."));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("second question"));

    // Ask being enabled again marks the end of the run. Although nothing listens at the server's
    // address, the run has to end as completed, and the answer comes as a further AssistantCard
    // after the live one, which stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask->isEnabled(); }, 60000));
    EXPECT_TRUE(statusText(panel).startsWith(QStringLiteral("Run completed: "))) << statusText(panel).toStdString();
    EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard", "AssistantCard", "AssistantCard"}));
}

TEST_F(AgentChatWidgetTest, HistoryShowsTheSavedRunsAndRebuildsOnlyOnAChange)
{
    const QString a = home->folder(QStringLiteral("a"));
    const QString b = home->folder(QStringLiteral("b"));
    const QString c = home->folder(QStringLiteral("c"));
    for (int i = 0; i < 3; ++i)
        saveRun(a, i, QStringLiteral("Question %1").arg(i));
    // A question of blanks only: its run is expected to show an answer card and no question card,
    // so one saved run gives one widget here, where each run of the first repository gives two.
    saveRun(b, 5, QStringLiteral("  "));

    AgentChatWidget panel;
    panel.setRepositoryPath(a);
    waitForHistory(panel);
    EXPECT_EQ(statusText(panel), QStringLiteral("Loaded 3 saved repository runs."));
    EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard", "AssistantCard", "QuestionCard", "AssistantCard",
                                                     "QuestionCard", "AssistantCard"}));
    EXPECT_TRUE(panel.findChild<QLabel*>(QStringLiteral("QuestionMeta"))->text().startsWith(QStringLiteral("You asked  |  ")));
    // Widgets replaced while the first history was built are ended before the list is taken, so
    // that it describes a settled conversation.
    settle();
    const QList<QWidget*> shown = cardWidgets(panel);
    // The same folder written with "/./" at its end. The path has to be normalized before it is
    // compared with the current one, and an unchanged history has to leave the cards standing.
    // Equal pointers in equal order show that no card was built again.
    panel.setRepositoryPath(a + QStringLiteral("/./"));
    waitForHistory(panel);
    settle();
    EXPECT_EQ(cardWidgets(panel), shown);

    // Going to another repository and back is a change both times, so the cards of the first one
    // are built anew: three runs with a question and an answer each make the six widgets expected
    // below.
    panel.setRepositoryPath(b);
    waitForHistory(panel);
    EXPECT_EQ(statusText(panel), QStringLiteral("Loaded 1 saved repository run."));
    EXPECT_EQ(conversationCards(panel), QStringList({"AssistantCard"}));
    panel.setRepositoryPath(a);
    waitForHistory(panel);
    settle();
    const QList<QWidget*> rebuilt = cardWidgets(panel);
    EXPECT_EQ(rebuilt.size(), 6);
    // The pointers in the earlier list may belong to deleted widgets by now. They are compared as
    // addresses only and must not be followed.
    for (QWidget* widget : rebuilt)
        EXPECT_FALSE(shown.contains(widget));

    // A repository without runs has to bring the empty state back after real cards were shown,
    // including the property on the container.
    panel.setRepositoryPath(c);
    waitForHistory(panel);
    EXPECT_EQ(statusText(panel), QStringLiteral("No saved repository agent runs yet."));
    EXPECT_TRUE(child<QWidget>(panel, "ConversationContainer")->property("emptyState").toBool());
}

// The saved runs are listed on a job's thread: the switch returns at once with the input held,
// and of two switches in a row only the last repository's runs are shown.
TEST_F(AgentChatWidgetTest, TheHistoryIsListedOffTheWindowsThreadAndOnlyTheLastSwitchShows)
{
    // The two repositories differ in the number of their runs, three against one, so a listing
    // shown for the wrong repository would be seen in both the status line and the cards.
    const QString a = home->folder(QStringLiteral("a"));
    const QString b = home->folder(QStringLiteral("b"));
    for (int i = 0; i < 3; ++i)
        saveRun(a, i, QStringLiteral("Question %1").arg(i));
    saveRun(b, 5, QStringLiteral("Only question"));
    AgentChatWidget panel;
    panel.setRepositoryPath(a);
    // Read straight after the call, with no wait between. A listing done inside setRepositoryPath
    // would already show its final status here in place of the loading text.
    EXPECT_EQ(statusText(panel), QStringLiteral("Loading saved repository runs..."));
    EXPECT_FALSE(child<QPushButton>(panel, "AskButton")->isEnabled()) << "a question now would be cleared by the cards";
    // The second switch comes while the listing of the first repository may still be under way, so
    // its answer is out of date when it arrives.
    panel.setRepositoryPath(b);
    ASSERT_TRUE(waitForHistory(panel));
    // Without this step the checks below could pass merely because the first answer had not
    // arrived yet. With it delivered, an answer that was not discarded would show up as "Loaded 3"
    // and six cards.
    ASSERT_TRUE(deliverEndedAgentJobs()) << "the first listing's answer has arrived";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(statusText(panel), QStringLiteral("Loaded 1 saved repository run."));
    EXPECT_EQ(conversationCards(panel), QStringList({"QuestionCard", "AssistantCard"}));
    EXPECT_TRUE(child<QPushButton>(panel, "AskButton")->isEnabled());
}

// The history keeps only what its cards show of each saved run; Details reads the rest from the
// bundle when it is opened (a bundle gone since says so and shows the card's part).
TEST_F(AgentChatWidgetTest, TheCardsHoldOnlyWhatTheyShowAndDetailsReadTheBundle)
{
    const QString repo = home->folder(QStringLiteral("a"));
    saveRun(repo, 1, QStringLiteral("What changed?"));
    // The folder is kept because the test goes back to this bundle: to read it, to compare it with
    // what Details shows, and to delete a file from it.
    const QString folder = Agentic::AgentRuntimeService::listSavedRuns(repo, 12).first().run_directory;
    AgentRunResult whole;
    QString problem;
    ASSERT_TRUE(Agentic::AgentRuntimeService::readSavedRun(folder, whole, problem));
    // The run is read back, given three traces, three steps, evidence and tool results, and
    // written again under the same id. The single card listed afterwards shows that this replaced
    // the bundle instead of adding a second one.
    for (int i = 0; i < 3; ++i) {
        Agentic::AgentToolTrace trace;
        trace.tool_name = QStringLiteral("repository.tool_%1").arg(i);
        whole.tool_traces << trace;
        Agentic::AgentStep step;
        step.name = trace.tool_name;
        whole.steps << step;
    }
    whole.evidence.payload = QJsonObject{{"status", "M a.txt"}};
    whole.tool_results = QJsonObject{{"repository.tool_0", QJsonObject{{"stdout", "M a.txt"}}}};
    ASSERT_FALSE(Agentic::AgentRuntimeService::writeRunBundle(whole).isEmpty());

    const QList<Agentic::AgentSavedRunCard> cards = Agentic::AgentRuntimeService::listSavedRunCards(repo, 12);
    ASSERT_EQ(cards.size(), 1);
    // The number of tools has to be carried on its own, since the list it was counted from is
    // empty in the card. Taking the size of tool_traces for the card's meta line would give "0
    // tools".
    EXPECT_EQ(cards[0].tool_count, 3);
    EXPECT_TRUE(cards[0].shown.tool_traces.isEmpty());
    EXPECT_TRUE(cards[0].shown.steps.isEmpty());
    EXPECT_TRUE(cards[0].shown.tool_results.isEmpty());
    EXPECT_TRUE(cards[0].shown.evidence.payload.isEmpty());
    EXPECT_EQ(cards[0].shown.answer_markdown, whole.answer_markdown);
    EXPECT_EQ(cards[0].shown.run, whole.run);

    ScriptedPrompts prompts;
    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    ASSERT_TRUE(waitForHistory(panel));
    EXPECT_TRUE(child<QLabel>(panel, "AssistantMeta")->text().endsWith(QStringLiteral("3 tools")));
    // Written again after the cards were built: Details shows the bundle as it is now.
    whole.tool_traces.removeLast();
    // The run on disk now has two traces, while the card was built from three. The two rows
    // expected in Details can therefore come only from a fresh read of the bundle.
    ASSERT_FALSE(Agentic::AgentRuntimeService::writeRunBundle(whole).isEmpty());
    QJsonObject shown;
    int rows = -1;
    // The hook gets the dialog while it is open and copies what the test needs into the variables
    // outside. The JSON is parsed before it is compared, so indentation and key order make no
    // difference.
    prompts.onExec = [&](QDialog* dialog) {
        auto* tabs = dialog->findChild<QTabWidget*>();
        rows = qobject_cast<QTableWidget*>(tabs->widget(1))->rowCount();
        shown = QJsonDocument::fromJson(qobject_cast<QTextBrowser*>(tabs->widget(2))->toPlainText().toUtf8()).object();
    };
    QTest::mouseClick(child<QPushButton>(panel, "DetailsButton"), Qt::LeftButton);
    EXPECT_EQ(rows, 2);
    // The result shown by Details names the folder it belongs to, so the expected value needs the
    // same run_directory before both are compared as JSON.
    whole.run_directory = folder;
    EXPECT_EQ(shown, whole.toJson());

    // Only result.json is removed; the rest of the run's folder stays. Details must still open and
    // fall back to what the card holds: no traces, thus no rows, but the answer text, together
    // with a warning that names the cause.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/result.json")));
    QTest::mouseClick(child<QPushButton>(panel, "DetailsButton"), Qt::LeftButton);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(Agentic::jsonStringList(shown.value(QStringLiteral("warnings")).toArray()),
              QStringList({"The saved run could not be read again: its result.json is gone."}));
    EXPECT_EQ(shown.value(QStringLiteral("answer_markdown")), QJsonValue(whole.answer_markdown));
}

TEST_F(AgentChatWidgetTest, ScrollTargetDeletedBeforeItsTimersIsLeftAlone)
{
    AgentChatWidget panel;
    // A small window that is really shown, since the scroll bar gets a range only when the
    // laid-out cards are taller than the visible area. The thirty questions appended below see to
    // that.
    panel.resize(420, 520);
    panel.show();
    panel.setRepositoryPath(home->folder(QStringLiteral("demo")));
    waitForHistory(panel);
    // The probe appends cards directly, so the card of the empty state is taken away first by
    // hand.
    AgentChatWidgetProbe::clearEmptyState(panel);
    for (int i = 0; i < 30; ++i)
        AgentChatWidgetProbe::appendQuestionCard(panel, QStringLiteral("question %1").arg(i));
    auto* bar = child<QScrollArea>(panel, "ConversationScroll")->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 5000));
    // Each appended card has scroll passes that come later. Any still pending from the thirty
    // cards would move the bar after it is set to 0 and spoil the last check, so they are waited
    // out first.
    ASSERT_TRUE(AgentChatWidgetProbe::waitForScrollPasses()) << "the earlier cards' later passes";
    bar->setValue(0);
    AgentChatWidgetProbe::appendQuestionCard(panel, QStringLiteral("gone"));
    // Deleted at once, not through deleteLater, so the target is already gone when its scroll
    // passes run. They have to notice this and do nothing: no access to the dead card, and the bar
    // stays at 0.
    delete cardWidgets(panel).last();
    ASSERT_TRUE(AgentChatWidgetProbe::waitForScrollPasses()) << "the deleted card's passes";
    EXPECT_EQ(bar->value(), 0);
}

// The column of a grabbed bar: rows that are not the track's colour.
int handleRows(Agentic::RoundedScrollBar& bar)
{
    // Looks at one column in the middle of the bar and compares colours exactly, so a row that is
    // only partly covered by an antialiased edge counts as well. That is why the callers allow a
    // few rows more than the length of the handle.
    const QImage image = bar.grab().toImage();
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(image.width() / 2, y) != QColor(0x28, 0x2D, 0x37))
            ++rows;
    return rows;
}

TEST_F(AgentChatWidgetTest, ScrollBarHandleIsAtLeast38PixelsAndNeverLongerThanTheTrack)
{
    Agentic::RoundedScrollBar bar(Qt::Vertical);
    bar.resize(10, 300);
    bar.setRange(0, 0);
    // With an empty range there is nothing to scroll and no handle. The zero also shows that the
    // whole column has the track's colour, which the counts below rely on.
    EXPECT_EQ(handleRows(bar), 0);
    bar.setRange(0, 100000);
    // In proportion, the handle would be 10 / 100010 of the 282-pixel track, far less than one
    // pixel, so the minimum of 38 applies. The upper limit of 40 leaves room for the edge rows.
    bar.setPageStep(10);
    EXPECT_GE(handleRows(bar), 38);
    EXPECT_LE(handleRows(bar), 40);
    bar.setRange(0, 100);
    // The page is 100 of 200 in total, so the handle is in proportion again: 282 / 2 = 141 pixels,
    // well above the minimum.
    bar.setPageStep(100);
    EXPECT_GE(handleRows(bar), 140); // half of the 282-pixel track
    // The margins take 18 pixels, as in 300 - 282, so 22 remain. The minimum of 38 would no longer
    // fit, and the length has to be limited by the track after the minimum is applied, not before.
    bar.resize(10, 40);
    bar.setRange(0, 100000);
    const int rows = handleRows(bar);
    EXPECT_GE(rows, 21);
    EXPECT_LE(rows, 25); // the 22-pixel track, whole, and its antialiased edges
}

TEST_F(AgentChatWidgetTest, AnswerViewKeepsAReadableWidthAndHeightInANarrowColumn)
{
    std::unique_ptr<Agentic::AgentMarkdownView> view(
        Agentic::createAnswerMarkdownView(QStringLiteral("A short answer."), nullptr));
    // Much narrower and lower than an answer can be read at. The view must raise its own height to
    // at least 56, which may take a few turns of the event loop, and lay the text out at a width
    // of 80, twice the 40 pixels given.
    view->resize(40, 10);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->height() >= 56; }, 5000));
    EXPECT_EQ(view->document()->textWidth(), 80);
    // Both are off, so a click on an address in an answer neither loads it in the view nor hands
    // it to the desktop.
    EXPECT_FALSE(view->openLinks());
    EXPECT_FALSE(view->openExternalLinks());
    // A text of blanks and a line break counts as no answer. The underscores are still there in
    // the plain text, which shows that the view displays the characters as they are and does not
    // turn them into emphasis.
    std::unique_ptr<Agentic::AgentMarkdownView> empty(Agentic::createAnswerMarkdownView(QStringLiteral("  \n"), nullptr));
    EXPECT_EQ(empty->toPlainText(), QStringLiteral("_No answer returned._"));
}

TEST_F(AgentChatWidgetTest, AnswerCardShowsMetaWarningsAndOutsideTextLiterally)
{
    AgentChatWidget panel;
    panel.setRepositoryPath(home->folder(QStringLiteral("demo")));
    waitForHistory(panel);
    AgentChatWidgetProbe::clearEmptyState(panel);
    AgentRunResult result;
    // Markup in each text that can come from outside: provider, model, answer and question. Labels
    // and views that guess the format would swallow the tags, so the checks below look for the
    // tags as visible characters.
    result.provider_id = QStringLiteral("<b>provider</b>");
    result.run.model_name = QStringLiteral("<i>model</i>");
    result.answer_markdown = QStringLiteral("Text with <b>x</b> and [link](https://example.com).");
    result.warnings = {QStringLiteral("one")};
    AgentChatWidgetProbe::appendAssistantCard(panel, result);
    // The same result is used again with a second warning and without an answer. The view then has
    // to show the error message in place of the answer, and the line about warnings has to change
    // from singular to plural.
    result.warnings << QStringLiteral("two");
    result.answer_markdown.clear();
    result.error_message = QStringLiteral("The turn failed.");
    AgentChatWidgetProbe::appendAssistantCard(panel, result);
    AgentChatWidgetProbe::appendQuestionCard(panel, QStringLiteral("<b>x</b>"));
    settle();

    const QList<QTextBrowser*> answers = panel.findChildren<QTextBrowser*>(QStringLiteral("AgentAnswer"));
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[0]->toPlainText(), QStringLiteral("Text with <b>x</b> and [link](https://example.com)."));
    EXPECT_EQ(answers[1]->toPlainText(), QStringLiteral("The turn failed."));
    QStringList metas;
    for (QLabel* label : panel.findChildren<QLabel*>(QStringLiteral("AssistantMeta")))
        metas << label->text();
    // Each card has two labels of this name, the meta line and the line about warnings, so two
    // cards give four texts. No times were set in the result, hence "Unknown time" and "runtime
    // unknown".
    EXPECT_EQ(metas, QStringList({"Unknown time  |  <b>provider</b>  |  <i>model</i>  |  runtime unknown  |  0 tools",
                                  "1 warning available in Details",
                                  "Unknown time  |  <b>provider</b>  |  <i>model</i>  |  runtime unknown  |  0 tools",
                                  "2 warnings available in Details"}));
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("QuestionText"))->text(), QStringLiteral("<b>x</b>"));
    // The plain text format of a label does not extend to its tooltip, and Qt shows a tooltip as
    // rich text when it looks like markup. The question must therefore be escaped there and not
    // appear with its raw tag.
    EXPECT_FALSE(panel.findChild<QLabel*>(QStringLiteral("QuestionText"))->toolTip().contains(QStringLiteral("<b>x")));
    // A QLabel detects rich text by default, so every label has to be set to plain text
    // explicitly. The loop covers all labels of the panel, and a label added later without that
    // setting fails here under its object name.
    for (QLabel* label : panel.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    // Only the card is appended and no run is started, so this checks what it shows before the
    // first event: the connecting text and a tool label marked as a placeholder.
    AgentChatWidgetProbe::appendLiveRunCard(panel);
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("LiveRunSummary"))->text(), QStringLiteral("Connecting to local AgentServer..."));
    EXPECT_TRUE(panel.findChild<QLabel*>(QStringLiteral("LiveToolLabel"))->property("placeholder").toBool());
}

TEST_F(AgentChatWidgetTest, DetailsShowToolsCopyTheEvidencePathAndTheWholeJson)
{
    ScriptedPrompts prompts;
    AgentChatWidget panel;
    panel.setRepositoryPath(home->folder(QStringLiteral("demo")));
    waitForHistory(panel);
    AgentRunResult result;
    result.run.id = QStringLiteral("run-1");
    result.run_directory = home->folder(QStringLiteral("runs/run-1"));
    for (int i = 0; i < 2; ++i) {
        Agentic::AgentToolTrace trace;
        trace.tool_name = QStringLiteral("repository.tool_%1").arg(i);
        // The first trace gets a duration of 0 and the second one of 1500. Zero is to be read as
        // not measured and shown as "runtime unknown", while 1500 milliseconds become "1.5 s".
        trace.duration_ms = 1500 * i;
        trace.result = QJsonObject{{"git_command", QJsonObject{{"git_args", QJsonArray{"status", "--short"}}}}};
        trace.error_summary = QStringLiteral("<b>e</b>");
        result.tool_traces << trace;
    }
    AgentChatWidgetProbe::appendAssistantCard(panel, result);
    // The checks on the dialog are in the hook and would be skipped without a trace if no dialog
    // were opened. The flag, checked after the click, makes that a failure. An ASSERT inside the
    // hook leaves only the hook.
    bool looked = false;
    prompts.onExec = [&](QDialog* dialog) {
        looked = true;
        auto* tabs = dialog->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->count(), 3);
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("Overview"));
        EXPECT_EQ(tabs->tabText(1), QStringLiteral("Tools"));
        EXPECT_EQ(tabs->tabText(2), QStringLiteral("Evidence JSON"));
        auto* table = qobject_cast<QTableWidget*>(tabs->widget(1));
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rowCount(), 2);
        EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("runtime unknown"));
        EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("1.5 s"));
        // The command is put together from the argument list in the trace's result, with "git" in
        // front of "status" and "--short".
        EXPECT_EQ(table->item(1, 3)->text(), QStringLiteral("git status --short"));
        EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("<b>e</b>"));
        QPushButton* copy = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Copy Evidence Path"))
                copy = button;
        ASSERT_NE(copy, nullptr);
        // Emptied first, so that the path found afterwards must come from this click and not from
        // earlier content.
        QApplication::clipboard()->clear();
        copy->click();
        EXPECT_EQ(QApplication::clipboard()->text(), result.run_directory);
        // The result is still 0, which is QDialog::Rejected: copying must not accept the dialog on
        // the user's behalf.
        EXPECT_EQ(dialog->result(), 0);
        auto* evidence = qobject_cast<QTextBrowser*>(tabs->widget(2));
        ASSERT_NE(evidence, nullptr);
        EXPECT_EQ(QJsonDocument::fromJson(evidence->toPlainText().toUtf8()).object(), result.toJson());
    };
    QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("DetailsButton")), Qt::LeftButton);
    EXPECT_TRUE(looked);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Repository Agent Run Details"));
}

TEST_F(AgentChatWidgetTest, ArtifactDialogTakesPatchesByLabelAndSaysNothingChanged)
{
    ScriptedPrompts prompts;
    AgentChatWidget panel;
    panel.setRepositoryPath(home->folder(QStringLiteral("demo")));
    waitForHistory(panel);
    // The dialog is chosen by the ending of the label, whatever its case: "proposed.PATCH" gets
    // the plain text box, anything else the Markdown view. An empty label appears as "artifact" in
    // the meta line, while the status line uses the label as given.
    const struct {
        const char* label;
        const char* title;
        const char* meta;
        bool plainBox;
        const char* copy;
    } cases[] = {{"proposed.PATCH", "Review Proposed Patch", "proposed.PATCH", true, "Copy Patch"},
                 {"", "Review Approval Artifact", "artifact", false, "Copy Markdown"},
                 {"commit_plan.md", "Review Approval Artifact", "commit_plan.md", false, "Copy Markdown"}};
    for (const auto& c : cases) {
        const QByteArray content = "# Plan\n\n- step\n";
        QString copied;
        // The hook refers to the case and the variables of this turn of the loop, so a new one is
        // set for each turn and another after the loop, before the next dialog opens.
        prompts.onExec = [&](QDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QString::fromLatin1(c.title));
            EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("ApprovalArtifactMeta"))->text(), QString::fromLatin1(c.meta));
            EXPECT_EQ(dialog->findChild<QPlainTextEdit*>() != nullptr, c.plainBox);
            EXPECT_EQ(dialog->findChild<QTextBrowser*>(QStringLiteral("ApprovalArtifactMarkdown")) != nullptr, !c.plainBox);
            for (QLabel* label : dialog->findChildren<QLabel*>())
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == QString::fromLatin1(c.copy)) {
                    button->click();
                    // The clipboard is read inside the hook, right after the click. It has to hold
                    // the source of the artifact unchanged, in the Markdown case too, where the
                    // view shows a rendered form of it.
                    copied = QApplication::clipboard()->text();
                }
        };
        AgentChatWidgetProbe::showArtifact(panel, QString::fromLatin1(c.label), content);
        EXPECT_EQ(copied, QString::fromUtf8(content)) << c.label;
        EXPECT_EQ(statusText(panel),
                  QStringLiteral("Showing %1 preview. No files were changed.").arg(QString::fromLatin1(c.label)));
    }

    // A pending approval has no file name here, so the name has to follow from its action:
    // commit_current_changes gives "commit_plan.md".
    Agentic::PendingApproval pending;
    pending.action = QStringLiteral("commit_current_changes");
    pending.artifact_id = QStringLiteral("artifact-7");
    pending.proposal_markdown = QStringLiteral("# Commit plan");
    prompts.onExec = [](QDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("ApprovalArtifactMeta"))->text(), QStringLiteral("commit_plan.md"));
    };
    AgentChatWidgetProbe::reviewPending(panel, pending);
    pending.proposal_markdown.clear();
    // With neither a proposal nor a run id there is nothing to show and no run to ask for it. The
    // artifact id alone, still set, is not enough, and the status line has to say so.
    pending.run_id.clear();
    AgentChatWidgetProbe::reviewPending(panel, pending);
    EXPECT_EQ(statusText(panel), QStringLiteral("No approval artifact is available to preview."));
}

TEST_F(AgentChatWidgetTest, ArtifactMarkdownTakesNothingFromHtmlLoadsNothingAndFollowsNoLink)
{
    ScriptedPrompts prompts;
    AgentChatWidget panel;
    panel.setRepositoryPath(home->folder(QStringLiteral("demo")));
    waitForHistory(panel);
    // A real picture at a real path, so that a request for it could succeed and the refusal is not
    // just the effect of an absent file.
    const QString secret = home->folder(QStringLiteral("private")) + QStringLiteral("/picture.png");
    QImage(4, 4, QImage::Format_RGB32).save(secret);
    // Four ways to point outside: an HTML image, an HTML link, a Markdown image and a Markdown
    // link. Only the last may become an active element, and that one must not lead anywhere when
    // clicked.
    const QByteArray content = QStringLiteral("# Plan\n\n<img src=\"file://%1\">\n\n<a href=\"https://example.com\">site</a>\n\n"
                                              "![x](file://%1)\n\n[local](file://%1)\n")
                                   .arg(secret)
                                   .toUtf8();
    bool looked = false;
    prompts.onExec = [&](QDialog* dialog) {
        looked = true;
        auto* view = dialog->findChild<Agentic::AgentMarkdownView*>(QStringLiteral("ApprovalArtifactMarkdown"));
        ASSERT_NE(view, nullptr);
        // The dialog is sized, shown and grabbed so that the document is really laid out and
        // painted. An image in a document is asked for at that stage, so counting requests without
        // it would prove little.
        dialog->resize(860, 620);
        dialog->show();
        (void)dialog->grab();
        const QString text = view->toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("<img src=\"file://"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("<a href=\"https://example.com\">site</a>")));
        // Every fragment of every block is visited, so an image or a link is found wherever the
        // document puts it. The image check also covers the Markdown image, which must not be
        // turned into one.
        int anchors = 0;
        QTextCursor link;
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                EXPECT_FALSE(it.fragment().charFormat().isImageFormat());
                if (it.fragment().charFormat().isAnchor()) {
                    ++anchors;
                    EXPECT_EQ(it.fragment().charFormat().anchorHref(), QStringLiteral("file://") + secret);
                    link = QTextCursor(view->document());
                    // One character into the link and not at its very start, where the cursor's
                    // rectangle could lie on the border of the text before it and the click would
                    // miss.
                    link.setPosition(it.fragment().position() + 1);
                }
            }
        EXPECT_EQ(anchors, 1); // only the Markdown link, none from HTML
        EXPECT_EQ(view->resourceRequests(), 0);
        ASSERT_FALSE(link.isNull());
        // Following a link would set a source or replace the document. The empty source and the
        // unchanged HTML together show that the click did neither. The rectangle of the cursor is
        // in viewport coordinates, so the click goes to the viewport and not to the view.
        const QString before = view->toHtml();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(link).center());
        EXPECT_TRUE(view->source().isEmpty());
        EXPECT_EQ(view->toHtml(), before);
        dialog->hide();
    };
    AgentChatWidgetProbe::showArtifact(panel, QStringLiteral("plan.md"), content);
    EXPECT_TRUE(looked);
}

} // namespace

namespace {

// The times of request and decision differ on purpose: the meta line of a card then tells which of
// the two events it was taken from. The id has 40 digits, of which the cards are to show the first
// twelve, "0123456789ab".
const QString requestTime = QStringLiteral("2026-03-05T14:07:09.123Z");
const QString decisionTime = QStringLiteral("2026-03-05T15:30:00.000Z");
const QString fullSha = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

QJsonObject requestEvent(const QJsonObject& data)
{
    // The ids and the time are fixed. Tests that need several events in one run, or another run
    // id, replace these keys with insert on the returned object.
    return QJsonObject{{"id", "evt-request"}, {"run_id", "run-1"}, {"type", "approval.requested"},
                       {"timestamp", requestTime}, {"data", data}};
}

// A decision event; `marks` are further keys of its data (what the desktop adds to its own).
QJsonObject decisionEvent(const QJsonObject& decision, const QJsonObject& marks = {})
{
    // The marks go in first and the decision last, so a mark that happened to use the key
    // "decision" could not displace the real one.
    QJsonObject data = marks;
    data.insert(QStringLiteral("decision"), decision);
    return QJsonObject{{"id", "evt-decision"}, {"run_id", "run-1"}, {"type", "approval.received"},
                       {"timestamp", decisionTime}, {"data", data}};
}

// What a card shows, from its title down to its buttons: the rows between the meta line and the
// buttons by object name, the buttons by caption with "(off)" when disabled.
struct ShownCard {
    QString title, status, meta;
    QStringList rows, buttons;
};

ShownCard shown(QFrame* card)
{
    // Reads the card by position: the first three items must be the labels for title, status and
    // meta line. A nested layout adds its buttons and no row name; each other widget counts as a
    // row. A card with a changed item order therefore fails in the texts, even if all its widgets
    // are there.
    ShownCard shown;
    auto* layout = card->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        if (auto* row = layout->itemAt(i)->layout()) {
            for (int j = 0; j < row->count(); ++j)
                if (auto* button = qobject_cast<QPushButton*>(row->itemAt(j)->widget()))
                    shown.buttons << button->text() + (button->isEnabled() ? QString() : QStringLiteral(" (off)"));
            continue;
        }
        auto* label = qobject_cast<QLabel*>(widget);
        if (i == 0)
            shown.title = label->text();
        else if (i == 1)
            shown.status = label->text();
        else if (i == 2)
            shown.meta = label->text();
        else
            shown.rows << widget->objectName();
    }
    return shown;
}

} // namespace

TEST_F(AgentChatWidgetTest, RecordedApprovalCardsTellWhatWasProposedAndDecided)
{
    using Agentic::formatAgentTimestamp;
    // The expected times pass through the same formatter as the cards, so the test does not depend
    // on the time zone of the machine.
    const QString asked = formatAgentTimestamp(requestTime);
    const QString decided = formatAgentTimestamp(decisionTime);
    // The message has blanks around it and a line break at the end, to show that the card trims
    // it: the box is to hold "feat: from the plan". The counts go with the extra ApprovalStatus
    // row of a decided commit card.
    const QJsonObject commitData{{"action", "commit_current_changes"}, {"approval_id", "commit_current_changes"},
                                 {"commit_message", " feat: from the plan \n"}, {"staged_count", 0},
                                 {"modified_count", 2}, {"untracked_count", 1}};
    // Without the three counts an approved commit shows its message box but no ApprovalStatus row.
    QJsonObject noCounts = commitData;
    noCounts.remove(QStringLiteral("staged_count"));
    noCounts.remove(QStringLiteral("modified_count"));
    noCounts.remove(QStringLiteral("untracked_count"));
    QJsonObject blankMessage = commitData;
    blankMessage.insert(QStringLiteral("commit_message"), QStringLiteral("  "));
    QJsonObject emptyAction = commitData;
    // An empty action is not the same as an absent one. Here the title still says Commit, through
    // the approval id, but the risk is the general live_repository_mutation. When the key is
    // absent, as in the stage case, the approval id supplies the risk too. A risk that is present
    // but empty is shown empty.
    emptyAction.insert(QStringLiteral("action"), QString());
    const QString commitRisk = QStringLiteral("live_repository_commit");
    // The usual start of the button row; each case adds the disabled button that tells its state.
    // A blank prompt leaves nothing to run again, so the patch case lists Review without Re-run.
    const QStringList rerun{"Review", "Re-run"};
    // Each case pairs a request and an optional decision with the card wanted. A decision without
    // "approved" counts as a rejection, and one without a commit id claims no more than that the
    // execution was recorded. Actions match by exact case, so "Commit_Current_Changes" becomes a
    // patch card.
    const struct Case {
        const char* name;
        QJsonObject data;
        QJsonObject decision; // empty: undecided
        QString prompt;
        ShownCard want;
        // The marks change the wording after a decision: a live action still "running" gives the
        // notice that the outcome was not saved, and a submission still "pending" adds the button
        // "Send Decision Again", which "sent" does not.
        QJsonObject marks = {}; // further keys of the decision's data
    } cases[] = {
        {"pending push",
         {{"action", "push_current_branch"}, {"approval_id", "push_current_branch"}},
         {},
         QStringLiteral("push my commits"),
         {"Push Approval Pending", "Approval is still pending. No commits have been pushed.",
          asked + "  |  approval id: push_current_branch  |  risk: live_repository_push", {}, rerun + QStringList{"Pending (off)"}}},
        {"decision without approved",
         commitData,
         QJsonObject{{"mode", "native_direct_applied"}},
         QStringLiteral("commit"),
         {"Commit Rejected", "Rejected by user. No files were changed.",
          decided + "  |  approval id: commit_current_changes  |  risk: " + commitRisk,
          {"ApprovalStatus", "ApprovalCommitMessage"}, rerun + QStringList{"Rejected (off)"}}},
        {"approved commit with a full id",
         noCounts,
         QJsonObject{{"approved", true}, {"commit_sha", fullSha}, {"commit_message", " fix: as committed "}},
         QStringLiteral("commit"),
         {"Commit Approved", "Approved by user and committed locally as 0123456789ab.",
          decided + "  |  approval id: commit_current_changes  |  risk: " + commitRisk, {"ApprovalCommitMessage"},
          rerun + QStringList{"Approved (off)"}}},
        {"approved commit without an id",
         commitData,
         QJsonObject{{"approved", true}},
         QStringLiteral("commit"),
         {"Commit Approved", "Approved by user. Commit execution was recorded.",
          decided + "  |  approval id: commit_current_changes  |  risk: " + commitRisk,
          {"ApprovalStatus", "ApprovalCommitMessage"}, rerun + QStringList{"Approved (off)"}}},
        {"blank message, counts present",
         blankMessage,
         {},
         QStringLiteral("commit"),
         {"Commit Approval Pending", "Approval is still pending. No commit has been created.",
          asked + "  |  approval id: commit_current_changes  |  risk: " + commitRisk, {}, rerun + QStringList{"Pending (off)"}}},
        {"action present as an empty text",
         emptyAction,
         {},
         QStringLiteral("commit"),
         {"Commit Approval Pending", "Approval is still pending. No commit has been created.",
          asked + "  |  approval id: commit_current_changes  |  risk: live_repository_mutation", {},
          rerun + QStringList{"Pending (off)"}}},
        {"approved push with an empty result",
         {{"action", "push_current_branch"}, {"approval_id", "push-7"}, {"risk", "remote_write"}},
         QJsonObject{{"approved", true}, {"push_result", ""}},
         QStringLiteral("push"),
         {"Push Approved", "Approved by user. Push execution was recorded.",
          decided + "  |  approval id: push-7  |  risk: remote_write", {}, rerun + QStringList{"Approved (off)"}}},
        {"approved unstage with a present empty risk",
         {{"action", "unstage_added_files"}, {"approval_id", "unstage_added_files"}, {"risk", ""}, {"target_count", 2}},
         QJsonObject{{"approved", true}, {"unstage_result", "2 newly added file(s)"}},
         QStringLiteral("unstage"),
         {"Unstage Approved", "Approved by user and unstaged 2 newly added file(s).",
          decided + "  |  approval id: unstage_added_files  |  risk: ", {"ApprovalStatus"}, rerun + QStringList{"Approved (off)"}}},
        {"stage by its approval id",
         {{"approval_id", "stage_missing_files"}},
         QJsonObject{{"approved", false}},
         QStringLiteral("stage"),
         {"Stage Rejected", "Rejected by user. No new files were staged.",
          decided + "  |  approval id: stage_missing_files  |  risk: live_repository_index_mutation", {"ApprovalStatus"},
          rerun + QStringList{"Rejected (off)"}}},
        {"approved patch, blank prompt",
         {{"action", "apply_proposed_patch"}, {"approval_id", "patch-1"}},
         QJsonObject{{"approved", true}},
         QStringLiteral(" \n "),
         {"Patch Approval Recorded", "Approved by user as record-only. No live patch was applied.",
          decided + "  |  approval id: patch-1  |  risk: live_repository_mutation", {},
          QStringList{"Review", "Approved (off)"}}},
        {"unknown action, no time",
         {{"action", "Commit_Current_Changes"}, {"approval_id", "x"}},
         {},
         QStringLiteral("commit"),
         {"Patch Approval Pending", "Approval is still pending. No patch has been applied.",
          asked + "  |  approval id: x  |  risk: live_repository_mutation", {}, rerun + QStringList{"Pending (off)"}}},
        {"a commit still running when the program ended",
         commitData,
         QJsonObject{{"approved", true}, {"commit_message", " fix: as committed "}},
         QStringLiteral("commit"),
         {"Commit Approved", "Approved by user. Brantel ended before the commit's outcome was saved: check the repository.",
          decided + "  |  approval id: commit_current_changes  |  risk: " + commitRisk,
          {"ApprovalStatus", "ApprovalCommitMessage"}, rerun + QStringList{"Approved (off)"}},
         {{"live_action_state", "running"}}},
        {"a rejection the agent server did not take",
         {{"action", "push_current_branch"}, {"approval_id", "push-8"}},
         QJsonObject{{"approved", false}},
         QStringLiteral("push"),
         {"Push Rejected", "Rejected by user. No commits were pushed. AgentServer has not recorded this decision yet.",
          decided + "  |  approval id: push-8  |  risk: live_repository_push", {},
          rerun + QStringList{"Rejected (off)", "Send Decision Again"}},
         {{"server_submission", "pending"}}},
        {"a rejection the agent server took",
         {{"action", "push_current_branch"}, {"approval_id", "push-9"}},
         QJsonObject{{"approved", false}},
         QStringLiteral("push"),
         {"Push Rejected", "Rejected by user. No commits were pushed.",
          decided + "  |  approval id: push-9  |  risk: live_repository_push", {}, rerun + QStringList{"Rejected (off)"}},
         {{"server_submission", "sent"}}},
    };
    AgentChatWidget panel;
    panel.setRepositoryPath(home->folder(QStringLiteral("recorded")));
    waitForHistory(panel);
    AgentChatWidgetProbe::clearEmptyState(panel);
    for (const Case& c : cases) {
        // The cases share one panel and their cards pile up, so the one just added is the last in
        // the layout. An empty object stands for no decision and leaves the card pending.
        AgentChatWidgetProbe::appendRecorded(panel, requestEvent(c.data),
                                             c.decision.isEmpty() ? QJsonObject() : decisionEvent(c.decision, c.marks),
                                             c.prompt);
        QFrame* card = qobject_cast<QFrame*>(cardWidgets(panel).last());
        ASSERT_NE(card, nullptr) << c.name;
        EXPECT_EQ(card->objectName(), QStringLiteral("ApprovalCard"));
        const ShownCard got = shown(card);
        EXPECT_EQ(got.title, c.want.title) << c.name;
        EXPECT_EQ(got.status, c.want.status) << c.name;
        EXPECT_EQ(got.meta, c.want.meta) << c.name;
        EXPECT_EQ(got.rows, c.want.rows) << c.name;
        EXPECT_EQ(got.buttons, c.want.buttons) << c.name;
        if (auto* box = card->findChild<QPlainTextEdit*>(QStringLiteral("ApprovalCommitMessage"))) {
            EXPECT_TRUE(box->isReadOnly());
            EXPECT_EQ(box->height(), 78);
            // The message in the decision goes before the one in the request, since it is what was
            // committed in the end: " fix: as committed " wins over " feat: from the plan ", and
            // both are shown trimmed.
            EXPECT_EQ(box->toPlainText(), c.decision.contains(QStringLiteral("commit_message")) ? QStringLiteral("fix: as committed")
                                                                                              : QStringLiteral("feat: from the plan"))
                << c.name;
        }
    }
    // A recorded time that does not read as one.
    AgentChatWidgetProbe::appendRecorded(panel, QJsonObject{{"data", QJsonObject{{"approval_id", "p"}}}}, {}, QString());
    // This event has no timestamp at all and no decision to lend one, so the meta line starts with
    // the text for an unknown time.
    EXPECT_TRUE(shown(qobject_cast<QFrame*>(cardWidgets(panel).last())).meta.startsWith(QStringLiteral("Unknown time  |  ")));
}

TEST_F(AgentChatWidgetTest, RecordedCardReviewOpensTheSavedPlanOrSaysThereIsNone)
{
    ScriptedPrompts prompts;
    AgentChatWidget panel;
    panel.setRepositoryPath(home->folder(QStringLiteral("review")));
    waitForHistory(panel);
    QStringList opened;
    prompts.onExec = [&](QDialog* dialog) {
        opened << dialog->findChild<QLabel*>(QStringLiteral("ApprovalArtifactMeta"))->text();
    };
    // Adds an undecided recorded card and presses its own Review button. The search is limited to
    // the last card because the earlier ones stay in the panel with buttons of the same caption.
    const auto review = [&](const QJsonObject& event) {
        AgentChatWidgetProbe::appendRecorded(panel, event, {}, QStringLiteral("commit"));
        for (QPushButton* button : cardWidgets(panel).last()->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Review"))
                button->click();
    };
    // The name of the plan comes from the action, unless the event gives a file name, which is
    // trimmed: " fix.diff " becomes "fix.diff". In the third event the approval id stands in for
    // the absent action and leads to "proposed.patch".
    review(requestEvent({{"action", "commit_current_changes"}, {"proposal_markdown", "# Commit plan\n"}}));
    review(requestEvent({{"action", "apply_proposed_patch"}, {"artifact_filename", " fix.diff "}, {"proposal_markdown", "x"}}));
    review(requestEvent({{"approval_id", "apply_proposed_patch"}, {"proposal_markdown", "x"}}));
    EXPECT_EQ(opened, QStringList({"commit_plan.md", "fix.diff", "proposed.patch"}));
    QJsonObject unsaved = requestEvent({{"action", "push_current_branch"}});
    // No proposal in the event and only a blank as run id, so there is no run whose artifact could
    // be loaded. Review must open nothing, which the unchanged count of three dialogs confirms.
    unsaved.insert(QStringLiteral("run_id"), QStringLiteral(" "));
    review(unsaved);
    EXPECT_EQ(statusText(panel), QStringLiteral("No saved approval artifact is available."));
    EXPECT_EQ(opened.size(), 3);
}

TEST_F(AgentChatWidgetTest, SavedRunsReplayTheirApprovalsAndTheNewestUndecidedOneStaysLive)
{
    const QString repo = home->folder(QStringLiteral("replayed"));
    // Writes a run with the given approval events. It differs from saveRun in that the events
    // decide what is replayed, and the question has blanks around it.
    const auto save = [&](int minute, const QJsonArray& events) {
        AgentRunResult result;
        result.ok = true;
        result.run.id = QStringLiteral("run-%1").arg(minute);
        result.run.repo_path = repo;
        result.run.status = QStringLiteral("completed");
        result.run.started_at_utc = QStringLiteral("2026-01-01T10:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0'));
        result.run.finished_at_utc = result.run.started_at_utc;
        result.thread.repo_path = repo;
        result.user_message.body = QStringLiteral("  please commit my changes ");
        result.provider_id = QStringLiteral("local_evidence");
        result.approval_events = events;
        ASSERT_FALSE(Agentic::AgentRuntimeService::writeRunBundle(result).isEmpty());
    };
    const QJsonObject commit{{"action", "commit_current_changes"}, {"approval_id", "commit_current_changes"},
                             {"commit_message", "feat: saved"}, {"source", "native_direct"}};
    QJsonObject older = requestEvent(commit);
    older.insert(QStringLiteral("id"), QStringLiteral("evt-older"));
    QJsonObject rejected = decisionEvent(QJsonObject{{"approved", false}});
    QJsonObject approved = decisionEvent(QJsonObject{{"approved", true}, {"commit_sha", fullSha}});
    // decisionEvent puts no approval id in the data, so the id of the request is added here to tie
    // each decision to it. A QJsonObject hands out copies of its values: the data must be taken
    // out, changed and inserted again, or the event would stay as it was.
    for (QJsonObject* decision : {&rejected, &approved}) {
        QJsonObject data = decision->value(QStringLiteral("data")).toObject();
        data.insert(QStringLiteral("approval_id"), QStringLiteral("commit_current_changes"));
        decision->insert(QStringLiteral("data"), data);
    }
    // The first run's request was rejected, then approved: the later decision holds. The last
    // run's older request is undecided but not the newest, so it is a recorded card too.
    save(1, QJsonArray{older, rejected, approved});
    // Two requests for the same action in one run, with no decision for either. They differ in
    // event id and approval id, so that one cannot be taken for the other.
    QJsonObject stale = requestEvent({{"action", "push_current_branch"}, {"approval_id", "push-1"}});
    stale.insert(QStringLiteral("id"), QStringLiteral("evt-stale"));
    QJsonObject newest = requestEvent({{"action", "push_current_branch"}, {"approval_id", "push-2"}});
    newest.insert(QStringLiteral("id"), QStringLiteral("evt-newest"));
    save(2, QJsonArray{stale, newest});

    AgentChatWidget panel;
    panel.setRepositoryPath(repo);
    waitForHistory(panel);
    const QList<QFrame*> cards =
        child<QWidget>(panel, "ConversationContainer")->findChildren<QFrame*>(QStringLiteral("ApprovalCard"));
    // One card for the first run, where the request and its two decisions fold into one, and two
    // for the second. The captions tell the kinds apart: "Pending" is a recorded card, "Required"
    // the live one, which alone has Approve and Reject enabled.
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(shown(cards[0]).title, QStringLiteral("Commit Approved"));
    EXPECT_EQ(shown(cards[0]).status, QStringLiteral("Approved by user and committed locally as 0123456789ab."));
    EXPECT_EQ(shown(cards[1]).title, QStringLiteral("Push Approval Pending"));
    EXPECT_EQ(shown(cards[2]).title, QStringLiteral("Push Approval Required"));
    EXPECT_EQ(shown(cards[2]).buttons, QStringList({"Review", "Re-run", "Approve", "Reject"}));
    EXPECT_EQ(statusText(panel), QStringLiteral("Loaded 2 saved repository runs."));
}

TEST_F(AgentChatWidgetTest, RecordOnlyDecisionsAreSubmittedOnlyForAServerRunWithItsId)
{
    AgentChatWidget panel;
    panel.setRepositoryPath(home->folder(QStringLiteral("record-only")));
    waitForHistory(panel);
    QStringList submitted;
    // Both outcomes are collected, because a submission counts here whether or not a server
    // answers: each one ends in either a failure or a confirmation. An entry may thus be the name
    // of an operation or a run id.
    Agentic::AgentServerClient* client = &AgentChatWidgetProbe::serverClient(panel);
    QObject::connect(client, &Agentic::AgentServerClient::requestFailed, &panel,
                     [&](const QString& operation) { submitted << operation; });
    QObject::connect(client, &Agentic::AgentServerClient::approvalSubmitted, &panel,
                     [&](const QString& runId) { submitted << runId; });
    // A decision is sent only if the source is agent_server and the run id is not blank. The first
    // case fails on the source, the second on the id, and the third meets both.
    const struct {
        const char* source;
        const char* runId;
        bool approve;
    } cases[] = {{"native_direct", "run-1", true}, {"agent_server", "  ", false}, {"agent_server", "run-2", true}};
    for (const auto& c : cases) {
        QJsonObject event = requestEvent({{"action", "apply_proposed_patch"}, {"approval_id", "patch-1"}, {"source", c.source}});
        event.insert(QStringLiteral("run_id"), QLatin1String(c.runId));
        // Shown as a live card, not as a recorded one, so that its Approve and Reject buttons can
        // be clicked.
        AgentChatWidgetProbe::present(panel, event);
        QFrame* card = qobject_cast<QFrame*>(cardWidgets(panel).last());
        for (QPushButton* button : card->findChildren<QPushButton*>())
            if (button->text() == QLatin1String(c.approve ? "Approve" : "Reject"))
                button->click();
        // The text depends on the button alone. It is the same whether the decision goes to the
        // server or stays local, so it cannot serve to tell the cases apart; the collected signals
        // do that.
        EXPECT_EQ(card->findChildren<QLabel*>(QStringLiteral("ApprovalStatus")).value(0)->text(),
                  c.approve ? QStringLiteral("Recording approval only. No live patch will be applied.")
                            : QStringLiteral("Recording rejection. No files will be changed."));
    }
    // The requests are answered in order: once the third one's answer is in, the first two sent nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, 30000));
    // Only the number is compared, since the text of the entry depends on whether the request
    // failed or was confirmed. On failure the message lists all entries.
    EXPECT_EQ(submitted.size(), 1) << submitted.join(QLatin1Char(',')).toStdString();
}
