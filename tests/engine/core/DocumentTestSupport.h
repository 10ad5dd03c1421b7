#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Log.h"
#include "TestPaths.h"
#include "Str.h"

// Shared by the settings-document and property-script tests.
namespace documenttest {

namespace fs = std::filesystem;

inline std::string text(const Vantorel::Str& s) {
    return s.c_str() ? std::string(s.c_str(), size_t(s.length())) : std::string();
}

inline std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A checked-in test file of this folder.
inline fs::path dataFile(const std::string& name) {
    return fs::path(brantel::test::sourceDir().toStdString()) / "tests/engine/core/data" / name;
}

class TempFolder {
public:
    TempFolder() {
        char name[] = "/tmp/brantel-documents-XXXXXX";
        if (mkdtemp(name))
            root = name;
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return root; }
    std::string operator/(const std::string& name) const { return (root / name).string(); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    fs::path root;
};

// Records the error, warning and debug channels while it lives.
class LogCapture {
public:
    LogCapture() {
        clear();
        Vantorel::Log::registerCallback(&record<Vantorel::Log::Error>, Vantorel::Log::Error);
        Vantorel::Log::registerCallback(&record<Vantorel::Log::Warning>, Vantorel::Log::Warning);
        Vantorel::Log::registerCallback(&record<Vantorel::Log::Debug>, Vantorel::Log::Debug);
    }
    ~LogCapture() {
        Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Error);
        Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Warning);
        Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Debug);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void clear() {
        std::lock_guard<std::mutex> guard(mutex());
        for (int type = 0; type < 3; ++type)
            lines()[type].clear();
    }
    std::vector<std::string> errors() const { return of(Vantorel::Log::Error); }
    std::vector<std::string> warnings() const { return of(Vantorel::Log::Warning); }
    std::vector<std::string> debugs() const { return of(Vantorel::Log::Debug); }

private:
    std::vector<std::string> of(int type) const {
        std::lock_guard<std::mutex> guard(mutex());
        return lines()[type];
    }
    static std::vector<std::string>* lines() {
        static std::vector<std::string> channels[3];
        return channels;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    template <int Type> static void record(Vantorel::Str message) {
        std::lock_guard<std::mutex> guard(mutex());
        lines()[Type].push_back(text(message));
    }
};

} // namespace documenttest
