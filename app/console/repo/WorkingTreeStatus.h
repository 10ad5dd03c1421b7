#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <future>

namespace brantel::console {

// The working-tree counts of one repository as git itself reports them: one porcelain v2
// entry is one change, so an index entry and its work-tree file count the way git lists them
// (a staged deletion beside its untracked file is two entries; an intent-to-add entry is
// nothing staged).
struct WorkingTreeStatus {
    bool read = false; // false: the counts are unknown, `error` says why
    QString error;     // git's reason, or "no work tree" for a bare repository
    bool bare = false;
    QStringList notes; // what git warned about and carried on (an unreadable folder, ...)
    int32_t tracked = 0;  // ordinary, renamed and unmerged entries
    int32_t modified = 0; // work tree differs from the index
    int32_t deleted = 0;  // work-tree file gone
    int32_t added = 0;    // new in the index
    int32_t renamed = 0;  // renamed between HEAD and the index
    int32_t untracked = 0;
    int32_t stagedModified = 0;
    int32_t stagedDeleted = 0;
    int32_t typeChanged = 0; // file type changed in the index or the work tree
    bool conflicted = false;
};

// Reads `git status --porcelain=v2 -z` output into the counts (read set true).
void parsePorcelainV2Status(const QByteArray& output, WorkingTreeStatus& status);

// Runs git's status on the repository (untracked files listed one by one, renames between HEAD
// and the index detected unless the repository's status.renames or diff.renames turns them
// off, no optional index write) and counts its entries. A failed run leaves
// read false with git's message; git's warnings of a run that carried on go to notes.
// Blocks for the run (at most timeoutSec); any thread.
WorkingTreeStatus readWorkingTreeStatus(const QString& repoPath, int timeoutSec);

// readWorkingTreeStatus on a thread of its own, with git and its environment resolved on the
// calling thread first (the thread that owns the settings): the caller goes on meanwhile.
std::future<WorkingTreeStatus> startWorkingTreeStatusRead(const QString& repoPath, int timeoutSec);

// Why git refuses to work in the repository at all (its configuration cannot be read or
// parsed, it finds no repository there, its packed-refs is damaged, ...), from a command that
// reads neither the index nor the work tree; empty when git works there. Blocks for the run (at
// most timeoutSec).
QString gitRefusalReason(const QString& repoPath, int timeoutSec);

} // namespace brantel::console
