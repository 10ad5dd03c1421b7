/*
 * Drives the license window in its three modes, first run, preview and view only, and checks what
 * it shows, how it can be left and what Save Copy writes. The fixture replaces the outside world:
 * scripted prompts answer the questions and record their titles, and a hook records the exit
 * status where the window would end the process. A test therefore queues its answers first, then
 * builds the window and acts on it through real clicks and keys. The results are read from the
 * window's accepted and declined flags, the recorded titles and the recorded statuses.
 */
#include "LicenseAgreementWindow.h"
#include "AppTestSupport.h"
#include "ProcessEnd.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>

// The agreement page's resource, compiled into the shell library.
extern int qInitResources_brantel_agreement();
extern int qCleanupResources_brantel_agreement();

using namespace brantel;

namespace {

QString labelText(const QWidget& window, const char* name) {
    const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    // A missing label gives a readable marker, so the comparison fails with the name in its
    // message and no null pointer is followed.
    return label ? label->text() : QString("<missing " + QString::fromLatin1(name) + ">");
}

// Keeps the order in which findChildren returns the buttons, so comparing with a list checks their
// order as well as their texts.
QStringList buttonTexts(const QWidget& window) {
    QStringList texts;
    for (const QPushButton* button : window.findChildren<QPushButton*>())
        texts << button->text();
    return texts;
}

class AgreementWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With the hook in place, a path that ends the process leaves a status in endStatuses and
        // the test goes on to check it. The lambda holds the fixture's address, so TearDown has to
        // remove it before the fixture is destroyed.
        setProcessEndHook([this](int status) { endStatuses.push_back(status); });
    }
    void TearDown() override { setProcessEndHook({}); }

    QStringList shownTitles() const {
        QStringList titles;
        for (const auto& item : prompts.shown)
            titles << item.title;
        return titles;
    }

    // Members are built from top to bottom and destroyed in reverse, so the home folder exists
    // before the application object and outlives it.
    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
    std::vector<int> endStatuses;
};

TEST_F(AgreementWindowTest, ModesSetTitlesAndButtons) {
    const QString firstRunSubtitle =
        "Please review and accept the Brantel Desktop license agreement before continuing.";
    struct Row {
        bool viewOnly;
        bool preview;
        QString title, legalTitle, subtitle;
        QStringList buttons;
        // Minimum width of the last button in the row, which is the accepting one or, in the
        // view-only window, Close.
        int acceptWidth;
    };
    // Preview repeats the first-run texts and buttons exactly. The two modes differ in what
    // happens on leaving, which LeavingTheWindow covers.
    const std::vector<Row> rows = {
        {false,
         false,
         "Welcome to Brantel",
         "One quick agreement",
         firstRunSubtitle,
         {"Save Copy", "Decline", "Accept and Continue"},
         210},
        {false,
         true,
         "Welcome to Brantel",
         "One quick agreement",
         firstRunSubtitle,
         {"Save Copy", "Decline", "Accept and Continue"},
         210},
        {true,
         false,
         "Brantel License Agreement",
         "License agreement",
         "This is the current Brantel Desktop license agreement.",
         {"Save Copy", "Close"},
         150},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title.toStdString() + (row.preview ? " preview" : ""));
        LicenseAgreementWindow window(nullptr, row.viewOnly, row.preview);
        EXPECT_EQ(window.windowTitle(), row.title);
        EXPECT_EQ(labelText(window, "legalTitle"), row.legalTitle);
        EXPECT_EQ(labelText(window, "legalSubtitle"), row.subtitle);
        EXPECT_EQ(labelText(window, "heroTitle"), "Welcome to Brantel");
        EXPECT_EQ(buttonTexts(window), row.buttons);
        EXPECT_EQ(test::buttonWithText(window, row.buttons.last())->minimumWidth(), row.acceptWidth);
        // A new window holds no choice yet; a caller can tell "not decided" from both answers
        // because the flags are separate.
        EXPECT_FALSE(window.accepted);
        EXPECT_FALSE(window.declined);
    }
}

