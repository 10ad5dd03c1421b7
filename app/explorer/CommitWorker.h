#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

#include "Str.h"

struct git_repository;

namespace brantel::explorer {

// What commitWorker reports; reset at the start of every run.
struct CommitResult {
    bool ok = false;
    QString error;    // the failure text, captured when it happened; empty on success
    QString commitId; // 40 lower-case hex digits; empty on failure

    void reset()
    {
        ok = false;
        error.clear();
        commitId.clear();
    }
};

// Receives each step text on the worker's own thread; may be empty.
using CommitStatusCallback = std::function<void(const QString&)>;

// Removes `remove` from the index, stages `stage` (paths in both lists are only removed), writes
// index and tree and commits on HEAD with a signature of the current time as author and
// committer. A merge in progress gets its merge heads as further parents and its state cleaned
// up after the commit. Keeps no state outside its arguments: any thread, as long as no other
// thread uses repo meanwhile. Neither opens nor frees repo. Returns result.ok.
bool commitWorker(git_repository* repo, const QStringList& stage, const QStringList& remove, const QString& name,
                  const QString& email, const QString& message, CommitResult& result,
                  const CommitStatusCallback& status = {});

// The entries of a ';'-separated list (an outside interface: a ';' inside a file name cannot be
// told from a separator), each from UTF-8 and trimmed, empty ones dropped.
QStringList splitPathList(const Vantorel::Str& list);

// What a commit of "every change" takes from the working tree, as lists: the old path of every
// entry with a working-tree change except those exactly untracked, exactly deleted in the working
// tree, exactly new in the index, deleted in the index, or ignored; and the entries exactly
// deleted in the working tree. Besides, the paths HEAD holds and the index no longer does (a
// staged deletion, the old side of a staged rename): a commit keeps them deleted, as git's does,
// even where a file of that name is on disk.
// A name that is not UTF-8 is listed with replacement characters, which name no file: notUtf8
// maps each such name of changed and deleted to the name as git quotes it ("caf\351.txt").
struct CommitCandidates {
    QStringList changed;
    QStringList deleted;
    QStringList deletedInIndex;
    QHash<QString, QString> notUtf8;
};
// False (and empty lists) when the status cannot be read.
bool listCommitCandidates(git_repository* repo, CommitCandidates& candidates);

// Empty when every path can be staged; else why the commit cannot take the named ones, naming
// them as git does.
QString notUtf8Refusal(const CommitCandidates& candidates, const QStringList& paths);

} // namespace brantel::explorer
