#pragma once

#include <string>

#include "CompileError.h"
#include "EzTestSupport.h"

namespace ezcompile {

// One compilation of a source written into a fresh folder, with the texts of its outputs.
struct Compiled {
    bool ok = false;
    Vantorel::CompileError error;
    std::string source;
    std::string object;
    std::string llvm;
    std::string header;
    std::string objectPath;
    std::string llvmPath;
    std::string headerPath;
    std::string trace;
    int dumpCalls = 0;
};

std::string readFile(const std::string& path);

// Compiles text as name (its extension picks the syntax) in folder; llvmPath overrides the
// default ".ll" path when not empty.
Compiled compileText(const eztest::TempFolder& folder, const std::string& name, const std::string& text,
                     const std::string& llvmPath = std::string());

// Compiles, assembles and runs from entry; the run result (assembled false when the compile
// failed too).
eztest::RunResult compileAndRun(const std::string& name, const std::string& text, Compiled* compiled = nullptr,
                                const std::string& entry = "MAIN");

} // namespace ezcompile
