// The Blockchain, Skellan and Productivity pages of the settings window.
#include "GlobalSettingsDialog.h"

#include "AppTestSupport.h"
#include "DicDocument.h"
#include "DicVar.h"
#include "HttpFake.h"
#include "ScriptedPrompts.h"
#include "SecretFields.h"
#include "SettingsStores.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>

using namespace brantel;
using brantel::settings::GlobalSettingsDialog;

namespace {

class SettingsPagesTest : public ::testing::Test {
protected:
    SettingsPagesTest() { loadSettingsStores(); }
    QString appFile(const QString& name) const { return home.appData(QCoreApplication::applicationName()) + "/" + name; }
    QByteArray fileBytes(const QString& name) const {
        QFile file(appFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(appFile(name)).absolutePath());
        QFile file(appFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The value as a fresh reader of the file sees it (secrets opened); "<none>" when absent.
    QString stored(const QString& file, const QStringList& path) const {
        Vantorel::DicDocument document;
        if (file == "credentials.json")
            useCredentialsProtection(document);
        if (file == "servers.json")
            useServersProtection(document);
        document.load(Vantorel::Str(appFile(file).toUtf8().constData()));
        Vantorel::DicVar* node = &document.getRoot();
        for (const QString& step : path) {
            const QByteArray key = step.toUtf8();
            if (!node->has(key.constData()))
                return "<none>";
            node = node->get(key.constData());
        }
        return QString::fromUtf8(Vantorel::orEmpty(node->getValue()));
    }
    template <typename T>
    T* child(GlobalSettingsDialog& dialog, const char* name) {
        T* found = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    test::TempHome home;
    test::OffscreenApp app;
    test::InfoLogCapture log;
    test::ScriptedPrompts prompts;
};

TEST_F(SettingsPagesTest, BlockchainFieldsLoadAndEveryEditSavesThroughTheWriter) {
    writeFile("credentials.json",
              "{\n\t\"Blockchain\":{\n\t\t\"account\":\"0xabc\",\n\t\t\"key\":\"clear-private-4711\"\n\t}\n}\n");
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    auto* server = child<QLineEdit>(dialog, "Blockchain_server");
    auto* key = child<QLineEdit>(dialog, "Blockchain_key");
    auto* amount = child<QLineEdit>(dialog, "Blockchain_amount");
    auto* publish = child<QCheckBox>(dialog, "Blockchain_enabled");
    ASSERT_TRUE(server && key && amount && publish);
    EXPECT_EQ(server->text(), "") << "no Veritome service is built in";
    EXPECT_TRUE(credentialsDocument.getVar("Blockchain")->has("server")) << "kept in memory for the next save";
    EXPECT_TRUE(credentialsDocument.getVar("Blockchain")->has("client"));
    EXPECT_EQ(child<QLineEdit>(dialog, "Blockchain_account")->text(), "0xabc");
    EXPECT_EQ(key->text(), "clear-private-4711");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(amount->text(), "");
    EXPECT_FALSE(publish->isChecked());

    QTest::keyClicks(amount, "1.5 ");
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "amount"}), "1.5 ") << "saved untrimmed at each keystroke";
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "server"}), "");
    server->setText("https://veritome.test:5000");
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "server"}), "https://veritome.test:5000");
    EXPECT_FALSE(fileBytes("credentials.json").contains("clear-private-4711")) << "the old clear key is protected";
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "key"}), "clear-private-4711");
    publish->setChecked(true);
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "enabled"}), "true");
    publish->setChecked(false);
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "enabled"}), "false");
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("clear-private")) << line.toStdString();

    // A save that fails shows in the window's status line until one succeeds.
    QFile::remove(appFile("credentials.json"));
    ASSERT_TRUE(QDir().mkpath(appFile("credentials.json")));
    QTest::keyClick(amount, '0');
    EXPECT_EQ(dialog.statusLine()->text(), "Could not save credentials.json: Is a directory");
    ASSERT_TRUE(QDir(appFile("credentials.json")).removeRecursively());
    QTest::keyClick(amount, '0');
    EXPECT_TRUE(dialog.statusLine()->text().isEmpty());
    EXPECT_EQ(stored("credentials.json", {"Blockchain", "amount"}), "1.5 00");
}

