#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>

#include "ChildOutputFiles.h"
#include "ChildProcess.h"

class QTimer;

namespace brantel {

// One run of an external program for the GUI thread, which it never holds in a wait of its own:
// the request's environment (with the commit identity), session and output files as
// runChildProcess gives them; the output and the end come as signals from the event loop.
// Input: the request's bytes, written and then closed, or else the null device, so that
// nothing the program starts (a hook, a credential helper) waits for an answer.
class ChildProcessRun : public QObject {
    Q_OBJECT
public:
    explicit ChildProcessRun(QObject* parent = nullptr);
    // A program still running is killed (with its session's process group), waiting up to the
    // request's killWaitMs; no signal is sent from here on.
    ~ChildProcessRun() override;

    // Starts the program, waiting up to startTimeoutMs for it to start (no events are served).
    // False when it did not start (errorString says why) or a program of this run still runs.
    // The time limit is finishTimeoutMs; 0 or less means none.
    bool start(const ChildProcessRequest& request);

    bool isRunning() const;
    qint64 processId() const;
    QString errorString() const;
    const ChildProcessRequest& request() const { return current; }

    // Kills the program as its time limit would; the outcome says stopped.
    void stop();
    // Waits up to ms for the end without serving events; the end's signals are sent from within.
    bool waitForFinished(int ms);
    // Leaves a running program to itself: the run stops signalling, has no parent any more and
    // goes once the program has ended (at once when it is not running).
    void release();

signals:
    void standardOutputRead(const QByteArray& chunk);
    void standardErrorRead(const QByteArray& chunk);
    // Once per started program. The outcome carries no output: it came through the signals above.
    void finished(const brantel::ChildProcessOutcome& outcome);

private:
    void kill();
    void ended();
    // What the program wrote to its output files (ChildProcessRequest::outlivesCaller) since
    // the last look, as the signals of a pipe's output.
    void passFileOutput();

    QProcess process;
    ChildOutputFiles files;
    QTimer* limit = nullptr;
    QTimer* filePoll = nullptr;
    ChildProcessRequest current;
    QElapsedTimer clock;
    bool timedOut = false;
    bool stopped = false;
};

} // namespace brantel
