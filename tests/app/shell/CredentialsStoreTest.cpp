/*
 * Puts credential JSON files into a temporary home, loads them with loadSettingsStores(), saves
 * the shared documents and compares what is on disk with what is in memory. Saved secrets must
 * carry the "protected:v1:" prefix, while getVar() and getString() give the plain text. The
 * documents outlive a single test, so each test loads the stores after its files are in place. A
 * second load discards nothing silently: it proves that the saved text can be opened again, or,
 * once the key file is gone, how unreadable text is treated.
 */
#include "AppData.h"
#include "AppTestSupport.h"
#include "DicVar.h"
#include "ProtectedValue.h"
#include "SecretFields.h"
#include "SettingsStores.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace brantel;

namespace {

class CredentialsStoreTest : public ::testing::Test {
protected:
    // Nothing is inserted between folder and name, so the folder text has to end with a separator.
    QString file(const char* name) const { return QString::fromUtf8(appDataFolder().c_str()) + name; }
    void write(const char* name, const QByteArray& content) {
        // QFile creates the file but not its folders, and a fresh home may not have them yet.
        QDir().mkpath(QFileInfo(file(name)).absolutePath());
        QFile out(file(name));
        // A failed assertion leaves only this helper; the calling test goes on and fails at its
        // later checks.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
    }
    QByteArray read(const char* name) const {
        QFile in(file(name));
        // The marker keeps a missing file apart from an empty one. It would pass a check that a
        // secret is absent, so the tests also count or look for the protected prefix.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }
    int mode(const char* name) const {
        struct stat status {};
        // The mask drops the file type bits and leaves the permissions, such as 0600. A failed
        // stat gives -1, which equals no permission value.
        return ::stat(file(name).toUtf8().constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
    }
    static QString text(Vantorel::DicVar* value) {
        const Vantorel::Str& s = value->getValue();
        // The length is passed along so that the text is not cut at a zero byte, and a null
        // pointer is replaced by empty text.
        return QString::fromUtf8(s.c_str() ? s.c_str() : "", s.length());
    }

    // Members are built in this order and destroyed in reverse, so the home exists before the
    // application starts and until after it has gone.
    test::TempHome home;
    test::OffscreenApp app;
};

TEST_F(CredentialsStoreTest, SecretsAreProtectedOnDiskAndPlainInMemory) {
    // Plain values of an older file are read as they stand and protected at the next save.
    write("credentials.json",
          R"({"Credentials":{"name":"Ada","http_user":"ada","http_pass":"hunter2-token"},)"
          R"("AI":{"openai_key":"sk-open","model_name":"m"},"AgenticAI":{"server_token":""},)"
          R"("OpenAIAccounts":{"default":{"name":"d","key":"sk-account"}},)"
          R"("Profiles":{"work":{"profile":"work","http_pass":"profile-pass"}},)"
          R"("audit_database_password":"audit-pass","registry_database_password":"registry-pass"})");
    loadSettingsStores();
    // This pointer is used again after the save, so the save must leave the nodes of the tree in
    // place.
    Vantorel::DicVar* credentials = credentialsDocument.getVar("Credentials");
    EXPECT_EQ(text(credentials->get("http_pass")), "hunter2-token");
    ASSERT_TRUE(credentialsDocument.save());

    const QByteArray stored = read("credentials.json");
    for (const char* secret : {"hunter2-token", "sk-open", "sk-account", "profile-pass", "audit-pass", "registry-pass"})
        EXPECT_FALSE(stored.contains(secret)) << secret;
    // The six are both http_pass values, openai_key, the account's key and the two database
    // passwords at the top level.
    EXPECT_EQ(stored.count("protected:v1:"), 6); // the empty token stays empty
    EXPECT_TRUE(stored.contains("\"ada\"")) << "only secrets are protected";
    EXPECT_EQ(mode("credentials.json"), 0600);
    // The tree in memory keeps the plain text after the save.
    EXPECT_EQ(text(credentials->get("http_pass")), "hunter2-token");

    // From here the values come from the protected file, so each kind of place a secret can have
    // is read back: a section, a nested entry and the top level.
    loadSettingsStores();
    EXPECT_EQ(text(credentialsDocument.getVar("Credentials")->get("http_pass")), "hunter2-token");
    EXPECT_EQ(text(credentialsDocument.getVar("AI")->get("openai_key")), "sk-open");
    EXPECT_EQ(text(credentialsDocument.getVar("OpenAIAccounts")->get("default")->get("key")), "sk-account");
    EXPECT_EQ(text(credentialsDocument.getVar("Profiles")->get("work")->get("http_pass")), "profile-pass");
    EXPECT_EQ(text(credentialsDocument.getVar("AgenticAI")->get("server_token")), "");
    EXPECT_EQ(credentialsDocument.getString("audit_database_password", Vantorel::Str("")), Vantorel::Str("audit-pass"));
    EXPECT_EQ(credentialsDocument.getString("registry_database_password", Vantorel::Str("")),
              Vantorel::Str("registry-pass"));
}

TEST_F(CredentialsStoreTest, UnreadableProtectedValueReadsEmptyAndIsKeptOnSave) {
    write("credentials.json", R"({"Credentials":{"name":"Ada","http_pass":"p1"},"Blockchain":{"key":"k1"}})");
    loadSettingsStores();
    ASSERT_TRUE(credentialsDocument.save());
    // Another key file: the stored texts can no longer be opened.
    ASSERT_TRUE(QFile::remove(file("protected_values.key")));
    const QByteArray before = read("credentials.json");

    test::InfoLogCapture log;
    loadSettingsStores();
    EXPECT_EQ(text(credentialsDocument.getVar("Credentials")->get("http_pass")), "");
    // A new value replaces its unreadable text; the one left alone is written back unchanged.
    credentialsDocument.getVar("Blockchain")->get("key")->setString("k2");
    ASSERT_TRUE(credentialsDocument.save());
    const QByteArray after = read("credentials.json");
    // Takes the first protected text after the quoted key, up to its closing quote. The quotes
    // around the key keep "key" from matching the end of a longer name. The key must have a
    // protected value, or the text of a later key would be returned.
    const auto protectedText = [](const QByteArray& file, const char* key) {
        const qsizetype at = file.indexOf(QByteArray("\"") + key + "\"");
        const qsizetype start = file.indexOf("protected:v1:", at);
        return file.mid(start, file.indexOf('"', start) - start);
    };
    EXPECT_EQ(protectedText(after, "http_pass"), protectedText(before, "http_pass"));
    // The new value must have been protected afresh, not written over by the kept text.
    EXPECT_NE(protectedText(after, "key"), protectedText(before, "key"));
    EXPECT_FALSE(after.contains("\"k2\""));
    loadSettingsStores();
    EXPECT_EQ(text(credentialsDocument.getVar("Blockchain")->get("key")), "k2");
}

// Unreadable passwords of the manager's list stay with their own entries when a row before
// them is removed.
TEST_F(CredentialsStoreTest, UnreadableManagerPasswordsStayWithTheirEntries) {
    write("credentials_manager.json",
          R"({"http_credentials":[{"repo_name":"a","username":"u","password":"pw-a"},)"
          R"({"repo_name":"b","username":"v","password":"pw-b"}]})");
    loadSettingsStores();
    ASSERT_TRUE(credentialsManagerDocument.save());
    const auto secretOf = [](const QByteArray& file, const char* repo) {
        const qsizetype at = file.indexOf(QByteArray("\"") + repo + "\"");
        // The search starts at the entry's repo_name, so it relies on the password being written
        // after that name.
        const qsizetype start = file.indexOf("protected:v1:", at);
        return file.mid(start, file.indexOf('"', start) - start);
    };
    const QByteArray before = read("credentials_manager.json");
    ASSERT_TRUE(QFile::remove(file("protected_values.key")));
    loadSettingsStores();
    Vantorel::DicVar* list = credentialsManagerDocument.getVar("http_credentials");
    ASSERT_EQ(list->getChildCount(), 2);
    // Entry b moves from index 1 to 0. Kept texts matched by position would now give b the
    // password text of a.
    list->removeAt(0);
    ASSERT_TRUE(credentialsManagerDocument.save());
    const QByteArray after = read("credentials_manager.json");
    EXPECT_FALSE(after.contains("\"a\""));
    EXPECT_EQ(after.count("protected:v1:"), 1);
    EXPECT_EQ(secretOf(after, "b"), secretOf(before, "b"));
}

TEST_F(CredentialsStoreTest, FirstSaveCreatesTheFileAndAssignmentKeepsThePath) {
    loadSettingsStores();
    // With no file at the start, the content and mode checked below can only come from this test's
    // save.
    ASSERT_FALSE(QFile::exists(file("credentials.json")));
    // A lookup creates the missing key, which the save writes empty.
    credentialsDocument.getVar("AI")->get("model_name");
    Vantorel::DicDocument copy;
    // The document is set up for protection by itself; it is filled here without being loaded from
    // a file.
    useCredentialsProtection(copy);
    copy.getVar("Credentials")->get("http_pass")->setString("from-dialog");
    // The assignment brings in the new values, yet the save below must still go to
    // credentials.json.
    credentialsDocument = copy;
    ASSERT_TRUE(credentialsDocument.save());
    const QByteArray stored = read("credentials.json");
    EXPECT_FALSE(stored.contains("from-dialog"));
    EXPECT_TRUE(stored.contains("protected:v1:"));
    EXPECT_EQ(mode("credentials.json"), 0600);
}

TEST_F(CredentialsStoreTest, ManagerPasswordsAreProtectedInEveryEntry) {
    write("credentials_manager.json",
          R"({"ssh_keys":[],"http_credentials":[{"repo_name":"a","username":"u","password":"pw-one"},)"
          R"({"repo_name":"b","username":"v","password":""}]})");
    loadSettingsStores();
    ASSERT_TRUE(credentialsManagerDocument.save());
    const QByteArray stored = read("credentials_manager.json");
    EXPECT_FALSE(stored.contains("pw-one"));
    // Only the first entry counts, as the empty password of b stays unprotected.
    EXPECT_EQ(stored.count("protected:v1:"), 1);
    EXPECT_EQ(mode("credentials_manager.json"), 0600);
    loadSettingsStores();
    EXPECT_EQ(text(credentialsManagerDocument.getVar("http_credentials")->getElement(0)->get("password")), "pw-one");
}

} // namespace
