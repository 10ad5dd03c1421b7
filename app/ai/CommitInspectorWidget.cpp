#include "CommitInspectorWidget.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Prompts.h"
#include "SettingsStores.h"

namespace brantel::ai {

CommitInspectorWidget::CommitInspectorWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CommitInspectorWidget"));
    auto* layout = new QVBoxLayout(this);

    header = new QLabel(this);
    header->setObjectName(QStringLiteral("labelCommitHeader"));
    layout->addWidget(header);

    messageEdit = new QPlainTextEdit(this);
    messageEdit->setObjectName(QStringLiteral("textEditMessage"));
    layout->addWidget(messageEdit);

    auto* identity = new QFormLayout;
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("lineEditName"));
    emailEdit = new QLineEdit(this);
    emailEdit->setObjectName(QStringLiteral("lineEditEmail"));
    identity->addRow(tr("Name"), nameEdit);
    identity->addRow(tr("Email"), emailEdit);
    layout->addLayout(identity);

    automaticAi = new QCheckBox(tr("Automatic AI"), this);
    automaticAi->setObjectName(QStringLiteral("checkBoxAutomaticAi"));
    layout->addWidget(automaticAi);

    auto* buttons = new QHBoxLayout;
    commitButton = new QPushButton(tr("Commit"), this);
    commitButton->setObjectName(QStringLiteral("pushButtonCommit"));
    amendButton = new QPushButton(tr("Amend"), this);
    amendButton->setObjectName(QStringLiteral("pushButtonAmend"));
    undoButton = new QPushButton(tr("Undo"), this);
    undoButton->setObjectName(QStringLiteral("pushButtonUndo"));
    buttons->addWidget(commitButton);
    buttons->addWidget(amendButton);
    buttons->addWidget(undoButton);
    layout->addLayout(buttons);

    connect(commitButton, &QPushButton::clicked, this, &CommitInspectorWidget::commitClicked);
    connect(amendButton, &QPushButton::clicked, this, &CommitInspectorWidget::amendClicked);
    connect(undoButton, &QPushButton::clicked, this, &CommitInspectorWidget::undoCommitReady);
}

void CommitInspectorWidget::clear()
{
    header->clear();
    messageEdit->clear();
    nameEdit->clear();
    emailEdit->clear();
    shownShortId.clear();
    shownFullId.clear();
    parents.clear();
    diff.clear();
    conflicts = 0;
    stashIndex = -1;
}

void CommitInspectorWidget::reloadIdentity()
{
    if (emailEdit->isReadOnly())
        return;
    emailEdit->setText(credentialText("email"));
    nameEdit->setText(credentialText("name"));
}

void CommitInspectorWidget::setAutomaticAiAllowed(bool allowed)
{
    automaticAi->setEnabled(allowed);
    automaticAi->setToolTip(allowed ? QString()
                                    : QStringLiteral("Automatic AI requests are disabled by the embedding host. "
                                                     "Manual analysis actions remain available."));
}

void CommitInspectorWidget::setCommitDetails(const QString& path, const QString& shortId, const QString& fullId,
                                             const QString& authorName, const QString& authorEmail,
                                             const QString& message, const QStringList& parentIds,
                                             int conflictCount)
{
    repositoryPath = path;
    shownShortId = shortId;
    shownFullId = fullId;
    parents = parentIds;
    conflicts = conflictCount;
    header->setText(shortId);
    nameEdit->setText(authorName);
    emailEdit->setText(authorEmail);
    messageEdit->setPlainText(message);
}

void CommitInspectorWidget::setDiffText(const QString& diffText, const QString& path)
{
    diff = diffText;
    repositoryPath = path;
}

void CommitInspectorWidget::setStagedFiles(const QStringList& files)
{
    staged = files;
}

void CommitInspectorWidget::showCommitEditor(bool editable)
{
    messageEdit->setReadOnly(!editable);
    nameEdit->setReadOnly(!editable);
    emailEdit->setReadOnly(!editable);
    if (editable)
        messageEdit->clear();
    shownEditor = editable ? Editor::NewCommit : Editor::ReadOnly;
    stashIndex = -1;
}

void CommitInspectorWidget::showAmendEditor()
{
    messageEdit->setReadOnly(false);
    nameEdit->setReadOnly(false);
    emailEdit->setReadOnly(false);
    shownEditor = Editor::Amend;
    stashIndex = -1;
}

void CommitInspectorWidget::showStashEditor(int index)
{
    messageEdit->setReadOnly(false);
    nameEdit->setReadOnly(true);
    emailEdit->setReadOnly(true);
    shownEditor = Editor::Stash;
    stashIndex = index;
}

void CommitInspectorWidget::commitClicked()
{
    if (shownEditor == Editor::Stash) {
        emit stashMessageReady(stashIndex, messageEdit->toPlainText());
        return;
    }
    const QString name = nameEdit->text().trimmed();
    const QString email = emailEdit->text().trimmed();
    if (name.isEmpty() || email.isEmpty())
        return;
    emit commitMessageReady(messageEdit->toPlainText(), name, email);
}

void CommitInspectorWidget::amendClicked()
{
    const QString name = nameEdit->text().trimmed();
    const QString email = emailEdit->text().trimmed();
    if (name.isEmpty() || email.isEmpty()) {
        brantel::prompts().warning(this, QStringLiteral("Invalid Input"),
                                   QStringLiteral("Both name and email are required to proceed with the commit ammend."));
        return;
    }
    emit ammendMessageReady(messageEdit->toPlainText(), name, email);
}

} // namespace brantel::ai
