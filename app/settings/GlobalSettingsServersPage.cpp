// The "Skellan" page: the servers of servers.json with their URL and API key, added, edited,
// deleted and tested here. The API key is shown as "****" in the list and masked in the
// editor; the document keeps it protected in the file. An address that would carry the key in
// the clear to another machine is refused: the Skellan client sends the key with every request.
#include "GlobalSettingsDialog.h"

#include "DicVar.h"
#include "Log.h"
#include "Prompts.h"
#include "RequestGuard.h"
#include "SettingsStores.h"
#include "UrlText.h"

#include <QDialog>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace brantel::settings {

namespace {

// How long "Test Connection" waits for the server's answer.
constexpr int kServerTestTimeoutMs = 7000;

// Both callers check for KindObject first, because looking up a key on a plain value could turn it
// into a server entry. The value passes through orEmpty before it is decoded as UTF-8.
QString memberText(Vantorel::DicVar* member, const char* key) {
    return QString::fromUtf8(Vantorel::orEmpty(member->get(key)->getValue()));
}

// Returns null for an unknown name. The has() test comes first because getVar is also how the
// editor obtains an entry for a name that is not there yet, so a mere look must not reach it.
Vantorel::DicVar* serverMember(const QString& name) {
    const QByteArray key = name.toUtf8();
    return serversDocument.has(key.constData()) ? serversDocument.getVar(key.constData()) : nullptr;
}

} // namespace

