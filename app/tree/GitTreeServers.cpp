#include "GitTree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QUrl>
#include <QDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

#include "Corvane.h"
#include "DicDocument.h"
#include "DicVar.h"
#include "ExplorerBinding.h"
#include "RequestGuard.h"
#include "FileData.h"
#include "Folder.h"
#include "GitTreeForm.h"
#include "Log.h"
#include "Prompts.h"
#include "ProtectedValue.h"
#include "SecretFields.h"
#include "SessionFile.h"
#include "SettingsStores.h"
#include "TreeRows.h"
#include "UrlText.h"
#include "UrlOpener.h"

namespace brantel::tree {

using brantel::explorer::SkellanRepo;
using Vantorel::DicDocument;
using Vantorel::DicVar;
using Vantorel::Log;
using Vantorel::Str;

namespace {

// Rounds of the connection wait: each handles pending events and sleeps 1 ms.
constexpr int connectWaitRounds = 2000;

// "servers.json" read afresh from its file, so that keys other writers saved survive ours.
bool readServers(DicDocument& document) {
    const Str path = brantel::serversDocument.getPath();
    brantel::useServersProtection(document);
    if (path.isEmpty() || !Vantorel::fileExists(path))
        return false;
    return document.load(path);
}

bool writeServers(DicDocument& document) {
    const Str path = brantel::serversDocument.getPath();
    if (path.isEmpty()) {
        Log::error("servers.json has no path; the server is not saved\n");
        return false;
    }
    brantel::useServersProtection(document);
    const bool written = document.write(path);
    brantel::serversDocument.reload();
    return written;
}

// A file of an older version may hold keys in clear text: it is written back protected at once.
void protectPlainServerKeys() {
    const Str path = brantel::serversDocument.getPath();
    DicDocument raw;
    if (path.isEmpty() || !Vantorel::fileExists(path) || !raw.load(path))
        return;
    bool plain = false;
    for (DicVar& member : raw.getRoot().getChildren())
        for (const char* key : {"api_key", "passphrase"})
            if (member.has(key)) {
                const QString value = fromStr(member.get(key)->getValue());
                plain = plain || (!value.isEmpty() && !isProtectedValue(value));
            }
    if (!plain)
        return;
    DicDocument document;
    if (readServers(document))
        writeServers(document);
}

QString serverText(const QString& name, const char* key) {
    DicDocument document;
    if (!readServers(document) || name.isEmpty())
        return QString();
    const Str member = toStr(name);
    if (!document.has(member.c_str()))
        return QString();
    DicVar* server = document.getVar(member.c_str());
    return server->has(key) ? fromStr(server->get(key)->getValue()) : QString();
}

QStringList serverNames() {
    QStringList names;
    DicDocument document;
    if (!readServers(document))
        return names;
    for (const DicVar& member : document.getRoot().getChildren())
        names << fromStr(member.getName());
    return names;
}

// Replaces the member by exactly the two keys; the file holds the key protected. A key that
// cannot be protected (damaged or unwritable key file) saves nothing and keeps what was stored.
bool saveServer(const QString& name, const QString& url, const QString& apiKey) {
    DicDocument document;
    readServers(document);
    const Str member = toStr(name);
    document.remove(member);
    DicVar* server = document.getVar(member.c_str());
    server->setKind(DicVar::KindObject);
    server->get("server_url")->setString(toStr(url).c_str());
    server->get("api_key")->setString(toStr(apiKey).c_str());
    return writeServers(document);
}

// The key travels only over TLS, or in the clear to this machine.
QString stringMember(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

} // namespace

void GitTree::slectRemote() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("skellanConnectDialog"));
    dialog.setWindowTitle(QStringLiteral("Connect to Skellan Remote"));
    auto* layout = new QFormLayout(&dialog);
    auto* serverBox = new QComboBox(&dialog);
    serverBox->setObjectName(QStringLiteral("serverBox"));
    auto* urlEdit = new QLineEdit(&dialog);
    urlEdit->setObjectName(QStringLiteral("urlEdit"));
    auto* keyEdit = new QLineEdit(&dialog);
    keyEdit->setObjectName(QStringLiteral("keyEdit"));
    keyEdit->setEchoMode(QLineEdit::Password);
    auto* saveBox = new QCheckBox(QStringLiteral("Save this server"), &dialog);
    saveBox->setObjectName(QStringLiteral("saveBox"));
    auto* nameEdit = new QLineEdit(&dialog);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    auto* help = new QLabel(QStringLiteral("<a href=\"help\">Skellan Help</a>"), &dialog);
    help->setTextFormat(Qt::RichText);
    auto* connectButton = new QPushButton(QStringLiteral("Connect"), &dialog);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    layout->addRow(QStringLiteral("Server:"), serverBox);
    layout->addRow(QStringLiteral("URL:"), urlEdit);
    layout->addRow(QStringLiteral("API Key:"), keyEdit);
    layout->addRow(saveBox);
    layout->addRow(QStringLiteral("Name (if saving):"), nameEdit);
    layout->addRow(help);
    layout->addRow(connectButton);

