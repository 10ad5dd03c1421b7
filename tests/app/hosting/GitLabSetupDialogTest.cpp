/*
 * Tests one setup dialog that serves several hosting services: which title, labels and buttons it
 * shows for a service name, and when its fields reach the integrations document. The stores are
 * loaded before each test, and loaded again within a test to compare against what was saved
 * instead of what is held in memory.
 */
#include "GitLabSetupDialog.h"

#include "AppTestSupport.h"
#include "SettingsStores.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace brantel;
using hosting::GitLabSetupDialog;

namespace {

QStringList buttonTexts(const QWidget& dialog) {
    QStringList texts;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        texts << button->text();
    return texts;
}

class GitLabSetupDialogTest : public ::testing::Test {
protected:
    // The members are built before SetUp runs, so the temporary home is in place when the stores
    // are loaded.
    void SetUp() override { loadSettingsStores(); }
    test::TempHome home;
    test::OffscreenApp app;
};

TEST_F(GitLabSetupDialogTest, RowsFollowTheService) {
    // An unknown name falls back to the GitLab title but gets no group controls, so the two are
    // decided separately.
    const struct {
        const char* service;
        const char* title;
        bool passphrase;
        bool groups;
    } rows[] = {{"github", "GitHub Setup", false, false},
                {"gitlab", "GitLab Setup", false, true},
                {"bitbucket", "Bitbucket Setup", false, false},
                {"skellan", "Skellan Setup", true, false},
                {"other", "GitLab Setup", false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.service);
        GitLabSetupDialog dialog(nullptr, QString::fromLatin1(row.service));
        EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(row.title));
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labels << label->text();
        EXPECT_TRUE(labels.contains(QString::fromLatin1(row.title)));
        EXPECT_EQ(labels.contains("Passphrase:"), row.passphrase);
        EXPECT_EQ(labels.contains("New Group Name:"), row.groups);
        EXPECT_EQ(buttonTexts(dialog).contains("Create Group"), row.groups);
        EXPECT_EQ(dialog.tokenField()->echoMode(), QLineEdit::Password);
    }
}

TEST_F(GitLabSetupDialogTest, TypedEditsAreStoredButTextsSetInCodeAreNot) {
    const QString path = QString::fromUtf8(integrationsDocument.getPath().c_str());
    {
        GitLabSetupDialog dialog(nullptr, "github");
        // setText() does not emit textEdited, while key clicks do; text set in code alone must not
        // cause a save.
        dialog.tokenField()->setText("from-code");
        dialog.sshKeyField()->setText("/from/code.pub");
        loadSettingsStores();
        EXPECT_FALSE(integrationsDocument.getVar("github")->has("api_key"));
        dialog.serverField()->clear();
        QTest::keyClicks(dialog.serverField(), "https://example.test");
    }
    loadSettingsStores();
    Vantorel::DicVar* group = integrationsDocument.getVar("github");
    EXPECT_STREQ(group->get("server_url")->getValue().c_str(), "https://example.test");
    // The typed server address saves the other fields along with it, so the token set in code is
    // stored now.
    EXPECT_STREQ(group->get("api_key")->getValue().c_str(), "from-code");
    // The file holds the token, so neither the group nor others may read it.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), 0);

    GitLabSetupDialog reopened(nullptr, "github");
    EXPECT_EQ(reopened.serverField()->text(), "https://example.test");
    EXPECT_EQ(reopened.tokenField()->text(), "from-code");
}

} // namespace
