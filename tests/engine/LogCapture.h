/*
 * Records engine log messages for tests by registering a static callback per channel and storing
 * each message and its channel number in two parallel lists. The lists and their mutex are
 * function statics shared by all captures, since the callbacks have no capture object to write to;
 * a new capture therefore empties them, and its end leaves them filled. Tests then search the
 * record by text or filter it by channel.
 */
#pragma once

#include "Log.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace Vantorel::Testing {

// Collects the named engine log channels while alive, from any thread. One capture at a
// time: the log keeps one callback per channel.
class LogCapture {
public:
    // Clears before it registers, so a message that another thread logs right after the
    // registration is kept.
    LogCapture(std::initializer_list<Log::Type> types) : channels(types) {
        clear();
        for (Log::Type type : channels)
            Log::registerCallback(callbackFor(type), type);
    }
    // Registers null, not the callback that was there before, so a capture nested in another would
    // silence the channels they share.
    ~LogCapture() {
        for (Log::Type type : channels)
            Log::registerCallback(nullptr, type);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line of every captured channel, in order. Read it while no other thread logs.
    static std::vector<std::string>& lines() {
        static std::vector<std::string> all;
        return all;
    }
    static void clear() {
        std::lock_guard<std::mutex> guard(mutex());
        lines().clear();
        types().clear();
    }
    bool contains(const std::string& text) const { return count(text) > 0; }
    // Counts lines, not occurrences: a line that holds the text twice counts once.
    int count(const std::string& text) const {
        std::lock_guard<std::mutex> guard(mutex());
        int n = 0;
        for (const std::string& line : lines())
            if (line.find(text) != std::string::npos)
                ++n;
        return n;
    }
    bool empty() const {
        std::lock_guard<std::mutex> guard(mutex());
        return lines().empty();
    }
    // Pairs lines()[i] with types()[i], which works because both lists grow and empty under the
    // same lock.
    std::vector<std::string> of(int type) const {
        std::lock_guard<std::mutex> guard(mutex());
        std::vector<std::string> result;
        for (size_t i = 0; i < lines().size(); ++i)
            if (types()[i] == type)
                result.push_back(lines()[i]);
        return result;
    }
    // A channel the constructor was not given comes back empty, whatever was logged there.
    std::vector<std::string> errors() const { return of(Log::Error); }
    std::vector<std::string> warnings() const { return of(Log::Warning); }
    std::vector<std::string> debugs() const { return of(Log::Debug); }
    std::vector<std::string> infos() const { return of(Log::Info); }

private:
    // Not recursive: a method that holds it must not call another one that locks, such as count()
    // or of().
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<int>& types() {
        static std::vector<int> all;
        return all;
    }
    // The callback receives the message alone, so the channel travels as the template argument. A
    // null message is stored as an empty line and still counts.
    template <int Type> static void collect(Str message) {
        std::lock_guard<std::mutex> guard(mutex());
        lines().emplace_back(message.c_str() ? message.c_str() : "");
        types().push_back(Type);
    }
    static LogCallback callbackFor(Log::Type type) {
        switch (type) {
        case Log::Error: return &collect<Log::Error>;
        case Log::Warning: return &collect<Log::Warning>;
        case Log::Debug: return &collect<Log::Debug>;
        case Log::Info: return &collect<Log::Info>;
        case Log::Print: return &collect<Log::Print>;
        default: return &collect<Log::Notify>;
        }
    }
    std::vector<Log::Type> channels;
};

// Collects the error and warning channels while alive.
class ErrorLog : public LogCapture {
public:
    ErrorLog() : LogCapture({Log::Error, Log::Warning}) {}
};

// A test that records what the error and debug channels receive while it runs.
class LoggedTest : public ::testing::Test {
protected:
    static void clearLog() { LogCapture::clear(); }
    std::vector<std::string> errors() const { return capture.errors(); }
    std::vector<std::string> debugs() const { return capture.debugs(); }

private:
    LogCapture capture{Log::Error, Log::Debug};
};

} // namespace Vantorel::Testing