TEST_F(SettingsPagesTest, FeatureSwitchesWriteEnableAndFollowTheSchedulerWindow) {
    writeFile("settings.json", "{\n\t\"kanban\":\"Enable\",\n\t\"scheduler\":\"enable\"\n}\n");
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    QCheckBox* chat = child<QCheckBox>(dialog, "Feature_chat");
    QCheckBox* kanban = child<QCheckBox>(dialog, "Feature_kanban");
    QCheckBox* scheduler = child<QCheckBox>(dialog, "Feature_scheduler");
    QCheckBox* security = child<QCheckBox>(dialog, "Feature_ai_security_analysis");
    ASSERT_TRUE(chat && kanban && scheduler && security);
    EXPECT_TRUE(chat->text().isEmpty());
    EXPECT_FALSE(chat->isChecked());
    EXPECT_TRUE(kanban->isChecked());
    EXPECT_FALSE(scheduler->isChecked()) << "only \"Enable\" exactly switches a feature on";
    EXPECT_EQ(settingsDocument.getString("chat", Str("")), Str("Disable")) << "created in memory";
    EXPECT_EQ(settingsDocument.getString("ai_security_analysis", Str("")), Str("Disable"));

    security->setChecked(true);
    EXPECT_EQ(stored("settings.json", {"ai_security_analysis"}), "Enable");
    EXPECT_EQ(stored("settings.json", {"chat"}), "Disable");
    security->setChecked(false);
    EXPECT_EQ(stored("settings.json", {"ai_security_analysis"}), "Disable");

    // The Scheduler window writes the same key; the box shows it once the window is active again.
    settingsDocument.setString("scheduler", Str("Enable"));
    ASSERT_TRUE(settingsDocument.save());
    const QByteArray before = fileBytes("settings.json");
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&dialog, &activate);
    EXPECT_TRUE(scheduler->isChecked());
    EXPECT_EQ(fileBytes("settings.json"), before) << "showing the value writes nothing";
    scheduler->setChecked(false);
    EXPECT_EQ(stored("settings.json", {"scheduler"}), "Disable");
}

TEST_F(SettingsPagesTest, ServersAreListedAddedReplacedRenamedAndDeleted) {
    writeFile("servers.json", "{\n\t\"alpha\":{\n\t\t\"server_url\":\"https://alpha.test\",\n\t\t\"api_key\":\"k-alpha\","
                              "\n\t\t\"note\":\"old\"\n\t},\n\t\"beta\":{\n\t\t\"server_url\":\"http://127.0.0.1:9\"\n\t}\n}\n");
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    QTreeWidget* tree = dialog.serverList();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "alpha");
    EXPECT_EQ(tree->topLevelItem(0)->text(1), "https://alpha.test");
    EXPECT_EQ(tree->topLevelItem(0)->text(2), "****");
    EXPECT_EQ(tree->topLevelItem(1)->text(2), "****");
    EXPECT_TRUE(serversDocument.getVar("beta")->has("api_key")) << "a missing key is added in memory";
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::SingleSelection);

    // Saving under an existing name replaces the whole entry.
    const auto fillAndSave = [](const QString& name, const QString& url, const QString& key) {
        return [=](QDialog* editor) {
            editor->findChild<QLineEdit*>("ServerName")->setText(name);
            editor->findChild<QLineEdit*>("ServerUrl")->setText(url);
            editor->findChild<QLineEdit*>("ServerKey")->setText(key);
            editor->findChild<QPushButton*>("Save")->click();
        };
    };
    prompts.onExec = fillAndSave("alpha", "https://alpha.test:8443/api", "k-new");
    dialog.findChild<QPushButton*>("Add Server")->click();
    EXPECT_EQ(prompts.shown.last().title, "Add Server");
    EXPECT_EQ(stored("servers.json", {"alpha", "server_url"}), "https://alpha.test:8443/api");
    EXPECT_EQ(stored("servers.json", {"alpha", "api_key"}), "k-new");
    EXPECT_EQ(stored("servers.json", {"alpha", "note"}), "<none>");
    EXPECT_FALSE(fileBytes("servers.json").contains("k-new")) << "the key is protected in the file";

    // Editing starts from the stored entry; a new name takes the entry with it.
    tree->setCurrentItem(tree->topLevelItem(1));
    QStringList seen;
    prompts.onExec = [&](QDialog* editor) {
        for (const char* name : {"ServerName", "ServerUrl", "ServerKey"})
            seen << editor->findChild<QLineEdit*>(name)->text();
        fillAndSave("gamma", "http://localhost:7000", "k-gamma")(editor);
    };
    dialog.findChild<QPushButton*>("Edit Selected")->click();
    EXPECT_EQ(prompts.shown.last().title, "Edit Server");
    EXPECT_EQ(seen, QStringList({"beta", "http://127.0.0.1:9", ""}));
    EXPECT_EQ(stored("servers.json", {"beta"}), "<none>");
    EXPECT_EQ(stored("servers.json", {"gamma", "server_url"}), "http://localhost:7000");
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "gamma");

    tree->setCurrentItem(tree->topLevelItem(0));
    dialog.findChild<QPushButton*>("Delete Selected")->click();
    EXPECT_EQ(stored("servers.json", {"alpha"}), "<none>");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    tree->setCurrentItem(nullptr);
    const QByteArray before = fileBytes("servers.json");
    dialog.findChild<QPushButton*>("Delete Selected")->click();
    EXPECT_EQ(fileBytes("servers.json"), before) << "nothing is deleted without a current row";
}