    connect(help, &QLabel::linkActivated, &dialog, [&dialog](const QString&) {
        const Str address = brantel::settingsDocument.getString("skellan_help_url", Str(""));
        if (address.isEmpty()) {
            brantel::prompts().warning(&dialog, QStringLiteral("Skellan Help"),
                                       QStringLiteral("No Skellan help page is configured (setting "
                                                      "skellan_help_url)."));
            return;
        }
        brantel::openUrl(QUrl(fromStr(address)));
    });

    serverBox->addItem(QStringLiteral("Custom/New"));
    const QStringList names = serverNames();
    for (int i = 0; i < names.size(); ++i)
        serverBox->addItem(names[i], i);
    auto choose = [=](int index) {
        const bool custom = index <= 0;
        urlEdit->setReadOnly(!custom);
        keyEdit->clear();
        if (custom) {
            urlEdit->clear();
            keyEdit->setPlaceholderText(QString());
        } else {
            // A saved key is never put back into a field: it stays in the file.
            urlEdit->setText(serverText(serverBox->currentText(), "server_url"));
            keyEdit->setPlaceholderText(QStringLiteral("saved"));
        }
        saveBox->setEnabled(custom);
        nameEdit->setEnabled(custom);
    };
    connect(serverBox, QOverload<int>::of(&QComboBox::currentIndexChanged), &dialog, choose);
    serverBox->setCurrentIndex(0);
    choose(0);
    const Str lastServer = brantel::sessionDocument.getString("last_skellan", Str(""));
    if (!lastServer.isEmpty()) {
        const int index = serverBox->findText(fromStr(lastServer), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            serverBox->setCurrentIndex(index);
    }

    connect(connectButton, &QPushButton::clicked, &dialog, [&, this]() {
        const bool custom = serverBox->currentIndex() <= 0;
        const QString url = urlEdit->text();
        const QString key = keyEdit->text();
        if (url.isEmpty() || (custom && key.isEmpty())) {
            brantel::prompts().warning(&dialog, QStringLiteral("Error"), QStringLiteral("URL and API Key required."));
            return;
        }
        static const QRegularExpression pattern(QStringLiteral("^(https?://[a-zA-Z0-9.-]+(:\\d+)?)"));
        if (!pattern.match(url).hasMatch()) {
            brantel::prompts().warning(&dialog, QStringLiteral("Invalid URL"),
                                       QStringLiteral("Use http:// or https:// with optional port."));
            return;
        }
        QString serverName = serverBox->currentText();
        if (custom) {
            serverName = nameEdit->text();
            if (serverName.isEmpty()) {
                brantel::prompts().warning(&dialog, QStringLiteral("Error"), QStringLiteral("Name required for saving."));
                return;
            }
            if (serverNames().contains(serverName)) {
                const auto answer = brantel::prompts().message(
                    &dialog, QMessageBox::Question, QStringLiteral("Server Already Exists"),
                    QStringLiteral("A server with this name already exists.\n\nWould you like to overwrite and "
                                   "update it, or cancel?"),
                    QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
                if (answer != QMessageBox::Yes)
                    return;
            }
            if (!saveServer(serverName, url, key)) {
                brantel::prompts().warning(&dialog, QStringLiteral("Error"),
                                           QStringLiteral("The API key could not be stored protected, so the "
                                                          "server was not saved."));
                return;
            }
            Log::infof("Saved new Skellan server: %s\n", toStr(serverName).c_str());
        }
        remoteServerUrl = url;
        if (connectSkellanServer(serverName)) {
            saveSession(toStr(serverName), Str(""));
            brantel::updateSessionFile([&serverName](Vantorel::DicDocument& session) {
                session.getVar("last_skellan")->setString(toStr(serverName).c_str());
            });
        }
        dialog.accept();
    });
    brantel::prompts().exec(&dialog);
}

bool GitTree::connectSkellanServer(const QString& requested) {
    // In remote mode the root field shows the server's address, not its name: a rescan or a
    // refresh passes that text, and then means the server already connected.
    const QString serverName =
        remoteMode && requested == remoteServerUrl && !connectedServerName.isEmpty() ? connectedServerName : requested;
    connectedServerName = serverName;
    remoteServerUrl = serverText(serverName, "server_url");
    form->lineEdit->setText(remoteServerUrl);
    resetRowsForRebuild();
    QTreeWidget* tree = treeWidget();
    auto* serverRow = new QTreeWidgetItem();
    serverRow->setText(ColumnName, remoteServerUrl);
    serverRow->setText(ColumnType, QStringLiteral("Remote"));
    tree->addTopLevelItem(serverRow);
    decorateRow(serverRow);
    tree->expandAll();
    resizeColumnsKeepingRootName();
    serverRow->setIcon(ColumnName, QIcon(QStringLiteral("://SVG-flaticons/laptop-outline.svg")));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    protectPlainServerKeys();
    const QString apiKey = serverText(serverName, "api_key");
    Log::infof("Connecting to Skellan server %s at %s\n", toStr(serverName).c_str(),
               toStr(brantel::withoutUrlUserInfo(remoteServerUrl)).c_str());
    return fetchServerRepositories(serverName, apiKey);
}

bool GitTree::fetchServerRepositories(const QString& serverName, const QString& apiKey) {
    serverRepositories.clear();
    const QUrl url(remoteServerUrl + QStringLiteral("/api/repositories"));
    if (!brantel::keyMayTravelTo(url)) {
        brantel::prompts().warning(this, QStringLiteral("Error"),
                                   QStringLiteral("Failed to fetch repositories: \nThe API key is sent only to "
                                                  "https servers (http only to this machine)."));
        return false;
    }
    auto* manager = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("x-api-key", apiKey.toUtf8());
    brantel::keepRedirectsOnOrigin(request);
    QPointer<QNetworkReply> reply = manager->get(request);
    bool finished = false;
    bool success = false;
    QTreeWidgetItem* serverRow = treeWidget()->topLevelItem(0);
    connect(reply, &QNetworkReply::finished, this, [&, reply]() {
        finished = true;
        const QByteArray body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError) {
            QString text = brantel::withoutUrlUserInfo(reply->errorString());
            const QJsonDocument json = QJsonDocument::fromJson(body);
            if (json.isObject() && json.object().value(QLatin1String("error")).isString())
                text = json.object().value(QLatin1String("error")).toString();
            brantel::prompts().warning(this, QStringLiteral("Error"),
                                       QStringLiteral("Failed to fetch repositories: \n") + text);
            return;
        }
        const QJsonDocument json = QJsonDocument::fromJson(body);
        if (!json.isObject()) {
            brantel::prompts().warning(this, QStringLiteral("Error"), QStringLiteral("Invalid JSON response."));
            return;
        }
        const QJsonValue list = json.object().value(QLatin1String("repositories"));
        if (!list.isArray()) {
            brantel::prompts().warning(this, QStringLiteral("Error"),
                                       QStringLiteral("No repositories found in the response."));
            return;
        }
        for (const QJsonValue& element : list.toArray()) {
            const QJsonObject object = element.toObject();
            SkellanRepo repo;
            repo.repoName = toStr(stringMember(object, "name"));
            repo.localPath = toStr(stringMember(object, "local_path"));
            repo.status = toStr(stringMember(object, "status"));
            repo.actionStatus = toStr(stringMember(object, "action_status"));
            repo.statusMessage = toStr(stringMember(object, "status_message"));
            repo.branch = toStr(stringMember(object, "branch"));
            repo.remote = toStr(stringMember(object, "remote"));
            repo.remoteName = toStr(stringMember(object, "remote_name"));
            repo.serverUrl = toStr(remoteServerUrl);
            repo.serverName = toStr(serverName);
            serverRepositories.append(repo);
            if (serverRepositories.size() == 1 && explorerPointer) {
                setExplorerRemoteMode(*explorerPointer, true);
                setExplorerSkellanRepo(*explorerPointer, repo);
                setExplorerTargetRemote(*explorerPointer, repo.remoteName);
            }
            auto* row = new QTreeWidgetItem();
            row->setText(ColumnName, fromStr(repo.repoName));
            row->setText(ColumnStatus, fromStr(repo.statusMessage));
            // The row (and so the tree file and the session) keeps the URL without user-info.
            row->setText(ColumnRemoteUrl, brantel::withoutUrlUserInfo(fromStr(repo.remote)));
            row->setText(ColumnPath, fromStr(repo.localPath));
            row->setText(ColumnType, QStringLiteral("Repo"));
            row->setText(ColumnBranch, fromStr(repo.branch));
            row->setText(ColumnRemote, fromStr(repo.remoteName));
            normalizeWatchCell(row);
            setActionCell(row, repo.actionStatus);
            decorateRow(row);
            if (serverRow)
                serverRow->addChild(row);
        }
        sortTree();
        treeWidget()->expandAll();
        resizeColumnsKeepingRootName();
        success = true;
    });
    // The wait handles timers and network events but no user input: a click could otherwise
    // rebuild the rows this connection is filling.
    int rounds = 0;
    while (!finished && rounds++ <= connectWaitRounds) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!finished)
            QThread::msleep(1);
    }
    if (!finished) {
        const QString error = reply ? brantel::withoutUrlUserInfo(reply->errorString()) : QString();
        if (reply) {
            disconnect(reply, nullptr, this, nullptr);
            reply->abort();
        }
        brantel::prompts().warning(this, QStringLiteral("Error"),
                                   QStringLiteral("Failed to connect to remote: time out") + error);
        manager->deleteLater();
        return false;
    }
    if (reply)
        reply->deleteLater();
    manager->deleteLater();
    applyStarredFilter();
    if (!success)
        return false;
    if (explorerPointer)
        setExplorerRemoteMode(*explorerPointer, true);
    remoteMode = true;
    if (explorerPointer)
        explorerPointer->update();
    return true;
}

void GitTree::listRepositoriesForImport(QTreeWidget* target) const {
    QTreeWidget* tree = treeWidget();
    if (!tree || !target)
        return;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* row) {
        for (int i = 0; i < row->childCount(); ++i) {
            QTreeWidgetItem* child = row->child(i);
            if (QFileInfo::exists(child->text(ColumnPath) + QStringLiteral("/.git"))) {
                auto* entry = new QTreeWidgetItem(target);
                entry->setText(0, child->text(ColumnName));
                entry->setText(1, child->text(ColumnPath));
                entry->setText(2, child->text(ColumnRemote));
                entry->setText(3, child->text(ColumnBranch));
                entry->setCheckState(0, Qt::Checked);
            }
            walk(child);
        }
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        tree->topLevelItem(i)->setText(ColumnType, QStringLiteral("Root"));
        walk(tree->topLevelItem(i));
    }
}

} // namespace brantel::tree
