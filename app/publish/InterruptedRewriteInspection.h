#pragma once

#include "PublishingGit.h"
#include "RewriteJournal.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// What putting an interrupted rewrite back would take away: commits made on the branch (or on a
// detached HEAD) after the rewrite started that are not the rewrite's own, and tracked content
// in the index or the work tree that no commit of the history and no planned replacement holds.
// Read-only: it only runs git commands that change nothing.
namespace brantel::publish {

using RestoreGit = std::function<PublishingGitResult(const QStringList& arguments, int timeoutSeconds,
                                                     const QByteArray& standardInput)>;

struct RestoreInspection {
    bool ok = false; // every read worked; otherwise `error` says which did not
    QString error;
    QString branchTip;     // refs/heads/<branch> now; empty when the branch is gone
    QString head;          // HEAD's commit now
    bool headOnBranch = false;
    QSet<QString> ownCommits;      // the original tip and every state the rewrite wrote
    QStringList branchCommits;     // "<short id> <subject>" only the branch holds, the rewrite's not
    QStringList detachedCommits;   // the same for a detached HEAD, beyond those of the branch
    QStringList changedFiles;      // tracked paths whose current content would be lost
    QString fingerprint;           // the state these lists describe

    bool wouldLoseWork() const {
        return !branchCommits.isEmpty() || !detachedCommits.isEmpty() || !changedFiles.isEmpty();
    }
};

// `checkFiles` false looks at commits only (a failing rewrite that cannot ask the user).
RestoreInspection inspectInterruptedRewrite(const RestoreGit& git, const RewriteJournal& journal, bool checkFiles);

// The text of the question: what would be lost and where the commits are kept. With `failure`,
// the question follows a rewrite that has just failed for that reason.
QString restoreLossText(const RestoreInspection& inspection, const RewriteJournal& journal, const QString& restoreRef,
                        const QString& failure = QString());

// "brantel/history-restore-<local time>" for a branch that holds the commits of a kept tip.
QString makeRestoreRefName(const QDateTime& now);

} // namespace brantel::publish
