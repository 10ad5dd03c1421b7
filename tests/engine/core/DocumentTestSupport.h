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
#include "LogCapture.h"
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


// The engine log capture of these tests' channels.
class LogCapture : public Vantorel::Testing::LogCapture {
public:
    LogCapture() : Vantorel::Testing::LogCapture({Vantorel::Log::Error, Vantorel::Log::Warning, Vantorel::Log::Debug}) {}
};

} // namespace documenttest
