/*
 * Runs one external program on a QProcess member and turns its output and its end into signals.
 * start clears the flags of the last run, prepares and launches the process and arms the time
 * limit; after that the event loop drives the handlers connected in the constructor. Output comes
 * through pipes or, for a program that outlives its caller, through files that a timer polls. The
 * time limit, stop and the destructor share one kill, and ended alone reports the outcome.
 */
#include "ChildProcessRun.h"

#include <QTimer>

#include <signal.h>
#include <unistd.h>

namespace brantel {

ChildProcessRun::ChildProcessRun(QObject* parent)
    : QObject(parent), limit(new QTimer(this)), filePoll(new QTimer(this)) {
    limit->setSingleShot(true);
    filePoll->setInterval(20);
    connect(filePoll, &QTimer::timeout, this, [this] { passFileOutput(); });
    connect(limit, &QTimer::timeout, this, [this] {
        // Set before the kill, since ended reads the flag to tell a time limit from a crash.
        timedOut = true;
        kill();
    });
    connect(&process, &QProcess::readyReadStandardOutput, this, [this] {
        const QByteArray chunk = process.readAllStandardOutput();
        if (!chunk.isEmpty())
            emit standardOutputRead(chunk);
    });
    connect(&process, &QProcess::readyReadStandardError, this, [this] {
        const QByteArray chunk = process.readAllStandardError();
        if (!chunk.isEmpty())
            emit standardErrorRead(chunk);
    });
    connect(&process, &QProcess::finished, this, [this] { ended(); });
}

ChildProcessRun::~ChildProcessRun() {
    // The process object goes after this body: nothing it sends may reach this half-gone run.
    process.disconnect(this);
    if (process.state() == QProcess::NotRunning)
        return;
    kill();
    process.waitForFinished(current.killWaitMs);
}

bool ChildProcessRun::start(const ChildProcessRequest& request) {
    if (process.state() != QProcess::NotRunning)
        return false;
    // Kept for the whole run: kill looks at its ownSession and the destructor at its killWaitMs.
    current = request;
    timedOut = false;
    stopped = false;
    if (current.outlivesCaller) {
        current.ownSession = true;
        current.endsWithCaller = false;
        files.prepare(current);
    }
    prepareChildProcess(process, current, false);
    const bool writesInput = !request.standardInput.isEmpty();
    // An empty name takes a redirection of an earlier run of this object away again.
    process.setStandardInputFile(writesInput ? QString() : QProcess::nullDevice());
    clock.start();
    process.start(request.program, request.arguments, writesInput ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    if (!process.waitForStarted(request.startTimeoutMs)) {
        if (process.state() != QProcess::NotRunning) {
            kill();
            process.waitForFinished(request.killWaitMs);
        }
        return false;
    }
    files.started();
    // A file sends no ready-read signal, so its growth is looked for by the timer.
    if (files.holdsOutput() || files.holdsErrors())
        filePoll->start();
    if (writesInput) {
        process.write(request.standardInput);
        // The channel closes only after the bytes queued by write have gone out.
        process.closeWriteChannel();
    }
    if (request.finishTimeoutMs > 0)
        limit->start(request.finishTimeoutMs);
    return true;
}

bool ChildProcessRun::isRunning() const {
    return process.state() != QProcess::NotRunning;
}

qint64 ChildProcessRun::processId() const {
    return process.processId();
}

QString ChildProcessRun::errorString() const {
    return process.errorString();
}

void ChildProcessRun::stop() {
    if (!isRunning())
        return;
    stopped = true;
    kill();
}

bool ChildProcessRun::waitForFinished(int ms) {
    return !isRunning() || process.waitForFinished(ms);
}

// Only the outward connections go: ended still runs when the program exits, but its signals reach
// nobody. The limit is stopped as well, or it would still kill the released program.
void ChildProcessRun::release() {
    disconnect(this, nullptr, nullptr, nullptr);
    limit->stop();
    filePoll->stop();
    setParent(nullptr);
    if (!isRunning()) {
        deleteLater();
        return;
    }
    connect(&process, &QProcess::finished, this, &QObject::deleteLater);
}

void ChildProcessRun::kill() {
    // In a session of its own the program leads its process group: what it started goes too.
    const qint64 pid = process.processId();
    // A negative number addresses a process group: pid 4321 is signalled as -4321. The test for
    // above 0 matters, since 0 would mean the caller's own group.
    if (current.ownSession && pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.kill();
}

void ChildProcessRun::passFileOutput() {
    const QByteArray out = files.readOutput();
    if (!out.isEmpty())
        emit standardOutputRead(out);
    const QByteArray err = files.readErrors();
    if (!err.isEmpty())
        emit standardErrorRead(err);
}

void ChildProcessRun::ended() {
    limit->stop();
    filePoll->stop();
    // What arrived after the last ready-read signal comes before the end.
    const QByteArray out = process.readAllStandardOutput();
    if (!out.isEmpty())
        emit standardOutputRead(out);
    const QByteArray err = process.readAllStandardError();
    if (!err.isEmpty())
        emit standardErrorRead(err);
    // The poll timer has been stopped, so whatever was written since its last tick is picked up
    // here, ahead of the finished signal.
    passFileOutput();
    ChildProcessOutcome outcome;
    outcome.started = true;
    outcome.timedOut = timedOut;
    outcome.stopped = stopped;
    outcome.durationMs = clock.elapsed();
    // A program that exits by itself just as a kill is asked for still counts as killed, and
    // exitCode stays -1.
    outcome.normalExit = !timedOut && !stopped && process.exitStatus() == QProcess::NormalExit;
    if (outcome.normalExit)
        outcome.exitCode = process.exitCode();
    else
        outcome.errorString = process.errorString();
    emit finished(outcome);
}

} // namespace brantel
