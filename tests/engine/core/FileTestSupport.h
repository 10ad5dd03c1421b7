#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Log.h"
#include "Str.h"

namespace filetest {

namespace fs = std::filesystem;

inline std::string text(const Vantorel::Str& s) { return s.c_str() ? s.c_str() : ""; }

inline void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder under /tmp, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        char name[] = "/tmp/brantel-files-XXXXXX";
        if (mkdtemp(name))
            root = name;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return root; }
    std::string operator/(const std::string& name) const { return (root / name).string(); }

private:
    fs::path root;
};

// Makes a folder the current one for its lifetime, for the relative-path cases.
class CurrentFolder {
public:
    explicit CurrentFolder(const fs::path& folder) : saved(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder()
    {
        std::error_code ignored;
        fs::current_path(saved, ignored);
    }

private:
    fs::path saved;
};

// Records the error, debug and info channels while it lives.
class LogCapture {
public:
    struct Line {
        int type;
        std::string text;
    };

    LogCapture()
    {
        lines().clear();
        Vantorel::Log::registerCallback(&record<Vantorel::Log::Error>, Vantorel::Log::Error);
        Vantorel::Log::registerCallback(&record<Vantorel::Log::Debug>, Vantorel::Log::Debug);
        Vantorel::Log::registerCallback(&record<Vantorel::Log::Info>, Vantorel::Log::Info);
    }
    ~LogCapture()
    {
        Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Error);
        Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Debug);
        Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Info);
    }

    std::vector<std::string> of(int type) const
    {
        std::lock_guard<std::mutex> guard(mutex());
        std::vector<std::string> result;
        for (const Line& line : lines())
            if (line.type == type)
                result.push_back(line.text);
        return result;
    }
    std::vector<std::string> errors() const { return of(Vantorel::Log::Error); }
    std::vector<std::string> debugs() const { return of(Vantorel::Log::Debug); }
    std::vector<std::string> infos() const { return of(Vantorel::Log::Info); }
    bool empty() const
    {
        std::lock_guard<std::mutex> guard(mutex());
        return lines().empty();
    }

private:
    static std::vector<Line>& lines()
    {
        static std::vector<Line> all;
        return all;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    template <int Type>
    static void record(Vantorel::Str message)
    {
        std::lock_guard<std::mutex> guard(mutex());
        lines().push_back({Type, text(message)});
    }
};

} // namespace filetest
