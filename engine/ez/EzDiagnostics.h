#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "CompileError.h"

namespace Vantorel {

// Where the compiler's trace lines and diagnostics go: standard output unless a sink is set
// (tests capture them, benchmarks drop them). An empty function restores standard output.
using CompilerTraceSink = std::function<void(const char* text, size_t length)>;
void setCompilerTraceSink(CompilerTraceSink sink);
void compilerTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The 1-based line that diagnostics print: that of the current symbol.
int diagnosticLine();

// Empties the record before a compilation (line and symbols -1, nothing failed).
void resetDiagnostics();

// Each prints the error and the current symbol, fills compileError and returns false, so
// that a caller can write `return reportError(...)`.
bool reportError(const char* message, int code);
// Appends " near line %d at symbol %s" (the last word read) or, before any word, " near line %d".
bool reportErrorNear(const char* message, int code);
// The same two with an explicit 1-based line, for errors that know their own line better
// than the scanner's look-ahead does.
bool reportErrorAt(const char* message, int code, int line);
bool reportErrorNearAt(const char* message, int code, int line);

// Reports a compiler limit or an internal error. It no longer ends the process: the record
// is filled like reportError's (code fatalLimitCode), the text also goes to the engine's
// error log, and the false travels up to the caller, which fails the compilation.
bool reportFatal(const char* message);

// True and the next symbol read when the current symbol is `code`; otherwise the
// "symbol out of place" error (code 1) and false.
bool expectSymbol(int code);
// The same test without reading on (code 2).
bool confirmSymbol(int code);

// A set of symbol codes 0 to 127.
struct SymbolSet {
    uint64_t bits[2] = {0, 0};
};
void symbolSetClear(SymbolSet& set);
void symbolSetAdd(SymbolSet& set, int code);
bool symbolSetHas(const SymbolSet& set, int code);

} // namespace Vantorel
