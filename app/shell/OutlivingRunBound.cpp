#include "OutlivingRunBound.h"

#include "AppData.h"
#include "ChildProcess.h"
#include "CommitIdentity.h"
#include "RepositoryIdentity.h"
#include "StrText.h"
#include "UrlText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace brantel {

namespace {

constexpr char recordSuffix[] = ".run";
constexpr std::int64_t termWaitMs = 5000;

// Where the watchers leave their records: a folder of the data folder only the user can enter.
QString recordFolder()
{
    const QString data = toQString(appDataFolder());
    return data.isEmpty() ? QString() : QDir::cleanPath(data + QStringLiteral("/outliving-runs"));
}

// The read end of a pipe whose write end only this process holds (close-on-exec): a watcher sees
// its end when the process is gone, however it ended. Made once, never closed.
int lifeReadEnd()
{
    static std::once_flag made;
    static int readEnd = -1;
    std::call_once(made, [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0)
            readEnd = ends[0];
    });
    return readEnd;
}

std::int64_t monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// OpenSSH's own command ("ssh" or a path to it) with what follows: other programs take other
// options.
bool isOpenSshCommand(const QString& command)
{
    const QString program = command.trimmed().section(QLatin1Char(' '), 0, 0);
    return program == QLatin1String("ssh") || program.endsWith(QLatin1String("/ssh"));
}

// The watcher runs between a fork and an exec and after the caller may have gone: system calls
// only, made directly, so that no library state copied from a threaded process is touched.
long raw(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0)
{
    return ::syscall(number, a, b, c, d, e);
}

std::int64_t rawMonotonicMs()
{
    timespec now{};
    raw(SYS_clock_gettime, CLOCK_MONOTONIC, reinterpret_cast<long>(&now));
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void rawSleepUntil(std::int64_t ms)
{
    timespec until{};
    until.tv_sec = ms / 1000;
    until.tv_nsec = long(ms % 1000) * 1000000;
    while (raw(SYS_clock_nanosleep, CLOCK_MONOTONIC, TIMER_ABSTIME, reinterpret_cast<long>(&until), 0) != 0) {
    }
}

} // namespace

OutlivingRunBound OutlivingRunBound::prepare(const ChildProcessRequest& request, QProcessEnvironment& environment)
{
    OutlivingRunBound bound;
    if (!environment.contains(QStringLiteral("GIT_HTTP_LOW_SPEED_LIMIT")) &&
        !environment.contains(QStringLiteral("GIT_HTTP_LOW_SPEED_TIME"))) {
        environment.insert(QStringLiteral("GIT_HTTP_LOW_SPEED_LIMIT"), QString::number(lowSpeedBytes));
        environment.insert(QStringLiteral("GIT_HTTP_LOW_SPEED_TIME"), QString::number(lowSpeedSeconds));
    }
    const QString sshKey = QStringLiteral("GIT_SSH_COMMAND");
    QString ssh = environment.value(sshKey);
    // Without a command in the environment git takes core.sshCommand, else plain ssh (GIT_SSH
    // names a program without options); the command git would take gets the options.
    if (!environment.contains(sshKey) && !environment.contains(QStringLiteral("GIT_SSH"))) {
        const ChildRepository child =
            childRepository(request.program, request.arguments, request.workingDirectory, environment);
        if (child.git)
            ssh = QString::fromStdString(
                      git::configuredValue(child.folder.toStdString(), child.gitDirectory, "core.sshCommand"))
                      .trimmed();
        if (child.git && ssh.isEmpty())
            ssh = QStringLiteral("ssh");
    }
    if (isOpenSshCommand(ssh) && !ssh.contains(QLatin1String("ServerAliveInterval")))
        environment.insert(sshKey, ssh + QStringLiteral(" -o ConnectTimeout=%1 -o ServerAliveInterval=%2 "
                                                         "-o ServerAliveCountMax=%3")
                                             .arg(sshConnectSeconds)
                                             .arg(sshAliveSeconds)
                                             .arg(sshAliveCount));

    const QString folder = recordFolder();
    if (folder.isEmpty())
        return bound;
    const QByteArray folderName = QFile::encodeName(folder);
    ::mkdir(folderName.constData(), 0700);
    struct stat info {};
    if (::lstat(folderName.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        lifeReadEnd() < 0)
        return bound;
    static std::atomic<int> runs{0};
    bound.recordPath = QFile::encodeName(
        QStringLiteral("%1/%2-%3%4").arg(folder).arg(::getpid()).arg(runs.fetch_add(1)).arg(QLatin1String(recordSuffix)));
    bound.limitMs = request.finishTimeoutMs > 0 ? request.finishTimeoutMs : defaultLimitMs;
    bound.startMs = monotonicMs();
    const QString command = withoutUrlUserInfo((QStringList{request.program} + request.arguments).join(QLatin1Char(' ')));
    bound.recordText = QByteArray::number(qint64((bound.limitMs + 999) / 1000)) + '\n' +
                       QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + '\n' + command.toUtf8() + '\n';
    bound.lifeRead = lifeReadEnd();
    return bound;
}

void OutlivingRunBound::startWatcher() const noexcept
{
    if (lifeRead < 0)
        return;
    const long run = raw(SYS_getpid);
    if (raw(SYS_clone, SIGCHLD) != 0)
        return; // the run itself, or no watcher could be made
    // The watcher ends with the run; a run that ended before this line would never send it.
    raw(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
    if (raw(SYS_getppid) != run)
        raw(SYS_exit_group, 0);
    // A group of its own: a stop or a kill of the run's group leaves the watcher to its signal.
    raw(SYS_setpgid, 0, 0);
    if (lifeRead > 0)
        raw(SYS_close_range, 0, lifeRead - 1, 0);
    raw(SYS_close_range, lifeRead + 1, long(~0U), 0);
    // Nobody writes to the pipe: the wait ends when the caller, the last holder of its other end, is gone.
    pollfd life{lifeRead, POLLIN, 0};
    while (raw(SYS_poll, reinterpret_cast<long>(&life), 1, -1) <= 0) {
    }
    const std::int64_t gone = rawMonotonicMs();
    rawSleepUntil(std::max(startMs + limitMs, gone + std::min(limitMs, graceMs)));
    // Still running (the watcher would have ended with it): recorded, then ended.
    const long record = raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(recordPath.constData()),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (record >= 0) {
        raw(SYS_write, record, reinterpret_cast<long>(recordText.constData()), recordText.size());
        raw(SYS_close, record);
    }
    raw(SYS_kill, -run, SIGTERM);
    raw(SYS_kill, run, SIGTERM);
    rawSleepUntil(rawMonotonicMs() + termWaitMs);
    raw(SYS_kill, -run, SIGKILL);
    raw(SYS_kill, run, SIGKILL);
    raw(SYS_exit_group, 0);
}

QStringList takeEndedOutlivingRuns()
{
    QStringList lines;
    const QString folder = recordFolder();
    if (folder.isEmpty())
        return lines;
    const QDir records(folder);
    for (const QString& name : records.entryList({QLatin1Char('*') + QLatin1String(recordSuffix)}, QDir::Files,
                                                 QDir::Name)) {
        QFile record(records.filePath(name));
        if (!record.open(QIODevice::ReadOnly))
            continue;
        // A record is a few lines; one that is not is read no further.
        const QList<QByteArray> parts = record.read(64 * 1024).split('\n');
        record.close();
        QFile::remove(records.filePath(name));
        if (parts.size() < 3)
            continue;
        lines << QStringLiteral("%1 s after its start at %2: %3")
                     .arg(QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2]));
    }
    return lines;
}

} // namespace brantel
