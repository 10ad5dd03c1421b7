/*
 * Shows two lists of a process-wide document as editable tables and writes them back. Between
 * loading and OK the table items are the working copy: the + and - buttons change rows only, and
 * the edits reach the document when saveCredentials rebuilds both lists from the rows. Loading and
 * saving share the same field name arrays, in which the position of a name is the number of its
 * column.
 */
#include "CredentialManagerDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Prompts.h"
#include "SettingsStores.h"

namespace brantel::remote {

namespace {

// The order is that of the table columns: the headers in the constructor, loadRows and saveRows
// all go by position, so a field added here needs a header at the same place.
const char* const sshKeyFields[] = {"repo_name", "remote", "repo_path", "key"};
// "password" is at index 4, and the constructor sets the mask on column 4 by number. Moving the
// field means changing that number too, or the password shows as plain text.
const char* const httpsFields[] = {"repo_name", "remote", "repo_path", "username", "password"};

// Shows and edits the password column masked; the item keeps the plain text.
class MaskedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale&) const override {
        // One bullet per UTF-16 unit, so "abc" shows as three bullets: the length stays visible,
        // the text does not.
        return QString(value.toString().size(), QChar(0x2022));
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The cast gives null for an editor that is not a line edit (and for no editor at all),
        // which is then returned as the base class made it.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setEchoMode(QLineEdit::Password);
        return editor;
    }
};

QTableWidget* makeTable(QWidget* parent, const QStringList& headers) {
    // The column count comes from the headers, and the table starts without rows; the parent owns
    // it.
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

void appendEmptyRow(QTableWidget* table) {
    const int row = table->rowCount();
    // insertRow at the old row count puts the row at the end: with 3 rows the new one gets index
    // 3. Its cells have no items yet, hence the loop.
    table->insertRow(row);
    for (int column = 0; column < table->columnCount(); ++column)
        table->setItem(row, column, new QTableWidgetItem(QString()));
}

void removeCurrentRow(QTableWidget* table) {
    // currentRow is -1 when no cell is current, for instance in an empty table; the button then
    // does nothing.
    const int row = table->currentRow();
    if (row >= 0)
        table->removeRow(row);
}

// Appends one row per entry of the document's list `name` (created empty when missing).
template <size_t N> void loadRows(QTableWidget* table, const char* name, const char* const (&fields)[N]) {
    Vantorel::DicVar* list = credentialsManagerDocument.getVar(name);
    for (int i = 0; i < list->getChildCount(); ++i) {
        Vantorel::DicVar* entry = list->getElement(i);
        // The row is taken from the table rather than from i, so entries go below rows that are
        // already there.
        const int row = table->rowCount();
        table->insertRow(row);
        for (size_t column = 0; column < N; ++column) {
            const Vantorel::Str& value = entry->get(fields[column])->getValue();
            table->setItem(row, int(column),
                           new QTableWidgetItem(QString::fromUtf8(value.c_str() ? value.c_str() : "", value.length())));
        }
    }
}

// N is deduced from the field array, so each list is written with exactly its own fields. A row
// left blank is stored too, as an entry of empty strings.
template <size_t N> void saveRows(const QTableWidget* table, const char* name, const char* const (&fields)[N]) {
    Vantorel::DicVar* list = credentialsManagerDocument.getVar(name);
    // The old entries go first: the rows are the full new content, so a row removed in the table
    // is gone from the document as well, and the kept ones are not stored twice.
    list->getChildren().clear();
    list->reset();
    list->setKind(Vantorel::DicVar::KindArray);
    for (int row = 0; row < table->rowCount(); ++row) {
        Vantorel::DicVar entry;
        entry.setKind(Vantorel::DicVar::KindObject);
        for (size_t column = 0; column < N; ++column) {
            // item() is null for a cell that never got an item; such a cell is stored as an empty
            // string.
            const QTableWidgetItem* item = table->item(row, int(column));
            entry.addString(Vantorel::Str(fields[column]),
                            Vantorel::Str(item ? item->text().toUtf8().constData() : ""));
        }
        list->append(entry);
    }
}

} // namespace

