// The settings window as the main window's Settings menu opens it: what its Profile page does
// with a name another profile holds, which profile it edits when two hold one name, and the
// size it opens at on a full HD screen with the identity the Account page shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "AppData.h"
#include "DicDocument.h"
#include "DicVar.h"
#include "EntryWindow.h"
#include "GlobalSettingsDialog.h"
#include "MainWindowForm.h"
#include "ScriptedPrompts.h"
#include "SecretFields.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TestPaths.h"
#include "Themes.h"

namespace {

using brantel::settings::GlobalSettingsDialog;

const QByteArray kHomeAndWork = R"({
	"Credentials":{"profile":"home","name":"Hana Home","email":"hana@home.test","http_user":"hana","http_pass":"HomePass456"},
	"CurrentProfile":"home",
	"Profiles":[
		{"profile":"work","name":"Walt Work","email":"walt@work.test","http_user":"walt","http_pass":"WorkPass123"},
		{"profile":"home","name":"Hana Home","email":"hana@home.test","http_user":"hana","http_pass":"HomePass456"}
	]
}
)";

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        brantel::test::prepareEntryWindow();
        credentialsPath = QString::fromUtf8(brantel::appDataFolder().c_str()) + "credentials.json";
        QFile file(credentialsPath);
        if (file.open(QIODevice::ReadOnly))
            before = file.readAll();
        closeSettings(); // the process's one settings window, built by an earlier test
    }
    void TearDown() override
    {
        closeSettings();
        writeCredentials(before);
        delete entry.window;
        delete entry.runtime;
        brantel::setProcessEndHook(nullptr);
    }

    void writeCredentials(const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(credentialsPath).absolutePath());
        QFile file(credentialsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        brantel::loadSettingsStores();
    }
    static GlobalSettingsDialog* settingsWindow()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<GlobalSettingsDialog*>(widget))
                return found;
        return nullptr;
    }
    static void closeSettings() { delete settingsWindow(); }
    // The main window as the entry shows it; its Settings menu opens the settings window.
    GlobalSettingsDialog* openSettings()
    {
        entry = brantel::test::showEntryWindow(QSize(1400, 900));
        entry.window->form()->actionCredentials->trigger();
        QApplication::processEvents();
        GlobalSettingsDialog* dialog = settingsWindow();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    static void showPage(GlobalSettingsDialog* dialog, const char* name)
    {
        dialog->pageList()->setCurrentRow(static_cast<int>(GlobalSettingsDialog::pageNames().indexOf(name)));
        QApplication::processEvents();
    }
    template <typename T> static T* child(GlobalSettingsDialog* dialog, const char* name)
    {
        T* found = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // "name/http_user/http_pass" of each stored profile and of "Credentials", as the file holds them.
    QStringList stored() const
    {
        Vantorel::DicDocument document;
        brantel::useCredentialsProtection(document);
        document.load(Vantorel::Str(credentialsPath.toUtf8().constData()));
        const auto line = [](Vantorel::DicVar* entry) {
            QStringList values;
            for (const char* key : {"profile", "name", "http_user", "http_pass"})
                values << (entry->has(key) ? QString::fromUtf8(Vantorel::orEmpty(entry->get(key)->getValue()))
                                           : QStringLiteral("<none>"));
            return values.join('/');
        };
        QStringList lines;
        Vantorel::DicVar* profiles = document.getVar("Profiles");
        for (int i = 0; i < profiles->getChildCount(); ++i)
            lines << line(profiles->getElement(i));
        lines << "Credentials " + line(document.getVar("Credentials"));
        lines << "CurrentProfile " + QString::fromUtf8(Vantorel::orEmpty(document.getVar("CurrentProfile")->getValue()));
        return lines;
    }

    // Its own HOME, XDG folders and git configuration: the settings files and ~/.gitconfig are this test's.
    brantel::test::TempHome home;
    QString credentialsPath;
    QByteArray before;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::EntryWindow entry;
};

// A rename to the name another profile holds is refused in the page, as Add refuses it: each
// profile keeps its name and its own credentials; another name is taken again.
TEST_F(SettingsWindow, ARenameToAnotherProfilesNameIsRefused)
{
    writeCredentials(kHomeAndWork);
    GlobalSettingsDialog* dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    showPage(dialog, "Profile");
    auto* combo = child<QComboBox>(dialog, "ProfileCombo");
    auto* name = child<QLineEdit>(dialog, "Profile_profile");
    auto* refusal = child<QLabel>(dialog, "ProfileNameRefusal");
    ASSERT_TRUE(combo && name && refusal);
    ASSERT_EQ(combo->currentIndex(), 1);
    EXPECT_FALSE(refusal->isVisible());

    name->selectAll();
    QTest::keyClicks(name, "work");
    EXPECT_TRUE(refusal->isVisible());
    EXPECT_EQ(refusal->text(), "A profile named 'work' already exists.");
    EXPECT_EQ(QStringList({combo->itemText(0), combo->itemText(1)}), QStringList({"work", "wor"}))
        << "the last name not refused stands";
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(name->text(), "wor") << "a finished edit shows the profile's name again";
    QTest::keyClick(child<QLineEdit>(dialog, "Profile_http_user"), Qt::Key_Exclam);
    EXPECT_EQ(stored(), QStringList({"work/Walt Work/walt/WorkPass123", "wor/Hana Home/hana!/HomePass456",
                                     "Credentials wor/Hana Home/hana!/HomePass456", "CurrentProfile wor"}));

    // Switching away and back: each profile loads its own values.
    combo->setCurrentIndex(0);
    EXPECT_FALSE(refusal->isVisible());
    EXPECT_EQ(child<QLineEdit>(dialog, "Profile_http_pass")->text(), "WorkPass123");
    combo->setCurrentIndex(1);
    EXPECT_EQ(child<QLineEdit>(dialog, "Profile_http_pass")->text(), "HomePass456");

    name->selectAll();
    QTest::keyClicks(name, "garden");
    EXPECT_FALSE(refusal->isVisible());
    EXPECT_EQ(stored().mid(0, 2), QStringList({"work/Walt Work/walt/WorkPass123", "garden/Hana Home/hana!/HomePass456"}));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// A file where an earlier rename left two profiles of one name opens on the one whose values
// "Credentials" holds, and an edit goes to that profile only.
TEST_F(SettingsWindow, OfTwoProfilesOfOneNameTheActiveOneIsEdited)
{
    QByteArray twins = kHomeAndWork;
    twins.replace("{\"profile\":\"work\"", "{\"profile\":\"home\"");
    writeCredentials(twins);
    GlobalSettingsDialog* dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    showPage(dialog, "Profile");
    auto* combo = child<QComboBox>(dialog, "ProfileCombo");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(child<QLineEdit>(dialog, "Profile_http_pass")->text(), "HomePass456");

    QTest::keyClick(child<QLineEdit>(dialog, "Profile_http_user"), Qt::Key_Exclam);
    EXPECT_EQ(stored(), QStringList({"home/Walt Work/walt/WorkPass123", "home/Hana Home/hana!/HomePass456",
                                     "Credentials home/Hana Home/hana!/HomePass456", "CurrentProfile home"}));
}

// On a home with no profile, what is typed on the Profile page is what the program uses: it is
// in credentials.json (the password protected) when the window has gone, and the name, which
// only a profile has, cannot be typed and says why.
TEST_F(SettingsWindow, WithoutAProfileTheTypedCredentialsAreKept)
{
    writeCredentials("{}\n");
    GlobalSettingsDialog* dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    showPage(dialog, "Profile");
    ASSERT_EQ(child<QComboBox>(dialog, "ProfileCombo")->count(), 0);
    const struct {
        const char* field;
        const char* typed;
    } rows[] = {
        {"Profile_name", "Nora None"},
        {"Profile_email", "nora@none.test"},
        {"Profile_http_user", "nora"},
        {"Profile_http_pass", "NoProfilePass789"},
    };
    for (const auto& row : rows)
        QTest::keyClicks(child<QLineEdit>(dialog, row.field), row.typed);
    auto* name = child<QLineEdit>(dialog, "Profile_profile");
    EXPECT_TRUE(name->isReadOnly());
    EXPECT_FALSE(name->placeholderText().isEmpty());
    closeSettings();

    EXPECT_EQ(stored(), QStringList({"Credentials /Nora None/nora/NoProfilePass789", "CurrentProfile "}));
    QFile file(credentialsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    EXPECT_TRUE(onDisk.contains("nora@none.test"));
    EXPECT_FALSE(onDisk.contains("NoProfilePass789")) << "the password is written protected";

    // Add makes the first profile of them, and its name can be typed.
    prompts.answer(QStringLiteral("mine"));
    entry.window->form()->actionCredentials->trigger();
    QApplication::processEvents();
    dialog = settingsWindow();
    ASSERT_NE(dialog, nullptr);
    showPage(dialog, "Profile");
    EXPECT_EQ(child<QLineEdit>(dialog, "Profile_http_pass")->text(), "NoProfilePass789");
    child<QPushButton>(dialog, "AddProfile")->click();
    name = child<QLineEdit>(dialog, "Profile_profile");
    EXPECT_FALSE(name->isReadOnly());
    EXPECT_EQ(stored(), QStringList({"mine/Nora None/nora/NoProfilePass789",
                                     "Credentials mine/Nora None/nora/NoProfilePass789", "CurrentProfile mine"}));
}

// On a full HD screen the window opens as wide as its pages: no page scrolls sideways, the
// Profile page's buttons are in sight, and the Account page shows the commit identity.
TEST_F(SettingsWindow, OpensAtASizeThatShowsEachPageAndTheIdentity)
{
    // In the theme the program starts with, whose fonts and margins make the pages wider.
    const QString sheet = qApp->styleSheet();
    const QPalette palette = QApplication::palette();
    const QString styleName = QApplication::style()->name();
    const auto restore = qScopeGuard([&] {
        qApp->setStyleSheet(sheet);
        QApplication::setPalette(palette);
        QApplication::setStyle(styleName);
    });
    brantel::applyDarkXTheme();
    writeCredentials(kHomeAndWork);
    GlobalSettingsDialog* dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    const QRect available = dialog->screen()->availableGeometry();
    if (available.width() < 1900 || available.height() < 1000)
        GTEST_SKIP() << "needs a 1920x1080 screen (the suite's X display), this one is " << available.width() << "x"
                     << available.height();
    EXPECT_LE(dialog->width(), available.width());
    EXPECT_LE(dialog->height(), available.height());

    showPage(dialog, "Account");
    auto* identity = child<QLineEdit>(dialog, "Account_identity");
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->text(), "Hana Home <hana@home.test>");
    EXPECT_TRUE(identity->isReadOnly());

    showPage(dialog, "Profile");
    auto* scroll = child<QScrollArea>(dialog, "pageScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    const QRect sight = scroll->viewport()->rect();
    for (const char* name : {"DeleteProfile", "AddProfile", "GenerateSshKeys", "PickSshKey"}) {
        auto* button = child<QAbstractButton>(dialog, name);
        ASSERT_NE(button, nullptr);
        const QRect place(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(sight.contains(place)) << name;
    }
    // No page scrolls sideways: each is as wide as the window gives it.
    for (const QString& page : GlobalSettingsDialog::pageNames()) {
        showPage(dialog, page.toLatin1().constData());
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << page.toStdString();
    }
    showPage(dialog, "Profile");
    // An edit of the name on the Profile page shows on the Account page.
    QTest::keyClicks(child<QLineEdit>(dialog, "Profile_name"), "a");
    EXPECT_EQ(identity->text(), "Hana Homea <hana@home.test>");

    const QString folder = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
    QDir().mkpath(folder);
    dialog->grab().save(folder + "/settings-window-profile.png");
    showPage(dialog, "Account");
    dialog->grab().save(folder + "/settings-window-account.png");
    showPage(dialog, "AI");
    dialog->grab().save(folder + "/settings-window-ai.png");
}

} // namespace
