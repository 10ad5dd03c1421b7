/*
 * Drives CommitInspectorWidget from outside with GoogleTest: the tests find child widgets by
 * object name, click or edit them, and read the outcome from widget state, signals, the clipboard,
 * captured log lines, scripted prompts and the credentials file. The fixture gives each test fresh
 * stored credentials and short intervals before a panel is built. Settings documents and widget
 * intervals are global to the process, so tests set what they need before constructing a panel and
 * reload the stores when they want the values on disk. Several tests are tables whose rows run
 * against a new panel, so a row cannot lean on the panel state of the one before.
 */
#include "CommitInspectorWidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>

#include "AppData.h"
#include "AppTestSupport.h"
#include "HttpFake.h"
#include "CommitMessageStyle.h"
#include "IconFont.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "TempHome.h"

using brantel::ai::CommitInspectorWidget;

namespace {

// GoogleTest builds a new fixture object for each test, so the members below exist before SetUp
// runs and are gone before the next test begins.
class CommitInspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The intervals are static state of the widget class, not of a panel, so they are set
        // before any panel exists and handed back in TearDown.
        CommitInspectorWidget::setIntervalsForTesting({100, 1});
        // The name and email are left blank so that the form tests start without an identity. The
        // key is written as plain text, which lets a later save show that it gets protected on
        // disk.
        writeAppData("credentials.json", R"({"Credentials":{"name":"","email":""},"AI":{"openai_key":"sk-secret"}})");
        brantel::loadSettingsStores();
    }
    void TearDown() override { CommitInspectorWidget::setIntervalsForTesting({}); }

    static QString appDataFile(const char* name) { return QString::fromUtf8(brantel::appDataFolder().c_str()) + name; }
    // An ASSERT macro returns from the function it stands in, which is why this helper returns
    // void. The QFile closes when it goes out of scope, so the content is on disk before SetUp
    // loads the stores.
    static void writeAppData(const char* name, const QByteArray& content)
    {
        QDir().mkpath(QString::fromUtf8(brantel::appDataFolder().c_str()));
        QFile out(appDataFile(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
    }
    // Reads the document in memory, not the file; call loadSettingsStores() first to see what was
    // saved. The has() check comes first because get() can be used to set a key that was just
    // removed, so get() alone would not reveal a missing one.
    static QString credential(const char* group, const char* key)
    {
        Vantorel::DicVar* g = brantel::credentialsDocument.getVar(group);
        return g->has(key) ? brantel::toQString(g->get(key)->getValue()) : QStringLiteral("<missing>");
    }
    // The store on disk: owner-only, the key protected, and read back plain.
    void expectCredentialsFileSound()
    {
        struct stat status {};
        ASSERT_EQ(::stat(appDataFile("credentials.json").toUtf8().constData(), &status), 0);
        // The mask drops the file type bits that stat() puts in the same field, leaving just the
        // permissions.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        QFile file(appDataFile("credentials.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("sk-secret"));
        // Loading again makes the next check read the key back from the protected file and not
        // from the value already in memory.
        brantel::loadSettingsStores();
        EXPECT_EQ(credential("AI", "openai_key"), "sk-secret");
    }
    // Searches the panel's whole object tree. A function that returns a value cannot use ASSERT,
    // so a missing child is reported and null is returned; a caller that wants to stop there must
    // assert on the result.
    template <typename T> T* child(CommitInspectorWidget& panel, const char* name)
    {
        T* widget = panel.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Counts lines, not occurrences: a line holding the text twice adds one.
    static int linesWith(const brantel::test::InfoLogCapture& log, const QString& text)
    {
        int n = 0;
        for (const QString& line : log.lines())
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    static int autoRuns(const brantel::test::InfoLogCapture& log) { return linesWith(log, "Auto AI: running"); }

    // Members are built in this order and destroyed in reverse, so the home outlasts the
    // application object, the prompts and the repository folder.
    brantel::test::TempHome home;
    brantel::test::OffscreenApp app;
    brantel::test::ScriptedPrompts prompts;
    QTemporaryDir repository;
    // The trailing newline matters to tests that append to this text: what they add starts a new
    // line.
    const QString diff = "diff --git a/a.c b/a.c\n@@ -1 +1 @@\n-a\n+b\n";
};

TEST_F(CommitInspectorTest, ModesShowTheirWidgetsAsOneTable)
{
    enum Mode { View, NewCommit, Amend, Stash, AmendThenMergeCommit };
    // One row is one expectation about one widget in one mode. The two sentinels let a row check
    // visibility alone.
    struct Row {
        Mode mode;
        const char* widget;
        bool shown;
        const char* text; // null: not checked
        int editable;     // -1: not checked
    };
    // Text is compared even for hidden widgets. The View row for pushButtonAmmend, for instance,
    // expects it hidden and still captioned "Ammend".
    const Row rows[] = {
        {View, "labelCommitTitle", false, nullptr, -1},  {View, "pushButtonAi", false, nullptr, -1},
        {View, "pushButtonUndo", false, nullptr, -1},    {View, "labelCommitHeader", true, nullptr, -1},
        {View, "labelAuthor", true, nullptr, -1},        {View, "lineEditName", false, nullptr, -1},
        {View, "textEditMessage", true, nullptr, 0},     {View, "toolButtonCommit", false, nullptr, -1},
        {View, "pushButtonAmmend", false, "Ammend", -1}, {View, "labelParents", true, nullptr, -1},
        {NewCommit, "labelCommitTitle", true, "Commit", -1}, {NewCommit, "pushButtonAi", true, nullptr, -1},
        {NewCommit, "pushButtonUndo", false, nullptr, -1},   {NewCommit, "labelCommitHeader", false, nullptr, -1},
        {NewCommit, "pushButtonCopySha", false, nullptr, -1}, {NewCommit, "labelAuthor", false, nullptr, -1},
        {NewCommit, "lineEditName", true, nullptr, 1},        {NewCommit, "lineEditEmail", true, nullptr, 1},
        {NewCommit, "textEditMessage", true, nullptr, 1},     {NewCommit, "toolButtonCommit", true, "Commit", -1},
        {NewCommit, "pushButtonAmmend", false, nullptr, -1},  {NewCommit, "labelParents", false, nullptr, -1},
        {Amend, "labelCommitTitle", true, "Commit", -1}, {Amend, "pushButtonUndo", true, nullptr, -1},
        {Amend, "labelCommitHeader", true, nullptr, -1}, {Amend, "lineEditEmail", true, nullptr, 1},
        {Amend, "textEditMessage", true, nullptr, 1},    {Amend, "toolButtonCommit", false, nullptr, -1},
        {Amend, "pushButtonAmmend", true, "Ammend", -1}, {Amend, "labelParents", true, nullptr, -1},
        {Stash, "labelCommitTitle", true, "Stash 3", -1}, {Stash, "pushButtonUndo", false, nullptr, -1},
        {Stash, "pushButtonAmmend", true, "Update Stash Message", -1}, {Stash, "lineEditName", true, nullptr, 1},
        {Stash, "toolButtonCommit", false, nullptr, -1},
        // A merge in progress still completes the switch: nothing of the amend form stays usable.
        {AmendThenMergeCommit, "pushButtonUndo", false, nullptr, -1},
        {AmendThenMergeCommit, "pushButtonAmmend", false, "Ammend", -1},
        {AmendThenMergeCommit, "toolButtonCommit", true, nullptr, -1},
        {AmendThenMergeCommit, "textEditMessage", true, nullptr, 1},
    };
    QDir(repository.path()).mkpath(".git");
    // An empty file is enough here, as its content is never set. It exists for all rows, so the
    // plain modes are also checked with a merge message present.
    QFile merge(repository.path() + "/.git/MERGE_MSG");
    ASSERT_TRUE(merge.open(QIODevice::WriteOnly));
    merge.close();
    for (const Row& row : rows) {
        CommitInspectorWidget panel;
        panel.resize(400, 800);
        // isVisible() is true only when the ancestors are shown too, so without this call every
        // row expecting a visible widget would fail.
        panel.show();
        // The last argument, 2, is the count that comes back in the log line about conflicts
        // below.
        panel.setCommitDetails(repository.path(), "abc", "abcdef", "Ada", "ada@x", "msg", {"p1"}, 2);
        // Capturing starts after the details are set, so the counts cover just the mode switch.
        brantel::test::InfoLogCapture log;
        switch (row.mode) {
        case View: panel.showCommitEditor(false); break;
        case NewCommit: panel.showCommitEditor(true); break;
        case Amend: panel.showAmendEditor(); break;
        case Stash: panel.showStashEditor(3); break;
        case AmendThenMergeCommit:
            // Passing through the stash and amend editors first leaves a stash index and a changed
            // button caption to clear. The rows then expect "Ammend" again, and the index must be
            // back at -1.
            panel.showStashEditor(1);
            panel.showAmendEditor();
            panel.showCommitEditor(true);
            EXPECT_EQ(linesWith(log, "Attempting to commit repo in merge state with 2 conflicts."), 1);
            EXPECT_EQ(panel.shownStashIndex(), -1);
            break;
        }
        const std::string where = std::to_string(int(row.mode)) + " " + row.widget;
        QWidget* widget = child<QWidget>(panel, row.widget);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->isVisible(), row.shown) << where;
        if (row.text) {
            QString text;
            // QAbstractButton covers both push buttons and tool buttons. A widget of another kind
            // leaves the text empty, so a row that names one with an expected text fails.
            if (auto* label = qobject_cast<QLabel*>(widget))
                text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                text = button->text();
            EXPECT_EQ(text.toStdString(), row.text) << where;
        }
        if (row.editable >= 0) {
            // A row with editable set to 0 or 1 must name a QLineEdit or a QTextEdit, because the
            // second cast is dereferenced without a check.
            const bool readOnly = qobject_cast<QLineEdit*>(widget) ? qobject_cast<QLineEdit*>(widget)->isReadOnly()
                                                                    : qobject_cast<QTextEdit*>(widget)->isReadOnly();
            EXPECT_EQ(!readOnly, row.editable == 1) << where;
        }
    }
}

TEST_F(CommitInspectorTest, ChatButtonLabelsPasteStashAndCopies)
{
    // A new panel is built for each value after the setting is stored. The last pass leaves
    // "Enable" in place, so the panel used in the rest of this test has the chat button.
    for (const char* gate : {"", "Disable", "Enable"}) {
        brantel::settingsDocument.setString("experimental_features", gate);
        CommitInspectorWidget panel;
        EXPECT_EQ(panel.findChild<QPushButton*>("pushButtonChat") != nullptr, QByteArray(gate) == "Enable") << gate;
    }

    CommitInspectorWidget panel;
    panel.resize(400, 800);
    panel.show();
    auto* analysis = child<QTextEdit>(panel, "textEditAnalysis");
    auto* diffView = child<QTextEdit>(panel, "textEditDiff");
    ASSERT_TRUE(analysis && diffView);
    // A right click must leave the analysis in view; just the left click swaps it for the diff.
    // The same pair is then repeated on the other label.
    QTest::mouseClick(child<QLabel>(panel, "labelDiff"), Qt::RightButton);
    EXPECT_TRUE(analysis->isVisible());
    QTest::mouseClick(child<QLabel>(panel, "labelDiff"), Qt::LeftButton);
    EXPECT_FALSE(analysis->isVisible());
    EXPECT_TRUE(diffView->isVisible());
    QTest::mouseClick(child<QLabel>(panel, "labelAiAnalysis"), Qt::RightButton);
    EXPECT_TRUE(diffView->isVisible());
    QTest::mouseClick(child<QLabel>(panel, "labelAiAnalysis"), Qt::LeftButton);
    EXPECT_TRUE(analysis->isVisible());

    // Pasted or given HTML stays literal.
    panel.showCommitEditor(true);
    auto* message = child<QTextEdit>(panel, "textEditMessage");
    // The two formats carry different strings so that the result shows which one was pasted. The
    // clipboard takes ownership of this object, so it is not deleted here.
    auto* pasted = new QMimeData;
    pasted->setHtml("<b>rich</b>");
    pasted->setText("<b>plain</b>");
    QApplication::clipboard()->setMimeData(pasted);
    message->paste();
    EXPECT_EQ(message->toPlainText(), "<b>plain</b>");
    panel.setCommitDetails(repository.path(), "abc", "abcdef0123", "Ada", "ada@x", "<b>kept</b>", {}, 0);
    EXPECT_EQ(message->toPlainText(), "<b>kept</b>");
    panel.setDiffText("<i>not a tag</i>\n+x", repository.path());
    EXPECT_EQ(diffView->toPlainText(), "<i>not a tag</i>\n+x");

    QSignalSpy stash(&panel, &CommitInspectorWidget::stashReady);
    child<QAction>(panel, "actionCommitPanelStash")->trigger();
    EXPECT_EQ(stash.count(), 1);

    QTest::mouseClick(child<QPushButton>(panel, "pushButtonCopyDiff"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "<i>not a tag</i>\n+x");
    // The SHA button is hidden while a new commit is edited, so the panel goes back to viewing
    // before the click. The copy must be the long "abcdef0123", not the short "abc".
    panel.showCommitEditor(false);
    QTest::mouseClick(child<QPushButton>(panel, "pushButtonCopySha"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "abcdef0123");
}

// A diff prepared on another thread shows as setDiffText shows it: filtered of artifacts, in the
// view, copied; the next one replaces it and its document goes.
TEST_F(CommitInspectorTest, ADiffPreparedOnAnotherThreadIsShownAsAGivenOne)
{
    QDir().mkpath(repository.path() + "/.brantel");
    QFile rules(repository.path() + "/.brantel/artifact-rules.json");
    ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
    rules.write(R"({"artifactPaths":["build/"]})");
    rules.close();
    // There is no newline at the end, as the check below uses startsWith: it pins the kept section
    // but not what may follow it.
    const QString kept = "diff --git a/a.c b/a.c\n@@ -1 +1 @@\n-a\n+b";
    const QString given = kept + "\ndiff --git a/build/out.o b/build/out.o\nBinary files differ\n";

    CommitInspectorWidget panel;
    panel.show();
    auto* diffView = child<QTextEdit>(panel, "textEditDiff");
    ASSERT_TRUE(diffView);
    // The thread is joined before the lambda returns, so the captured references stay valid and
    // the result is read only after the worker has finished writing it.
    const auto prepareOnAThread = [&](const QString& text) {
        CommitInspectorWidget::PreparedDiff prepared;
        std::thread([&] { prepared = CommitInspectorWidget::prepareDiff(text, repository.path(), panel.diffFont()); })
            .join();
        return prepared;
    };

    CommitInspectorWidget::PreparedDiff first = prepareOnAThread(given);
    ASSERT_TRUE(first.document);
    // A QObject belongs to the thread that created it unless it is moved. The view may only use a
    // document of its own thread, so the prepared one must already belong to the panel's.
    EXPECT_EQ(first.document->thread(), panel.thread());
    // Taken before the move below, which empties the owning pointer. QPointer turns null when its
    // object is destroyed, and that later proves the replaced document was freed.
    const QPointer<QTextDocument> firstDocument = first.document.get();
    panel.setPreparedDiff(std::move(first), repository.path());
    EXPECT_EQ(diffView->document(), firstDocument.data());
    const QString shown = diffView->toPlainText();
    EXPECT_TRUE(shown.startsWith(kept)) << shown.toStdString();
    EXPECT_FALSE(shown.contains("diff --git a/build/out.o")) << shown.toStdString();
    EXPECT_TRUE(panel.hasValidDiff());
    QTest::mouseClick(child<QPushButton>(panel, "pushButtonCopyDiff"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), shown);

    panel.setPreparedDiff(prepareOnAThread("diff --git a/c.c b/c.c\n+c\n"), repository.path());
    EXPECT_EQ(diffView->toPlainText(), "diff --git a/c.c b/c.c\n+c\n");
    EXPECT_TRUE(firstDocument.isNull());
    panel.setDiffText(given, repository.path());
    EXPECT_EQ(diffView->toPlainText(), shown);
}

// A diff of thousands of files is kept whole and shown up to a line end near 256 KiB with a last
// line that says how much is left out: the view lays its text out on the GUI thread. Both the
// given and the prepared roads; Copy Diff copies the whole diff; a shorter one is shown whole.
TEST_F(CommitInspectorTest, AHugeDiffIsShownInPartAndCopiedWhole)
{
    QString huge;
    // Each file adds four lines and 58 characters plus three times the digits of its number, so 61
    // for file 0 and 70 for file 1000. The loop stops after 4437 files, at 307260 characters and
    // 17748 lines.
    for (int file = 0; huge.size() <= 300 * 1024; ++file)
        huge += QStringLiteral("diff --git a/f%1.txt b/f%1.txt\n@@ -1 +1,2 @@\n file %1\n+appended\n").arg(file);
    const qsizetype lines = huge.count(QLatin1Char('\n'));
    QString small = huge.left(200 * 1024);
    // Cuts back to just after the last newline, so the short diff ends on a whole line as well.
    small.truncate(small.lastIndexOf(QLatin1Char('\n')) + 1);

    CommitInspectorWidget panel;
    panel.show();
    auto* diffView = child<QTextEdit>(panel, "textEditDiff");
    ASSERT_TRUE(diffView);
    const auto checkShownInPart = [&] {
        const QString shown = diffView->toPlainText();
        const QStringList shownLines = shown.split(QLatin1Char('\n'));
        ASSERT_GE(shownLines.size(), 2);
        // The note has no newline after it, so splitting leaves it as the last element. Joining
        // the others drops the newline before the note, which is why one is added back.
        const QString note = shownLines.at(shownLines.size() - 1);
        const QString kept = shownLines.mid(0, shownLines.size() - 1).join(QLatin1Char('\n')) + QLatin1Char('\n');
        EXPECT_TRUE(huge.startsWith(kept));
        EXPECT_LE(kept.size(), 256 * 1024);
        EXPECT_GT(kept.size(), 250 * 1024);
        // The number is the total of lines less those kept. If the cut came after 3792 files,
        // 262110 characters and 15168 lines would be kept, and the note would have to say 2580.
        EXPECT_EQ(note, QStringLiteral("[%1 more lines of this diff not shown here; Copy Diff copies the whole diff.]")
                            .arg(lines - kept.count(QLatin1Char('\n'))));
        QTest::mouseClick(child<QPushButton>(panel, "pushButtonCopyDiff"), Qt::LeftButton);
        EXPECT_EQ(QApplication::clipboard()->text(), huge);
        EXPECT_TRUE(panel.hasValidDiff());
    };
    panel.setDiffText(huge, repository.path());
    checkShownInPart();
    // Showing a short diff after the huge one checks that neither the cut nor the note carries
    // over.
    panel.setDiffText(small, repository.path());
    EXPECT_EQ(diffView->toPlainText(), small);

    CommitInspectorWidget::PreparedDiff prepared;
    std::thread([&] { prepared = CommitInspectorWidget::prepareDiff(huge, repository.path(), panel.diffFont()); }).join();
    panel.setPreparedDiff(std::move(prepared), repository.path());
    checkShownInPart();
}

TEST_F(CommitInspectorTest, FormErrorsGoThroughThePromptsAndTheIdentityIsWrittenBackOnce)
{
    CommitInspectorWidget panel;
    QSignalSpy commits(&panel, &CommitInspectorWidget::commitMessageReady);
    QSignalSpy amends(&panel, &CommitInspectorWidget::ammendMessageReady);
    QSignalSpy stashes(&panel, &CommitInspectorWidget::stashMessageReady);
    auto* author = child<QLineEdit>(panel, "lineEditName");
    auto* email = child<QLineEdit>(panel, "lineEditEmail");
    auto* message = child<QTextEdit>(panel, "textEditMessage");

    panel.showCommitEditor(true);
    // The calls up to the check on three prompts each end in one refusal, and shown keeps them in
    // order. Adding a refused call here shifts the indexes used below.
    panel.commit();
    panel.showAmendEditor();
    panel.ammend();
    panel.showStashEditor(0);
    // Spaces alone count as no message. Index 0 is a real stash, so the refusal comes from the
    // text and not from the selection.
    message->setPlainText("   ");
    panel.ammend();
    ASSERT_EQ(prompts.shown.size(), 3);
    EXPECT_EQ(prompts.shown[0].title, "Invalid Input");
    // The refusal says where the identity is set.
    EXPECT_EQ(prompts.shown[0].text, "Both name and email are required to proceed with the commit. Type them above, "
                                     "or add a profile with your Author Name and Email under Settings > "
                                     "Credentials... > Profile.");
    EXPECT_EQ(prompts.shown[1].text, "Both name and email are required to proceed with the commit ammend.");
    EXPECT_EQ(prompts.shown[2].text, "A stash message is required.");
    // The message is now filled in, so only the index of -1 can cause the refusal.
    panel.showStashEditor(-1);
    message->setPlainText("new message");
    panel.ammend();
    ASSERT_EQ(prompts.shown.size(), 4);
    EXPECT_EQ(prompts.shown[3].title, "Invalid Stash");
    EXPECT_EQ(prompts.shown[3].text, "No stash is selected for message update.");
    EXPECT_EQ(commits.count() + amends.count() + stashes.count(), 0);
    panel.showStashEditor(2);
    // The same ammend() serves both editors; with a stash shown it emits the index and message
    // through stashMessageReady.
    panel.ammend();
    ASSERT_EQ(stashes.count(), 1);
    EXPECT_EQ(stashes[0][0].toInt(), 2);
    EXPECT_EQ(stashes[0][1].toString(), "new message");

    // The stored identity is replaced only when a part of it is missing.
    struct Row {
        const char* storedName;
        const char* storedEmail;
        const char* expectedName;
        const char* expectedEmail;
    };
    // The text "(null)" counts as missing, and one missing part replaces both: "(null)" with
    // "old@x" ends as "Ada" with "ada@x". The complete identity must stay last, as the checks
    // after the loop expect "Old" and "old@x" in the store.
    const Row rows[] = {
        {"", "", "Ada", "ada@x"},
        {"(null)", "old@x", "Ada", "ada@x"},
        {"Old", "(null)", "Ada", "ada@x"},
        {"Old", "old@x", "Old", "old@x"},
    };
    for (const Row& row : rows) {
        brantel::credentialsDocument.getVar("Credentials")->get("name")->setString(row.storedName);
        brantel::credentialsDocument.getVar("Credentials")->get("email")->setString(row.storedEmail);
        ASSERT_TRUE(brantel::credentialsDocument.save());
        panel.showCommitEditor(true);
        author->setText("Ada");
        email->setText("ada@x");
        // A generated message half typed is committed whole.
        panel.setGeneratedCommitMessage("  Fix the parser\n\nLonger body text.  ", true);
        // Two steps leave the message partly typed when commit() is called. The signal must still
        // carry the full text, with the outer spaces trimmed.
        panel.renderNextGeneratedCommitMessageCharacter();
        panel.renderNextGeneratedCommitMessageCharacter();
        panel.commit();
        ASSERT_FALSE(commits.isEmpty());
        EXPECT_EQ(commits.last()[0].toString(), "Fix the parser\n\nLonger body text.");
        EXPECT_EQ(commits.last()[1].toString(), "Ada");
        // Reloading drops the values in memory, so the comparison shows what commit() wrote to
        // disk. In the last row the signal carries "Ada" while the store keeps "Old".
        brantel::loadSettingsStores();
        EXPECT_EQ(credential("Credentials", "name"), row.expectedName) << row.storedName;
        EXPECT_EQ(credential("Credentials", "email"), row.expectedEmail) << row.storedEmail;
    }
    expectCredentialsFileSound();

    // The identity is reloaded into an editable form only.
    panel.showCommitEditor(false);
    // The form still holds "ada@x" from the last row while the store holds "old@x", so the two
    // outcomes can be told apart.
    panel.loadIdentityFromCredentials();
    EXPECT_EQ(email->text(), "ada@x");
    panel.showCommitEditor(true);
    panel.loadIdentityFromCredentials();
    EXPECT_EQ(email->text(), "old@x");
    EXPECT_EQ(author->text(), "Old");
}

TEST_F(CommitInspectorTest, AutomaticAiRunsOncePerSettledInput)
{
    CommitInspectorWidget panel;
    // A missing switch is created on.
    EXPECT_EQ(credential("AI", "auto_commit_ai_on_diff"), "true");
    brantel::test::InfoLogCapture log;
    // A run comes only at the end of the settle delay: once no delay runs, the count is final.
    const auto settle = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.automaticRunPending(); }, 20000));
        return autoRuns(log);
    };
    // Waits for at least the given number of runs and then settles, so an extra run makes the
    // returned count too high instead of going unnoticed.
    const auto waitForRuns = [&](int runs) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return autoRuns(log) >= runs; }, 5000));
        return settle();
    };

    for (int i = 0; i < 5; ++i) {
        // Each pass appends i newlines, which makes five different diffs in quick succession that
        // must end in a single run. The last has four, and the repeat further down rebuilds
        // exactly that text.
        panel.setDiffText(diff + QString(i, '\n'), repository.path());
        panel.setStagedFiles({"a.c"});
    }
    EXPECT_EQ(waitForRuns(1), 1);
    // The same input again: the timer runs, the key stops it.
    panel.setStagedFiles({"a.c"});
    EXPECT_EQ(settle(), 1);
    // The same diff again restarts nothing.
    panel.setDiffText(diff + QString(4, '\n'), repository.path());
    EXPECT_EQ(settle(), 1);
    // The diff is unchanged here, so the staged files alone must be enough to make the input new.
    panel.setStagedFiles({"a.c", "b.c"});
    EXPECT_EQ(waitForRuns(2), 2);

    // The host's veto stops the timer, unchecks and disables the box, writes and toggles nothing.
    auto* box = child<QCheckBox>(panel, "checkBoxAutoAi");
    ASSERT_TRUE(box->isChecked());
    // The spy is attached before the veto, so unchecking the box without a signal can be verified.
    // The stored switch must stay "true" for the same reason: the veto is not the user's choice.
    QSignalSpy toggles(box, &QCheckBox::toggled);
    panel.setStagedFiles({"c.c"});
    panel.setAutomaticAiAllowed(false);
    EXPECT_EQ(settle(), 2);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->toolTip(), "Automatic AI requests are disabled by the embedding host. "
                              "Manual analysis actions remain available.");
    EXPECT_EQ(toggles.count(), 0);
    EXPECT_EQ(credential("AI", "auto_commit_ai_on_diff"), "true");

    // Switched off in the settings: a new diff still clears the analysis view, and runs nothing.
    panel.setAutomaticAiAllowed(true);
    // setChecked(false) does nothing on a box that is already unchecked. The stored "false"
    // checked next therefore depends on the box being checked again once the veto is lifted.
    box->setChecked(false);
    EXPECT_EQ(credential("AI", "auto_commit_ai_on_diff"), "false");
    auto* analysis = child<QTextEdit>(panel, "textEditAnalysis");
    analysis->setPlainText("old review");
    // The added line makes this diff differ from the earlier ones, since an unchanged diff would
    // not restart anything. The view must be empty as soon as the call returns.
    panel.setDiffText(diff + "+more\n", repository.path());
    EXPECT_TRUE(analysis->toPlainText().isEmpty());
    EXPECT_EQ(settle(), 2);
    expectCredentialsFileSound();
}

