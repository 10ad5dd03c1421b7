#include "GitCredentials.h"
#include "CredentialManagerDialog.h"

#include "AppData.h"
#include "AppTestSupport.h"
#include "SettingsStores.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace brantel;
using brantel::remote::GitCredentials;

namespace {

class GitCredentialsTest : public ::testing::Test {
protected:
    QString file(const char* name) const { return QString::fromUtf8(appDataFolder().c_str()) + name; }
    void write(const char* name, const QByteArray& content) {
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }

    test::TempHome home;
    test::OffscreenApp app;
};

TEST_F(GitCredentialsTest, OnboardingModeNamesAndSizesItsButtons) {
    const struct {
        bool onboarding;
        const char* accept;
        QSize acceptSize;
        const char* reject;
        QSize rejectSize;
    } rows[] = {{true, "Start Using Brantel", {260, 58}, "Skip for Now", {220, 58}},
                {false, "OK", {190, 52}, "Cancel", {190, 52}}};
    for (const auto& row : rows) {
        GitCredentials dialog(row.onboarding);
        EXPECT_EQ(dialog.acceptButton()->text(), row.accept);
        EXPECT_EQ(dialog.rejectButton()->text(), row.reject);
        EXPECT_EQ(dialog.acceptButton()->minimumSize(), row.acceptSize);
        EXPECT_EQ(dialog.rejectButton()->minimumSize(), row.rejectSize);
        dialog.acceptButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(GitCredentialsTest, SaveWritesTheFieldsIntoItsOwnCopyOwnerOnly) {
    write("credentials.json", R"({"Credentials":{"name":"Old","email":"old@example.test","http_user":"u"},)"
                              R"("AI":{"provider":"local"}})");
    GitCredentials dialog(true);
    EXPECT_EQ(dialog.nameField()->text(), "Old");
    EXPECT_EQ(dialog.emailField()->text(), "old@example.test");
    dialog.setName("Ada");
    dialog.setEmail("ada@example.test");
    ASSERT_TRUE(dialog.save());

    EXPECT_EQ(QFile::permissions(file("credentials.json")) & (QFile::ReadGroup | QFile::ReadOther), 0);
    loadSettingsStores();
    Vantorel::DicVar* group = credentialsDocument.getVar("Credentials");
    EXPECT_STREQ(group->get("name")->getValue().c_str(), "Ada");
    EXPECT_STREQ(group->get("email")->getValue().c_str(), "ada@example.test");
    EXPECT_STREQ(group->get("http_user")->getValue().c_str(), "u");
    EXPECT_STREQ(credentialsDocument.getVar("AI")->get("provider")->getValue().c_str(), "local");
}

TEST_F(GitCredentialsTest, CredentialManagerShowsBothListsWithoutPasswordsInTheClear) {
    write("credentials_manager.json",
          R"({"ssh_keys":[{"repo_name":"app","remote":"origin","repo_path":"/r/app","key":"/k/id.pub"}],)"
          R"("http_credentials":[{"repo_name":"app","remote":"origin","repo_path":"/r/app","username":"bob",)"
          R"("password":"hunter2"}]})");
    loadSettingsStores();
    remote::CredentialManagerDialog dialog;
    ASSERT_EQ(dialog.sshKeyTable()->rowCount(), 1);
    EXPECT_EQ(dialog.sshKeyTable()->item(0, 3)->text(), "/k/id.pub");
    ASSERT_EQ(dialog.httpsTable()->rowCount(), 1);
    EXPECT_EQ(dialog.httpsTable()->item(0, 3)->text(), "bob");
    EXPECT_EQ(dialog.httpsTable()->item(0, 4)->text(), QString(7, QChar(0x2022)));
}

} // namespace
