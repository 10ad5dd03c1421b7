/*
 * Runs assembly programs on the virtual machine for the tests and gathers what they check into one
 * result. A run assembles a file, looks up the entry label, steps until the program ends or the
 * limit is reached, and then finishes. Output and stack are copied before finish, the error text
 * and line after it. A failed assembly or start returns early with the later fields at their
 * defaults.
 */
#include "EzTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace eztest {

using namespace Vantorel;

TempFolder::TempFolder() {
    // mkdtemp replaces the six X's in place, so it needs a writable string. If it fails, root
    // stays empty.
    std::string pattern = (std::filesystem::temp_directory_path() / "ez-test-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data()))
        root = made;
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports failure without throwing a filesystem error out of the
    // destructor.
    std::error_code ignored;
    if (!root.empty())
        std::filesystem::remove_all(root, ignored);
}

std::string TempFolder::write(const std::string& name, const std::string& content) const {
    const std::string path = root + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

std::string text(const Str& s) {
    // A Str without a buffer becomes an empty string, since std::string can't be built from null.
    return s.c_str() ? std::string(s.c_str(), static_cast<size_t>(s.length())) : std::string();
}

std::vector<std::string> stackOf(const VM& vm) {
    std::vector<std::string> values;
    for (const EzValue& v : vm.stack) {
        const char* prefix = v.kind() == EzValue::Int      ? "i:"
                             : v.kind() == EzValue::Real   ? "r:"
                             : v.kind() == EzValue::String ? "s:"
                             : v.kind() == EzValue::Long   ? "l:"
                                                           : "none";
        values.push_back(prefix + text(v.toString()));
    }
    return values;
}

int64_t stepAll(EzVM& vm, int64_t maxSteps) {
    int64_t steps = 0;
    while (steps < maxSteps && vm.step())
        ++steps;
    return steps;
}

RunResult runProgram(EzVM& vm, const std::string& path, const RunOptions& options) {
    RunResult result;
    size_t nextInput = 0;
    const std::vector<std::string> input = options.input;
    // The callback keeps its own copy of the lines and of the position, because it stays installed
    // in the machine after this function returns.
    vm.setInputSource([input, nextInput](std::string& line) mutable {
        if (nextInput >= input.size())
            return false;
        line = input[nextInput++];
        return true;
    });
    vm.setTraceSink([&result](std::string_view t) { result.echoed.append(t); });
    result.assembled = vm.assemble(Str(path.c_str()));
    if (!result.assembled) {
        result.assemblyError = text(vm.errorText());
        return result;
    }
    const EzLabel* entry = vm.findLabel(Str(options.entry.c_str()));
    if (!vm.start(entry, nullptr))
        return result;
    result.steps = stepAll(vm, options.maxSteps);
    result.stoppedByLimit = result.steps >= options.maxSteps;
    result.output = vm.machine().outputText;
    if (options.readStack)
        result.stack = stackOf(vm.machine());
    result.finished = vm.finish();
    result.errorText = text(vm.errorText());
    result.errorLine = vm.errorLine();
    vm.setTraceSink(nullptr);
    return result;
}

RunResult runProgram(const std::string& assembly, const RunOptions& options) {
    // Declared before the machine and so destroyed after it, which keeps the program file in place
    // for the machine's whole life.
    TempFolder folder;
    EzVM vm;
    return runProgram(vm, folder.write("program.ezo", assembly), options);
}

} // namespace eztest