TEST_F(CommitInspectorTest, ProviderMenuChoiceReachesTheRequestAndKeepsTheSetting)
{
    // The stored provider differs from the one picked in the menu, so the test can tell a choice
    // for one request from a change of the setting.
    brantel::credentialsDocument.getVar("AI")->get("ai_model")->setString("Claude");
    brantel::test::HttpFake openAi;
    ASSERT_TRUE(openAi.listen());
    openAi.route("POST", "/v1/chat/completions", brantel::test::HttpResponse(200, "application/json", "{}"));
    // Points the requests at the local fake, which must already be listening so that its address
    // is known.
    brantel::settingsDocument.setString("openai_base_url", openAi.baseUrl().toUtf8().constData());
    CommitInspectorWidget panel;
    panel.showCommitEditor(true);
    brantel::test::InfoLogCapture log;
    // The answer is queued before the signal is emitted because the menu opens and closes inside
    // that emit; the checks right after it do not wait.
    prompts.answer(QStringLiteral("chatGPT"));
    auto* button = child<QPushButton>(panel, "pushButtonAi");
    emit button->customContextMenuRequested(QPoint(2, 2));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].kind, "menu");
    EXPECT_EQ(prompts.shown[0].text.count('\n'), 4) << prompts.shown[0].text.toStdString();
    EXPECT_TRUE(prompts.shown[0].text.contains("[x] Claude")) << prompts.shown[0].text.toStdString();
    EXPECT_EQ(linesWith(log, "Sending request to OpenAI model "), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openAi.requests().size() == 1; }, 5000));
    EXPECT_EQ(openAi.requests()[0].headers.value("authorization"), "Bearer sk-secret");
    EXPECT_EQ(credential("AI", "ai_model"), "Claude");
    // Closed without a choice: no request.
    emit button->customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(linesWith(log, "AI generative commit message provider"), 1);
    // The empty reply opens the OpenAI box, and that is all.
    const auto boxes = [&] {
        int n = 0;
        for (const auto& shown : prompts.shown)
            n += shown.title == "OpenAI Error";
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes() == 1; }, 5000));
    // Three prompts are the two menus and one error box. The request count of one also shows that
    // the unusable reply "{}" was not retried.
    EXPECT_EQ(prompts.shown.size(), 3);
    EXPECT_EQ(openAi.requests().size(), 1);
}