TEST_F(AgreementWindowTest, WelcomePanelShowsTheProgramIconAndThePicture) {
    LicenseAgreementWindow window(nullptr, false, false);
    QList<QSize> pictures;
    // Most labels hold only text and give a null pixmap, so the list keeps just the two pictures,
    // in child order.
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            pictures << label->pixmap().size();
    EXPECT_EQ(pictures, QList<QSize>({QSize(70, 70), QSize(420, 148)}));
    QStringList features;
    for (const QLabel* label : window.findChildren<QLabel*>("featureText"))
        features << label->text();
    EXPECT_EQ(features.size(), 3);
}

TEST_F(AgreementWindowTest, DateIsFilledInWithEnglishMonthNames) {
    // A German default makes a date formatted with the default locale stand out: in March it would
    // read "März" where the agreement needs "March". The default is changed back right after
    // construction, which is when the text is filled in.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LicenseAgreementWindow window(nullptr, true, false);
    QLocale::setDefault(QLocale::system());
    const QString text = window.findChild<QTextEdit*>()->toPlainText();
    const QString today =
        QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate::currentDate(), "MMMM dd, yyyy");
    EXPECT_TRUE(text.contains(today)) << text.toStdString();
    // The placeholder's name must be gone from the text, not merely joined by the date.
    EXPECT_FALSE(text.contains("EffectiveDate"));
    EXPECT_TRUE(text.contains("License Agreement"));
}

TEST_F(AgreementWindowTest, MissingPageShowsTheErrorAndStillAccepts) {
    // The page is read in the constructor, so the resource needs to be missing only while the
    // window is built. It is restored before the checks, and the error text stays.
    qCleanupResources_brantel_agreement();
    LicenseAgreementWindow window(nullptr, false, false);
    qInitResources_brantel_agreement();
    EXPECT_EQ(window.findChild<QTextEdit*>()->toPlainText(), "Error loading EULA content.");
    window.show();
    QTest::mouseClick(test::buttonWithText(window, "Accept and Continue"), Qt::LeftButton);
    EXPECT_TRUE(window.accepted);
    EXPECT_FALSE(window.isVisible());
    // Accepting closes the window without ending the process, even when the page could not be
    // loaded.
    EXPECT_TRUE(endStatuses.empty());
}

