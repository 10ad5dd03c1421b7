#include "GuiThreadCall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace brantel::remote {

bool isGuiThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

bool runOnGuiThread(const std::function<void()>& call, std::chrono::milliseconds deadline)
{
    if (isGuiThread()) {
        call();
        return true;
    }
    struct Pending {
        std::mutex mutex;
        std::condition_variable finished;
        bool started = false;
        bool done = false;
        bool abandoned = false;
    };
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pending, call] {
            {
                std::lock_guard<std::mutex> lock(pending->mutex);
                if (pending->abandoned)
                    return;
                pending->started = true;
            }
            call();
            std::lock_guard<std::mutex> lock(pending->mutex);
            pending->done = true;
            pending->finished.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (pending->finished.wait_for(lock, deadline, [&] { return pending->done; }))
        return true;
    // A call that has begun (a prompt the user is answering) is waited for to its end: it
    // writes into what the caller handed it.
    if (pending->started) {
        pending->finished.wait(lock, [&] { return pending->done; });
        return true;
    }
    pending->abandoned = true;
    return false;
}

} // namespace brantel::remote
