#include "AutomationRunLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "AutomationRunStore.h"

namespace brantel::automation {

AutomationRunLock::~AutomationRunLock() {
    unlock();
}

QString AutomationRunLock::lockFilePath(const QString& runDirectory) {
    return joinAutomationPath(runDirectory, QStringLiteral("run.lock"));
}

bool AutomationRunLock::tryLock(const QString& runDirectory, QString* error) {
    unlock();
    held = false;
    const QString path = lockFilePath(runDirectory);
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
        held = errno == EWOULDBLOCK;
        ::close(opened);
        if (error)
            *error = QStringLiteral("The run lock `%1` is held by a running run.").arg(path);
        return false;
    }
    fd = opened;
    return true;
}

void AutomationRunLock::unlock() {
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}

} // namespace brantel::automation
