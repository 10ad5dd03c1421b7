#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace brantel {

// One run of an external program. Every run gets the commit identity (CommitIdentity.h) in its
// environment below the repository's own, so that whatever git commits carries the identity the
// commit panel shows, and none keeps the repository-locating variables (GIT_DIR, GIT_WORK_TREE,
// GIT_INDEX_FILE, ...) that Brantel inherited: git works on the repository it is given.
struct ChildProcessRequest {
    QString program;
    QStringList arguments;
    // The system environment when unset. Repository-locating variables inherited from it are
    // dropped either way; one set here to a value of the caller's own stays.
    std::optional<QProcessEnvironment> environment;
    QString workingDirectory;                       // the caller's when empty
    QByteArray standardInput;                       // written, then the channel is closed
    // When set, the stream goes to this file instead of a pipe (the file is created or truncated);
    // the outcome and the run's signals then carry nothing of it.
    QString standardOutputFile;
    QString standardErrorFile;
    int startTimeoutMs = 3000;
    int finishTimeoutMs = 30000; // 0 or less: no limit (a stopRequested then ends it)
    int killWaitMs = 1000;
    // A process session of its own (setsid): no controlling terminal, so neither the program nor
    // anything it starts (ssh, a credential helper) can prompt on the terminal Brantel runs in.
    // A kill then ends the whole session's process group, what the program started included.
    bool ownSession = false;
    // The program ends when the thread that started it does, the whole process killed included
    // (PR_SET_PDEATHSIG), so that nothing it holds, a repository's lock files among them, outlives
    // Brantel, and no git dies part-way of a pipe Brantel's end closed. Every program does, but
    // those that outlive their caller (below) and those that say otherwise.
    bool endsWithCaller = true;
    // The program finishes what it began when Brantel ends first (a merge, a commit, a fetch):
    // it runs in a session of its own and writes to files instead of pipes (ChildOutputFiles),
    // which the runners read as it writes, so that no closed pipe ends it part-way. Not with
    // endsWithCaller; a stop or a time limit still ends it.
    bool outlivesCaller = false;
    // The program runs at a lower CPU priority (10 nice steps below the caller, and in a session
    // of its own its scheduling group at nice 10): on few cores it takes the time the program's
    // own work leaves (the graph's commit count beside the refresh the window waits for).
    bool lowPriority = false;
    // Asked about every 20 ms while the program runs, on the calling thread, which it may use
    // to serve events; true ends the program as its time limit would (stopped in the outcome).
    std::function<bool()> stopRequested;
    // runChildProcess only: called on the calling thread with each piece of standard error as it
    // arrives (looked at about every 20 ms) while the program runs, so that a caller can follow
    // the program's progress; the outcome still carries all of it.
    std::function<void(const QByteArray&)> standardErrorRead;
    // A git child that needs an HTTPS login gets it from the program (GitLoginRelay.h): the
    // stored one, else the user is asked as the program's own fetch asks. False: the stored
    // login only (a run nobody watches). A run that blocks the GUI thread never asks, for the
    // question could not be shown while it waits.
    bool mayAskForLogin = true;
    // The program only reads the repository (a status, a reference): it makes no commit and
    // reaches no remote, so it is given neither a commit identity nor the login relay.
    bool readsOnly = false;
};

struct ChildProcessOutcome {
    bool started = false;
    bool timedOut = false; // killed at its time limit
    bool stopped = false;  // killed because stopRequested said so
    bool normalExit = false;
    int exitCode = -1;     // stays -1 when the process did not start, crashed or timed out
    qint64 durationMs = 0;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorString; // QProcess's own text when it did not start or did not end normally
};

// Blocking the calling thread without processing events: starts the program (up to
// startTimeoutMs), writes the input and closes the write channel (a program that waits for input
// sees its end at once), waits up to finishTimeoutMs for the end (when it has a limit) and kills
// it at that limit, waiting killWaitMs more for it to go. Safe on any thread.
ChildProcessOutcome runChildProcess(const ChildProcessRequest& request);

// What both runners give a QProcess before its start: the environment with the commit identity
// and the login relay, the working folder, the session and the output files. callerWaits: the
// starting thread blocks until the program ends.
void prepareChildProcess(QProcess& process, const ChildProcessRequest& request, bool callerWaits);

// One POSIX single-quoted shell word ("'" becomes "'\''"), for the few places where git wants
// shell text (GIT_SSH_COMMAND, GIT_SEQUENCE_EDITOR).
QString shellSingleQuoted(const QString& text);

} // namespace brantel