TEST_F(SettingsPagesTest, TheServerEditorRefusesWhatTheClientCouldNotUse) {
    GlobalSettingsDialog dialog;
    const struct {
        const char* name;
        const char* url;
        const char* key;
        const char* title; // null: saved
        const char* text;
    } cases[] = {
        {"s", "", "k", "Error", "All fields required."},
        {"", "https://a.test", "k", "Error", "All fields required."},
        {"s", "https://a.test", "", "Error", "All fields required."},
        {"s", "HTTPS://a.test", "k", "Invalid URL", "Use http:// or https:// with optional port."},
        {"s", "ftp://a.test", "k", "Invalid URL", "Use http:// or https:// with optional port."},
        {"s", "a.test", "k", "Invalid URL", "Use http:// or https:// with optional port."},
        {"s", "http://skellan.example.com:8080", "k", "Invalid URL",
         "The API key is sent only over https or to this machine: use https://, or http:// only for this machine."},
        {"s", "http://127.0.0.1@skellan.example.com", "k", "Invalid URL",
         "The API key is sent only over https or to this machine: use https://, or http:// only for this machine."},
        {" ", "https://a.test:", " ", nullptr, nullptr},
        {"s", "http://127.0.0.1:8080/base", "k", nullptr, nullptr},
        {"s", "http://[::1]:8080", "k", "Invalid URL", "Use http:// or https:// with optional port."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        int result = -1;
        prompts.shown.clear();
        prompts.onExec = [&](QDialog* editor) {
            editor->findChild<QLineEdit*>("ServerName")->setText(c.name);
            editor->findChild<QLineEdit*>("ServerUrl")->setText(c.url);
            editor->findChild<QLineEdit*>("ServerKey")->setText(c.key);
            editor->findChild<QPushButton*>("Save")->click();
            result = editor->result();
            EXPECT_EQ(editor->findChild<QLineEdit*>("ServerUrl")->text(), c.url) << "the input is kept";
        };
        serversDocument.clear();
        dialog.showServerEditor(false);
        if (c.title) {
            ASSERT_EQ(prompts.shown.size(), 2);
            EXPECT_EQ(prompts.shown[1].title, c.title);
            EXPECT_EQ(prompts.shown[1].text, c.text);
            EXPECT_NE(result, QDialog::Accepted);
            EXPECT_EQ(serversDocument.getRoot().getChildCount(), 0);
        } else {
            EXPECT_EQ(prompts.shown.size(), 1) << "no box";
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_EQ(stored("servers.json", {c.name, "server_url"}), c.url);
        }
    }
}

TEST_F(SettingsPagesTest, TestConnectionReportsAnAnswerOrWhyThereWasNone) {
    test::HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.route("GET", "/", test::HttpResponse(404, "text/plain", "no"));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString closedUrl = QString("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    writeFile("servers.json", QString("{\n\t\"up\":{\n\t\t\"server_url\":\"%1\",\n\t\t\"api_key\":\"k-up\"\n\t},\n\t\"down\":{"
                                      "\n\t\t\"server_url\":\"%2\",\n\t\t\"api_key\":\"k\"\n\t}\n}\n")
                                  .arg(fake.baseUrl(), closedUrl)
                                  .toUtf8());
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    QTreeWidget* tree = dialog.serverList();
    tree->setCurrentItem(tree->topLevelItem(0));
    dialog.findChild<QPushButton*>("Test Connection")->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Test");
    EXPECT_EQ(prompts.shown[0].text, "Connection to " + fake.baseUrl() + " successful!");
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_FALSE(fake.requests()[0].headers.contains("x-api-key")) << "the test carries no key";

    tree->setCurrentItem(tree->topLevelItem(1));
    dialog.findChild<QPushButton*>("Test Connection")->click();
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[1].title, "Test");
    EXPECT_TRUE(prompts.shown[1].text.startsWith("Connection to " + closedUrl + " failed: ")) << prompts.shown[1].text.toStdString();
}

// The road a user takes: Settings from the main window's menu, then the page in the list.
} // namespace
