#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The records of the History Publishing Review, shared by the window, the readiness checks, the
// history reader and the rewrite engine.
namespace brantel::publish {

// One commit of the reviewed history as git log printed it.
struct ReviewedCommit {
    QString hash;
    QStringList parents; // git's order; empty for the root commit
    QString authorName;
    QString authorEmail;
    QString authorDate; // strict ISO 8601 as git printed it
    QString committerName;
    QString committerEmail;
    QString committerDate;
    QString subject; // first line of message, trimmed; "(no commit message)" when empty
    QString message; // trailing carriage returns and line feeds removed
};

// A replacement of one file's content at a historical commit.
struct SecurityFileEdit {
    QString path;              // repository-relative, "/" separators, cleaned
    QString content;           // held in memory only
    QByteArray originalSha256; // raw 32 bytes of the historical text's UTF-8
};

// Everything queued for one commit.
struct CommitPlanEntry {
    bool drop = false;
    QString message; // the complete replacement message; empty: unchanged
    QMap<QString, SecurityFileEdit> fileEdits;
};

// Full commit id to its queued actions; a commit without actions has no entry.
using RewritePlan = QHash<QString, CommitPlanEntry>;

inline bool isEmptyPlanEntry(const CommitPlanEntry& entry) {
    return !entry.drop && entry.message.isEmpty() && entry.fileEdits.isEmpty();
}

struct RewriteReadiness {
    bool ready = false;
    QString branch;
    QString head;
    QString upstream;
    QString gitDir;
    QStringList blockers;
    QStringList notes;
    // A rewrite journal whose program is gone: "Stop and Restore" can run from it.
    bool interruptedRewrite = false;
    QStringList lockFiles; // lock files left in the git directory, absolute paths
};

// The input of one rewrite: copies taken on the GUI thread.
struct RewriteJob {
    QString repositoryPath;
    QString gitExecutable;
    QString branch;
    QString originalHead;
    QString gitDir;
    QList<ReviewedCommit> commits; // newest first
    RewritePlan plan;
    QString sequenceEditor; // the rebase-todo helper program; empty: the one beside the program
};

// A commit that deleted a file the plan replaced earlier: its replay keeps the deletion.
struct ResolvedDeletion {
    QString commit; // the original commit's full id
    QString path;
};

// The outcome of one rewrite or restore.
struct RewriteResult {
    bool ok = false;
    QString backupBranch;
    QString originalHead;
    QString newHead;
    QString auditPath;
    QString error;
    QStringList log;
    // Whether anything in the repository was changed (a backup branch or more), and, after a
    // failure that did, whether the restore of the original state was verified.
    bool repositoryChanged = false;
    bool restoreVerified = false;
    QList<ResolvedDeletion> resolvedDeletions;
    // References that another program moved while the run went on; left as they are.
    QStringList notes;
    // Stop and Restore found later work that the restore would take away and changed nothing:
    // the question to ask, the state it describes and the branch that would keep the commits.
    bool needsConfirmation = false;
    QString confirmationText;
    QString inspectedState;
    QString restoreRef;
    // Ignored work-tree files moved aside for the replay and put back when it ended.
    QStringList keptIgnoredFiles;
    // The safety snapshot that keeps the changed files a confirmed restore replaced
    // ("refs/brantel/safety/..."); empty when it replaced nothing of the user's.
    QString safetySnapshot;
    // After success: the other local refs that still reach a rewritten or dropped commit, full
    // names ("stash@{n}" for stash entries), the backup branches among them.
    QStringList oldHistoryRefs;
};

// The user's answer to that question, for the same state.
struct RestoreConfirmation {
    QString inspectedState;
    QString restoreRef;
};

} // namespace brantel::publish
