/*
 * Builds a settings form whose editable part is the audit database's host, user and password, kept
 * in credentialsDocument. The constructor fills in the stored host and user, lays out the rows and
 * styles them last, once all the widgets exist. Pressing Save copies the fields into the document,
 * writes it and shows the outcome in the status label.
 */
#include "AISecuritySettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "DatabaseSettings.h"
#include "Log.h"
#include "SettingsStores.h"
#include "StrText.h"

namespace brantel::ai {

namespace {

const char* const builtInSystemPrompt =
    "Analyze the following Git commit diff and identify any security risks. Look for hardcoded credentials, secrets, "
    "and sensitive information. Specifically, flag:";

const char* const builtInUserPrompt =
    "Identify:\n"
    "Hardcoded passwords (e.g., plaintext passwords, encrypted hashes).\n"
    "API keys & secrets (AWS, Google Cloud, OpenAI, GitHub, etc.).\n"
    "SSH private keys (like BEGIN OPENSSH | RSA PRIVATE KEY).\n"
    "Database credentials (MySQL, PostgreSQL, MongoDB auth strings).\n"
    "Sensitive files (`.env`, `config.json`, `credentials.txt`, etc.).\n"
    "Unintended personal information (emails, phone numbers, private URLs).\n"
    "Any other patterns that suggest potential security exposure.\n"
    "\n"
    "For each flagged issue, provide:\n"
    "  Risk Level: (Low, Medium, High, Critical).\n"
    "  Description: Why this is a risk.\n"
    "  Exact Line(s) Affected: Show the specific diff lines.  \n"
    "  Suggested Action: Whether to redact, remove, or rewrite history.  \n"
    "\n"
    "### **Git Commit Diff for Analysis:**\n";

// Used for the host and user fields only; the password is deliberately not read through it.
QString storedText(const char* key) {
    return toQString(credentialsDocument.getString(key, Str("")));
}

} // namespace

AISecuritySettings::AISecuritySettings(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AISecuritySettings"));
    auto* layout = new QVBoxLayout(this);
    form = new QFormLayout();
    layout->addLayout(form);
    // An empty widget that takes the spare height, so the form rows stay together at the top when
    // the page grows.
    auto* filler = new QWidget(this);
    filler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(filler);

    modeSelector = new QComboBox(this);
    modeSelector->addItems({QStringLiteral("Cloud-based team analysis (default)"),
                            QStringLiteral("Local Llama.cpp AI analysis (customizable)")});
    modeSelector->setCurrentIndex(0);
    autoAnalysis = new QCheckBox(QStringLiteral("Enable automated security analysis when a repository is open"), this);
    systemPrompt = new QPlainTextEdit(QString::fromUtf8(builtInSystemPrompt), this);
    systemPrompt->setFixedHeight(60);
    userPrompt = new QPlainTextEdit(QString::fromUtf8(builtInUserPrompt), this);
    userPrompt->setFixedHeight(100);
    // Nothing reads these four: shown, not edited.
    const QString unused = QStringLiteral("Not used by the audits yet");
    // The text boxes are made read-only instead of disabled, so their text, taller than the fixed
    // heights, can still be scrolled and selected.
    modeSelector->setEnabled(false);
    autoAnalysis->setEnabled(false);
    systemPrompt->setReadOnly(true);
    userPrompt->setReadOnly(true);
    // The casts give the list a single element type; a braced list of different pointer types
    // would not compile here.
    for (QWidget* widget : {static_cast<QWidget*>(modeSelector), static_cast<QWidget*>(autoAnalysis),
                            static_cast<QWidget*>(systemPrompt), static_cast<QWidget*>(userPrompt)})
        widget->setToolTip(unused);
    modelLabel = new QLabel(QStringLiteral("Current model: Not set"), this);

    databaseHost = new QLineEdit(storedText(auditDatabaseHostKey), this);
    databaseHost->setObjectName(QStringLiteral("databaseHost"));
    databaseUser = new QLineEdit(storedText(auditDatabaseUserKey), this);
    databaseUser->setObjectName(QStringLiteral("databaseUser"));
    // The stored password is never put back on screen: an empty field keeps it.
    databasePassword = new QLineEdit(this);
    databasePassword->setObjectName(QStringLiteral("databasePassword"));
    databasePassword->setEchoMode(QLineEdit::Password);
    databasePassword->setPlaceholderText(QStringLiteral("unchanged"));

    form->addRow(QStringLiteral("AI Security Mode:"), modeSelector);
    form->addRow(QStringLiteral("Auto Analysis:"), autoAnalysis);
    form->addRow(QStringLiteral("System Prompt:"), systemPrompt);
    form->addRow(QStringLiteral("User Prompt:"), userPrompt);
    form->addRow(QStringLiteral("Llama Model:"), modelLabel);
    form->addRow(QStringLiteral("Database Host:"), databaseHost);
    form->addRow(QStringLiteral("Database User:"), databaseUser);
    form->addRow(QStringLiteral("Database Password:"), databasePassword);
    save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("statusLabel"));
    // The status label takes the caption column, so the result of a save appears beside the
    // button.
    form->addRow(status, save);
    connect(save, &QPushButton::clicked, this, &AISecuritySettings::saveSettings);

