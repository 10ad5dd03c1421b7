#pragma once

#include "Log.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace Vantorel::Testing {

// Collects the named engine log channels while alive. One capture at a time: the log keeps
// one callback per channel.
class LogCapture {
public:
    LogCapture(std::initializer_list<Log::Type> types) : channels(types) {
        lines().clear();
        for (Log::Type type : channels)
            Log::registerCallback(collect, type);
    }
    ~LogCapture() {
        for (Log::Type type : channels)
            Log::registerCallback(nullptr, type);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static std::vector<std::string>& lines() {
        static std::vector<std::string> all;
        return all;
    }
    bool contains(const std::string& text) const { return count(text) > 0; }
    int count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : lines())
            if (line.find(text) != std::string::npos)
                ++n;
        return n;
    }

private:
    static void collect(Str message) { lines().emplace_back(message.c_str() ? message.c_str() : ""); }
    std::vector<Log::Type> channels;
};

// Collects the error and warning channels while alive.
class ErrorLog : public LogCapture {
public:
    ErrorLog() : LogCapture({Log::Error, Log::Warning}) {}
};

} // namespace Vantorel::Testing
