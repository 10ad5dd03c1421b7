#include "ChildProcess.h"

#include "ChildOutputFiles.h"
#include "CommitIdentity.h"
#include "GitLoginRelay.h"
#include "OutlivingRunBound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace brantel {

namespace {

constexpr int stopPollMs = 20;

// What points git at a repository other than the one named: set in a hook, in an editor git
// started, or in a shell of `git rebase -x`, inherited they would make every git here answer for
// that repository ("-C" does not outweigh GIT_DIR or GIT_INDEX_FILE).
constexpr const char* repositoryLocatingVariables[] = {
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_INDEX_FILE",
    "GIT_OBJECT_DIRECTORY",
    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_COMMON_DIR",
    "GIT_NAMESPACE",
    "GIT_PREFIX",
};

// Drops those the program inherited; one the caller set for its own git (another value, or one
// the program's environment does not hold) stays.
void dropInheritedRepositoryVariables(QProcessEnvironment& environment) {
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    for (const char* variable : repositoryLocatingVariables) {
        const QString name = QLatin1String(variable);
        if (inherited.contains(name) && environment.contains(name) &&
            environment.value(name) == inherited.value(name))
            environment.remove(name);
    }
}

// git's words are read by the program (a conflict, a refused fast-forward, a rewrite's stop) and
// shown beside its own English texts: git speaks English whatever the user's locale. Only the
// messages change; C.UTF-8 keeps git's UTF-8 handling of names and text.
void gitMessagesInEnglish(QProcessEnvironment& environment, const QString& program) {
    if (QFileInfo(program).fileName() != QLatin1String("git"))
        return;
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
}

// Kills the program; in a session of its own, its whole process group (the program leads it).
void killProcess(QProcess& process, bool ownSession) {
    const qint64 pid = process.processId();
    if (ownSession && pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.kill();
}

// Hands what arrived on standard error (its pipe, or its file) to the caller's reader, keeping
// it for the outcome.
void passStandardError(QProcess& process, ChildOutputFiles& files, const ChildProcessRequest& request,
                       ChildProcessOutcome& outcome) {
    const QByteArray chunk = process.readAllStandardError() + files.readErrors();
    if (chunk.isEmpty())
        return;
    outcome.standardError += chunk;
    if (request.standardErrorRead)
        request.standardErrorRead(chunk);
}

// False when the program must be killed: its time limit passed (timedOut) or a stop was asked
// for (stopped).
bool waitForEnd(QProcess& process, ChildOutputFiles& files, const ChildProcessRequest& request,
                const QElapsedTimer& timer, ChildProcessOutcome& outcome) {
    const bool limited = request.finishTimeoutMs > 0;
    if (!request.stopRequested && !request.standardErrorRead) {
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
        const bool ended = process.waitForFinished(int(std::min<qint64>(left, stopPollMs))) ||
                           process.state() == QProcess::NotRunning;
        if (request.standardErrorRead)
            passStandardError(process, files, request, outcome);
        if (ended)
            return true;
        if (request.stopRequested && request.stopRequested()) {
            outcome.stopped = true;
            return false;
        }
    }
}

} // namespace

void prepareChildProcess(QProcess& process, const ChildProcessRequest& request, bool callerWaits) {
    QProcessEnvironment environment =
        request.environment ? *request.environment : QProcessEnvironment::systemEnvironment();
    // Dropped first: the repository's own identity is read for the repository named too.
    dropInheritedRepositoryVariables(environment);
    gitMessagesInEnglish(environment, request.program);
    if (!request.readsOnly) {
        const CommitIdentity identity = commitIdentity();
        // The repository's own identity is read only when the program's could stand above it.
        addCommitIdentity(environment, identity,
                          identity.isComplete() ? childRepositoryOwnIdentity(request.program, request.arguments,
                                                                             request.workingDirectory, environment)
                                                : git::OwnIdentity());
        const QCoreApplication* application = QCoreApplication::instance();
        const bool guiThreadWaits = callerWaits && application && QThread::currentThread() == application->thread();
        addGitLoginRelay(environment, request.mayAskForLogin && !guiThreadWaits, guiThreadWaits);
    }
    // A program that goes on when the program ends first carries its own bounds.
    const OutlivingRunBound bound =
        request.endsWithCaller ? OutlivingRunBound() : OutlivingRunBound::prepare(request, environment);
    process.setProcessEnvironment(environment);
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    const pid_t caller = ::getpid();
    const bool ownSession = request.ownSession;
    const bool endsWithCaller = request.endsWithCaller;
    const bool lowPriority = request.lowPriority;
    if (ownSession || endsWithCaller || lowPriority || bound.active())
        process.setChildProcessModifier([caller, ownSession, endsWithCaller, lowPriority, bound] {
            if (lowPriority) {
                // Nothing to do when it fails: the program runs as it would have.
                [[maybe_unused]] const int niceness = ::nice(10);
            }
            if (ownSession) {
                ::setsid();
                // Where the kernel schedules each session as a group of its own (autogroup), that
                // group shares the cores with the caller's as an equal whatever the nice value
                // above: the group is lowered too. Without autogroup the file is not there.
                if (lowPriority) {
                    const int group = ::open("/proc/self/autogroup", O_WRONLY | O_CLOEXEC);
                    if (group >= 0) {
                        [[maybe_unused]] const ssize_t written = ::write(group, "10", 2);
                        ::close(group);
                    }
                }
            }
            // In the run's session, outside its process group.
            bound.startWatcher();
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

ChildProcessOutcome runChildProcess(const ChildProcessRequest& given) {
    ChildProcessOutcome outcome;
    ChildProcessRequest request = given;
    ChildOutputFiles files;
    if (request.outlivesCaller) {
        request.ownSession = true;
        request.endsWithCaller = false;
        files.prepare(request);
    }
    QProcess process;
    prepareChildProcess(process, request, true);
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
    files.started();
    if (!request.standardInput.isEmpty())
        process.write(request.standardInput);
    process.closeWriteChannel();

    if (!waitForEnd(process, files, request, timer, outcome)) {
        killProcess(process, request.ownSession);
        process.waitForFinished(request.killWaitMs);
        outcome.durationMs = timer.elapsed();
        outcome.standardOutput = process.readAllStandardOutput() + files.readOutput();
        passStandardError(process, files, request, outcome);
        return outcome;
    }
    outcome.durationMs = timer.elapsed();
    outcome.standardOutput = process.readAllStandardOutput() + files.readOutput();
    passStandardError(process, files, request, outcome);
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