    // Has to come after the addRow calls: they create the caption labels, and the styling reaches
    // only widgets that already exist.
    applySettingsFormStyle();
}

// Host and user are trimmed and written even when empty, so clearing such a field clears the
// stored value. The password is taken exactly as typed, since spaces may belong to it, and is
// skipped when empty.
void AISecuritySettings::saveSettings() {
    credentialsDocument.setString(auditDatabaseHostKey, toStr(databaseHost->text().trimmed()));
    credentialsDocument.setString(auditDatabaseUserKey, toStr(databaseUser->text().trimmed()));
    if (!databasePassword->text().isEmpty())
        credentialsDocument.setString(auditDatabasePasswordKey, toStr(databasePassword->text()));
    // Runs before the write, so the field is empty and shows "unchanged" again whether or not
    // save() succeeds.
    databasePassword->clear();
    if (credentialsDocument.save()) {
        status->setText(QStringLiteral("Saved."));
        Vantorel::Log::info("AI security settings: the audit database settings were saved\n");
    } else {
        status->setText(QStringLiteral("The settings could not be saved."));
        Vantorel::Log::error("AI security settings: credentials.json could not be written\n");
    }
}

void AISecuritySettings::applySettingsFormStyle() {
    // Sets both spacings at once, so it must precede the two specific calls below, which leave 25
    // across and 20 down; placed last, it would reset both to 10.
    form->setSpacing(10);
    form->setLabelAlignment(Qt::AlignRight);
    form->setHorizontalSpacing(25);
    form->setVerticalSpacing(20);
    const QFont font(QStringLiteral("Arial"), 14);
    // The search covers nested descendants too, including widgets Qt creates inside others.
    // Widgets matching no branch, such as the filler, are left alone.
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setFont(font);
            // Applies to every label, so modelLabel and status get the same width and right
            // alignment as the captions.
            label->setFixedWidth(250);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        } else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget) ||
                   qobject_cast<QComboBox*>(widget) || qobject_cast<QPushButton*>(widget) ||
                   qobject_cast<QLineEdit*>(widget)) {
            // A combo box's own line edit is a descendant too; its height follows the box.
            if (qobject_cast<QComboBox*>(widget->parentWidget()))
                continue;
            widget->setFont(font);
            widget->setFixedHeight(35);
        } else if (qobject_cast<QPlainTextEdit*>(widget)) {
            // Only the font changes here; the heights of 60 and 100 set in the constructor stay.
            widget->setFont(font);
        }
    }
}

} // namespace brantel::ai
