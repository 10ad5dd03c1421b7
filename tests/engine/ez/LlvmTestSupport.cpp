/*
 * Drives the LLVM emitter from tests and judges the IR text it leaves behind. The fixture resets
 * the emitter's global state, points its capture at a string and feeds it records from a factory
 * that owns them. The captured text can then be scanned for error lines or nested routines, or
 * written to a temporary folder, assembled and run by LLVM's command line tools. Logged warnings
 * travel through one static list, because the log callback is a plain function with no object to
 * write to. What the fixture's constructor attaches, its destructor has to detach.
 */
#include "LlvmTestSupport.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "EzDiagnostics.h"
#include "EzSymbolTable.h"
#include "Log.h"
#include "TestPaths.h"

using namespace Vantorel;

namespace ezllvm {

namespace {

std::string shellQuoted(const std::string& path)
{
    // Inside single quotes the shell expands nothing. A quote in the path closes the text, adds an
    // escaped quote and opens it again, so a'b becomes 'a'\''b'.
    std::string text = "'";
    for (char c : path) {
        if (c == '\'')
            text += "'\\''";
        else
            text += c;
    }
    return text + "'";
}

// Runs a shell command with standard output captured; its exit status.
int runCaptured(const std::string& command, std::string& output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // pclose waits for the command and returns a wait status, not an exit code, so the status has
    // to be unpacked before use.
    int status = pclose(pipe);
    // An end without an exit code gives -1, like a pipe that never opened, so neither can pass for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string>& loggedLlvmWarnings()
{
    static std::vector<std::string> list;
    return list;
}

void recordWarning(Str message)
{
    loggedLlvmWarnings().push_back(message.c_str());
}

} // namespace

bool hasErrorLine(const std::string& module)
{
    std::istringstream lines(module);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 matches only at the start of the line, so an indented instruction
        // that mentions "error" is not counted.
        for (const char* start : {"error", "ERROR", "<<ERROR", "<<Error", "Error", "CodeGenLLVM::"})
            if (line.rfind(start, 0) == 0)
                return true;
        if (line.find("<<this is an error>>") != std::string::npos
            || line.find("!!! ERROR") != std::string::npos)
            return true;
    }
    return false;
}

bool hasNestedRoutine(const std::string& module)
{
    std::istringstream lines(module);
    std::string line;
    bool open = false;
    while (std::getline(lines, line)) {
        // Only a line that is exactly "}" closes a body. The sequence define, "}", define is fine;
        // define, define returns true at the second.
        if (line.rfind("define ", 0) == 0) {
            if (open)
                return true;
            open = true;
        } else if (line == "}") {
            open = false;
        }
    }
    return false;
}

std::string goldenPath(const std::string& name)
{
    std::string path = brantel::test::sourceDir().toStdString() + "/tests/engine/ez/data";
    path.append("/llvm/").append(name);
    return path;
}

LlvmCheck checkWithLlvm(const eztest::TempFolder& folder, const std::string& name,
    const std::string& module)
{
    LlvmCheck check;
    std::string path = folder.write(name + ".ll", module);
    std::string bitcode = folder.path() + "/" + name + ".bc";
    std::string messages;
    // popen delivers standard output only, so 2>&1 is what brings the assembler's complaints into
    // messages.
    int status = runCaptured("llvm-as-14 " + shellQuoted(path) + " -o " + shellQuoted(bitcode) + " 2>&1",
        messages);
    check.assembled = status == 0;
    check.assemblerMessages = messages;
    // A module that does not assemble is never run: runStatus stays -1 and output stays empty.
    if (check.assembled)
        // The module names a Darwin target; lli's default JIT would link Mach-O objects, in which
        // globals starting with "L" are assembler-local and "ssp" needs Darwin's stack guard.
        // MCJIT honours a host triple, so the same text runs here.
        check.runStatus = runCaptured("lli-14 --jit-kind=mcjit -mtriple=x86_64-pc-linux-gnu "
                + shellQuoted(bitcode) + " 2>/dev/null",
            check.output);
    return check;
}

TypeRecord* SymbolFactory::type(uint32_t code)
{
    // A deque does not move its elements when it grows at the end, so pointers handed out earlier
    // stay valid. A vector would break them.
    TypeRecord& record = types.emplace_back();
    record.type = code;
    record.size = 4;
    return &record;
}

IdRecord* SymbolFactory::variable(const char* name, uint32_t code, bool global)
{
    IdRecord& record = ids.emplace_back();
    // The record only points at the characters, so the string is kept in texts, which must live as
    // long as the record.
    record.name = texts.emplace_back(name).c_str();
    record.type = type(code);
    record.isGlobal = global ? 1 : 0;
    return &record;
}

IdRecord* SymbolFactory::array(const char* name, uint32_t code, bool global, uint32_t low,
    uint32_t high)
{
    IdRecord* record = variable(name, code, global);
    ArrayDimension& dim = dims.emplace_back();
    dim.low = low;
    dim.high = high;
    // Both bounds belong to the array: low 1 and high 10 give 10 elements.
    dim.count = high - low + 1;
    record->dims = &dim;
    record->isArray = 1;
    record->numParams = 1;
    return record;
}

IdRecord* SymbolFactory::routine(const char* name, uint32_t result,
    const std::vector<uint32_t>& parameterTypes, const std::vector<const char*>& names)
{
    IdRecord& record = ids.emplace_back();
    record.name = texts.emplace_back(name).c_str();
    record.klass = result == voidType ? procedureKind : functionKind;
    record.type = type(result);
    // tail is the address of the link to fill next, first the routine's params, then the last
    // parameter's next. That keeps the parameters in order with no special case for the first.
    TypeRecord** tail = &record.params;
    for (size_t i = 0; i < parameterTypes.size(); ++i) {
        TypeRecord* param = type(parameterTypes[i]);
        // Given names are used from the front and the rest are numbered: three types with the
        // names {"X"} give X, P1 and P2.
        std::string paramName = i < names.size() ? names[i] : "P" + std::to_string(i);
        param->name = texts.emplace_back(paramName).c_str();
        *tail = param;
        tail = &param->next;
    }
    record.numParams = static_cast<uint32_t>(parameterTypes.size());
    return &record;
}

LlvmEmitterTest::LlvmEmitterTest()
{
    resetDiagnostics();
    initSymbolTable();
    CodeGenLLVM::setFile(nullptr, "test.ll");
    CodeGenLLVM::reset();
    CodeGenLLVM::captureTo(&ir);
    // The list outlives each test, so it is emptied before the callback is registered; otherwise a
    // test would see its predecessor's warnings.
    loggedLlvmWarnings().clear();
    Log::registerCallback(&recordWarning, Log::Warning);
    // Diagnostics of the error cases print to standard output; keep the test log readable.
    setCompilerTraceSink([](const char*, size_t) {});
}

LlvmEmitterTest::~LlvmEmitterTest()
{
    Log::registerCallback(nullptr, Log::Warning);
    setCompilerTraceSink(nullptr);
    // The emitter holds a pointer to ir, a member that dies right after this body, so the capture
    // has to end here.
    CodeGenLLVM::captureTo(nullptr);
    CodeGenLLVM::setFile(nullptr, nullptr);
    CodeGenLLVM::reset();
    releaseSymbolTable();
}

std::vector<std::string>& LlvmEmitterTest::warnings()
{
    return loggedLlvmWarnings();
}

} // namespace ezllvm
