#include "PullProcess.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace brantel::remote {

void PullProcess::prepare(ChildProcessRequest& request, const QString& gitDir)
{
    pendingOutput.clear();
    pendingErrors.clear();
    fetchHead = gitDir.isEmpty() ? QString() : QDir(gitDir).filePath(QStringLiteral("FETCH_HEAD"));
    fetchHeadAtStart = stampOf(fetchHead);
    request.ownSession = true;
    // git finishes the pull when the program ends first: these files are its output.
    request.endsWithCaller = false;
    request.standardInput.clear();
    request.standardOutputFile.clear();
    request.standardErrorFile.clear();
    // Without a folder for the files: pipes, then; git still runs in its own session.
    files.prepare(request);
}

void PullProcess::started()
{
    files.started();
}

QByteArray PullProcess::take(const QByteArray& read, QByteArray& pending, bool final)
{
    pending += read;
    qsizetype end = pending.size();
    if (!final) {
        // A line (or a progress line ended by '\r') at a time: a read may end inside a character.
        end = std::max(pending.lastIndexOf('\n'), pending.lastIndexOf('\r')) + 1;
    }
    const QByteArray taken = pending.left(end);
    pending.remove(0, end);
    return taken;
}

QByteArray PullProcess::takeOutput(bool final)
{
    return take(files.readOutput(), pendingOutput, final);
}

QByteArray PullProcess::takeErrors(bool final)
{
    return take(files.readErrors(), pendingErrors, final);
}

PullProcess::Stamp PullProcess::stampOf(const QString& path)
{
    Stamp stamp;
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return stamp;
}

bool PullProcess::pastTransfer() const
{
    // The fetch empties FETCH_HEAD when it begins and writes it whole when its transfer is done.
    const Stamp now = stampOf(fetchHead);
    return !fetchHead.isEmpty() && now.exists && now.size > 0 && !(now == fetchHeadAtStart);
}

void PullProcess::pause(qint64 pid)
{
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGSTOP);
}

void PullProcess::resume(qint64 pid)
{
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGCONT);
}

bool PullProcess::stop(ChildProcessRun& run, int waitMs)
{
    const qint64 pid = run.processId();
    if (pid <= 0)
        return true;
    ::kill(-static_cast<pid_t>(pid), SIGTERM);
    resume(pid);
    if (run.waitForFinished(waitMs))
        return true;
    run.stop();
    return run.waitForFinished(waitMs);
}

} // namespace brantel::remote
