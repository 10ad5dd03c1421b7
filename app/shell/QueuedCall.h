#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

// The race checker's build (ThreadSanitizer) runs over a Qt that it does not instrument: the lock
// of a thread's posted-event queue, which orders a queued call after what the posting thread did
// up to the post, is invisible to it. In that build a lock of the program's own, one per
// receiving thread, stands in for it: the poster holds it across the post, the call takes it as
// it begins. Outside that build all of it is empty.
#if defined(__SANITIZE_THREAD__)
#define BRANTEL_RACE_CHECKER 1
#include <sanitizer/tsan_interface.h>

#include <functional>
#include <mutex>
#endif

namespace brantel {

#if BRANTEL_RACE_CHECKER
// The stand-in for the queue lock of the thread (a few threads share one: that orders a little
// more than Qt does, never less).
inline std::recursive_mutex& queueLockStandIn(const QThread* thread)
{
    static std::recursive_mutex locks[31];
    return locks[std::hash<const void*>{}(thread) % 31];
}
#endif

// The poster's side, held across a post (a queued emit, a QMetaObject::invokeMethod) to an
// object of another thread; the call's side begins with queuedCallBegins().
class QueuedPost {
public:
#if BRANTEL_RACE_CHECKER
    explicit QueuedPost(const QObject* receiver) : held(queueLockStandIn(receiver->thread())) {}
#else
    explicit QueuedPost(const QObject*) {}
#endif
    QueuedPost(const QueuedPost&) = delete;
    QueuedPost& operator=(const QueuedPost&) = delete;

private:
#if BRANTEL_RACE_CHECKER
    std::lock_guard<std::recursive_mutex> held;
#endif
};

// The first statement of a call that another thread queued under a QueuedPost.
inline void queuedCallBegins()
{
#if BRANTEL_RACE_CHECKER
    const std::lock_guard<std::recursive_mutex> taken(queueLockStandIn(QThread::currentThread()));
#endif
}

// QMetaObject::invokeMethod(context, call, Qt::QueuedConnection), ordered after the post in the
// race checker's build as well: the way a thread hands its results on. Any thread.
template <typename Call>
bool invokeQueued(QObject* context, Call call)
{
#if BRANTEL_RACE_CHECKER
    const QueuedPost post(context);
    return QMetaObject::invokeMethod(
        context,
        [call = std::move(call)]() mutable {
            queuedCallBegins();
            call();
        },
        Qt::QueuedConnection);
#else
    return QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
#endif
}

// QThread::finished is emitted by the thread itself once run() has returned, and a handler of it
// on another thread reads what the thread did: call this before connecting such handlers, which
// begin with threadEndSeen(thread).
inline void handOnThreadEnd(QThread* thread)
{
#if BRANTEL_RACE_CHECKER
    // Direct, and connected first: it runs on the ending thread before any handler is queued.
    QObject::connect(thread, &QThread::finished, thread, [thread] { __tsan_release(thread); }, Qt::DirectConnection);
#else
    (void)thread;
#endif
}

inline void threadEndSeen(const QThread* thread)
{
#if BRANTEL_RACE_CHECKER
    if (thread)
        __tsan_acquire(const_cast<QThread*>(thread));
#else
    (void)thread;
#endif
}

} // namespace brantel
