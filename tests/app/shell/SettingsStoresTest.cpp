/*
 * Runs loadSettingsStores in a temporary home and checks what it puts into the global documents
 * and onto disk. A test prepares files, loads, changes documents and saves them, and may load
 * again as a second program start would. The documents and the collaboration address are globals
 * that outlive a test, so each fixture test loads before it looks at them. The last test does
 * without files: it checks the address rule itself, then sets the global address by hand and puts
 * it back.
 */
#include "AppData.h"
#include "DicVar.h"
#include "GitExecutable.h"
#include "SettingsStores.h"
#include "AppTestSupport.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace brantel;

namespace {

// A file that can't be opened gives a marker text, so a failed comparison tells an absent file
// from an empty one.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

void writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QString value(DicDocument& document, const char* name) {
    return QString::fromUtf8(document.getString(name, Str()).c_str());
}

// The members are initialised in this order: home comes first because data asks it for the folder,
// and app precedes data and shipped, which ask QCoreApplication for its name and its directory.
class SettingsBootstrap : public ::testing::Test {
protected:
    test::TempHome home;
    test::OffscreenApp app;
    const QString data = home.appData(QCoreApplication::applicationName());
    const QString shipped = QCoreApplication::applicationDirPath() + "/Resources/git/bin/git";