TEST_F(CommitInspectorTest, IconFontHoldsThePanelGlyphs)
{
    const QFontMetrics metrics(brantel::loadFontAwesomeFont());
    // These code points lie in Unicode's private use area, where ordinary fonts have no agreed
    // glyphs, so the panel's icons depend on this font. The cast prints a missing one as a
    // hexadecimal number.
    for (char32_t glyph : {0xF2DBu, 0xF086u, 0xF0E2u, 0xF24Du, 0xF0C5u, 0xF0EBu})
        EXPECT_TRUE(metrics.inFontUcs4(glyph)) << std::hex << unsigned(glyph);
}

TEST_F(CommitInspectorTest, ValidDiffsAndSwitchSettingsAsTables)
{
    struct DiffRow {
        const char* diff;
        bool staged;
        bool valid;
    };
    // Blank text is invalid even with staged files. A "diff --git", "diff -u" or "@@" marker is
    // enough without them, and other text is valid only with them. The match is case sensitive, as
    // "Diff --git" shows.
    const DiffRow diffs[] = {
        {"", true, false},          {"  \n ", true, false},         {"diff --git a/x b/x", false, true},
        {"x\n@@ -1 +1 @@", false, true}, {"diff -u a b", false, true}, {"plain text", false, false},
        {"plain text", true, true}, {"Diff --git a/x b/x", false, false},
    };
    CommitInspectorWidget::setIntervalsForTesting({60000, 1});
    for (const DiffRow& row : diffs) {
        CommitInspectorWidget panel;
        panel.setStagedFiles(row.staged ? QStringList{"x"} : QStringList{});
        panel.setDiffText(row.diff, repository.path());
        EXPECT_EQ(panel.hasValidDiff(), row.valid) << row.diff;
    }

    struct SwitchRow {
        const char* text; // null: missing
        bool fallback;
        bool value;
    };
    // Rows with a recognized text use a fallback opposite to the expected value, so returning the
    // fallback by mistake would fail. Case and outer spaces are ignored, "(null)" gives the
    // fallback, and an unknown word such as "enabled" reads as false.
    const SwitchRow switches[] = {
        {nullptr, true, true}, {nullptr, false, false}, {"", true, true},   {"(null)", false, false},
        {"TRUE", false, true}, {" yes ", false, true},  {"On", false, true}, {"1", false, true},
        {"0", true, false},    {"enabled", true, false}, {"false", true, false},
    };
    for (const SwitchRow& row : switches) {
        Vantorel::DicVar* group = brantel::credentialsDocument.getVar("AI");
        // Removing the key first keeps the previous row's value from leaking into a row that tests
        // a missing key.
        group->remove("switch");
        if (row.text)
            group->get("switch")->setString(row.text);
        EXPECT_EQ(brantel::ai::readAiBoolSetting("switch", row.fallback), row.value) << (row.text ? row.text : "-");
    }
}

} // namespace
