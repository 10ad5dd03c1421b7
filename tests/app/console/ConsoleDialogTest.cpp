/*
 * Drives the console dialog as a user and the log would: it types commands, logs on several
 * channels, runs the event loop and reads the pages. Messages are queued on arrival and reach a
 * page when events are processed, so most tests call processEvents() between an action and its
 * check. The log history and the status bar mirror belong to the whole process, and the fixture
 * resets what earlier tests left behind. Other tests cover the batching of page text, the window
 * setup, the startup runner and the late style sheet.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "ConsoleDialog.h"
#include "ConsoleExecutor.h"
#include "ConsolePageBatch.h"
#include "ConsoleStartupRunner.h"
#include "ConsoleTestPrint.h"
#include "ConsoleWindowSetup.h"
#include "Log.h"
#include "TempHome.h"

using namespace brantel::console;

namespace {

// Gives each test a main window with a console whose command line is visible and whose pages are
// empty. The window owns the console, so the raw pointers are valid only until TearDown.
class ConsoleDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The mirror is a process-wide switch. It is set here and again in TearDown, because one
        // test turns it off.
        setConsoleStatusMirror(true);
        window = std::make_unique<QMainWindow>();
        console = new ConsoleDialog(window.get());
        console->setCommandLineVisible(true, true);
        // Older history lines of the process belong to earlier tests.
        console->update();
        QApplication::processEvents();
        for (const char* name : {"Info", "Print", "Error", "Warning", "Debug"})
            console->pageForChannel(name)->clear();
        edit = console->findChild<QPlainTextEdit*>("consoleCommandEdit");
        // A fatal failure in SetUp keeps the test body from running, so no test uses a null edit.
        ASSERT_NE(edit, nullptr);
    }
    void TearDown() override {
        // Deletes the console along with its parent window, before the next test creates another
        // one.
        window.reset();
        setConsoleStatusMirror(true);
    }

    QString page(const char* name) const { return console->pageForChannel(name)->toPlainText(); }

    // Replaces the whole text and presses Return, which submits it. A refused text stays in the
    // edit.
    void type(const QString& text) {
        edit->setPlainText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // A member, so it is in place before SetUp creates the dialog.
    brantel::test::TempHome home;
    std::unique_ptr<QMainWindow> window;
    ConsoleDialog* console = nullptr;
    QPlainTextEdit* edit = nullptr;
};

TEST_F(ConsoleDialogTest, ChannelsReachTheirPagesThroughTheEventLoop) {
    EXPECT_EQ(currentConsoleDialog(), console);
    EXPECT_EQ(console->windowTitle(), "Console Log");
    const QTabWidget* tabs = console->findChild<QTabWidget*>("tabWidget");
    ASSERT_NE(tabs, nullptr);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles.append(tabs->tabText(i));
    EXPECT_EQ(titles, (QStringList{"Info", "Print", "Error", "Warning", "Debug"}));
    EXPECT_EQ(console->pageForChannel("Info"), console->infoPage());
    // Channel names are case-sensitive, and an unknown one gives null.
    EXPECT_EQ(console->pageForChannel("info"), nullptr);

    Vantorel::Log::info(Vantorel::Str("info line\n"));
    Vantorel::Log::warning(Vantorel::Str("warning line\n"));
    Vantorel::Log::debug(Vantorel::Str("debug line\n"));
    std::thread worker([] { Vantorel::Log::error(Vantorel::Str("worker error\n")); });
    // Once the worker has been joined, its message has been logged for certain; an empty page then
    // means that it is queued, not late.
    worker.join();
    // Even messages logged on the main thread wait for the event loop, so logging does not touch a
    // page directly.
    EXPECT_TRUE(page("Info").isEmpty());
    EXPECT_TRUE(page("Error").isEmpty());

    QApplication::processEvents();
    EXPECT_EQ(page("Info"), "info line\n");
    EXPECT_EQ(page("Warning"), "warning line\n");
    EXPECT_EQ(page("Debug"), "debug line\n");
    EXPECT_EQ(page("Error"), "worker error\n");

    console->queueMessageSlot("dropped\n", "Notify");
    for (const char* name : {"Info", "Print", "Error", "Warning", "Debug"})
        EXPECT_FALSE(page(name).contains("dropped"));
}

TEST_F(ConsoleDialogTest, StatusBarMirrorsErrorsUtf8OnOneLineUntilSwitchedOff) {
    // The line breaks of a message separate its words on the one line.
    Vantorel::Log::error(Vantorel::Str("Unable to Push to remote:\norigin\n\nbranch:main\n"));
    QApplication::processEvents();
    // The empty line between "origin" and "branch:main" leaves one space, and the final line end
    // leaves none.
    EXPECT_EQ(window->statusBar()->currentMessage(), "Unable to Push to remote: origin branch:main");
    Vantorel::Log::error(Vantorel::Str("Grüße\nmit ✓\n"));
    QApplication::processEvents();
    EXPECT_EQ(window->statusBar()->currentMessage(), QString::fromUtf8("Grüße mit ✓"));

    // Engine traces stay on their pages.
    Vantorel::Log::infof("GUIRevNode::drawIcon end type=%d\n", 1);
    Vantorel::Log::warning(Vantorel::Str("FontMap::glyph missing glyph 322 for font arial\n"));
    Vantorel::Log::debug(Vantorel::Str("debug trace\n"));
    QApplication::processEvents();
    EXPECT_EQ(window->statusBar()->currentMessage(), QString::fromUtf8("Grüße mit ✓"));
    // Shows that the traces did arrive, so the unchanged status bar is due to their channels and
    // not to a missing delivery.
    EXPECT_TRUE(page("Info").contains("GUIRevNode::drawIcon end"));

    // Switching off stops new texts but does not clear the one being shown. The error still
    // reaches its page.
    setConsoleStatusMirror(false);
    Vantorel::Log::error(Vantorel::Str("later\n"));
    QApplication::processEvents();
    EXPECT_EQ(window->statusBar()->currentMessage(), QString::fromUtf8("Grüße mit ✓"));
    EXPECT_TRUE(page("Error").endsWith("later\n"));
}

TEST_F(ConsoleDialogTest, HistoryKeepsSubmittedCommandsNewestFirstWithoutDuplicates) {
    QComboBox* box = console->inputBox();
    QSignalSpy submitted(console, &ConsoleDialog::commandSubmitted);

    type("  first  ");
    type("second");
    type("first");
    type("   \n  ");
    // Four entries but three signals: the blank one is not submitted. The others are trimmed
    // first, so "  first  " and "first" count as the same command.
    EXPECT_EQ(submitted.size(), 3);
    EXPECT_EQ(submitted.at(0).at(0).toString(), "first");

    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    // Submitting "first" again moves it to the front instead of adding a second entry.
    EXPECT_EQ(items, (QStringList{"first", "second"}));
    EXPECT_EQ(box->currentText(), "first");
    EXPECT_EQ(edit->toPlainText(), "   \n  ");

    // The refused blank text is still in the edit and would mix with the keys typed next.
    edit->clear();
    QTest::keyClicks(edit, "repo");
    // Shift+Return adds a line, while Return and Enter submit, here Enter on the keypad together
    // with Ctrl.
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(edit, "status ");
    EXPECT_EQ(edit->toPlainText(), "repo\nstatus ");
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier);
    ASSERT_EQ(submitted.size(), 4);
    // Trimming removes the space at the end but keeps the line break inside the command.
    EXPECT_EQ(submitted.last().at(0).toString(), "repo\nstatus");
    EXPECT_TRUE(edit->toPlainText().isEmpty());
}

TEST_F(ConsoleDialogTest, SubmittedCommandsRunThroughTheExecutorSlots) {
    brantel::console::ConsoleExecutor executor;
    executor.connectConsole(console);
    type("help nosuch");
    QApplication::processEvents();
    // The page shows the command itself first and then its result.
    EXPECT_EQ(page("Info"),
              "help nosuch\nNo registered command matched `nosuch`.\nTry `help` or `search nosuch`.\n");
    // With an executor connected the box is emptied after the run; without one, as in the test
    // above, the command stays in it. The history keeps the entry either way.
    EXPECT_EQ(console->inputBox()->currentText(), "");
    EXPECT_EQ(console->inputBox()->itemText(0), "help nosuch");
}

TEST_F(ConsoleDialogTest, PagesKeepTheirNewest8024Blocks) {
    QPlainTextEdit* print = console->pageForChannel("Print");
    for (int i = 0; i < 8030; ++i)
        console->queueMessageSlot(QStringLiteral("line %1\n").arg(i), "Print");
    QApplication::processEvents();
    // 8030 lines and the empty block after the last line end make 8031 blocks, so at least the 7
    // oldest must go.
    EXPECT_LE(print->document()->blockCount(), 8024);
    EXPECT_FALSE(print->toPlainText().startsWith("line 0\n"));
    EXPECT_TRUE(print->toPlainText().endsWith("line 8029\n"));
}

// Messages without line ends (one per changed file of a large status) reach the page in a few
// inserts into short lines: the work of laying them out grows with their count, not its square.
TEST_F(ConsoleDialogTest, MessagesWithoutLineEndsCostThePageLinearWork) {
    QPlainTextEdit* info = console->pageForChannel("Info");
    // Characters the page lays out again: the blocks each change touches, whole.
    qint64 laidOut = 0;
    QObject::connect(info->document(), &QTextDocument::contentsChange, [&](int position, int, int added) {
        // Walks from the block that holds the start of the change to the one that holds its end
        // and counts each in full. A short insert into a long line therefore costs the length of
        // the whole line.
        for (QTextBlock block = info->document()->findBlock(position); block.isValid() && block.position() <= position + added;
             block = block.next())
            laidOut += block.length();
    });
    const auto post = [&](int count) {
        info->clear();
        // Reset after clear(), which changes the document and would be counted too.
        laidOut = 0;
        for (int i = 0; i < count; ++i) {
            console->queueMessageSlot(QStringLiteral("File: src/module%1/file%1.cpp + 1 - 0").arg(i), "Info");
            // A message now and then is its own turn of the event loop, as from a worker.
            if (i % 500 == 0)
                QApplication::processEvents();
        }
        QApplication::processEvents();
        console->infoPage(); // a reader sees every message that arrived
        return laidOut;
    };
    const qint64 once = post(5000);
    const QString text = info->toPlainText();
    EXPECT_TRUE(text.endsWith("file4999.cpp + 1 - 0"));
    // A break can fall in the middle of "File: ", so the line ends are removed before counting.
    EXPECT_EQ(QString(text).remove(QLatin1Char('\n')).count("File: "), 5000) << "every message, broken only by line ends";
    int longest = 0;
    for (QTextBlock block = info->document()->begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length());
    // A block's length includes its separator: 4096 characters and 1.
    EXPECT_LE(longest, 4097) << "over-long lines are broken into blocks";
    EXPECT_GE(info->document()->blockCount(), text.size() / 4097);
    const qint64 fourTimes = post(20000);
    // Four times the messages should cost about four times the work. Laying out one growing line
    // again and again would cost about sixteen times, so a factor of 5 tells the two apart with
    // some room for variation.
    EXPECT_LT(fourTimes, 5 * once) << once << " characters laid out for 5,000 messages";
    EXPECT_LE(info->document()->blockCount(), 8024);
}

TEST(ConsolePageBatch, BreaksLongRunsAcrossAppendsAndKeepsTheLastLines) {
    // Lines of at most 4 characters, and at most 3 line ends kept.
    ConsolePageBatch batch(4, 3);
    batch.append("ab");
    batch.append("cdef\ngh");
    // "ab" and "cd" fill a line across two appends, so a break is put before "ef".
    EXPECT_EQ(batch.take(), "abcd\nef\ngh");
    batch.append("ij");
    batch.append("klm");
    // The page still ends in "gh", so only "ij" fits before the next break, although take() has
    // emptied the batch.
    EXPECT_EQ(batch.take(), "ij\nklm") << "the page's open line counts across batches";
    for (int i = 0; i < 10; ++i)
        batch.append(QStringLiteral("\n%1").arg(i));
    // Ten line ends came in. Keeping the last three leaves four pieces of text, and the break
    // before "6" is dropped as well.
    EXPECT_EQ(batch.take(), "6\n7\n8\n9") << "three line ends kept";
    EXPECT_TRUE(batch.isEmpty());
}

TEST_F(ConsoleDialogTest, SwitchingTabsScrollsTheShownPageToItsEnd) {
    console->show();
    QPlainTextEdit* print = console->pageForChannel("Print");
    for (int i = 0; i < 300; ++i)
        console->queueMessageSlot(QStringLiteral("line %1\n").arg(i), "Print");
    QApplication::processEvents();
    auto* tabs = console->findChild<QTabWidget*>("tabWidget");
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    // Scrolls away from the end, so that only the change of tabs can bring the page back there.
    print->verticalScrollBar()->setValue(0);
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1);
    // Without a scroll range, 0 would equal 0 and the check below would prove nothing.
    ASSERT_GT(print->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(print->verticalScrollBar()->value(), print->verticalScrollBar()->maximum());
}

TEST_F(ConsoleDialogTest, UpdateAddsOnlyHistoryLinesTheCallbackDidNotShow) {
    Vantorel::Log::info(Vantorel::Str("via callback\n"));
    Vantorel::Log::printf("print style %d\n", 7);
    // Runs while the callback's line is still queued, and once more after it was delivered.
    // Neither call may add that line a second time.
    console->update();
    QApplication::processEvents();
    console->update();
    EXPECT_EQ(page("Info").count("via callback"), 1);
    EXPECT_EQ(page("Info").count("print style 7"), 1);
    // The printf text goes to the Print page and also, once, to Info.
    EXPECT_EQ(page("Print"), "print style 7\n");
}

TEST(ConsoleWindowSetup, LeavesTheWindowHiddenWithOnlyTheCommandShellAndBindsTheBox) {
    brantel::test::TempHome home;
    QMainWindow window;
    ConsoleExecutor executor;
    ConsoleDialog* console = setUpConsoleWindow(&window, executor);
    EXPECT_EQ(console->parent(), &window);
    EXPECT_FALSE(console->isVisible());
    EXPECT_EQ(console->size(), QSize(860, 560));
    // The dialog is hidden, so isVisible() would be false for all its children. isVisibleTo()
    // tells whether a child would show along with the dialog.
    EXPECT_TRUE(console->findChild<QWidget*>("consoleCommandShell")->isVisibleTo(console));
    for (const char* hidden : {"inputBox", "label_2", "lineEdit_path", "lineEdit_username", "spinBox_port"})
        EXPECT_FALSE(console->findChild<QWidget*>(hidden)->isVisibleTo(console)) << hidden;

    console->inputBox()->setEditText("help nosuch");
    // Emitted by hand in place of a user's choice. The command that runs is the text set in the
    // box.
    emit console->inputBox()->activated(0);
    QApplication::processEvents();
    EXPECT_TRUE(console->infoPage()->toPlainText().startsWith("help nosuch\nNo registered command matched"));
}

TEST(ConsoleDialogLifetime, LinesLoggedBeforeTheConsoleArriveOnlyThroughUpdate) {
    brantel::test::TempHome home;
    Vantorel::Log::info(Vantorel::Str("before the console\n"));
    ConsoleDialog console;
    // Events alone bring nothing, because no console existed when the line was logged. It is only
    // in the history, which update() reads.
    QApplication::processEvents();
    EXPECT_FALSE(console.infoPage()->toPlainText().contains("before the console"));
    console.update();
    EXPECT_EQ(console.infoPage()->toPlainText().count("before the console"), 1);
}

TEST_F(ConsoleDialogTest, StartupRunnerPrintsWhatEachCommandLogged) {
    ConsoleExecutor executor;
    executor.connectConsole(console);
    // A full page: comparing page texts would see the whole page as new.
    for (int i = 0; i < 8100; ++i)
        console->queueMessageSlot(QStringLiteral("old %1\n").arg(i), "Info");

    // Opened here for its name and for reading later. The runner writes through a second handle,
    // which must be closed before the read so that its buffer reaches the file.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    std::FILE* out = std::fopen(file.fileName().toLocal8Bit().constData(), "w");
    ASSERT_NE(out, nullptr);
    runConsoleStartupCommands(
        [&](const Vantorel::Str& line) { return executor.executeConsoleCommand(line); }, console,
        {"help nosuch", "  ", "search zzzz-nothing", "repo status --repo https://u:pw@host/r"}, false, out);
    std::fclose(out);

    const QString written = QString::fromUtf8(file.readAll());
    // The blank command leaves no trace, not even a prompt line, and none of the 8100 old lines
    // appears. The user name and password in the repository argument are missing from both the
    // prompt line and the echo.
    EXPECT_EQ(written,
              ">>> help nosuch\n"
              "help nosuch\nNo registered command matched `nosuch`.\nTry `help` or `search nosuch`.\n"
              ">>> search zzzz-nothing\n"
              "search zzzz-nothing\nCommand Search\n==============\nQuery   : zzzz-nothing\nMatches : 0\n\n"
              "No registered commands matched the query.\n"
              ">>> repo status --repo https://host/r\n"
              "repo status --repo https://host/r\nErrors:\n- Command `repo status` is not available in "
              "this build yet.\n");
}

} // namespace

// Most starts never show the console, so its style sheets wait for the first show.
TEST(ConsoleDialogStyle, IsAppliedWhenTheDialogIsFirstShown) {
    QMainWindow window;
    auto* console = new ConsoleDialog(&window);
    QPlainTextEdit* info = console->pageForChannel("Info");
    // Checked before show(), which is the step that sets the style sheets of both the dialog and
    // the pages.
    EXPECT_TRUE(console->styleSheet().isEmpty());
    EXPECT_TRUE(info->viewport()->styleSheet().isEmpty());
    console->show();
    EXPECT_TRUE(console->styleSheet().contains("QLabel#consoleTitle"));
    EXPECT_FALSE(info->viewport()->styleSheet().isEmpty());
    // The pages take the command line's monospaced font.
    EXPECT_EQ(info->font().family(), console->findChild<QPlainTextEdit*>("consoleCommandEdit")->font().family());
}
