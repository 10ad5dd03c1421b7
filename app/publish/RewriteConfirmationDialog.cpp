/*
 * Builds a modal dialog that asks for two deliberate acts, typing the branch name and ticking a
 * box, before its accept button can be pressed. The constructor lays out the texts and fields and
 * connects both inputs to one slot, which works out the button's state anew from the current
 * values at each change. The dialog changes no repository itself: it only ends accepted or
 * rejected, and the caller acts on that.
 */
#include "RewriteConfirmationDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brantel::publish {

// In this body the name branch means the parameter, which hides the member of the same name. The
// member is the copy that updateConfirm() compares with after the constructor has returned.
RewriteConfirmationDialog::RewriteConfirmationDialog(const QString& branch, const QString& backupBranch,
                                                     const QString& head, QWidget* parent)
    : QDialog(parent), branch(branch) {
    setObjectName(QStringLiteral("RewriteConfirmationDialog"));
    setWindowTitle(tr("Confirm Local History Rewrite"));
    setModal(true);
    setMinimumWidth(620);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Final publishing-history checkpoint"), this);
    title->setObjectName(QStringLiteral("DialogTitle"));
    layout->addWidget(title);
    // The names are escaped because the label reads rich text: a branch called "a&b" or "x<y"
    // would otherwise be shown wrongly. The three values go into a single arg() call, which fills
    // all places in one pass, so a "%3" inside a branch name is not taken for a place. The head is
    // cut to its first 10 characters for display.
    auto* summary = new QLabel(tr("Brantel will create backup branch <b>%1</b>, then rewrite <b>%2</b> from the oldest "
                                  "queued action through <b>%3</b>. Commit IDs will change. No remote will be contacted "
                                  "or updated.")
                                   .arg(backupBranch.toHtmlEscaped(), branch.toHtmlEscaped(), head.left(10).toHtmlEscaped()),
                               this);
    summary->setTextFormat(Qt::RichText);
    summary->setWordWrap(true);
    layout->addWidget(summary);
    auto* banner = new QLabel(tr("After review, publish only with an explicit <code>git push --force-with-lease</code>. "
                                 "Never use a blind force push."),
                              this);
    banner->setObjectName(QStringLiteral("SafetyBanner"));
    banner->setTextFormat(Qt::RichText);
    banner->setWordWrap(true);
    layout->addWidget(banner);
    layout->addSpacing(6);
    auto* prompt = new QLabel(tr("Type the branch name <b>%1</b> to confirm:").arg(branch.toHtmlEscaped()), this);
    prompt->setTextFormat(Qt::RichText);
    layout->addWidget(prompt);
    typed = new QLineEdit(this);
    // The placeholder only shows the expected name. It is not part of text(), so an untouched
    // field still counts as empty.
    typed->setPlaceholderText(branch);
    layout->addWidget(typed);
    reviewed = new QCheckBox(tr("I reviewed every queued action and understand that local commit IDs will change."), this);
    layout->addWidget(reviewed);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    confirm = buttons->button(QDialogButtonBox::Ok);
    confirm->setText(tr("Create Backup && Rewrite")); // "&&" shows one "&", not a shortcut
    confirm->setObjectName(QStringLiteral("RewriteButton"));
    // Starts disabled, since neither input has sent a change yet that would run updateConfirm().
    // While it is disabled, pressing Enter in the field does not accept the dialog either.
    confirm->setEnabled(false);
    layout->addWidget(buttons);
    connect(typed, &QLineEdit::textChanged, this, &RewriteConfirmationDialog::updateConfirm);
    connect(reviewed, &QCheckBox::toggled, this, &RewriteConfirmationDialog::updateConfirm);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Both conditions are read again at each change, so clearing the box or editing the name disables
// the button once more. The comparison is exact: for branch "main", neither "Main" nor "main "
// with a blank is enough.
void RewriteConfirmationDialog::updateConfirm() {
    confirm->setEnabled(typed->text() == branch && reviewed->isChecked());
}

} // namespace brantel::publish
