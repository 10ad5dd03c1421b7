/*
 * Compiles one script into the object, LLVM and header files, choosing the parser by the path's
 * extension. The scanner must open before outputs are created; the parser then drives the run, and
 * both are closed again. Scanner, diagnostics and generator are shared globals, so compilations
 * must not overlap.
 */
#include "EzCompiler.h"

#include <cctype>
#include <string>

#include "EzAssemblyEmitter.h"
#include "EzDiagnostics.h"
#include "EzParser.h"
#include "EzScanner.h"
#include "Str.h"

namespace Vantorel {

namespace {

// A dot in a directory does not count: in "/a.b/main" it lies before the last slash, so the result
// is empty.
std::string extensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Only the last extension is removed: "/src/a.b.d" gives "a.b".
std::string moduleNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

bool compileEzScript(const Str& script, const Str& objectPath, const Str& llvmPath, const Str& headerPath,
                     SymbolDumpCallback dump, void* dumpData, CompileError& error)
{
    error = CompileError();
    const std::string path = script.c_str() ? script.c_str() : "";
    const bool dSource = extensionOf(path) == "d";
    // Must precede openScanner, which can already report an error in the first symbol.
    resetDiagnostics();
    if (path.empty() || !openScanner(script, !dSource)) {
        // A lexical error in the first symbol has been reported; anything else is a source
        // that cannot be read.
        const bool lexical = ezScanner.source && compileError.failed;
        closeScanner();
        if (lexical) {
            error = compileError;
        } else {
            error.setMessage(("Unable to initialize the Ez lexer for " + path).c_str());
            error.failed = 1;
        }
        return false;
    }
    if (dSource)
        beginDModuleParse();
    else
        beginEzProgramParse();
    initSymbolTable();
    setDumpCallback(dump, dumpData);
    initCodeGenerator(objectPath, llvmPath, headerPath);
    const bool parsed = dSource ? parseDModule(moduleNameOf(path).c_str()) : parseEzProgram();
    closeCodeGenerator();
    closeScanner();
    // Drops the caller's dumpData so no pointer to it outlasts this call.
    setDumpCallback(nullptr, nullptr);
    error = compileError;
    // A recorded error fails the compilation even if the parser returned true.
    return parsed && !compileError.failed;
}

} // namespace Vantorel
