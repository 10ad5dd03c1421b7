#include "Corvane.h"

#include <QDebug>
#include <QLineEdit>

#include <git2.h>

#include <string>

#include "CommitIdentity.h"
#include "CommitSignature.h"
#include "CorvaneForm.h"
#include "Libgit2Support.h"
#include "GitLockFiles.h"
#include "GitWorkInProgress.h"
#include "Log.h"
#include "Prompts.h"
#include "Stash.h"

using brantel::git::CommitHandle;
using brantel::git::ReferenceHandle;
using Vantorel::Log;
using Vantorel::Str;

void Corvane::stash()
{
    const QByteArray path = ui->lineEditPath->text().toUtf8();
    if (!brantel::settleGitLocks(this, ui->lineEditPath->text(), QStringLiteral("Stash")))
        return;
    brantel::GitWorkGuard work(QStringLiteral("stash"));
    if (!openRepo())
        return;
    git_reference* rawHead = nullptr;
    if (git_repository_head(&rawHead, repository) != 0) {
        qDebug().noquote() << "Error: Unable to retrieve HEAD reference";
        const QString reason = QString::fromUtf8(brantel::git::lastGitErrorMessage());
        closeRepo();
        // An unborn branch has nothing a stash could return to.
        stashFailed(QStringLiteral("Unable to retrieve HEAD reference: %1").arg(reason));
        return;
    }
    ReferenceHandle head(rawHead);
    git_commit* rawCommit = nullptr;
    const git_oid* target = git_reference_target(head.get());
    if (!target || git_commit_lookup(&rawCommit, repository, target) != 0) {
        qDebug().noquote() << "Error: Unable to lookup HEAD commit";
        const QString reason = QString::fromUtf8(brantel::git::lastGitErrorMessage());
        head.reset();
        closeRepo();
        stashFailed(QStringLiteral("Unable to lookup HEAD commit: %1").arg(reason));
        return;
    }
    CommitHandle commit(rawCommit);
    char shortId[9] = {};
    git_oid_tostr(shortId, sizeof shortId, git_commit_id(commit.get()));
    const char* commitMessage = git_commit_message(commit.get());
    // Built in std::string: Str's formatter cuts long texts.
    const std::string message = std::string("WIP on ") + shortId + ": " + (commitMessage ? commitMessage : "");
    commit.reset();
    head.reset();
    // The stash is a commit: without an identity it would fail with only a line on standard error.
    const bool hasIdentity = bool(brantel::explorer::commitSignature(repository));
    closeRepo();
    if (!hasIdentity) {
        brantel::prompts().warning(this, QStringLiteral("Stash"), brantel::missingCommitIdentityText());
        return;
    }

    std::string error;
    if (!brantel::explorer::createStash(Str(path.constData()), Str(message.c_str()), &error)) {
        stashFailed(QString::fromStdString(error));
        return;
    }
    Log::infof("Created stash for repository: %s\n", path.constData());
    update();
}

void Corvane::stashFailed(const QString& reason)
{
    Log::warningf("Stash failed: %s\n", reason.toUtf8().constData());
    brantel::prompts().warning(this, QStringLiteral("Stash"), reason);
}

void Corvane::popStash()
{
    const Str path(ui->lineEditPath->text().toUtf8().constData());
    std::string error;
    const bool none = brantel::explorer::readStashList(path, &error).empty();
    if (!error.empty()) {
        unstashFailed(QStringLiteral("The stash list cannot be read: %1").arg(QString::fromStdString(error)));
        return;
    }
    if (none) {
        brantel::prompts().information(this, QStringLiteral("Unstash"), QStringLiteral("No stash to apply"));
        return;
    }
    if (!brantel::settleGitLocks(this, ui->lineEditPath->text(), QStringLiteral("Unstash")))
        return;
    bool popped = false;
    {
        brantel::GitWorkGuard work(QStringLiteral("unstash"));
        popped = brantel::explorer::popStashAt(path, 0, &error);
    }
    // The files, the graph's stash row and the pending commit changed with the pop (or with an
    // apply whose drop failed).
    update();
    if (!popped)
        unstashFailed(QString::fromStdString(error));
}

void Corvane::unstashFailed(const QString& reason)
{
    Log::warningf("Unstash failed: %s\n", reason.toUtf8().constData());
    brantel::prompts().warning(this, QStringLiteral("Unstash"), reason);
}

void Corvane::updateStashMessage(int index, const QString& message)
{
    const QString path = ui->lineEditPath->text();
    if (path.isEmpty()) {
        Log::warning("Cannot update stash message; repository path is empty.\n");
        return;
    }
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty()) {
        Log::warning("Cannot update stash message; message is empty.\n");
        return;
    }
    if (brantel::explorer::rewriteStashMessage(Str(path.toUtf8().constData()), index,
                                               Str(trimmed.toUtf8().constData())))
        update();
    else
        Log::warningf("Failed to update stash message for stash %d\n", index);
}
