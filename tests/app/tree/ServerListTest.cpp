/*
 * Drives the tree's remote mode against a local fake HTTPS server, and also covers the protection
 * of stored keys and the list of repositories offered to the scheduler. A test writes
 * servers.json, connects a GitTree by server name or through the connection dialog, then compares
 * three things: the requests the fake received, the rows shown, and what was written to disk.
 * Prompts go to a scripted answerer, so no box waits for a user. Request counts build up over a
 * test, so a step added in the middle shifts the indexes checked after it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>

#include "Corvane.h"
#include "DicDocument.h"
#include "GitTree.h"
#include "HttpFake.h"
#include "ProtectedValue.h"
#include "SkellanClient.h"
#include "RepoBuilder.h"
#include "SettingsStores.h"
#include "TestCa.h"
#include "TreeRows.h"
#include "TreeTestFixture.h"

namespace {

using brantel::test::HttpFake;
using brantel::test::HttpResponse;
using brantel::tree::GitTree;
using namespace brantel::tree;
using brantel::isProtectedValue;
using brantel::protectValue;
using brantel::unprotectValue;

// Forwards every prompt to the scripted answerer, except that a dialog is handed to a test's
// function, which fills it as a user would.
class DialogPrompts final : public brantel::Prompts {
public:
    // Construction makes this object the program's prompts and destruction puts inner back,
    // whatever was installed before. So inner should be the answerer already in use, and it must
    // outlive this object.
    explicit DialogPrompts(brantel::test::ScriptedPrompts& inner) : inner(inner) { brantel::setPrompts(this); }
    ~DialogPrompts() override { brantel::setPrompts(&inner); }
    // May be replaced between two openings of the dialog, so one object can play several scripts.
    // When it is empty, the dialog ends with the result it already had.
    std::function<void(QDialog&)> onDialog;

    // Boxes raised while a dialog is being filled still reach the scripted answerer, so a test can
    // queue answers there and read the texts from prompts.shown.
    QMessageBox::StandardButton message(QWidget* p, QMessageBox::Icon i, const QString& t, const QString& x,
                                        QMessageBox::StandardButtons b, QMessageBox::StandardButton d) override {
        return inner.message(p, i, t, x, b, d);
    }
    QString text(QWidget* p, const QString& t, const QString& l, QLineEdit::EchoMode e, const QString& i,
                 bool* ok) override {
        return inner.text(p, t, l, e, i, ok);
    }
    QString item(QWidget* p, const QString& t, const QString& l, const QStringList& s, int c, bool e,
                 bool* ok) override {
        return inner.item(p, t, l, s, c, e, ok);
    }
    int integer(QWidget* p, const QString& t, const QString& l, int v, int a, int b, int s, bool* ok) override {
        return inner.integer(p, t, l, v, a, b, s, ok);
    }
    QString openFileName(QWidget* p, const QString& c, const QString& f, const QString& x) override {
        return inner.openFileName(p, c, f, x);
    }
    QString saveFileName(QWidget* p, const QString& c, const QString& f, const QString& x) override {
        return inner.saveFileName(p, c, f, x);
    }
    QString existingFolder(QWidget* p, const QString& c, const QString& f) override {
        return inner.existingFolder(p, c, f);
    }
    // The dialog is not run modally. The function works on its widgets directly and the result is
    // read as soon as it returns, so a script that does not get the dialog accepted leaves it as
    // rejected, which is where a QDialog starts.
    int exec(QDialog* dialog) override {
        if (onDialog)
            onDialog(*dialog);
        return dialog->result();
    }

private:
    brantel::test::ScriptedPrompts& inner;
};

// The reply is made uneven on purpose of the checks: its order, zeta, alpha, mid, differs from the
// sorted one, alpha lacks some fields that zeta has, and the path of mid is a number instead of a
// string.
const QByteArray threeRepositories = R"({"repositories": [
    {"name": "zeta", "local_path": "/srv/zeta", "status": "s", "action_status": "Commit",
     "status_message": "1 change", "branch": "main", "remote": "https://host/zeta.git", "remote_name": "origin"},
    {"name": "alpha", "local_path": "/srv/alpha", "action_status": "Already up-to-date", "branch": "dev",
     "remote_name": "upstream"},
    {"name": "mid", "local_path": 7}
]})";

// Gives each test its own certificate authority and a listening fake server that uses a
// certificate configuration from it.
class ServerListTest : public brantel::test::TreeTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, since the folders used below come from it. A failed
        // ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without a listening
        // server.
        TreeTest::SetUp();
        ca = std::make_unique<brantel::test::TestCa>(home.folder("ca"));
        ASSERT_TRUE(ca->valid()) << ca->error().toStdString();
        ca->trustInClients();
        fake = std::make_unique<HttpFake>(ca->serverConfiguration(), true);
        ASSERT_TRUE(fake->listen());
    }
    // Replaces servers.json and then reloads the shared servers document, which would otherwise
    // still hold the earlier content. The file is closed before the reload so that all bytes are
    // on disk by then.
    void writeServers(const QByteArray& json) {
        QDir().mkpath(appData);
        QFile file(appData + "/servers.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
        file.close();
        brantel::serversDocument.reload();
    }
    // A file that cannot be opened reads as empty, and a check that some text is absent would then
    // pass for the wrong reason. The tests therefore pair such a check with one for text that must
    // be present.
    QByteArray serversText() {
        QFile file(appData + "/servers.json");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Both values are put into the JSON without escaping, so they must not contain quotes or
    // backslashes. Passing them to one arg call keeps a percent sequence in the URL from being
    // taken for the second placeholder.
    void saveLab(const QString& url, const QString& key) {
        writeServers(QStringLiteral("{\"lab\": {\"server_url\": \"%1\", \"api_key\": \"%2\"}}").arg(url, key).toUtf8());
    }

    // Declared before the fake, so it is destroyed after it and the server does not outlive the
    // authority it was configured from.
    std::unique_ptr<brantel::test::TestCa> ca;
    std::unique_ptr<HttpFake> fake;
};

TEST_F(ServerListTest, ConnectingListsTheServersRepositoriesOverTls) {
    fake->route("GET", "/api/repositories", HttpResponse{200, "application/json", threeRepositories});
    // The key is written unprotected, as an older settings file would hold it. It must be sent
    // unchanged on the first connection and be rewritten in protected form by the same call.
    saveLab(fake->baseUrl(), "plain-key");
    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    ASSERT_TRUE(tree.connectSkellanServer("lab")) << (prompts.shown.isEmpty() ? "" : prompts.shown.last().text.toStdString());

    ASSERT_EQ(fake->requests().size(), 1);
    EXPECT_EQ(fake->requests()[0].headers.value("x-api-key"), "plain-key");
    EXPECT_EQ(fake->requests()[0].headers.value("content-type"), "application/json");
    QTreeWidget* widget = tree.treeWidget();
    ASSERT_EQ(widget->topLevelItemCount(), 1);
    QTreeWidgetItem* server = widget->topLevelItem(0);
    EXPECT_EQ(server->text(ColumnType), "Remote");
    EXPECT_EQ(server->text(ColumnName), fake->baseUrl());
    // The entry with the unusable path still gets a row, so all three are listed. Sorting by name
    // gives alpha, mid, zeta, which puts zeta at index 2 although it came first in the reply.
    ASSERT_EQ(server->childCount(), 3);
    EXPECT_EQ(server->child(0)->text(ColumnName), "alpha");
    EXPECT_EQ(server->child(2)->text(ColumnName), "zeta");
    QTreeWidgetItem* zeta = server->child(2);
    EXPECT_EQ(zeta->text(ColumnAction), "Commit");
    EXPECT_EQ(zeta->text(ColumnStatus), "1 change");
    EXPECT_EQ(zeta->text(ColumnRemoteUrl), "https://host/zeta.git");
    EXPECT_EQ(zeta->text(ColumnPath), "/srv/zeta");
    EXPECT_EQ(zeta->text(ColumnType), "Repo");
    EXPECT_EQ(zeta->text(ColumnBranch), "main");
    EXPECT_EQ(zeta->text(ColumnRemote), "origin");
    EXPECT_EQ(server->child(1)->text(ColumnPath), ""); // not a string
    EXPECT_TRUE(tree.isRemoteMode());
    EXPECT_TRUE(explorer->isRemoteMode);
    // The first repository of the reply is the one bound, whatever the sort did.
    EXPECT_EQ(fromStr(explorer->currentRepo.repoName), "zeta");
    ASSERT_EQ(tree.skellanRepositories().size(), 3);

    // The old plain key is stored protected now, and still works.
    const QByteArray stored = serversText();
    EXPECT_FALSE(stored.contains("plain-key")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("protected:v1:"));
    // This time the stored text is the protected one, so the header can carry the plain key only
    // if it was turned back before sending.
    ASSERT_TRUE(tree.connectSkellanServer("lab"));
    EXPECT_EQ(fake->requests().last().headers.value("x-api-key"), "plain-key");
}

// With a damaged key file nothing can be protected: an old plain key stays as it was and
// still works, and a new server is not saved with an empty key.
TEST_F(ServerListTest, AKeyThatCannotBeProtectedKeepsWhatWasStored) {
    fake->route("GET", "/api/repositories", HttpResponse{200, "application/json", threeRepositories});
    saveLab(fake->baseUrl(), "plain-key");
    {
        // The inner block destroys the QFile at its end, which flushes and closes it, so the short
        // content is on disk before anything reads the key file.
        QFile damaged(appData + "/protected_values.key");
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("short");
    }
    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    ASSERT_TRUE(tree.connectSkellanServer("lab"));
    EXPECT_EQ(fake->requests().last().headers.value("x-api-key"), "plain-key");
    // The quotes belong to the search text, so the stored value must be exactly the old key and
    // not merely contain it.
    EXPECT_TRUE(serversText().contains("\"plain-key\"")) << serversText().toStdString();

    // Takes over the prompts only from here on; the first half of the test needed no dialog.
    DialogPrompts dialogs(prompts);
    dialogs.onDialog = [&](QDialog& dialog) {
        dialog.findChild<QComboBox*>("serverBox")->setCurrentIndex(0); // "Custom/New"
        dialog.findChild<QLineEdit*>("urlEdit")->setText(fake->baseUrl());
        dialog.findChild<QLineEdit*>("keyEdit")->setText("new-key");
        dialog.findChild<QLineEdit*>("nameEdit")->setText("lab");
        // The answer has to be queued before the click, because the click runs the dialog's
        // handler at once and the question about overwriting comes up inside it.
        prompts.answer(int(QMessageBox::Yes)); // overwrite "lab"
        dialog.findChild<QPushButton*>("connectButton")->click();
        // Failing to protect the key must keep the dialog open, even though the form is complete
        // and overwriting was agreed to.
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    };
    tree.slectRemote();
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.last().text, "The API key could not be stored protected, so the server was not saved.");
    EXPECT_TRUE(serversText().contains("\"plain-key\"")) << serversText().toStdString();
}

TEST_F(ServerListTest, EachFailureShowsItsBoxAndLeavesOnlyTheServerRow) {
    // One case each for an error status with a reason in the body, a body that is not JSON, and
    // JSON whose "repositories" is not a list. In the first, the value of "error", here "bad key",
    // is appended after the line break of the message.
    struct Case {
        HttpResponse reply;
        QString text;
    } cases[] = {
        {{401, "application/json", R"({"error": "bad key"})"}, "Failed to fetch repositories: \nbad key"},
        {{200, "text/plain", "not json"}, "Invalid JSON response."},
        {{200, "application/json", R"({"repositories": 3})"}, "No repositories found in the response."},
    };
    saveLab(fake->baseUrl(), "k");
    auto explorer = makeExplorer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Setting the same method and path again takes the place of the previous reply, so each
        // round sees its own case.
        fake->route("GET", "/api/repositories", c.reply);
        // A new tree per case starts without rows, so the single server row found below was added
        // by this attempt.
        GitTree tree;
        tree.setExplorer(explorer.get());
        // Emptied first so that the box checked afterwards belongs to this case and not to the one
        // before.
        prompts.shown.clear();
        EXPECT_FALSE(tree.connectSkellanServer("lab"));
        ASSERT_FALSE(prompts.shown.isEmpty());
        EXPECT_EQ(prompts.shown.last().title, "Error");
        EXPECT_EQ(prompts.shown.last().text, c.text);
        EXPECT_EQ(tree.treeWidget()->topLevelItemCount(), 1);
        EXPECT_EQ(tree.treeWidget()->topLevelItem(0)->childCount(), 0);
        EXPECT_FALSE(tree.isRemoteMode());
    }

    // The key never travels in the clear to another machine.
    const int before = fake->requests().size();
    saveLab("http://192.0.2.1:9", "k");
    GitTree tree;
    tree.setExplorer(explorer.get());
    prompts.shown.clear();
    EXPECT_FALSE(tree.connectSkellanServer("lab"));
    ASSERT_FALSE(prompts.shown.isEmpty());
    // Only the fixed beginning is compared, as the reason following it is not part of what this
    // test settles.
    EXPECT_TRUE(prompts.shown.last().text.startsWith("Failed to fetch repositories: \n"));
    EXPECT_EQ(fake->requests().size(), before);
}

// Follows one server through its whole life: typed into the dialog, saved, used by another caller,
// chosen again, refreshed, and restored by a new tree. The fake counts one request for each of the
// five connections or calls, in that order.
TEST_F(ServerListTest, DialogSavesANewServerProtectedAndNeverShowsTheSavedKey) {
    fake->route("GET", "/api/repositories", HttpResponse{200, "application/json", threeRepositories});
    writeServers("{}");
    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    DialogPrompts dialogs(prompts);

    // Checks of the form keep the dialog open.
    dialogs.onDialog = [&](QDialog& dialog) {
        auto* url = dialog.findChild<QLineEdit*>("urlEdit");
        auto* key = dialog.findChild<QLineEdit*>("keyEdit");
        auto* name = dialog.findChild<QLineEdit*>("nameEdit");
        auto* connectButton = dialog.findChild<QPushButton*>("connectButton");
        // A missing widget ends the script here, before any pointer is used. The dialog is then
        // not accepted, and the checks after slectRemote fail too.
        ASSERT_TRUE(url && key && name && connectButton);
        EXPECT_EQ(key->echoMode(), QLineEdit::Password);
        // Each click gets one check further than the last: first both fields are empty, then the
        // address has a scheme that is not allowed, then only the name is missing. The fourth
        // click passes all of them.
        connectButton->click();
        EXPECT_EQ(prompts.shown.last().text, "URL and API Key required.");
        url->setText("ftp://host");
        key->setText("new-key");
        connectButton->click();
        EXPECT_EQ(prompts.shown.last().title, "Invalid URL");
        EXPECT_EQ(prompts.shown.last().text, "Use http:// or https:// with optional port.");
        url->setText(fake->baseUrl());
        connectButton->click();
        EXPECT_EQ(prompts.shown.last().text, "Name required for saving.");
        name->setText("mine");
        connectButton->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    };
    tree.slectRemote();
    EXPECT_TRUE(tree.isRemoteMode());
    // Exactly one request shows that the three refused clicks sent nothing to the server.
    ASSERT_EQ(fake->requests().size(), 1);
    EXPECT_EQ(fake->requests()[0].headers.value("x-api-key"), "new-key");
    const QByteArray stored = serversText();
    EXPECT_FALSE(stored.contains("new-key"));
    EXPECT_TRUE(stored.contains("\"mine\""));
    Vantorel::DicDocument session;
    ASSERT_TRUE(session.load(Vantorel::Str((appData + "/session.json").toUtf8().constData())));
    EXPECT_EQ(session.getString("last_skellan", ""), "mine");
    EXPECT_EQ(session.getString("remote", ""), "mine");
    // The flag is kept as the text "true" and not as a boolean, and loadSession at the end of the
    // test depends on these session values.
    EXPECT_EQ(session.getString("is_remote", ""), "true");
    // The explorer's Skellan calls send the key the tree saved as it was typed.
    fake->route("POST", "/api/branch", HttpResponse{200, "application/json", R"({"local_branches": []})"});
    QStringList branches, remotes;
    // No key is passed in, only the server's name, its address and a repository path. The key has
    // to be found through the name "mine" and turned back into plain form.
    brantel::hosting::fetchSkellanBranches("mine", fake->baseUrl(), "/srv/r", branches, remotes);
    ASSERT_EQ(fake->requests().size(), 2);
    EXPECT_EQ(fake->requests()[1].headers.value("x-api-key"), "new-key");

    // Opened again, the last server is chosen; its key stays in the file.
    dialogs.onDialog = [&](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QComboBox*>("serverBox")->currentText(), "mine");
        auto* url = dialog.findChild<QLineEdit*>("urlEdit");
        EXPECT_TRUE(url->isReadOnly());
        EXPECT_EQ(url->text(), fake->baseUrl());
        auto* key = dialog.findChild<QLineEdit*>("keyEdit");
        // The field stays empty and only the placeholder tells that a key exists. Connecting with
        // it empty must use the stored key, which the header of the third request confirms.
        EXPECT_TRUE(key->text().isEmpty());
        EXPECT_EQ(key->placeholderText(), "saved");
        EXPECT_FALSE(dialog.findChild<QLineEdit*>("nameEdit")->isEnabled());
        dialog.findChild<QPushButton*>("connectButton")->click();
    };
    tree.slectRemote();
    ASSERT_EQ(fake->requests().size(), 3);
    EXPECT_EQ(fake->requests()[2].headers.value("x-api-key"), "new-key");

    // In remote mode a refresh reconnects the server shown; a click binds the row's repository.
    tree.update();
    ASSERT_EQ(fake->requests().size(), 4);
    EXPECT_TRUE(tree.isRemoteMode());
    // Index 0 is alpha because rows are sorted. Connecting bound zeta, the first of the reply, so
    // finding alpha bound afterwards proves that the click did it.
    QTreeWidgetItem* alpha = tree.treeWidget()->topLevelItem(0)->child(0);
    ASSERT_EQ(alpha->text(ColumnName), "alpha");
    tree.slotClicked(alpha, ColumnName);
    EXPECT_EQ(fromStr(explorer->currentRepo.repoName), "alpha");

    // The next start reconnects the server from the session and opens no folder.
    auto nextExplorer = makeExplorer();
    GitTree next;
    next.setExplorer(nextExplorer.get());
    next.loadSession();
    EXPECT_EQ(fake->requests().size(), 5);
    EXPECT_TRUE(next.isRemoteMode());
    // In remote mode the root text is the server's address, where a local tree would give a
    // folder.
    EXPECT_EQ(next.rootPathText(), fake->baseUrl());
}

} // namespace

namespace {

// Adds nothing to the base fixture; it gives these checks a suite of their own that starts no fake
// server.
class ProtectedValueTest : public brantel::test::TreeTest {};

TEST_F(ProtectedValueTest, RoundTripsUnderAnOwnerOnlyKeyAndRefusesADamagedText) {
    const QString stored = protectValue("s3cret key");
    ASSERT_TRUE(isProtectedValue(stored));
    EXPECT_FALSE(stored.contains("s3cret"));
    EXPECT_NE(protectValue("s3cret key"), stored); // a fresh nonce each time
    EXPECT_EQ(unprotectValue(stored), "s3cret key");
    // Text without the protected form is handed back unchanged, which is what lets keys saved as
    // plain text go on working.
    EXPECT_EQ(unprotectValue("plain old key"), "plain old key");
    QString damaged = stored;
    // An 'A' becomes 'B' and anything else becomes 'A', so the character differs in every case
    // while the length stays the same.
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    // Damage yields an empty string, neither the damaged text nor part of the secret, so callers
    // have to treat empty as having no key.
    EXPECT_EQ(unprotectValue(damaged), "");
    const QFileInfo key(appData + "/protected_values.key");
    ASSERT_TRUE(key.exists());
    // The mask leaves only the read and write bits of group and others, and the result must be
    // empty. The owner's own bits are not examined.
    EXPECT_EQ(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                   QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

class SchedulerListTest : public brantel::test::TreeTest {};

// Three repositories lie under the root: one directly in it, one a level deeper, and plain.git,
// which must be missing from the offer.
TEST_F(SchedulerListTest, OffersRepositoryRowsWhoseFolderHoldsGitAndMarksTopRowsRoot) {
    brantel::test::RepoBuilder(root + "/a").file("a.txt", "a\n").commitAll("first");
    brantel::test::RepoBuilder(root + "/d/b").file("b.txt", "b\n").commitAll("first");
    brantel::test::RepoBuilder(root + "/plain.git", true);
    auto explorer = makeExplorer();
    GitTree tree;
    tree.setExplorer(explorer.get());
    scan(tree, root);
    QTreeWidget target;
    // The caller supplies the widget and its columns. The list fills it with one top-level item
    // per repository, with the check box in column 0 and the path in column 1.
    target.setColumnCount(4);
    tree.listRepositoriesForImport(&target);
    QStringList offered;
    for (int i = 0; i < target.topLevelItemCount(); ++i) {
        EXPECT_EQ(target.topLevelItem(i)->checkState(0), Qt::Checked);
        offered << target.topLevelItem(i)->text(1);
    }
    // Sorted because the test settles which repositories are offered, not their order.
    offered.sort();
    EXPECT_EQ(offered, QStringList({root + "/a", root + "/d/b"}));
    EXPECT_EQ(tree.treeWidget()->topLevelItem(0)->text(ColumnType), "Root");

    // The scheduler's refresh after a run: false for a blank path or one no row has.
    EXPECT_TRUE(tree.refreshRepoStatusByPathForRemote(root + "/a", "origin"));
    // Two blanks count as no path at all, so the call must fail instead of matching some row.
    EXPECT_FALSE(tree.refreshRepoStatusByPathForRemote("  ", "origin"));
    EXPECT_FALSE(tree.refreshRepoStatusByPathForRemote(root + "/nowhere", QString()));
}

} // namespace
