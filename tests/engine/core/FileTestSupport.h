/*
 * Gives the file tests byte-exact reading and writing, a temporary folder, a scoped change of the
 * current folder and a log capture. Both folder classes undo their effect in the destructor, so
 * they belong in a local or a fixture member, and the change of folder should end before the
 * temporary folder goes.
 */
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
#include "LogCapture.h"
#include "Str.h"
#include "StrText.h"

namespace filetest {

namespace fs = std::filesystem;

using Vantorel::Testing::text;

// Replaces an existing file. The stream closes on return, so the bytes can be read back at once.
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
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char name[] = "/tmp/brantel-files-XXXXXX";
        if (mkdtemp(name))
            root = name;
    }
    ~TempFolder()
    {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the process.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return root; }
    std::string operator/(const std::string& name) const { return (root / name).string(); }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root))
            names.push_back(entry.path().filename().string());
        return names;
    }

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


// The engine log capture of these tests' channels.
class LogCapture : public Vantorel::Testing::LogCapture {
public:
    LogCapture() : Vantorel::Testing::LogCapture({Vantorel::Log::Error, Vantorel::Log::Debug, Vantorel::Log::Info}) {}
};

} // namespace filetest