    QString file(const char* name) const { return data + "/" + name; }
};

TEST_F(SettingsBootstrap, FirstStartWritesOnlySettingsWithTheBundledGitDefaults) {
    ASSERT_FALSE(QDir(data).exists());
    test::InfoLogCapture log;
    loadSettingsStores();

    // The exact text fixes the writer's layout: a tab follows the brace on the first line,
    // git_select precedes git_path, and the file ends with a newline.
    EXPECT_EQ(readText(file("settings.json")),
              "{\t\"git_select\": \"Bundled\",\n\t\"git_path\": \"" + shipped + "\"\n}\n");
    EXPECT_EQ(log.count("Initializing Git: Defaulting to bundled Git. You can change this setting in the menu "
                        "under Settings > Git Select."),
              1);
    // The other documents have no defaults: nothing else is written until someone saves them.
    EXPECT_EQ(QDir(data).entryList(QDir::Files), QStringList{"settings.json"});

    // Each remembers its file, so that its first save creates it in the application-data folder.
    const struct {
        DicDocument* document;
        const char* file;
    } documents[] = {
        {&credentialsDocument, "credentials.json"},   {&credentialsManagerDocument, "credentials_manager.json"},
        {&accountSettings, "account.json"},           {&serversDocument, "servers.json"},
        {&sessionDocument, "session.json"},           {&integrationsDocument, "integrations.json"},
        {&recentPathsDocument, "recent_paths.json"},
    };
    // An empty root shows that the load left nothing from an earlier test in the global document.
    // Saving without naming a path then shows that the load gave the document one, even though its
    // file did not exist.
    for (const auto& entry : documents) {
        SCOPED_TRACE(entry.file);
        EXPECT_EQ(entry.document->getRoot().getChildCount(), 0);
        entry.document->setString("k", Str("v"));
        ASSERT_TRUE(entry.document->save());
        EXPECT_EQ(readText(file(entry.file)), "{\t\"k\": \"v\"\n}\n");
    }

    const QByteArray homeUtf8 = home.path().toUtf8();
    EXPECT_EQ(homeFolder, homeUtf8.constData());
    EXPECT_EQ(sshPublicKeyPath, (homeUtf8 + "/.ssh/id_rsa.pub").constData());
    EXPECT_EQ(sshPrivateKeyPath, (homeUtf8 + "/.ssh/id_rsa").constData());
}

TEST_F(SettingsBootstrap, SecondStartKeepsSavedValuesAndDropsUnsavedOnes) {
    loadSettingsStores();
    settingsDocument.setString("git_select", Str("System"));
    settingsDocument.setString("screen", Str("1"));
    ASSERT_TRUE(settingsDocument.save());
    // Neither name is in the document yet: the calls have to create the entries on the way, as the
    // value is read back after the second load.
    credentialsDocument.getVar("AI")->get("guff_file")->setString("/models/tiny.gguf");
    ASSERT_TRUE(credentialsDocument.save());
    // Set after the save, so the value lives in memory only. The second load has to drop it, and
    // the one in sessionDocument too, which has no file to read at all.
    settingsDocument.setString("unsaved", Str("x"));
    sessionDocument.setString("unsaved", Str("x"));

    test::InfoLogCapture log;
    loadSettingsStores();
    EXPECT_EQ(value(settingsDocument, "git_select"), "System");
    EXPECT_EQ(value(settingsDocument, "screen"), "1");
    EXPECT_EQ(value(settingsDocument, "git_path"), shipped);
    EXPECT_FALSE(settingsDocument.has("unsaved"));
    EXPECT_FALSE(sessionDocument.has("unsaved"));
    EXPECT_EQ(QString::fromUtf8(credentialsDocument.getVar("AI")->get("guff_file")->getValue().c_str()),
              "/models/tiny.gguf");
    EXPECT_TRUE(log.lines().filter("Initializing Git").isEmpty());
}

TEST_F(SettingsBootstrap, CustomSelectionTakesTheStoredGitPathOnce) {
    writeText(file("settings.json"), "{\"git_select\": \"Custom\", \"git_path\": \"/opt/git/bin/git\"}");
    loadSettingsStores();
    // Custom without a custom_git_path takes over git_path, and the new key reaches the file
    // during the load, without a save by the test.
    EXPECT_EQ(value(settingsDocument, "custom_git_path"), "/opt/git/bin/git");
    EXPECT_TRUE(readText(file("settings.json")).contains("\t\"custom_git_path\": \"/opt/git/bin/git\"\n"));

    // With both paths present nothing is changed or written.
    const QByteArray both = "{\"git_select\": \"Custom\", \"git_path\": \"/a/git\", \"custom_git_path\": \"/b/git\"}";
    writeText(file("settings.json"), both);
    loadSettingsStores();
    EXPECT_EQ(value(settingsDocument, "custom_git_path"), "/b/git");
    EXPECT_EQ(readText(file("settings.json")), QString::fromUtf8(both));
}

TEST_F(SettingsBootstrap, MissingGitPathBecomesTheResolvedGit) {
    const QString bin = home.folder("bin");
    const QString git = test::writeExecutable(bin + "/git");
    // PATH holds this one folder, so a git installed on the machine can't be found through it in
    // place of the test's own.
    test::EnvGuard path("PATH", bin.toUtf8());
    writeText(file("settings.json"), "{\"git_select\": \"System\"}");
    loadSettingsStores();
    EXPECT_EQ(value(settingsDocument, "git_path"), git);
    EXPECT_TRUE(readText(file("settings.json")).contains("\"git_path\": \"" + git + "\""));

    // Without any git the plain name is stored.
    writeText(file("settings.json"), "{\"git_select\": \"System\"}");
    QFile::remove(git);
    loadSettingsStores();
    EXPECT_EQ(value(settingsDocument, "git_path"), "git");
}

TEST_F(SettingsBootstrap, SecretFilesAreOwnerOnly) {
    // A secret file left readable by an older version becomes owner-only with its next save.
    writeText(file("credentials.json"), "{\"user\": \"me\"}");
    // Starts at mode 0644, so that the check below can't pass just because the file was private
    // from the start.
    QFile::setPermissions(file("credentials.json"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    loadSettingsStores();

    const struct {
        DicDocument* document;
        const char* file;
        bool secret;
    } documents[] = {
        {&credentialsDocument, "credentials.json", true},   {&credentialsManagerDocument, "credentials_manager.json", true},
        {&accountSettings, "account.json", true},           {&serversDocument, "servers.json", true},
        {&integrationsDocument, "integrations.json", true}, {&sessionDocument, "session.json", false},
        {&settingsDocument, "settings.json", false},
    };
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    for (const auto& entry : documents) {
        SCOPED_TRACE(entry.file);
        entry.document->setString("token", Str("secret"));
        ASSERT_TRUE(entry.document->save());
        // QFile also reports what the current user may do, in the User flags. They are masked out
        // to leave owner, group and others: a 0600 file then gives just ReadOwner and WriteOwner.
        const QFile::Permissions mode =
            QFile::permissions(file(entry.file)) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        // Only the secret files' mode is ours; the others follow the user's umask.
        if (entry.secret) {
            EXPECT_EQ(mode, ownerOnly);
        }
    }
    EXPECT_EQ(value(credentialsDocument, "user"), "me");
}

TEST_F(SettingsBootstrap, CollaborationServerAddressIsASettingWithoutDefault) {
    loadSettingsStores();
    EXPECT_EQ(collaborationServerBaseUrl, "");
    EXPECT_FALSE(settingsDocument.has("collaboration_server_url"));
    {
        // Each feature says once that it has no server, however often it asks.
        test::InfoLogCapture log;
        EXPECT_FALSE(collaborationServerConfigured("Feature A"));
        EXPECT_FALSE(collaborationServerConfigured("Feature A"));
        EXPECT_FALSE(collaborationServerConfigured("Feature B"));
        const QString line = QStringLiteral(": no collaboration server is configured (\"collaboration_server_url\" in "
                                            "settings.json); nothing is sent\n");
        EXPECT_EQ(log.count("Feature A" + line), 1) << log.lines().join("").toStdString();
        EXPECT_EQ(log.count("Feature B" + line), 1);
    }

    // The load trims the outer spaces and both trailing slashes, so that a path starting with a
    // slash can follow the address directly.
    settingsDocument.setString("collaboration_server_url", Str(" http://127.0.0.1:8123// "));
    ASSERT_TRUE(settingsDocument.save());
    loadSettingsStores();
    EXPECT_EQ(collaborationServerBaseUrl, "http://127.0.0.1:8123");
    EXPECT_TRUE(collaborationServerConfigured("Feature A"));
}

TEST(CollaborationAddressRule, AccountDataGoesOnlyOverHttpsOrToThisMachine) {
    const QString none = QStringLiteral("No collaboration server is configured.");
    const QString https = QStringLiteral("The collaboration server address must use https.");
    // An empty text in the expected columns means that the request may go out.
    const struct {
        const char* address;
        QString withAccount;
        QString withoutAccount;
    } rows[] = {
        {"", none, none},
        {"/api/tasks/create", none, none}, // an empty base address followed by a path
        {"http://127.0.0.1:8123/api/chat/init", {}, {}},
        {"http://127.8.0.1:8123", {}, {}},
        {"http://[::1]:8123", {}, {}},
        {"http://localhost:8123", {}, {}},
        {"http://collab.invalid", https, {}},
        {"http://10.0.0.5", https, {}},
        {"ftp://collab.example", https, {}},
        {"https://collab.example", {}, {}},
        {"https://collab.example/api/chat/message", {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(collaborationAddressRefusal(row.address, CollaborationRequest::CarriesAccount), row.withAccount);
        EXPECT_EQ(collaborationAddressRefusal(row.address, CollaborationRequest::CarriesNoAccount), row.withoutAccount);
    }

    // The address is global, so it is put back at the end for the tests that follow.
    const Str saved = collaborationServerBaseUrl;
    collaborationServerBaseUrl = Str("http://collab.invalid");
    test::InfoLogCapture log;
    EXPECT_FALSE(collaborationServerConfigured("Feature C"));
    EXPECT_FALSE(collaborationServerConfigured("Feature C"));
    // The default kind of request carries the account, which is why the two calls above are
    // refused over plain http. This one passes with the same address and adds no second refusal to
    // the log.
    EXPECT_TRUE(collaborationServerConfigured("Feature C", CollaborationRequest::CarriesNoAccount));
    EXPECT_EQ(collaborationServerRefusal(), https);
    EXPECT_EQ(log.count("Feature C: the collaboration server address must use https (\"collaboration_server_url\" in "
                        "settings.json); nothing is sent\n"),
              1)
        << log.lines().join("").toStdString();
    collaborationServerBaseUrl = saved;
}

} // namespace
