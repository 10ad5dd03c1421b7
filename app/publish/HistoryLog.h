#pragma once

#include "PublishingRecords.h"

namespace brantel::publish {

// Trimmed, native separators turned into "/", cleaned.
QString normalizedReviewPath(const QString& path);

// The message up to its first line feed, trimmed; "(no commit message)" when that is empty.
QString commitSubject(const QString& message);

// The first ten characters of a full id, as the review shows ids in messages.
inline QString shortCommitId(const QString& id) {
    return id.left(10);
}

// git log's arguments for the review's history of up to maxCommits commits.
QStringList historyLogArguments(int maxCommits);

struct HistoryLoad {
    bool ok = false;
    QList<ReviewedCommit> commits; // topological order, newest first
    QString error;                 // the failure text when not ok
};

// Parses the log's records against the commit list that "git rev-list --topo-order --parents"
// printed for the same range ("<id> <parent>..." lines). The record boundaries are found from
// the known ids, so a separator inside a message can neither cut it nor forge a record; a
// record that still does not line up with the list fails the whole parse.
HistoryLoad parseHistoryLog(const QString& logOutput, const QString& revListOutput);

// Runs the log and the commit list in the repository and parses them.
HistoryLoad loadReviewedHistory(const QString& gitExecutable, const QString& repositoryPath, int maxCommits);

// The paths a commit changed (all of the root commit's, a rename under its new name, nothing
// for a merge), normalised, without repeats, sorted without regard to case. A failure leaves the
// list empty and its text in failure.
QStringList changedFilesAtCommit(const QString& gitExecutable, const QString& repositoryPath, const QString& commit,
                                 QString* failure);

// A patch for the patch view: cut at 2097152 bytes of UTF-8 with a note.
QString patchPreviewText(const QString& patch);

} // namespace brantel::publish
