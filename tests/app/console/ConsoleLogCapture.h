#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

#include "Log.h"

// Records the info channel's messages while it lives; the previous callback is not restored
// (the log offers no getter), so each fixture installs what it needs.
class ConsoleLogCapture {
public:
    ConsoleLogCapture() {
        clear();
        Vantorel::Log::registerCallback(&ConsoleLogCapture::record, Vantorel::Log::Info);
    }
    ~ConsoleLogCapture() { Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Info); }

    static QStringList messages() {
        std::lock_guard<std::mutex> guard(lock());
        return store();
    }
    static void clear() {
        std::lock_guard<std::mutex> guard(lock());
        store().clear();
    }

private:
    static void record(Vantorel::Str message) {
        std::lock_guard<std::mutex> guard(lock());
        store().append(QString::fromUtf8(message.c_str()));
    }
    static std::mutex& lock() {
        static std::mutex mutex;
        return mutex;
    }
    static QStringList& store() {
        static QStringList list;
        return list;
    }
};