QWidget* GlobalSettingsDialog::buildServersPage() {
    auto* page = new QWidget(pages);
    page->setObjectName(QStringLiteral("SkellanPage"));
    auto* layout = new QVBoxLayout(page);
    auto* note = new QLabel(tr("Manage Skellan servers for secure remote Git access."), page);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #FF4500;"));
    layout->addWidget(note);

    serversTree = new QTreeWidget(page);
    serversTree->setObjectName(QStringLiteral("SkellanServers"));
    serversTree->setColumnCount(3);
    serversTree->setHeaderLabels({tr("Name"), tr("Server URL"), tr("API Key")});
    serversTree->setSelectionMode(QAbstractItemView::SingleSelection);
    serversTree->setRootIsDecorated(false);
    serversTree->header()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(serversTree);
    // Needs serversTree, so it can run only once the tree above has been created.
    refreshServerList();

    auto* buttons = new QHBoxLayout();
    const struct {
        const char* text;
        std::function<void()> run;
    } actions[] = {{"Add Server", [this] { showServerEditor(false); }},
                   {"Edit Selected", [this] { showServerEditor(true); }},
                   {"Delete Selected", [this] { deleteSelectedServer(); }},
                   {"Test Connection", [this] { testSelectedServer(); }}};
    for (const auto& action : actions) {
        auto* button = new QPushButton(tr(action.text), page);
        button->setObjectName(QString::fromLatin1(action.text));
        // connect stores its own copy of the std::function, so the clicks still work after the
        // local array is gone. The untranslated text serves as the object name, which therefore
        // does not change with the language.
        connect(button, &QPushButton::clicked, this, action.run);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    return page;
}

// Rebuilds all rows from the document and keeps no link between row and node. clear() deletes the
// old items, so a QTreeWidgetItem pointer taken before this call is dangling after it, and the
// selection is lost.
void GlobalSettingsDialog::refreshServerList() {
    serversTree->clear();
    Vantorel::DicVar& root = serversDocument.getRoot();
    for (int i = 0; i < root.getChildCount(); ++i) {
        Vantorel::DicVar* member = root.getElement(i);
        const QString name = QString::fromUtf8(Vantorel::orEmpty(member->getName()));
        QString url;
        // A plain value is no server entry: it is listed, never turned into one.
        if (member->getKind() == Vantorel::DicVar::KindObject) {
            url = memberText(member, "server_url");
            member->get("api_key");
        }
        // Column 0 is more than display text: editing and deleting use it as the key into
        // serversDocument, and the connection test requests the address in column 1. Both must
        // stay exactly as stored, without decoration or shortening.
        serversTree->addTopLevelItem(new QTreeWidgetItem({name, url, QStringLiteral("****")}));
    }
}

// Runs the editor as a dialog on the stack, for a new server or for the current row. The document
// changes only inside the Save handler, so closing the dialog any other way leaves it untouched.
void GlobalSettingsDialog::showServerEditor(bool editSelected) {
    QDialog editor(this);
    editor.setObjectName(QStringLiteral("ServerEditor"));
    editor.setWindowTitle(editSelected ? tr("Edit Server") : tr("Add Server"));
    auto* form = new QFormLayout(&editor);
    auto* nameEdit = new QLineEdit(&editor);
    nameEdit->setObjectName(QStringLiteral("ServerName"));
    auto* urlEdit = new QLineEdit(&editor);
    urlEdit->setObjectName(QStringLiteral("ServerUrl"));
    auto* keyEdit = new QLineEdit(&editor);
    keyEdit->setObjectName(QStringLiteral("ServerKey"));
    keyEdit->setEchoMode(QLineEdit::Password);
    auto* saveButton = new QPushButton(tr("Save"), &editor);
    saveButton->setObjectName(QStringLiteral("Save"));
    form->addRow(tr("Name:"), nameEdit);
    form->addRow(tr("URL:"), urlEdit);
    form->addRow(tr("API Key:"), keyEdit);
    form->addRow(saveButton);

    // Remembers the name under which the entry was loaded, so that saving can tell a rename from
    // an edit in place. It stays empty when no row was loaded, and saving then removes nothing.
    QString editedName;
    if (editSelected && serversTree->currentItem()) {
        editedName = serversTree->currentItem()->text(0);
        nameEdit->setText(editedName);
        // For an entry that is gone or is a plain value, URL and key stay empty, and the user has
        // to fill in both before saving.
        if (Vantorel::DicVar* member = serverMember(editedName); member && member->getKind() == Vantorel::DicVar::KindObject) {
            urlEdit->setText(memberText(member, "server_url"));
            keyEdit->setText(memberText(member, "api_key"));
        }
    }

    // The handler captures locals by reference, which holds only while this function is still
    // running the dialog. With the editor as context object, the connection ends together with it.
    connect(saveButton, &QPushButton::clicked, &editor, [&] {
        const QString name = nameEdit->text();
        const QString url = urlEdit->text();
        const QString key = keyEdit->text();
        // This and the two checks below come before the first change to the document, so refused
        // input leaves the old entry intact and the editor open with the typed text.
        if (name.isEmpty() || url.isEmpty() || key.isEmpty()) {
            prompts().warning(&editor, tr("Error"), tr("All fields required."));
            return;
        }
        // Anchored only at the start, so a path may follow the host and port. The match is
        // case-sensitive: the scheme has to be typed in lower case.
        static const QRegularExpression pattern(QStringLiteral("^(https?://[a-zA-Z0-9.-]+(:\\d+)?)"));
        if (!pattern.match(url).hasMatch()) {
            prompts().warning(&editor, tr("Invalid URL"), tr("Use http:// or https:// with optional port."));
            return;
        }
        if (!keyMayTravelTo(QUrl(url))) {
            prompts().warning(&editor, tr("Invalid URL"),
                              tr("The API key is sent only over https or to this machine: use https://, or "
                                 "http:// only for this machine."));
            return;
        }
        // An edited server saved under a new name leaves its old entry behind no more.
        if (!editedName.isEmpty() && editedName != name)
            serversDocument.remove(Str(editedName.toUtf8().constData()));
        // The entry keeps its place in the file but none of its earlier members.
        const QByteArray member = name.toUtf8();
        // The result is used unchecked, so getVar has to yield a node for a new name too. If the
        // name already belongs to another server, that entry is emptied and overwritten.
        Vantorel::DicVar* server = serversDocument.getVar(member.constData());
        // Removing index 0 until none is left avoids skipping members, as the later ones move down
        // after each removal.
        while (server->getChildCount() > 0)
            server->removeAt(0);
        server->setValue(Str(""));
        // An entry that was a plain value becomes a server object here, and only because the user
        // saved it under that name.
        server->setKind(Vantorel::DicVar::KindObject);
        server->get("server_url")->setString(url.toUtf8().constData());
        server->get("api_key")->setString(key.toUtf8().constData());
        save(serversDocument);
        refreshServerList();
        editor.accept();
    });
    prompts().exec(&editor);
}

// Deletes the entry without asking for confirmation and saves at once; without a current row it
// does nothing.
void GlobalSettingsDialog::deleteSelectedServer() {
    QTreeWidgetItem* current = serversTree->currentItem();
    if (!current)
        return;
    // The name has to be read before refreshServerList, which deletes the item that current points
    // to.
    serversDocument.remove(Str(current->text(0).toUtf8().constData()));
    save(serversDocument);
    refreshServerList();
}

// Any HTTP answer counts: the test asks whether the server is there, so no key is sent.
void GlobalSettingsDialog::testSelectedServer() {
    QTreeWidgetItem* current = serversTree->currentItem();
    if (!current)
        return;
    const QString url = current->text(1);
    // User name and password are cut from the address for the message boxes and the log; the
    // request itself uses the full address.
    const QString shown = withoutUrlUserInfo(url);
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    keepRedirectsOnOrigin(request);
    request.setTransferTimeout(kServerTestTimeoutMs);
    QNetworkReply* reply = network.get(request);
    QEventLoop wait;
    QTimer deadline;
    deadline.setSingleShot(true);
    // On timeout the abort makes the reply emit finished, and that signal ends the wait below. The
    // timer does not quit the loop itself.
    connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    deadline.start(kServerTestTimeoutMs);
    // A reply that has already finished will not emit finished again, so entering the loop then
    // would leave nothing to end it. User input is held back during the wait, so no button can
    // start a second test or change the list meanwhile.
    if (!reply->isFinished())
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    // A 404 or 500 sets this attribute as well, while a refused connection or a failed name lookup
    // leaves it invalid.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // A single-shot timer is inactive once it has fired, so an inactive deadline means the abort
    // came from here. The reply would then only report a cancelled operation, and the time limit
    // is named instead.
    const QString reason = deadline.isActive() ? reply->errorString() : tr("no answer within %1 ms").arg(kServerTestTimeoutMs);
    reply->deleteLater();
    if (answered) {
        prompts().information(this, tr("Test"), tr("Connection to ") + shown + tr(" successful!"));
        return;
    }
    Vantorel::Log::warningf("Skellan server test: %s did not answer: %s\n", shown.toUtf8().constData(),
                            reason.toUtf8().constData());
    // The two-argument arg() fills both places in one pass. With chained calls, an address
    // containing "%2F" would have its "%2" taken for the second placeholder.
    prompts().warning(this, tr("Test"), tr("Connection to %1 failed: %2").arg(shown, reason));
}

} // namespace brantel::settings
