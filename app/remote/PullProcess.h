#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/types.h>

#include "ChildOutputFiles.h"
#include "ChildProcessRun.h"

namespace brantel::remote {

// What lets a git pull finish on its own when the program that started it dies, and tells
// when stopping it is still safe. git runs in a session of its own (a kill of the program's
// process group does not reach it), reads nothing, and writes to files instead of pipes (a pipe
// whose reader died stopped git part-way through its checkout); the files are unlinked once git
// holds them, so nothing is left behind either way. The dialog reads what git wrote from them.
class PullProcess {
public:
    PullProcess() = default;
    PullProcess(const PullProcess&) = delete;
    PullProcess& operator=(const PullProcess&) = delete;

    // Before the start: the session and the output files (the run gives git the null device
    // as its input). gitDir is the repository's git folder (empty when unknown), whose
    // FETCH_HEAD tells when the transfer is over.
    void prepare(ChildProcessRequest& request, const QString& gitDir);
    // After the start: takes hold of the output files.
    void started();
    // What git wrote since the last call, whole lines only unless final.
    QByteArray takeOutput(bool final);
    QByteArray takeErrors(bool final);

    // True once the fetch of the pull has written FETCH_HEAD anew: from then on git updates HEAD,
    // the index and the work tree, and stopping it would leave them half done.
    bool pastTransfer() const;

    // Holds or resumes git and every process it started (fetch, index-pack, ssh).
    static void pause(qint64 pid);
    static void resume(qint64 pid);
    // Ends git and its children with SIGTERM, so that git removes its lock files; SIGKILL when
    // they have not ended within the wait. True when git ended.
    static bool stop(ChildProcessRun& run, int waitMs);

private:
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modifiedNs = 0;
        bool operator==(const Stamp& other) const = default;
    };
    static Stamp stampOf(const QString& path);
    static QByteArray take(const QByteArray& read, QByteArray& pending, bool final);

    ChildOutputFiles files;
    QByteArray pendingOutput;
    QByteArray pendingErrors;
    QString fetchHead;
    Stamp fetchHeadAtStart;
};

} // namespace brantel::remote
