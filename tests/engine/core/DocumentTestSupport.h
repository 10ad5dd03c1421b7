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
#include "FileTestSupport.h"
#include "LogCapture.h"
#include "TestPaths.h"
#include "Str.h"

// Shared by the settings-document and property-script tests.
namespace documenttest {

namespace fs = std::filesystem;

using filetest::readBytes;
using filetest::TempFolder;
using filetest::text;
using filetest::writeBytes;

// A checked-in test file of this folder.
inline fs::path dataFile(const std::string& name) {
    return fs::path(brantel::test::sourceDir().toStdString()) / "tests/engine/core/data" / name;
}

// The engine log capture of these tests' channels.
class DocumentLog : public Vantorel::Testing::LogCapture {
public:
    DocumentLog() : Vantorel::Testing::LogCapture({Vantorel::Log::Error, Vantorel::Log::Warning, Vantorel::Log::Debug}) {}
};

} // namespace documenttest
