/*
 * Amends or undoes the last commit, resets to HEAD and unstages newly added files in the
 * repository named by the path field. Apart from unstaging, which passes that path to a helper,
 * the operations work on the shared repository member between openRepo and closeRepo, and each
 * exit after a successful open closes it again. Result boxes and the refresh through update()
 * follow the close. Reset and unstaging can discard content, so both first offer to keep it and
 * carry the resulting text in kept to the final report.
 */
#include "Corvane.h"
#include "ParallelStatus.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>

#include <git2.h>

#include "AmendOperations.h"
#include "CorvaneForm.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "Prompts.h"
#include "RepoPaths.h"
#include "RepoHandles.h"
#include "SafetyQuestion.h"
#include "SafetySnapshot.h"

using brantel::explorer::checkGitError;
using brantel::git::ObjectHandle;
using brantel::git::ReferenceHandle;
using Vantorel::Log;
using Vantorel::Str;

// The checks run in the order message, path, author, email; the first that fails logs and returns
// before the repository is opened. The literal text "(null)" counts as missing for author and
// email, so it cannot end up as the commit's identity.
void Corvane::ammendMessage(const QString& message, const QString& author, const QString& email)
{
    const Str text(message.toUtf8().constData());
    if (text.isNullOrEmpty()) {
        Log::info("Commit message is empty\n");
        Log::warning("Commit message is empty\n");
        return;
    }
    if (ui->lineEditPath->text().isEmpty()) {
        Log::warning("Repository path is empty\n");
        return;
    }
    const Str name(author.toUtf8().constData());
    const Str mail(email.toUtf8().constData());
    if (name.isNullOrEmpty() || name == "(null)") {
        Log::info("Author name is empty\n");
        Log::warning("Authore name is empty\n");
        return;
    }
    if (mail.isNullOrEmpty() || mail == "(null)") {
        Log::info("Email is empty\n");
        Log::warning("Email is empty\n");
        return;
    }
    // Always the local repository, in remote mode too.
    if (amendCommit(name, mail, text))
        update();
}

// A failed open returns false without a box from this method. Otherwise the result is held in a
// local, so the repository is already closed while the modal box waits for its answer. The caller
// refreshes only on true.
bool Corvane::amendCommit(const Str& author, const Str& email, const Str& message)
{
    if (!openRepo())
        return false;
    const bool amended = brantel::explorer::amendHeadCommit(repository, author, email, message);
    closeRepo();
    if (amended)
        brantel::prompts().message(nullptr, QMessageBox::Information, QStringLiteral("Amend Commit"),
                                   QStringLiteral("The last commit has been successfully amended."), QMessageBox::Ok,
                                   QMessageBox::Ok);
    else
        brantel::prompts().message(this, QMessageBox::Warning, QStringLiteral("Amend Commit"),
                                   QStringLiteral("Failed to amend the last commit."), QMessageBox::Ok);
    return amended;
}

void Corvane::undoCommit()
{
    if (!openRepo())
        return;
    const bool undone = brantel::explorer::undoLastCommit(repository);
    closeRepo();
    if (undone) {
        brantel::prompts().message(nullptr, QMessageBox::Information, QStringLiteral("Undo Commit"),
                                   QStringLiteral("The last commit has been successfully undone."), QMessageBox::Ok);
        update();
    } else {
        brantel::prompts().message(this, QMessageBox::Warning, QStringLiteral("Undo Commit"),
                                   QStringLiteral("Failed to undo the last commit."), QMessageBox::Ok);
    }
}

void Corvane::resetHard()
{
    Log::info("reset --hard\n");
    if (isRemoteMode) {
        Log::info("TODO implement skellan reset --hard\n");
        return;
    }
    if (!openRepo())
        return;
    git_reference* rawHead = nullptr;
    // On a branch that has no commit yet, libgit2 cannot resolve HEAD and returns an error, so the
    // method ends here before any question is put.
    if (checkGitError(git_repository_head(&rawHead, repository), "repository head")) {
        closeRepo();
        return;
    }
    ReferenceHandle head(rawHead);
    git_object* rawCommit = nullptr;
    // git_reset needs a commit, not a reference. Peeling gives that commit whether HEAD is on a
    // branch or detached.
    if (checkGitError(git_reference_peel(&rawCommit, head.get(), GIT_OBJECT_COMMIT), "reference peel")) {
        head.reset();
        closeRepo();
        return;
    }
    ObjectHandle commit(rawCommit);
    QString kept;
    // A false result returns before git_reset runs. Commit and head are released ahead of
    // closeRepo on this path and on the normal one, because libgit2 objects must not outlive their
    // repository.
    if (!readyToReplaceWork(QStringLiteral("Reset"), true, brantel::explorer::ReplacingStep::ResetToHead, kept)) {
        commit.reset();
        head.reset();
        closeRepo();
        return;
    }
    // Index and working tree are overwritten; untracked files stay.
    const brantel::git::CheckoutOutcome outcome = brantel::git::checkoutInTurn(
        brantel::git::makeCheckoutOptions(brantel::git::CheckoutMode::Force),
        [&](const git_checkout_options* options) { return git_reset(repository, commit.get(), GIT_RESET_HARD, options); });
    checkGitError(outcome.code, "reset");
    // This works through the open repository, so it has to come before closeRepo. The report after
    // the close needs only outcome and kept.
    runFilterDrivers(QStringLiteral("Reset"), outcome);
    commit.reset();
    head.reset();
    closeRepo();
    replacedWork(QStringLiteral("Reset"), outcome, kept);
}

void Corvane::unstageTreeItem(const QString& treePath, bool localWorkingTree, bool folder)
{
    if (!localWorkingTree || folder) {
        brantel::prompts().information(this, QStringLiteral("Unstage unavailable"),
                                       QStringLiteral("Unstage is only available for staged files in the local "
                                                      "working tree."));
        return;
    }
    const QMessageBox::StandardButton answer = brantel::prompts().question(
        this, QStringLiteral("Unstage File"),
        QStringLiteral("Remove this newly added file from staging?\n\n%1\n\nThe file will remain on disk.").arg(treePath),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    // A staged version the work tree no longer has goes into a safety snapshot first.
    const QString relative = brantel::explorer::normalizeRelativePath(QDir::fromNativeSeparators(treePath).trimmed());
    QString kept;
    // A path that normalizes to nothing skips the snapshot and goes straight to unstageNewFile.
    // For any other path, a false result ends the step with the index entry still in place.
    if (!relative.isEmpty() && !keepStagedOnly(QStringLiteral("Unstage"), relative, kept))
        return;
    QString error;
    if (!brantel::explorer::unstageNewFile(ui->lineEditPath->text(), treePath, error)) {
        brantel::prompts().message(this, QMessageBox::Critical, QStringLiteral("Unstage failed"), error,
                                   QMessageBox::Ok);
        return;
    }
    Log::infof("Unstaged newly added file: %s\n", QDir::fromNativeSeparators(treePath).toUtf8().constData());
    updateIndex();
    reportKept(kept);
    // The revision graph's status refresh and repaint belong here once the graph widget exists.
}
