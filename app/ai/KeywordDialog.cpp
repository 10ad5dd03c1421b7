/*
 * Builds the audit dialog and keeps the entered keywords twice, in the visible list and in the
 * string list that callers read. Adding and removing change both together, so they stay in step.
 * Edits apply at once, while OK and Cancel only set the dialog's result, so a cancelled dialog
 * still holds its changes.
 */
#include "KeywordDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace brantel::ai {

namespace {

QLabel* heading(const char* text, const char* style) {
    auto* label = new QLabel(QString::fromLatin1(text));
    label->setStyleSheet(QString::fromLatin1(style));
    return label;
}

const char* const sectionStyle = "QLabel { font-size: 16px; font-weight: bold; margin-top: 10px; }";

} // namespace

// The widgets are made without a parent. The layout installed on the dialog takes them over, those
// in nested rows once their row is added, so they are destroyed with the dialog.
KeywordDialog::KeywordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("KeywordDialog"));
    setStyleSheet(QStringLiteral("QPushButton { padding: 8px; }QLineEdit { padding: 8px; }"));
    input = new QLineEdit;
    input->setObjectName(QStringLiteral("keywordInput"));
    addButton = new QPushButton(QStringLiteral("Add"));
    removeButton = new QPushButton(QStringLiteral("Remove"));
    list = new QListWidget;
    list->setObjectName(QStringLiteral("keywordList"));
    okButton = new QPushButton(QStringLiteral("OK"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading("Privacy Audit", "QLabel { font-size: 24px; font-weight: bold; }"));
    layout->addWidget(heading("Security Features to Enable:", sectionStyle));
    for (const char* text :
         {"- Hardcoded credentials (API keys, passwords, tokens, SSH keys, database credentials).",
          "- Sensitive files (.env, config files, private certificates, authentication secrets).",
          "- Personally Identifiable Information (PII) such as emails, usernames, phone numbers, or addresses.",
          "- Internal or proprietary company data (internal URLs, internal API endpoints, company emails, company "
          "names).",
          "- Insecure code practices (use of eval, system calls, plaintext passwords, open database connections).",
          "- Malicious code (backdoors, obfuscated scripts, encoded payloads).",
          "- Compliance risks (violations of GDPR, HIPAA, or industry regulations)."}) {
        auto* box = new QCheckBox(QString::fromLatin1(text));
        box->setChecked(true);
        // The audit prompt always asks for all seven; a box that could be unticked would lie.
        box->setEnabled(false);
        features.append(box);
        layout->addWidget(box);
    }
    layout->addWidget(heading("Keywords:", sectionStyle));
    layout->addWidget(list);
    auto* entryRow = new QHBoxLayout;
    entryRow->addWidget(input);
    entryRow->addWidget(addButton);
    entryRow->addWidget(removeButton);
    layout->addLayout(entryRow);
    layout->addWidget(heading("Action for Existing Analysis:", sectionStyle));
    skip = new QCheckBox(QStringLiteral("Skip existing analyzed commits or update"));
    layout->addWidget(skip);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(addButton, &QPushButton::clicked, this, &KeywordDialog::addKeyword);
    connect(removeButton, &QPushButton::clicked, this, &KeywordDialog::removeKeyword);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

bool KeywordDialog::skipExisting() const {
    return skip->isChecked();
}

// Stores the trimmed text, so "  token " is kept as "token". The comparison is case-sensitive, so
// "Token" can still be added beside it.
void KeywordDialog::addKeyword() {
    const QString keyword = input->text().trimmed();
    // An empty or repeated keyword changes nothing, and the typed text stays in the field.
    if (keyword.isEmpty() || keywordList.contains(keyword))
        return;
    keywordList.append(keyword);
    list->addItem(keyword);
    input->clear();
}

// Works on the list's current row, not on the text in the input field.
void KeywordDialog::removeKeyword() {
    QListWidgetItem* item = list->currentItem();
    if (!item)
        return;
    // The text must be read before the item is deleted. Since addKeyword bars duplicates, this
    // takes out one entry at most.
    keywordList.removeAll(item->text());
    // Deleting a QListWidgetItem also takes it out of its list widget.
    delete item;
}

} // namespace brantel::ai
