#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "SSHExec.h"

class QThread;

namespace brantel::hosting {

// Runs one SSH command at a time on a worker thread, so that a silent server or a long command
// never holds the GUI thread. The command's output reaches the info log and the console while
// it runs; its end is reported on the GUI thread. Used on the GUI thread.
class RemoteCommandRunner {
public:
    RemoteCommandRunner();
    // Stops a running command within stopWait.
    ~RemoteCommandRunner();
    RemoteCommandRunner(const RemoteCommandRunner&) = delete;
    RemoteCommandRunner& operator=(const RemoteCommandRunner&) = delete;

    // How long the destructor waits for a cancelled command's worker.
    static constexpr std::chrono::milliseconds stopWait{5000};

    // Starts the command (the login keys are read here); false, and nothing started, while
    // another runs. finished gets runSshCommand's result on the GUI thread, unless stop or the
    // destructor came first.
    bool start(Vantorel::Str host, int port, Vantorel::Str user, Vantorel::Str command,
               std::function<void(int result)> finished);
    // True from start until finished has been called (or the worker has been stopped).
    bool isRunning() const;
    // Cancels the running command and waits for its worker up to limit. True when no worker
    // runs any more; false (and logged) when it outlived the limit.
    bool stop(std::chrono::milliseconds limit);

private:
    struct Job {
        std::atomic<bool> cancel{false};
        std::atomic<int> result{SshExecSetupFailed};
    };

    // Receives the worker's end on the GUI thread; its deletion drops an end not yet delivered.
    QObject context;
    QPointer<QThread> thread;
    std::shared_ptr<Job> job;
};

} // namespace brantel::hosting
