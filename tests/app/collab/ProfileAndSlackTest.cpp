#include "ProfilePopup.h"
#include "SlackIntegrationDialog.h"

#include "AppTestSupport.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace brantel;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    // Writes credentials.json with the profiles (JSON objects) and the current profile, then
    // loads the stores.
    void writeCredentials(const QJsonArray& profiles, const QString& current, bool withProfiles = true) {
        QJsonObject root;
        root["Credentials"] = QJsonObject{{"name", "Old Name"}, {"email", "old@example.test"}, {"ssh_key", "/k"}};
        root["CurrentProfile"] = current;
        if (withProfiles)
            root["Profiles"] = profiles;
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
        QFile file(folder + "/credentials.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(root).toJson());
        file.close();
        loadSettingsStores();
    }
    QJsonObject credentialsOnDisk() {
        QFile file(QString::fromUtf8(credentialsDocument.getPath().c_str()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    static QJsonObject profile(const char* name, const char* email) {
        return QJsonObject{{"profile", name}, {"name", QString(name) + " User"}, {"email", email}};
    }

    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
};

TEST_F(ProfileTest, SwitcherListsTheOtherProfilesAndManageProfilesInFortyPixelRows) {
    const struct {
        QJsonArray profiles;
        bool withProfiles;
        QString current;
        QStringList names;
    } rows[] = {
        {{profile("first", "1@x"), profile("second", "2@x"), profile("third", "3@x")}, true, "second",
         {"first", "third", "Manage Profiles..."}},
        {{}, false, "second", {"Manage Profiles..."}},
        {{profile("first", "1@x"), profile("second", "2@x")}, true, "", {"first", "second", "Manage Profiles..."}},
    };
    for (const auto& row : rows) {
        writeCredentials(row.profiles, row.current, row.withProfiles);
        collab::ProfileSwitcher switcher;
        EXPECT_EQ(switcher.names(), row.names);
        EXPECT_EQ(switcher.height(), 40 * row.names.size());
        EXPECT_EQ(switcher.width(), 310);
        const QModelIndex first = switcher.listView()->model()->index(0, 0);
        EXPECT_EQ(switcher.listView()->itemDelegate()->sizeHint(QStyleOptionViewItem(), first), QSize(220, 40));
    }
}

TEST_F(ProfileTest, ChoosingAProfileReplacesTheIdentityWithThatEntryAndProtectsItsPassword) {
    QJsonObject work = profile("work", "work@example.test");
    work["http_pass"] = "hunter2-secret";
    writeCredentials({profile("home", "home@example.test"), work, profile("work", "second@example.test")}, "home");
    collab::ProfilePopup popup;
    QSignalSpy updated(&popup, &collab::ProfilePopup::updateCurrentProfile);

    collab::ProfileSwitcher switcher;
    QObject::connect(&switcher, &collab::ProfileSwitcher::profileSelected, &popup, &collab::ProfilePopup::applyProfile);
    ASSERT_EQ(switcher.names(), QStringList({"work", "work", "Manage Profiles..."}));
    switcher.onProfileSelected(switcher.listView()->model()->index(0, 0));
    EXPECT_EQ(updated.count(), 1);

    // The first entry of that name, whole, and nothing of the old identity ("ssh_key" is gone).
    const QJsonObject onDisk = credentialsOnDisk();
    EXPECT_EQ(onDisk["CurrentProfile"].toString(), "work");
    const QJsonObject identity = onDisk["Credentials"].toObject();
    EXPECT_EQ(identity.keys(), QStringList({"email", "http_pass", "name", "profile"}));
    EXPECT_EQ(identity["email"].toString(), "work@example.test");
    EXPECT_NE(identity["http_pass"].toString(), "hunter2-secret");
    QFile raw(QString::fromUtf8(credentialsDocument.getPath().c_str()));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("hunter2-secret"));
    loadSettingsStores();
    EXPECT_EQ(credentialText("http_pass"), "hunter2-secret");
    EXPECT_EQ(credentialText("name"), "work User");

    // A name no entry has changes nothing and emits nothing.
    popup.applyProfile("nobody");
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(credentialText("email"), "work@example.test");
}

// The window that shows the popup runs the global settings dialog (the main window's test).
TEST_F(ProfileTest, ManageProfilesAsksForTheGlobalSettingsDialog) {
    writeCredentials({profile("home", "h@x")}, "home");
    collab::ProfilePopup popup;
    QSignalSpy updated(&popup, &collab::ProfilePopup::updateCurrentProfile);
    QSignalSpy manage(&popup, &collab::ProfilePopup::manageProfilesRequested);
    popup.applyProfile("Manage Profiles...");
    EXPECT_EQ(manage.count(), 1);
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(updated.count(), 0);
    EXPECT_EQ(credentialText("email"), "old@example.test");
}

TEST_F(ProfileTest, PopupShowsTheProfileIdentityAndAccountAndOpensTheSwitcherUnderItsButton) {
    writeCredentials({profile("home", "h@x"), profile("work", "w@x")}, "home");
    accountSettings.setString("email", Str("account@example.test"));
    collab::ProfilePopup popup;
    EXPECT_EQ(popup.windowTitle(), "Profile Information");
    EXPECT_EQ(popup.width(), 350);
    EXPECT_EQ(popup.profileButton()->text(), "home");
    QStringList labels;
    for (const QLabel* label : popup.findChildren<QLabel*>())
        labels << label->text();
    for (const char* text : {"Current Profile", "Commit User", "Old Name", "old@example.test", "Organisation",
                             "Organisation: Not Set", "account@example.test", "Online Status:", "Online"})
        EXPECT_TRUE(labels.contains(text)) << text;

    popup.show();
    QTest::mouseClick(popup.profileButton(), Qt::LeftButton);
    collab::ProfileSwitcher* switcher = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<collab::ProfileSwitcher*>(widget); found && found->isVisible())
            switcher = found;
    ASSERT_NE(switcher, nullptr);
    EXPECT_EQ(switcher->names(), QStringList({"work", "Manage Profiles..."}));
    switcher->close();
}

TEST(PositionPopupBelowTest, PutsTheCornerAtTheAnchorsRightEdgeMinusThePopupWidth) {
    test::TempHome home;
    test::OffscreenApp app;
    loadSettingsStores();
    QWidget window;
    window.setGeometry(100, 100, 600, 400);
    auto* anchor = new QPushButton("profile", &window);
    anchor->setGeometry(400, 10, 100, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return anchor->mapToGlobal(QPoint(0, 0)) == QPoint(500, 110); }, 10000));
    collab::ProfilePopup popup(&window);
    test::InfoLogCapture log;
    collab::positionPopupBelow(&popup, anchor);
    EXPECT_EQ(popup.width(), 350);
    EXPECT_EQ(popup.pos(), anchor->mapToGlobal(QPoint(-250, 40)));
    EXPECT_EQ(log.count("profile width350\n"), 1);
}

