/*
 * Creates, applies, drops and rewords stashes for the repository at the path in the form. stash()
 * reads HEAD through the class's repository handle, closes it and has the stash made by path.
 * Steps on an existing stash go through runStashStep, which takes a position together with the id
 * seen there, so that a list changed in between is noticed. What became of a pop or a drop is told
 * in a box when it failed or left conflicts, and through reportKept when it went through.
 */
#include "Corvane.h"

#include <QDebug>
#include <QLineEdit>

#include <git2.h>

#include <string>

#include "CommitIdentity.h"
#include "ChildProcess.h"
#include "CommitSignature.h"
#include "CorvaneForm.h"
#include "Libgit2Support.h"
#include "GitLockFiles.h"
#include "GitWorkInProgress.h"
#include "Log.h"
#include "Prompts.h"
#include "SafetySnapshot.h"
#include "Stash.h"
#include "StrText.h"

using brantel::git::CommitHandle;
using brantel::git::ReferenceHandle;
using Vantorel::Log;
using Vantorel::Str;

void Corvane::stash()
{
    const QByteArray path = ui->lineEditPath->text().toUtf8();
    // Lock files are settled before the repository is opened and before the guard below is set up;
    // a false answer leaves everything as it was.
    if (!brantel::settleGitLocks(this, ui->lineEditPath->text(), QStringLiteral("Stash")))
        return;
    brantel::GitWorkGuard work(QStringLiteral("stash"));
    if (!openRepo())
        return;
    git_reference* rawHead = nullptr;
    if (git_repository_head(&rawHead, repository) != 0) {
        qDebug().noquote() << "Error: Unable to retrieve HEAD reference";
        // The reason is copied before closeRepo(), since later libgit2 calls may replace the last
        // error.
        const QString reason = QString::fromUtf8(brantel::git::lastGitErrorMessage());
        closeRepo();
        // An unborn branch has nothing a stash could return to.
        stashFailed(QStringLiteral("Unable to retrieve HEAD reference: %1").arg(reason));
        return;
    }
    ReferenceHandle head(rawHead);
    git_commit* rawCommit = nullptr;
    const git_oid* target = git_reference_target(head.get());
    // A reference that does not point straight at an object has a null target, and the lookup is
    // then skipped. The target belongs to head, so head must stay alive until the lookup is done.
    if (!target || git_commit_lookup(&rawCommit, repository, target) != 0) {
        qDebug().noquote() << "Error: Unable to lookup HEAD commit";
        const QString reason = QString::fromUtf8(brantel::git::lastGitErrorMessage());
        // libgit2 objects have to be freed before the repository they came from, so head goes
        // before closeRepo(); commit and head do the same further down.
        head.reset();
        closeRepo();
        stashFailed(QStringLiteral("Unable to lookup HEAD commit: %1").arg(reason));
        return;
    }
    CommitHandle commit(rawCommit);
    // Room for eight hex digits and the closing zero: git_oid_tostr cuts the id to fit. A commit
    // 1a2b3c4d... with the message "Fix typo" gives "WIP on 1a2b3c4d: Fix typo".
    char shortId[9] = {};
    git_oid_tostr(shortId, sizeof shortId, git_commit_id(commit.get()));
    const char* commitMessage = git_commit_message(commit.get());
    // Built in std::string: Str's formatter cuts long texts.
    const std::string message = std::string("WIP on ") + shortId + ": " + (commitMessage ? commitMessage : "");
    // The commit owns the text behind commitMessage, so it may be released only now that message
    // holds a copy.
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
    // createStash gets the path and not a handle; the class's own handle is already closed by
    // then.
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

// Pops the newest stash, position 0. The id read here goes along, so runStashStep can refuse if
// another stash has taken that position since.
void Corvane::popStash()
{
    const Str path(ui->lineEditPath->text().toUtf8().constData());
    std::string error;
    const std::vector<brantel::explorer::Stash> stashes = brantel::explorer::readStashList(path, &error);
    // Tested before the empty list: a failed read must not be reported as "No stash to apply".
    if (!error.empty()) {
        unstashFailed(QStringLiteral("Unstash"),
                      QStringLiteral("The stash list cannot be read: %1").arg(QString::fromStdString(error)));
        return;
    }
    if (stashes.empty()) {
        brantel::prompts().information(this, QStringLiteral("Unstash"), QStringLiteral("No stash to apply"));
        return;
    }
    runStashStep(brantel::explorer::StashStep::Pop, 0, stashes.front().stashId, QStringLiteral("Unstash"));
}

namespace {

// Each path is quoted by itself before joining, so that a name with a space stays one argument
// when the line is pasted into a shell.
QString quotedPaths(const std::vector<std::string>& paths)
{
    QStringList words;
    for (const std::string& path : paths)
        words << brantel::shellSingleQuoted(QString::fromStdString(path));
    return words.join(QLatin1Char(' '));
}

// The paths as git takes them after "--": literally, a "*" or "?" in a name matching no other file.
QString quotedPathspecs(const std::vector<std::string>& paths)
{
    // Only for git commands. rm and rmdir know nothing of pathspecs and get their names from
    // quotedPaths.
    std::vector<std::string> literal;
    for (const std::string& path : paths)
        literal.push_back(brantel::git::literalPathspec(path));
    return quotedPaths(literal);
}

// What the box says when the stash applied with conflicts: the files, that the stash stays, and
// how to go back (the paths the apply changed were as HEAD has them, or it would have refused):
// HEAD's paths restored from it, the others removed, the untracked files it made deleted with the
// folders it made for them.
QString conflictText(const brantel::explorer::StashStepResult& result)
{
    // Long lists are cut: 13 conflicts name 10 files and then "and 3 more", while the heading
    // still says "13 files".
    constexpr size_t shown = 10;
    QStringList named;
    for (size_t i = 0; i < result.conflicts.size() && i < shown; ++i)
        named << QStringLiteral("    ") + QString::fromStdString(result.conflicts[i]);
    if (result.conflicts.size() > shown)
        named << QStringLiteral("    and %1 more").arg(result.conflicts.size() - shown);
    const QString files = result.conflicts.size() == 1 ? QStringLiteral("1 file")
                                                         : QStringLiteral("%1 files").arg(result.conflicts.size());
    // The commands are joined with "&&", so each runs only if the one before it worked. Their
    // order matters: rmdir removes only empty folders and has to follow the rm that empties them.
    QStringList goBack;
    if (!result.restoredFromHead.empty())
        goBack << QStringLiteral("git restore --source=HEAD --staged --worktree -- ") +
                      quotedPathspecs(result.restoredFromHead);
    if (!result.removedAgain.empty())
        goBack << QStringLiteral("git rm -q -f -- ") + quotedPathspecs(result.removedAgain);
    if (!result.untracked.empty())
        goBack << QStringLiteral("rm -f -- ") + quotedPaths(result.untracked);
    if (!result.madeFolders.empty())
        goBack << QStringLiteral("rmdir -- ") + quotedPaths(result.madeFolders);
    // An error in the result replaces the commands collected so far instead of joining them.
    if (!result.error.empty())
        goBack = QStringList{QString::fromStdString(result.error)};
    return QStringLiteral("The stash was applied with conflicts in %1:\n%2\n\nThe stash is kept in the list "
                          "(stash@{%3}). Resolve the conflicts and stage the files, then delete the stash once it is no "
                          "longer needed; or go back to before it was applied:\n  %4")
        .arg(files, named.join(QLatin1Char('\n')))
        .arg(result.stash.index)
        .arg(goBack.join(QStringLiteral(" && ")));
}

// What the status bar says once a pop dropped the stash: the snapshot that keeps it, and, as a
// pop does not stage again what the stash had staged, how to.
QString poppedText(const QString& title, const brantel::explorer::StashStepResult& result)
{
    const QString ref = QString::fromStdString(result.keptIn);
    if (result.staged.empty())
        return QStringLiteral("%1: the stash was applied and is kept in %2").arg(title, ref);
    // The second parent of a stash commit records the index, so "^2" names the staged state. One
    // arg() call fills in all three values, which keeps a "%1" inside a file name from being taken
    // for a place marker.
    return QStringLiteral("%1: the stash was applied without its staged state and is kept in %2 (git restore --staged "
                          "--source=%2^2 -- %3 stages again what it had staged)")
        .arg(title, ref, quotedPathspecs(result.staged));
}

} // namespace

// Carries out an apply, pop or drop and tells the user how it ended. The position alone is not
// enough, because stashes move up or down as others are dropped or added; stashId says which one
// the user meant.
void Corvane::runStashStep(brantel::explorer::StashStep step, int index, const std::string& stashId,
                           const QString& title)
{
    using brantel::explorer::StashStep;
    const QString folder = ui->lineEditPath->text();
    if (!brantel::settleGitLocks(this, folder, title))
        return;
    brantel::explorer::StashStepResult result;
    {
        // The guard lives only in this block, so the work counts as over before the view is
        // refreshed and before a box waits for the user.
        brantel::GitWorkGuard work(title.toLower());
        result = brantel::explorer::runStashStep(Str(folder.toUtf8().constData()), step, index, stashId,
                                                 title.toStdString());
    }
    // The files, the stash lists and the pending commit changed with the step (or with an apply
    // whose drop failed); a refused step shows the list as it is now.
    update();
    if (result.stale) {
        unstashFailed(title, QStringLiteral("The stash list changed since it was shown: the stash at position %1 is "
                                            "no longer the one shown. Nothing was done; the list is shown again.")
                                 .arg(index));
        return;
    }
    // Conflicts come before the test for success: the stash is applied but stays in the list, so
    // neither the failure text nor the report of a snapshot would fit.
    if (!result.conflicts.empty()) {
        const QString text = conflictText(result);
        Log::warning(brantel::toStr(title + QStringLiteral(": ") + text + QLatin1Char('\n')));
        brantel::prompts().warning(this, title, text);
        return;
    }
    // An apply is done once applied; a pop or a drop only once the stash has left the list. A pop
    // that applied but could not drop has applied true and dropped false, and is told below as
    // applied and still in the list.
    const bool done = step == StashStep::Apply ? result.applied : result.dropped;
    if (!done) {
        QString reason = QString::fromStdString(result.error);
        // For a drop the error becomes part of a sentence; for the other steps it stands first and
        // a line about the state of the stash follows.
        if (step == StashStep::Drop)
            reason = QStringLiteral("The stash was not dropped: %1.").arg(reason);
        else if (result.applied)
            reason += QStringLiteral("\nThe stash was applied and stays in the list.");
        else
            reason += QStringLiteral("\nThe stash is kept.");
        unstashFailed(title, reason);
        return;
    }
    // A plain apply has nothing to report, as its stash is still in the list. The other two
    // removed it, so the user is told which reference keeps it.
    if (step == StashStep::Drop)
        reportKept(QStringLiteral("%1: the stash is kept in %2 (git stash apply --index %2 brings it back)")
                       .arg(title, QString::fromStdString(result.keptIn)));
    else if (step == StashStep::Pop)
        reportKept(poppedText(title, result));
}

void Corvane::unstashFailed(const QString& title, const QString& reason)
{
    Log::warning(brantel::toStr(title + QStringLiteral(" failed: ") + reason + QLatin1Char('\n')));
    brantel::prompts().warning(this, title, reason);
}

// Rewords the stash at a position. Empty input and failures go to the log only, without a box.
void Corvane::updateStashMessage(int index, const QString& message)
{
    const QString path = ui->lineEditPath->text();
    if (path.isEmpty()) {
        Log::warning("Cannot update stash message; repository path is empty.\n");
        return;
    }
    // Trimmed before the test, so a message of nothing but spaces counts as empty; the trimmed
    // text is also what gets stored.
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty()) {
        Log::warning("Cannot update stash message; message is empty.\n");
        return;
    }
    // Only a rewrite that worked refreshes the view; after a failure the list on screen stays as
    // it was.
    if (brantel::explorer::rewriteStashMessage(Str(path.toUtf8().constData()), index,
                                               Str(trimmed.toUtf8().constData())))
        update();
    else
        Log::warningf("Failed to update stash message for stash %d\n", index);
}
