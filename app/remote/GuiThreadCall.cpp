#include "GuiThreadCall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <sys/syscall.h>
#include <unistd.h>

#include "BackgroundThreads.h"
#include "QueuedCall.h"

namespace brantel::remote {

bool isGuiThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

bool runOnGuiThread(const std::function<void()>& call, std::chrono::milliseconds deadline,
                    const std::atomic<bool>* cancel)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        // Without an application object only the process's first thread stands for the GUI
        // thread: a worker that outlived the application would read what the GUI thread owns.
        if (::syscall(SYS_gettid) != ::getpid())
            return false;
        call();
        return true;
    }
    if (QThread::currentThread() == application->thread()) {
        call();
        return true;
    }
    if (Vantorel::BackgroundThreads::ending())
        return false;
    struct Pending {
        std::mutex mutex;
        std::condition_variable finished;
        bool started = false;
        bool done = false;
        bool abandoned = false;
    };
    auto pending = std::make_shared<Pending>();
    brantel::invokeQueued(
        application,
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
        });
    std::unique_lock<std::mutex> lock(pending->mutex);
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The cancel flag and the process's end are looked at every 100 ms.
    const auto cancelCheck = std::chrono::milliseconds(100);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end || (cancel && cancel->load()) || Vantorel::BackgroundThreads::ending())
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
