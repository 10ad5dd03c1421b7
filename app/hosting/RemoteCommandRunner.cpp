#include "RemoteCommandRunner.h"

#include <QDeadlineTimer>
#include <QThread>

#include "Log.h"

namespace brantel::hosting {

RemoteCommandRunner::RemoteCommandRunner() = default;

RemoteCommandRunner::~RemoteCommandRunner()
{
    stop(stopWait);
}

bool RemoteCommandRunner::start(Vantorel::Str host, int port, Vantorel::Str user, Vantorel::Str command,
                                std::function<void(int result)> finished)
{
    if (isRunning())
        return false;
    // The worker shares the job, so that one that outlives a stop still has its flag.
    auto started = std::make_shared<Job>();
    SshCommand run{host, port, user, command, remote::sshLoginKeys()};
    QThread* worker = QThread::create([started, run = std::move(run)] {
        started->result.store(runSshCommand(run, started->cancel));
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(worker, &QThread::finished, &context, [this, started, finished = std::move(finished)] {
        if (job != started)
            return; // stopped: nobody waits for its end any more
        job.reset();
        thread.clear();
        if (finished && !started->cancel.load())
            finished(started->result.load());
    });
    job = started;
    thread = worker;
    worker->start();
    return true;
}

bool RemoteCommandRunner::isRunning() const
{
    return job != nullptr;
}

bool RemoteCommandRunner::stop(std::chrono::milliseconds limit)
{
    if (!job)
        return true;
    job->cancel.store(true);
    if (thread && !thread->wait(QDeadlineTimer(limit.count()))) {
        Vantorel::Log::error("The command on the SSH server was still running when it was stopped.\n");
        return false;
    }
    job.reset();
    thread.clear();
    return true;
}

} // namespace brantel::hosting
