#include "GuiThreadCall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace brantel::remote {

bool isGuiThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

bool runOnGuiThread(const std::function<void()>& call, std::chrono::milliseconds deadline,
                    const std::atomic<bool>* cancel)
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
    const auto end = std::chrono::steady_clock::now() + deadline;
    const auto cancelCheck = std::chrono::milliseconds(cancel ? 100 : deadline.count());
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end || (cancel && cancel->load()))
            break;
        if (pending->finished.wait_for(lock, std::min<std::chrono::steady_clock::duration>(end - now, cancelCheck),
                                       [&] { return pending->done; }))
            return true;
    }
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
