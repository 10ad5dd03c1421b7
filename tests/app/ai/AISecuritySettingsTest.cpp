/*
 * Opens the AI security form without showing it and checks what it displays and what it saves. The
 * form fills its fields from the credentials store when it is built, and saving writes them back
 * to the store and its file. The tests therefore set the store before building a form and reload
 * it before they look at what was kept. Widgets are found by type or by object name, so renaming
 * one breaks the lookups.
 */
#include "AISecuritySettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "AppTestSupport.h"
#include "DatabaseSettings.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "TempHome.h"

using namespace brantel;
using brantel::ai::AISecuritySettings;

namespace {

class AISecuritySettingsTest : public ::testing::Test {
protected:
    AISecuritySettingsTest() { loadSettingsStores(); }

    // A name that matches no line edit gives null, and the tests use the result without checking
    // it.
    static QLineEdit* line(AISecuritySettings& form, const char* name) {
        return form.findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    // A missing key reads as an empty text, the same as a key stored empty.
    static QString stored(const char* key) { return toQString(credentialsDocument.getString(key, Str(""))); }

    test::TempHome home;
    test::OffscreenApp app;
};

TEST_F(AISecuritySettingsTest, OpensWithTheBuiltInTextsReadOnly) {
    // The second round builds a new form after text was typed into the first one, and has to find
    // the same content.
    for (int round = 0; round < 2; ++round) {
        AISecuritySettings form;
        auto* mode = form.findChild<QComboBox*>();
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->count(), 2);
        EXPECT_EQ(mode->currentText(), "Cloud-based team analysis (default)");
        EXPECT_FALSE(mode->isEnabled());
        auto* autoAnalysis = form.findChild<QCheckBox*>();
        EXPECT_FALSE(autoAnalysis->isChecked());
        EXPECT_FALSE(autoAnalysis->isEnabled());
        // The index decides which prompt is meant: findChildren has to return the commit prompt
        // before the longer one.
        const QList<QPlainTextEdit*> prompts = form.findChildren<QPlainTextEdit*>();
        ASSERT_EQ(prompts.size(), 2);
        EXPECT_TRUE(prompts[0]->toPlainText().startsWith("Analyze the following Git commit diff"));
        EXPECT_EQ(prompts[1]->toPlainText().size(), 738);
        // The two spaces before and after the line break belong to the expected text.
        EXPECT_TRUE(prompts[1]->toPlainText().contains("diff lines.  \n  Suggested Action"));
        EXPECT_TRUE(prompts[0]->isReadOnly() && prompts[1]->isReadOnly());
        EXPECT_EQ(prompts[0]->maximumHeight(), 60);
        bool modelShown = false;
        for (QLabel* label : form.findChildren<QLabel*>())
            modelShown |= label->text() == "Current model: Not set";
        EXPECT_TRUE(modelShown);
        EXPECT_EQ(line(form, "databasePassword")->echoMode(), QLineEdit::Password);
        EXPECT_EQ(line(form, "databaseHost")->maximumHeight(), 35);
        EXPECT_EQ(line(form, "databaseHost")->font().family(), "Arial");
        // Typing into what is shown read-only changes nothing for the next opening.
        QTest::keyClicks(prompts[1], "typed");
    }
}

TEST_F(AISecuritySettingsTest, SaveStoresTheAuditDatabaseAccountOwnerOnly) {
    // Old values go in first, so the checks after saving show that they were replaced and not
    // merely absent.
    credentialsDocument.setString(auditDatabaseHostKey, Str("db.old"));
    credentialsDocument.setString(auditDatabaseUserKey, Str("old-user"));
    credentialsDocument.setString(auditDatabasePasswordKey, Str("old-secret"));
    {
        AISecuritySettings form;
        EXPECT_EQ(line(form, "databaseHost")->text(), "db.old");
        EXPECT_EQ(line(form, "databaseUser")->text(), "old-user");
        EXPECT_EQ(line(form, "databasePassword")->text(), "") << "a stored password is never shown";
        // The spaces around the host are cut on saving: "db.new" is stored.
        line(form, "databaseHost")->setText(" db.new ");
        line(form, "databaseUser")->setText("auditor");
        QTest::keyClicks(line(form, "databasePassword"), "n3w-secret");
        form.saveButton()->click();
        EXPECT_EQ(form.statusLabel()->text(), "Saved.");
        // The typed password leaves the field once it is saved.
        EXPECT_EQ(line(form, "databasePassword")->text(), "");
    }
    EXPECT_EQ(stored(auditDatabaseHostKey), "db.new");
    EXPECT_EQ(stored(auditDatabaseUserKey), "auditor");
    EXPECT_EQ(stored(auditDatabasePasswordKey), "n3w-secret");
    const QString path = toQString(credentialsDocument.getPath());
    struct stat info {};
    ASSERT_EQ(::stat(path.toUtf8().constData(), &info), 0) << path.toStdString();
    // The mask drops the file type bits and keeps the permissions; 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Read back from the file: the next opening shows what was saved; an empty password keeps it.
    loadSettingsStores();
    AISecuritySettings again;
    EXPECT_EQ(line(again, "databaseHost")->text(), "db.new");
    line(again, "databaseUser")->setText("second");
    // The password field was left empty here, which means no change, so the stored password must
    // survive while the user name is replaced.
    again.saveSettings();
    loadSettingsStores();
    EXPECT_EQ(stored(auditDatabaseUserKey), "second");
    EXPECT_EQ(stored(auditDatabasePasswordKey), "n3w-secret");
}

} // namespace
