#include "ChildProcess.h"

#include <QElapsedTimer>

#include <unistd.h>

namespace brantel {

ChildProcessOutcome runChildProcess(const ChildProcessRequest& request) {
    ChildProcessOutcome outcome;
    QProcess process;
    if (request.environment)
        process.setProcessEnvironment(*request.environment);
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    if (request.ownSession)
        process.setChildProcessModifier([] { ::setsid(); });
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

    if (!process.waitForFinished(request.finishTimeoutMs)) {
        outcome.timedOut = true;
        process.kill();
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
