#pragma once

#include "CompileError.h"
#include "EzSymbolTable.h"

namespace Vantorel {

class Str;

// Compiles one Ez source into Ez assembly (objectPath), LLVM IR (llvmPath) and a C header
// (headerPath). A source whose extension is "d" (any case) is read with the brace syntax,
// every other one with the keyword syntax. dump receives the symbol tree of each scope level
// when the parser reaches the end of the program. On false, error holds the diagnostic with
// its 1-based line, so that the caller can name file and place. One compilation at a time.
bool compileEzScript(const Str& script, const Str& objectPath, const Str& llvmPath, const Str& headerPath,
                     SymbolDumpCallback dump, void* dumpData, CompileError& error);

} // namespace Vantorel
