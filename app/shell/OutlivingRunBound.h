#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace brantel {

struct ChildProcessRequest;

// The bounds of a program that goes on when the program ends first (ChildProcessRequest::
// outlivesCaller): the caller's own limit ends nothing once the caller is gone, so the program
// carries its own. For git's network: a transfer slower than lowSpeedBytes a second for
// lowSpeedSeconds ends (http.lowSpeedLimit/lowSpeedTime), and where git's ssh command is
// OpenSSH's (the environment's, core.sshCommand, or plain ssh) it gives up a connect after
// sshConnectSeconds and a silent server after ServerAlive probes. And a last limit on the whole
// run: a watcher process started beside the program ends it once the caller has gone and the run's
// limit has passed (the request's finish limit, else defaultLimitMs; at least graceMs after the
// caller went), and leaves a record that the next start logs.
class OutlivingRunBound {
public:
    static constexpr int lowSpeedBytes = 1000;
    static constexpr int lowSpeedSeconds = 60;
    static constexpr int sshConnectSeconds = 30;
    static constexpr int sshAliveSeconds = 15;
    static constexpr int sshAliveCount = 4;
    static constexpr std::int64_t defaultLimitMs = 15 * 60 * 1000;
    static constexpr std::int64_t graceMs = 60 * 1000;

    // On the starting thread: the network bounds go into the environment (those it sets itself
    // stay), the watcher's record is prepared. Inactive when nothing could be prepared.
    static OutlivingRunBound prepare(const ChildProcessRequest& request, QProcessEnvironment& environment);

    // In the started process, after its fork and before its exec (async-signal-safe): starts the
    // watcher, which ends with the process (or ends it).
    void startWatcher() const noexcept;

    bool active() const { return lifeRead >= 0; }

private:
    int lifeRead = -1;
    std::int64_t startMs = 0; // CLOCK_MONOTONIC
    std::int64_t limitMs = 0;
    QByteArray recordPath;
    QByteArray recordText;
};

// At start: the runs of earlier processes that their watcher ended, one line each ("<limit in s>
// s after its start at <time>: <command>"); their records are removed.
QStringList takeEndedOutlivingRuns();

} // namespace brantel
