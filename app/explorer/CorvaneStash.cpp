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
        closeRepo();
        return;
    }
    ReferenceHandle head(rawHead);
    git_commit* rawCommit = nullptr;
    const git_oid* target = git_reference_target(head.get());
    if (!target || git_commit_lookup(&rawCommit, repository, target) != 0) {
        qDebug().noquote() << "Error: Unable to lookup HEAD commit";
        head.reset();
        closeRepo();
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

    if (brantel::explorer::createStash(Str(path.constData()), Str(message.c_str()))) {
        Log::infof("Created stash for repository: %s\n", path.constData());
        update();
    }
}

void Corvane::popStash()
{
    const Str path(ui->lineEditPath->text().toUtf8().constData());
    if (brantel::explorer::readStashList(path).empty()) {
        brantel::prompts().information(this, QStringLiteral("Unstash"), QStringLiteral("No stash to apply"));
        return;
    }
    if (!brantel::settleGitLocks(this, ui->lineEditPath->text(), QStringLiteral("Unstash")))
        return;
    {
        brantel::GitWorkGuard work(QStringLiteral("unstash"));
        brantel::explorer::popStashAt(path, 0);
    }
    // The files, the graph's stash row and the pending commit changed with the pop.
    update();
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
