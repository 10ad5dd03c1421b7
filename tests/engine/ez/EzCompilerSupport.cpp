/*
 * Compiles ez source text with the real compiler and can assemble and run the result, so that
 * tests can look at each stage. compileText writes the source into a folder, compiles it and reads
 * the object, LLVM and header files back as strings. compileAndRun builds on it, puts the initial
 * values of the globals into the VM's memory and steps the program from the entry label. Those
 * values and the symbol table are shared state of the compiler, so the table is released only at
 * the end.
 */
#include "EzCompilerSupport.h"

#include <fstream>
#include <sstream>

#include "EzCompiler.h"
#include "EzDiagnostics.h"
#include "EzParser.h"
#include "EzSymbolTable.h"
#include "EzVM.h"
#include "EzValue.h"
#include "NumberLocale.h"
#include "VM.h"
#include "Str.h"

using namespace Vantorel;

namespace ezcompile {

namespace {

void countDump(IdRecord*, int, void* data)
{
    ++*static_cast<int*>(data);
}

// Replaces what follows the last dot, so p.ez becomes p.ezo. Without a dot the whole path is kept
// and the extension added.
std::string withExtension(const std::string& path, const char* extension)
{
    const size_t dot = path.find_last_of('.');
    return path.substr(0, dot) + "." + extension;
}

} // namespace

// Gives an empty string for a file that cannot be opened, so an output that was not written reads
// as empty.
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
    // The sink holds a reference to the local c, so it has to be taken out again before the
    // function returns.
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
        vm.setOutputCapture(true);
        vm.setOutputEcho(false);
        result.assembled = vm.assemble(Str(c.objectPath.c_str()));
        result.assemblyError = eztest::text(vm.errorText());
        // Stands in for the session, which stores the module's initial values before the start.
        for (const EzGlobalInitialiser& value : globalInitialisers()) {
            VM& machine = vm.machine();
            // The cell is the base of the scope plus the slot; memory grows when the cell lies
            // beyond its end.
            const size_t cell = static_cast<size_t>(machine.scopeBases[value.scope] + value.slot);
            if (machine.memory.size() <= cell)
                machine.memory.resize(cell + 1);
            machine.memory[cell] = value.type == realType || value.type == doubleType
                ? EzValue::ofReal(static_cast<float>(Vantorel::parseNumber(value.text.c_str())))
                : EzValue::ofInt(std::stoi(value.text));
        }
        const EzLabel* start = vm.findLabel(Str(entry.c_str()));
        if (result.assembled && vm.start(start, nullptr)) {
            result.steps = eztest::stepAll(vm, 1000000);
            result.output = vm.machine().outputText;
            result.finished = vm.finish();
            result.errorText = eztest::text(vm.errorText());
            result.errorLine = vm.errorLine();
        }
    }
    if (compiled)
        *compiled = c;
    releaseSymbolTable();
    return result;
}

} // namespace ezcompile
