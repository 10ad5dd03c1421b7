// An application that, with BENCH_SLOW_EVENTS_MS=N set, prints every event whose delivery on
// the GUI thread took N ms or more: its receiver's class, name and parent, the event's type and
// how deep it was delivered inside another one. It tells where a GUI-thread gap comes from.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaEnum>
#include <QPointer>
#include <QThread>

#include <cstdio>
#include <ctime>

namespace brantel::bench {

class TracedApplication : public QApplication {
public:
    TracedApplication(int& argc, char** argv)
        : QApplication(argc, argv), thresholdMs(qEnvironmentVariableIntValue("BENCH_SLOW_EVENTS_MS"))
    {
        clock.start();
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (thresholdMs <= 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const QEvent::Type type = event->type();
        const char* className = receiver->metaObject()->className();
        const QPointer<QObject> alive = receiver;
        ++depth;
        timespec monotonic{};
        clock_gettime(CLOCK_MONOTONIC, &monotonic);
        const qint64 start = clock.nsecsElapsed();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = double(clock.nsecsElapsed() - start) / 1e6;
        --depth;
        if (ms >= thresholdMs)
            std::fprintf(stderr, "slow event: %8.1f ms at %8.1f s (monotonic %ld.%06ld) depth %d %s on %s\n", ms,
                         double(start) / 1e9, long(monotonic.tv_sec), long(monotonic.tv_nsec / 1000), depth,
                         QMetaEnum::fromType<QEvent::Type>().valueToKey(type),
                         alive ? describe(receiver).constData() : className);
        return handled;
    }

private:
    static QByteArray describe(QObject* object)
    {
        QByteArray text = object->metaObject()->className();
        if (!object->objectName().isEmpty())
            text += " '" + object->objectName().toUtf8() + "'";
        if (QObject* parent = object->parent()) {
            text += " in ";
            text += parent->metaObject()->className();
            if (!parent->objectName().isEmpty())
                text += " '" + parent->objectName().toUtf8() + "'";
        }
        return text;
    }

    const int thresholdMs;
    QElapsedTimer clock;
    int depth = 0;
};

} // namespace brantel::bench
