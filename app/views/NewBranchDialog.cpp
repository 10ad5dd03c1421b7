/*
 * Creates a local branch from a chosen reference through libgit2 and can switch to it. The
 * constructor fills the start point list, and a click on Create resolves the choice to a commit,
 * creates the branch there and, if asked, checks it out and moves HEAD. A failing git step writes
 * to the feedback pane and leaves the dialog open for another try. The repository pointer is used
 * on each click, so it must stay valid as long as the dialog.
 */
#include "NewBranchDialog.h"
#include "ParallelStatus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <git2.h>

#include "Libgit2Support.h"
#include "Prompts.h"

namespace brantel::views {

using namespace brantel::git;

NewBranchDialog::NewBranchDialog(git_repository* repo, QWidget* parent)
    : QDialog(parent),
      name(new QLineEdit(this)),
      startPoint(new QComboBox(this)),
      active(new QCheckBox(QStringLiteral("Set as Active Branch"), this)),
      feedback(new QPlainTextEdit(this)),
      create(new QPushButton(QStringLiteral("Create"), this)),
      cancel(new QPushButton(QStringLiteral("Cancel"), this)),
      repository(repo)
{
    setWindowTitle(QStringLiteral("Create New Branch"));
    feedback->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Branch Name:"), this));
    layout->addWidget(name);
    layout->addWidget(new QLabel(QStringLiteral("Start Point:"), this));
    layout->addWidget(startPoint);
    layout->addWidget(active);
    layout->addWidget(new QLabel(QStringLiteral("Error Feedback:"), this));
    layout->addWidget(feedback);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    layout->addLayout(buttons);

    // Added first, so it is the preselected start point; with a null repository it is also the
    // only one.
    startPoint->addItem(QStringLiteral("HEAD"));
    git_reference_iterator* iterator = nullptr;
    if (repo && git_reference_iterator_new(&iterator, repo) == 0) {
        git_reference* reference = nullptr;
        while (git_reference_next(&reference, iterator) == 0) {
            // Only names under refs/heads/ pass. The full name, such as refs/heads/main, is listed
            // because onCreateBranch gives it to git_reference_lookup, which does not expand short
            // names.
            if (git_reference_is_branch(reference))
                startPoint->addItem(QString::fromUtf8(git_reference_name(reference)));
            // The iterator hands over a new reference each time, so the skipped ones need freeing
            // too.
            git_reference_free(reference);
        }
        git_reference_iterator_free(iterator);
    }

    connect(create, &QPushButton::clicked, this, &NewBranchDialog::onCreateBranch);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString NewBranchDialog::errorText() const
{
    return feedback->toPlainText();
}

void NewBranchDialog::fail(const QString& text)
{
    // Appends, so messages from earlier attempts stay readable.
    feedback->appendPlainText(text);
}

void NewBranchDialog::onCreateBranch()
{
    const QString branch = name->text().trimmed();
    const QString start = startPoint->currentText();
    const bool activate = active->isChecked();
    if (branch.isEmpty()) {
        brantel::prompts().warning(this, QStringLiteral("Error"), QStringLiteral("Branch name cannot be empty."));
        return;
    }
    const QByteArray startName = start.toUtf8();
    git_reference* rawStart = nullptr;
    if (git_reference_lookup(&rawStart, repository, startName.constData()) != 0) {
        fail(QStringLiteral("Failed to resolve start point: %1").arg(start));
        return;
    }
    ReferenceHandle startReference(rawStart);
    git_object* rawCommit = nullptr;
    // Peeling follows a symbolic HEAD down to its commit. In a repository without commits the
    // lookup of HEAD succeeds and this step is the one that fails.
    if (git_reference_peel(&rawCommit, rawStart, GIT_OBJECT_COMMIT) != 0) {
        fail(QStringLiteral("Failed to resolve commit from start point: %1").arg(start));
        return;
    }
    ObjectHandle commit(rawCommit);
    // libgit2 refuses names that are not valid branch names, so nothing from the field becomes
    // an arbitrary reference or path.
    const QByteArray branchName = branch.toUtf8();
    git_reference* rawCreated = nullptr;
    // The final 0 means no force: an existing branch of that name makes the call fail instead of
    // being moved. The cast holds because the peel asked for a commit.
    if (git_branch_create(&rawCreated, repository, branchName.constData(), reinterpret_cast<git_commit*>(rawCommit),
                          0) != 0) {
        fail(QStringLiteral("Failed to create branch: %1").arg(branch));
        return;
    }
    ReferenceHandle created(rawCreated);
    if (activate) {
        // Moving HEAD alone would make the next commit silently revert whatever differs between
        // the two commits, so the working tree follows, safely: local changes that the switch
        // would overwrite stop it. On the same commit only HEAD moves.
        git_oid head{};
        // A HEAD that has no commit yet cannot be resolved and counts as different, so the
        // checkout runs.
        const bool sameCommit = git_reference_name_to_id(&head, repository, "HEAD") == 0 &&
                                git_oid_equal(&head, git_object_id(rawCommit));
        bool ok = true;
        if (!sameCommit) {
            const git_checkout_options checkout = makeCheckoutOptions(CheckoutMode::Safe);
            // Lives to the end of this block, so it spans the checkout, which writes the index,
            // and is gone before HEAD is set.
            const brantel::git::IndexWriteTurn indexTurn;
            ok = git_checkout_tree(repository, rawCommit, &checkout) == 0;
        }
        // A refused checkout skips git_repository_set_head, so HEAD stays where it was, though the
        // new branch remains. The name comes from the created reference because HEAD needs the
        // full refs/heads/ form, not the typed text.
        if (!ok || git_repository_set_head(repository, git_reference_name(rawCreated)) != 0) {
            fail(QStringLiteral("Failed to set branch as active: %1").arg(branch));
            return;
        }
    }
    brantel::prompts().information(this, QStringLiteral("Success"),
                                   QStringLiteral("Branch '%1' created successfully!").arg(branch));
    accept();
}

} // namespace brantel::views
