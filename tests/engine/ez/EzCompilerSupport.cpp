#include "EzCompilerSupport.h"

#include <fstream>
#include <sstream>

#include "EzCompiler.h"
#include "EzDiagnostics.h"
#include "EzParser.h"
#include "EzSymbolTable.h"
#include "EzVM.h"
#include "Str.h"

using namespace Vantorel;

namespace ezcompile {

namespace {

void countDump(IdRecord*, int, void* data)
{
    ++*static_cast<int*>(data);
}

std::string withExtension(const std::string& path, const char* extension)
{
    const size_t dot = path.find_last_of('.');
    return path.substr(0, dot) + "." + extension;
}

} // namespace

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Compiled compileText(const eztest::TempFolder& folder, const std::string& name, const std::string& text,
                     const std::string& llvmPath)
{
    Compiled c;
    c.source = folder.write(name, text);
    c.objectPath = withExtension(c.source, "ezo");
    c.llvmPath = llvmPath.empty() ? withExtension(c.source, "ll") : llvmPath;
    c.headerPath = withExtension(c.source, "h");
    setCompilerTraceSink([&c](const char* t, size_t n) { c.trace.append(t, n); });
    c.ok = compileEzScript(Str(c.source.c_str()), Str(c.objectPath.c_str()), Str(c.llvmPath.c_str()),
                           Str(c.headerPath.c_str()), countDump, &c.dumpCalls, c.error);
    setCompilerTraceSink(nullptr);
    c.object = readFile(c.objectPath);
    c.llvm = readFile(c.llvmPath);
    c.header = readFile(c.headerPath);
    return c;
}

eztest::RunResult compileAndRun(const std::string& name, const std::string& text, Compiled* compiled,
                                const std::string& entry)
{
    eztest::TempFolder folder;
    Compiled c = compileText(folder, name, text);
    eztest::RunResult result;
    if (c.ok) {
        EzVM vm;
        eztest::RunOptions options;
        options.entry = entry;
        result = eztest::runProgram(vm, c.objectPath, options);
    }
    if (compiled)
        *compiled = c;
    releaseSymbolTable();
    return result;
}

} // namespace ezcompile
