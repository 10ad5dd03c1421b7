#include "DetachedSshWorker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>

#include "QueuedCall.h"
#include "SshLibrary.h"

namespace brantel::hosting {

void startDetachedSshWorker(QThread* thread, std::function<void()> cancel, std::function<void()> ended) {
    handOnThreadEnd(thread);
    QObject::connect(thread, &QThread::finished, thread, [thread, ended = std::move(ended)] {
        threadEndSeen(thread);
        if (ended)
            ended();
        thread->deleteLater();
    });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, thread, [thread, cancel = std::move(cancel)] {
        cancel();
        thread->wait(QDeadlineTimer(
            std::chrono::duration_cast<std::chrono::milliseconds>(sshStallLimit() + std::chrono::seconds(5))));
    });
    thread->start();
}

} // namespace brantel::hosting
