#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "EzVM.h"

namespace eztest {

// A fresh folder under the temporary directory, removed with its files.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path() const { return root; }
    // Writes text to name in the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::string root;
};

std::string text(const Vantorel::Str& s);

// The stack as "i:3", "r:1.500000", "s:abc", "l:7", bottom first.
std::vector<std::string> stackOf(const Vantorel::VM& vm);

struct RunResult {
    bool assembled = false;
    std::string assemblyError;
    std::string output;
    std::string echoed;
    std::vector<std::string> stack;
    bool finished = false;
    std::string errorText;
    int errorLine = -1;
    int64_t steps = 0;
    bool stoppedByLimit = false;
};

struct RunOptions {
    std::vector<std::string> input;
    std::string entry = "MAIN";
    int64_t maxSteps = 1000000;
    // Off for runs that end with millions of values on the stack and check none of them: their
    // texts would take most of the test's time.
    bool readStack = true;
};

// Assembles the text in a fresh machine, runs it from its entry label (with output captured
// and echo into the result), and finishes it; the stack is read before finishing.
RunResult runProgram(const std::string& assembly, const RunOptions& options = {});
RunResult runProgram(Vantorel::EzVM& vm, const std::string& path, const RunOptions& options = {});

// Steps until the run ends or maxSteps; the number of steps.
int64_t stepAll(Vantorel::EzVM& vm, int64_t maxSteps);

} // namespace eztest