TEST(SlackIntegrationDialogTest, ButtonsOnlyEditTheListOrLogAndTheFormStartsEmptyEachTime) {
    test::TempHome home;
    test::OffscreenApp app;
    loadSettingsStores();
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    auto filesUnder = [&] {
        QStringList files;
        for (QDirIterator it(appData, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next();
        return files;
    };
    const QStringList before = filesUnder();
    auto button = [](QWidget& dialog, const QString& text) {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return static_cast<QPushButton*>(nullptr);
    };
    {
        collab::SlackIntegrationDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), "Slack Integration");
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(button(dialog, "+"), Qt::LeftButton);
        ASSERT_EQ(dialog.webhookList()->count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dialog.webhookList()->item(i)->text(), "New Webhook");
        dialog.webhookList()->setCurrentRow(-1);
        QTest::mouseClick(button(dialog, "-"), Qt::LeftButton);
        EXPECT_EQ(dialog.webhookList()->count(), 3);
        dialog.webhookList()->setCurrentRow(1);
        QTest::mouseClick(button(dialog, "-"), Qt::LeftButton);
        EXPECT_EQ(dialog.webhookList()->count(), 2);

        const QStringList pressed{"Test Webhook", "Validate API Token", "Save"};
        for (const QString& text : pressed)
            QTest::mouseClick(button(dialog, text), Qt::LeftButton);
        EXPECT_EQ(dialog.statusLog()->toPlainText(), "Testing webhook...\nValidating API token...\nSaving hook...");
        for (QLineEdit* field : dialog.findChildren<QLineEdit*>())
            QTest::keyClicks(field, "typed");
        QTest::mouseClick(button(dialog, "Save"), Qt::LeftButton);
        EXPECT_TRUE(dialog.findChildren<QTcpSocket*>().isEmpty());
    }
    collab::SlackIntegrationDialog reopened;
    EXPECT_EQ(reopened.webhookList()->count(), 0);
    EXPECT_TRUE(reopened.statusLog()->toPlainText().isEmpty());
    for (QLineEdit* field : reopened.findChildren<QLineEdit*>())
        EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(filesUnder(), before);
}

} // namespace