// What each way of leaving the window does, by mode: how the user leaves, what the scripted
// questions answer, and what follows.
TEST_F(AgreementWindowTest, LeavingTheWindow) {
    // Accept stands for the last button, which is Close in the view-only window. Frame is the
    // window's own close, and Escape is the key pressed in the text.
    enum class Leave { Accept, Decline, Frame, Escape };
    struct Row {
        const char* name;
        bool viewOnly;
        bool preview;
        Leave leave;
        // The answers are queued before the window is left, and prompted lists the titles expected
        // in return. A notice such as "License Declined" is listed there but needs no answer.
        std::vector<QMessageBox::StandardButton> answers;
        QStringList prompted;
        bool stillOpen;
        bool accepted;
        bool declined;
        std::vector<int> ended;
    };
    // In first run the Decline button shows a notice, sets declined and ends the process with 0.
    // Frame and Escape ask first: No keeps the window open, while Yes ends with 0 and leaves
    // declined false. Preview and view-only windows close without a prompt and never end the
    // process, and view-only sets neither flag.
    const std::vector<Row> rows = {
        {"first-run accept", false, false, Leave::Accept, {}, {}, false, true, false, {}},
        {"first-run decline",
         false,
         false,
         Leave::Decline,
         {},
         {"License Declined"},
         false,
         false,
         true,
         {0}},
        {"first-run frame, No",
         false,
         false,
         Leave::Frame,
         {QMessageBox::No},
         {"Decline License"},
         true,
         false,
         false,
         {}},
        {"first-run frame, Yes",
         false,
         false,
         Leave::Frame,
         {QMessageBox::Yes},
         {"Decline License"},
         false,
         false,
         false,
         {0}},
        {"first-run Escape, No",
         false,
         false,
         Leave::Escape,
         {QMessageBox::No},
         {"Decline License"},
         true,
         false,
         false,
         {}},
        {"first-run Escape, Yes",
         false,
         false,
         Leave::Escape,
         {QMessageBox::Yes},
         {"Decline License"},
         false,
         false,
         false,
         {0}},
        {"preview accept", false, true, Leave::Accept, {}, {}, false, true, false, {}},
        {"preview decline", false, true, Leave::Decline, {}, {}, false, false, true, {}},
        {"preview Escape", false, true, Leave::Escape, {}, {}, false, false, false, {}},
        {"view-only close", true, false, Leave::Accept, {}, {}, false, false, false, {}},
        {"view-only frame", true, false, Leave::Frame, {}, {}, false, false, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture is shared by all rows, so what the previous row recorded has to go first.
        prompts.shown.clear();
        endStatuses.clear();
        for (QMessageBox::StandardButton answer : row.answers)
            prompts.answer(answer);
        LicenseAgreementWindow window(nullptr, row.viewOnly, row.preview);
        window.show();
        switch (row.leave) {
        case Leave::Accept:
            QTest::mouseClick(test::buttonWithText(window, row.viewOnly ? "Close" : "Accept and Continue"), Qt::LeftButton);
            break;
        case Leave::Decline:
            QTest::mouseClick(test::buttonWithText(window, "Decline"), Qt::LeftButton);
            break;
        case Leave::Frame:
            window.close();
            break;
        case Leave::Escape:
            // The key goes where the user's focus would be; the read-only view passes it on.
            QTest::keyClick(window.findChild<QTextEdit*>(), Qt::Key_Escape);
            break;
        }
        EXPECT_EQ(shownTitles(), row.prompted);
        EXPECT_EQ(window.isVisible(), row.stillOpen);
        EXPECT_EQ(window.accepted, row.accepted);
        EXPECT_EQ(window.declined, row.declined);
        EXPECT_EQ(endStatuses, row.ended);
    }
}

TEST_F(AgreementWindowTest, QuestionOffersYesAndNoWithNoAsDefault) {
    prompts.answer(QMessageBox::No);
    LicenseAgreementWindow window(nullptr, false, false);
    window.show();
    window.close();
    // Guards the indexed access below. Comparing the whole button set also rules out an additional
    // button such as Cancel.
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text,
              "Are you sure you want to decline the license?\nThe application will close.");
    EXPECT_EQ(prompts.shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
}

// Escape during exec must not hand the caller a window that returned without a choice.
TEST_F(AgreementWindowTest, EscapeInFirstRunKeepsExecRunningUntilAccepted) {
    prompts.answer(QMessageBox::No);
    LicenseAgreementWindow window(nullptr, false, false);
    bool stayedOpen = false;
    // Fires once exec runs its event loop. The key press is handled completely, question included,
    // before the next line, so stayedOpen holds the state after No was answered. It has to be read
    // here, as accepting hides the window.
    QTimer::singleShot(0, &window, [&] {
        QTest::keyClick(window.findChild<QTextEdit*>(), Qt::Key_Escape);
        stayedOpen = window.isVisible();
        QTest::mouseClick(test::buttonWithText(window, "Accept and Continue"), Qt::LeftButton);
    });
    // If the window never closes by itself, this ends exec after five seconds and the checks below
    // fail instead of the test hanging. Both timers have the window as context, so they are
    // dropped with it.
    QTimer::singleShot(5000, &window, [&] { window.done(QDialog::Rejected); }); // deadline
    window.exec();
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(window.accepted);
    EXPECT_EQ(shownTitles(), QStringList{"Decline License"});
}

TEST_F(AgreementWindowTest, SaveCopyWritesThePlainText) {
    const QString target = home.path() + "/eula.txt";
    const QString blocked = home.path() + "/missing-folder/eula.txt";
    struct Row {
        QString chosen;
        QStringList prompted;
    };
    // The target can be written, the blocked path lies in a folder that does not exist, and the
    // null string stands for a cancelled file dialog, after which no further box appears.
    const std::vector<Row> rows = {
        {target, {"Save EULA", "File Saved"}},
        {blocked, {"Save EULA", "Save Failed"}},
        {QString(), {"Save EULA"}},
    };
    LicenseAgreementWindow window(nullptr, true, false);
    window.show();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chosen.toStdString());
        prompts.shown.clear();
        prompts.answer(row.chosen);
        QTest::mouseClick(test::buttonWithText(window, "Save Copy"), Qt::LeftButton);
        EXPECT_EQ(shownTitles(), row.prompted);
        // Saving, failing and cancelling all leave the window open, so one window serves the three
        // rows.
        EXPECT_TRUE(window.isVisible());
    }
    // Read after the last row, so this also shows that the failed and the cancelled save left the
    // first copy intact.
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), window.findChild<QTextEdit*>()->toPlainText());
}

} // namespace