CredentialManagerDialog::CredentialManagerDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CredentialManagerDialog"));
    setWindowTitle(QStringLiteral("Credential Manager"));
    resize(950, 600);
    auto* layout = new QVBoxLayout(this);

    // Called right after a table is added, so that the buttons land directly below it. The two
    // arguments are the member functions that serve that table.
    const auto plusMinus = [this, layout](auto add, auto remove) {
        auto* row = new QHBoxLayout;
        auto* plus = new QPushButton(QStringLiteral("+"), this);
        auto* minus = new QPushButton(QStringLiteral("-"), this);
        row->addWidget(plus);
        row->addWidget(minus);
        row->addStretch();
        layout->addLayout(row);
        connect(plus, &QPushButton::clicked, this, add);
        connect(minus, &QPushButton::clicked, this, remove);
    };

    layout->addWidget(new QLabel(QStringLiteral("SSH Keys"), this));
    sshKeys = makeTable(this, {QStringLiteral("Repo Name"), QStringLiteral("Remote"), QStringLiteral("Repo Path"),
                               QStringLiteral("Key")});
    sshKeys->setObjectName(QStringLiteral("tableSshKeys"));
    layout->addWidget(sshKeys, 1);
    plusMinus(&CredentialManagerDialog::addSSHKey, &CredentialManagerDialog::removeSSHKey);

    layout->addWidget(new QLabel(QStringLiteral("HTTPS Credentials"), this));
    https = makeTable(this, {QStringLiteral("Repo Name"), QStringLiteral("Remote"), QStringLiteral("Repo Path"),
                             QStringLiteral("Username"), QStringLiteral("Password")});
    https->setObjectName(QStringLiteral("tableHttps"));
    // A view does not take ownership of its delegate, so the table is made the parent and deletes
    // it.
    https->setItemDelegateForColumn(4, new MaskedDelegate(https));
    layout->addWidget(https, 1);
    plusMinus(&CredentialManagerDialog::addHTTPSCredential, &CredentialManagerDialog::removeHTTPSCredential);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("pushButtonOk"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // OK goes to saveCredentials and not straight to accept, so that the dialog closes only after
    // a successful write.
    connect(ok, &QPushButton::clicked, this, &CredentialManagerDialog::saveCredentials);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    loadCredentials();
}

void CredentialManagerDialog::addSSHKey() {
    appendEmptyRow(sshKeys);
}

void CredentialManagerDialog::removeSSHKey() {
    removeCurrentRow(sshKeys);
}

void CredentialManagerDialog::addHTTPSCredential() {
    appendEmptyRow(https);
}

void CredentialManagerDialog::removeHTTPSCredential() {
    removeCurrentRow(https);
}

void CredentialManagerDialog::saveCredentials() {
    // Both lists are members of the root, so it is made an object before they are filled.
    credentialsManagerDocument.getRoot().setKind(Vantorel::DicVar::KindObject);
    saveRows(sshKeys, "ssh_keys", sshKeyFields);
    saveRows(https, "http_credentials", httpsFields);
    if (!credentialsManagerDocument.save()) {
        const Vantorel::Str& path = credentialsManagerDocument.getPath();
        brantel::prompts().warning(this, QStringLiteral("Credential Manager"),
                                   QStringLiteral("Could not save %1. Your changes are still in this dialog.")
                                       .arg(QString::fromUtf8(path.c_str() ? path.c_str() : "")));
        return;
    }
    accept();
}

void CredentialManagerDialog::loadCredentials() {
    // loadRows appends, so the tables have to be empty here, as they are when the constructor
    // calls this.
    loadRows(sshKeys, "ssh_keys", sshKeyFields);
    loadRows(https, "http_credentials", httpsFields);
}

} // namespace brantel::remote
