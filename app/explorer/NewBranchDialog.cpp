/*
 * Builds a dialog that creates a branch through libgit2 and can switch the repository to it. The
 * constructor fills the start point list from the repository's references and connects the
 * buttons. Pressing Create runs one chain: check the name, resolve the start point, peel it to a
 * commit, create the branch, and on request check it out. A step that fails puts its message in
 * the error label and returns, so the dialog is accepted only after the whole chain has succeeded.
 */
#include "NewBranchDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <git2.h>

#include "Libgit2Support.h"
#include "Prompts.h"

namespace brantel::explorer {

using namespace brantel::git;

NewBranchDialog::NewBranchDialog(git_repository* repo, QWidget* parent)
    : QDialog(parent),
      repository(repo),
      name(new QLineEdit(this)),
      startPoint(new QComboBox(this)),
      active(new QCheckBox(QStringLiteral("Set as Active Branch"), this)),
      create(new QPushButton(QStringLiteral("Create"), this)),
      error(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Create New Branch"));
    setModal(true);
    // Editable, so any revision expression can be typed as well, such as HEAD~2 or an abbreviated
    // hash.
    startPoint->setEditable(true);
    startPoint->addItem(QStringLiteral("HEAD"));
    git_reference_iterator* rawIterator = nullptr;
    // With a null repository or a failed iterator the list holds just HEAD. The names come in full
    // form, such as refs/heads/main, and include tags and remote branches.
    if (repo && git_reference_iterator_new(&rawIterator, repo) == 0) {
        git_reference* reference = nullptr;
        while (git_reference_next(&reference, rawIterator) == 0) {
            startPoint->addItem(QString::fromUtf8(git_reference_name(reference)));
            git_reference_free(reference);
        }
        git_reference_iterator_free(rawIterator);
    }
    error->setWordWrap(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Branch name:"), name);
    form->addRow(QStringLiteral("Start point:"), startPoint);
    form->addRow(active);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(create);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(error);
    layout->addLayout(buttons);
    create->setDefault(true);
    connect(create, &QPushButton::clicked, this, &NewBranchDialog::createBranch);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString NewBranchDialog::errorText() const
{
    // Empty until a first attempt fails; a message then stays until the next failure replaces it.
    return error->text();
}

void NewBranchDialog::showError(const QString& text)
{
    error->setText(text);
}

void NewBranchDialog::createBranch()
{
    const QString branch = name->text().trimmed();
    if (branch.isEmpty()) {
        showError(QStringLiteral("Branch name cannot be empty."));
        return;
    }
    const QByteArray start = startPoint->currentText().trimmed().toUtf8();
    git_object* rawStart = nullptr;
    // An emptied start point field falls back to HEAD.
    if (git_revparse_single(&rawStart, repository, start.isEmpty() ? "HEAD" : start.constData()) != 0) {
        showError(QStringLiteral("Failed to resolve start point: %1").arg(QString::fromUtf8(lastGitErrorMessage())));
        return;
    }
    ObjectHandle startObject(rawStart);
    git_object* rawCommit = nullptr;
    // The start point may resolve to an annotated tag, while git_branch_create needs a commit.
    // Peeling follows the tag to its commit, and fails for an object that leads to none, such as a
    // blob.
    if (git_object_peel(&rawCommit, rawStart, GIT_OBJECT_COMMIT) != 0) {
        showError(QStringLiteral("Failed to resolve start point: %1").arg(QString::fromUtf8(lastGitErrorMessage())));
        return;
    }
    ObjectHandle commit(rawCommit);
    // libgit2 refuses names that are not valid branch names, so nothing from the field becomes
    // an arbitrary reference or path.
    const QByteArray branchName = branch.toUtf8();
    git_reference* rawCreated = nullptr;
    // The final 0 turns force off, so an existing branch of that name is an error and is not
    // moved.
    if (git_branch_create(&rawCreated, repository, branchName.constData(),
                          reinterpret_cast<git_commit*>(rawCommit), 0) != 0) {
        showError(QStringLiteral("Failed to create branch: %1").arg(QString::fromUtf8(lastGitErrorMessage())));
        return;
    }
    ReferenceHandle created(rawCreated);
    if (active->isChecked()) {
        // The working tree follows the new HEAD (safely), else a start point other than HEAD would
        // leave its files looking like changes to be committed.
        const git_checkout_options checkout = makeCheckoutOptions(CheckoutMode::Safe);
        // The checkout goes first, so if local changes make it fail, HEAD still names the old
        // branch. HEAD is given the full reference name, which attaches it to the branch instead
        // of detaching it at the commit.
        if (git_checkout_tree(repository, rawCommit, &checkout) != 0 ||
            git_repository_set_head(repository, git_reference_name(rawCreated)) != 0) {
            showError(
                QStringLiteral("Failed to set branch as active: %1").arg(QString::fromUtf8(lastGitErrorMessage())));
            return;
        }
    }
    brantel::prompts().information(this, QStringLiteral("Create New Branch"),
                                   QStringLiteral("Branch '%1' created successfully!").arg(branch));
    accept();
}

} // namespace brantel::explorer
