#pragma once

#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

#include "Log.h"

namespace brantel::test {

// The text of the engine log's info, warning and error channels while alive, from any thread
// (the log calls back on a thread of its own, so wait for a line before judging its absence).
class EngineLogText {
public:
    EngineLogText() {
        clear();
        for (Vantorel::Log::Type type : channels)
            Vantorel::Log::registerCallback(&EngineLogText::record, type);
    }
    ~EngineLogText() {
        for (Vantorel::Log::Type type : channels)
            Vantorel::Log::registerCallback(nullptr, type);
    }
    EngineLogText(const EngineLogText&) = delete;
    EngineLogText& operator=(const EngineLogText&) = delete;

    static QString all() {
        std::lock_guard<std::mutex> guard(mutex());
        return text();
    }
    static bool waitFor(const QString& line) {
        return QTest::qWaitFor([&] { return all().contains(line); }, 10000);
    }

private:
    static constexpr Vantorel::Log::Type channels[] = {Vantorel::Log::Info, Vantorel::Log::Warning,
                                                       Vantorel::Log::Error};
    static void record(Vantorel::Str message) {
        std::lock_guard<std::mutex> guard(mutex());
        text() += QString::fromUtf8(message.c_str() ? message.c_str() : "");
    }
    static void clear() {
        std::lock_guard<std::mutex> guard(mutex());
        text().clear();
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QString& text() {
        static QString t;
        return t;
    }
};

} // namespace brantel::test
