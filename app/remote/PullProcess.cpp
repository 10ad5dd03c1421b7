#include "PullProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace brantel::remote {

void PullProcess::prepare(ChildProcessRequest& request, const QString& gitDir)
{
    output.close();
    errors.close();
    pendingOutput.clear();
    pendingErrors.clear();
    fetchHead = gitDir.isEmpty() ? QString() : QDir(gitDir).filePath(QStringLiteral("FETCH_HEAD"));
    fetchHeadAtStart = stampOf(fetchHead);
    request.ownSession = true;
    request.standardInput.clear();
    request.standardOutputFile.clear();
    request.standardErrorFile.clear();
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/brantel-pull-XXXXXX"));
    if (!folder.isValid()) {
        // Pipes, then: git still runs in its own session.
        outputPath.clear();
        errorPath.clear();
        return;
    }
    folder.setAutoRemove(false);
    outputPath = folder.filePath(QStringLiteral("out"));
    errorPath = folder.filePath(QStringLiteral("err"));
    request.standardOutputFile = outputPath;
    request.standardErrorFile = errorPath;
}

void PullProcess::started()
{
    if (outputPath.isEmpty())
        return;
    output.setFileName(outputPath);
    errors.setFileName(errorPath);
    output.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    errors.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // git and this process hold the files open; their names are no longer needed.
    QFile::remove(outputPath);
    QFile::remove(errorPath);
    QDir().rmdir(QFileInfo(outputPath).path());
    outputPath.clear();
    errorPath.clear();
}

QByteArray PullProcess::take(QFile& file, QByteArray& pending, bool final)
{
    if (file.isOpen())
        pending += file.readAll();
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
    return take(output, pendingOutput, final);
}

QByteArray PullProcess::takeErrors(bool final)
{
    return take(errors, pendingErrors, final);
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
