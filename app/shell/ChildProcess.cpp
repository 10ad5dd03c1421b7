#include "ChildProcess.h"

#include "CommitIdentity.h"

#include <QElapsedTimer>

#include <algorithm>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace brantel {

namespace {

constexpr int stopPollMs = 20;

// Kills the program; in a session of its own, its whole process group (the program leads it).
void killProcess(QProcess& process, bool ownSession) {
    const qint64 pid = process.processId();
    if (ownSession && pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.kill();
}

// False when the program must be killed: its time limit passed (timedOut) or a stop was asked
// for (stopped).
bool waitForEnd(QProcess& process, const ChildProcessRequest& request, const QElapsedTimer& timer,
                ChildProcessOutcome& outcome) {
    const bool limited = request.finishTimeoutMs > 0;
    if (!request.stopRequested) {
        if (process.waitForFinished(limited ? request.finishTimeoutMs : -1))
            return true;
        outcome.timedOut = limited;
        return !limited && process.state() == QProcess::NotRunning;
    }
    for (;;) {
        const qint64 left = limited ? request.finishTimeoutMs - timer.elapsed() : stopPollMs;
        if (left <= 0) {
            outcome.timedOut = process.state() != QProcess::NotRunning;
            return !outcome.timedOut;
        }
        if (process.waitForFinished(int(std::min<qint64>(left, stopPollMs))) || process.state() == QProcess::NotRunning)
            return true;
        if (request.stopRequested()) {
            outcome.stopped = true;
            return false;
        }
    }
}

} // namespace

void prepareChildProcess(QProcess& process, const ChildProcessRequest& request) {
    QProcessEnvironment environment =
        request.environment ? *request.environment : QProcessEnvironment::systemEnvironment();
    addCommitIdentity(environment, commitIdentity());
    process.setProcessEnvironment(environment);
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    const pid_t caller = ::getpid();
    const bool ownSession = request.ownSession;
    const bool endsWithCaller = request.endsWithCaller;
    const bool lowPriority = request.lowPriority;
    if (ownSession || endsWithCaller || lowPriority)
        process.setChildProcessModifier([caller, ownSession, endsWithCaller, lowPriority] {
            if (lowPriority) {
                // Nothing to do when it fails: the program runs as it would have.
                [[maybe_unused]] const int niceness = ::nice(10);
            }
            if (ownSession)
                ::setsid();
            if (endsWithCaller) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                // A caller gone before the signal was set would never send it.
                if (::getppid() != caller)
                    ::_exit(127);
            }
        });
    else
        process.setChildProcessModifier({}); // a process object run again
    // An empty name is a pipe (also for a process object run again).
    process.setStandardOutputFile(request.standardOutputFile);
    process.setStandardErrorFile(request.standardErrorFile);
}

ChildProcessOutcome runChildProcess(const ChildProcessRequest& request) {
    ChildProcessOutcome outcome;
    QProcess process;
    prepareChildProcess(process, request);
    QElapsedTimer timer;
    timer.start();
    process.start(request.program, request.arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(request.startTimeoutMs)) {
        outcome.durationMs = timer.elapsed();
        outcome.errorString = process.errorString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(request.killWaitMs);
        }
        return outcome;
    }
    outcome.started = true;
    if (!request.standardInput.isEmpty())
        process.write(request.standardInput);
    process.closeWriteChannel();

    if (!waitForEnd(process, request, timer, outcome)) {
        killProcess(process, request.ownSession);
        process.waitForFinished(request.killWaitMs);
        outcome.durationMs = timer.elapsed();
        outcome.standardOutput = process.readAllStandardOutput();
        outcome.standardError = process.readAllStandardError();
        return outcome;
    }
    outcome.durationMs = timer.elapsed();
    outcome.standardOutput = process.readAllStandardOutput();
    outcome.standardError = process.readAllStandardError();
    outcome.normalExit = process.exitStatus() == QProcess::NormalExit;
    if (outcome.normalExit)
        outcome.exitCode = process.exitCode();
    else
        outcome.errorString = process.errorString();
    return outcome;
}

QString shellSingleQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace brantel
