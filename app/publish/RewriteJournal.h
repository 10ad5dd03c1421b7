#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What a history rewrite leaves in the git directory while it runs, so that a rewrite whose
// program was killed can still be put back: "<gitDir>/brantel/rewrite-in-progress.json".
namespace brantel::publish {

struct RewriteJournal {
    QString repository;
    QString gitDir;
    QString branch;
    QString originalHead;
    QString backupBranch;
    QString headTarget;  // what HEAD pointed to: "refs/heads/<branch>"
    QStringList refs;    // "git for-each-ref" before the rewrite: "<refname> <id>" lines
    qint64 pid = 0;
    qint64 processStart = 0; // the process's start time, so that a reused pid is not taken for it
    QString startedAtUtc;
    // "<path> <blob id>" of each planned file replacement: a staged replacement is the rewrite's own.
    QStringList replacementBlobs;
    // Why earlier restores from this journal could not be verified: the next one asks first.
    QStringList restoreFailures;
    // Every commit the rewrite's git wrote to a reference, recorded by a hook of the run as git
    // wrote it (the log beside the journal). Journals of earlier versions record none: then only
    // the original tip counts as the rewrite's own.
    bool recordsOwnCommits = false;
    QStringList ownCommits;
};

QString rewriteJournalPath(const QString& gitDir);
// "<gitDir>/brantel/rewrite-own-commits.log": one full id a line, appended by git's
// reference-transaction hook during the run.
QString ownCommitsLogPath(const QString& gitDir);
// The ids of the log; a line that is not a whole id (a write cut short) is left out.
QStringList readOwnCommitsLog(const QString& gitDir);

// Written atomically with owner-only permissions; false with the reason otherwise.
bool writeRewriteJournal(const RewriteJournal& journal, QString* error);
// No value and an empty error when there is none; no value and the reason when it is damaged.
std::optional<RewriteJournal> readRewriteJournal(const QString& gitDir, QString* error);
// Removes the journal and its log of the rewrite's own commits.
bool removeRewriteJournal(const QString& gitDir, QString* error);

// This process's pid and start time.
qint64 currentProcessId();
qint64 processStartTime(qint64 pid); // 0 when there is no such process
// The program that wrote the journal still runs.
bool isJournalOwnerAlive(const RewriteJournal& journal);

// Writes the file through a temporary file beside it and a rename, with the given permissions,
// synced to disk before the rename.
bool writeFileAtomically(const QString& path, const QByteArray& data, int mode, QString* error);

// Lock files that a killed git leaves in a git directory and, for a linked work tree, in the
// shared one (gitLockFilesIn): every one at their top and under refs/ and logs/, absolute paths in
// sorted order.
QStringList leftoverGitLockFiles(const QString& gitDir);

// The rewrites and restores that run in this process, by git directory. The main window refuses
// to quit while any runs; the readiness check tells this process's own running rewrite from an
// interrupted one.
void beginRewriteActivity(const QString& gitDir);
void endRewriteActivity(const QString& gitDir);
bool isRewriteActive(const QString& gitDir);
bool anyRewriteActive();

} // namespace brantel::publish
