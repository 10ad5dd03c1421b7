/*
 * Keeps one open descriptor on a run folder's lock file and an flock(2) lock on it, so that
 * holding the object locked means owning the run. Taking a lock, either on an existing folder or
 * while making a new one, first gives up whatever this object held. The probe for a live holder
 * uses a descriptor of its own and leaves the object's state out of it.
 */
#include "AutomationRunLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "AutomationRunStore.h"

namespace brantel::automation {

AutomationRunLock::~AutomationRunLock() {
    unlock();
}

QString AutomationRunLock::lockFilePath(const QString& runDirectory) {
    return joinAutomationPath(runDirectory, QStringLiteral("run.lock"));
}

bool AutomationRunLock::tryLock(const QString& runDirectory, QString* error) {
    // One object holds one lock: the earlier one is gone even when the new attempt fails.
    unlock();
    held = false;
    const QString path = lockFilePath(runDirectory);
    // Close-on-exec keeps a program started by this process from inheriting the descriptor, which
    // would keep the lock alive after its owner ended.
    const int opened = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (opened < 0) {
        if (error)
            *error = QStringLiteral("Could not open the run lock `%1`.").arg(path);
        return false;
    }
    int result;
    do {
        result = ::flock(opened, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // errno is read before close(), which may overwrite it.
        held = errno == EWOULDBLOCK;
        ::close(opened);
        if (error)
            *error = QStringLiteral("The run lock `%1` is held by a running run.").arg(path);
        return false;
    }
    fd = opened;
    return true;
}

bool AutomationRunLock::createLockedRunDirectory(const QString& runId, QString* error) {
    unlock();
    held = false;
    const QString directory = automationRunDirectory(runId);
    const auto fail = [&] {
        if (error)
            *error = QStringLiteral("Could not create automation run directory `%1`.").arg(directory);
        return false;
    };
    if (!isAutomationRunId(runId.trimmed())) {
        if (error)
            *error = QStringLiteral("`%1` is not an automation run id.").arg(runId);
        return false;
    }
    // A folder made earlier for this id (a cancel request that came first) is locked where it is.
    if (QFileInfo(directory).isDir())
        return tryLock(directory, error);
    const QString root = automationRunsRootPath();
    // A hidden name: the listings pass over names that start with ".".
    const QString staging = joinAutomationPath(root, QStringLiteral(".") + runId.trimmed() + QStringLiteral(".new"));
    // mkpath also succeeds on a folder that exists, so a leftover staging folder is taken up
    // again.
    if (!QDir().mkpath(root) || !QDir().mkpath(staging))
        return fail();
    if (!tryLock(staging)) {
        QDir(staging).removeRecursively();
        return fail();
    }
    // The lock belongs to the open file, not to its path, so it stays held through the rename and
    // fd needs no reopening.
    if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(directory).constData()) != 0) {
        unlock();
        QDir(staging).removeRecursively();
        return fail();
    }
    return true;
}

bool AutomationRunLock::isHeld(const QString& runDirectory) {
    const int opened = ::open(QFile::encodeName(lockFilePath(runDirectory)).constData(), O_RDONLY | O_CLOEXEC);
    if (opened < 0)
        return false;
    int result;
    do {
        // A shared lock is enough to collide with an owner's exclusive one, and two probes at once
        // do not take each other for an owner.
        result = ::flock(opened, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    const bool busy = result != 0 && errno == EWOULDBLOCK;
    ::close(opened);
    return busy;
}

void AutomationRunLock::unlock() {
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}

} // namespace brantel::automation
