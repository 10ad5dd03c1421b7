/*
 * Formats the compiler's messages, sends them to a replaceable sink and keeps the latest error in
 * the global compileError. All error reports pass through reportErrorAt, which prints first and
 * then overwrites the record, so a later report replaces an earlier one. expectSymbol and
 * confirmSymbol compare the scanner's current symbol with the wanted one and, on a mismatch, add
 * both codes to that record. Failures travel up as false.
 */
#include "EzDiagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "EzScanner.h"
#include "Log.h"
#include "NumberLocale.h"

namespace Vantorel {

CompileError compileError;

namespace {

// A static inside the function is built on first use, so tracing works even while other globals
// are still being initialised.
CompilerTraceSink& traceSink()
{
    static CompilerTraceSink sink;
    return sink;
}

void writeTrace(const char* text, size_t length)
{
    CompilerTraceSink& sink = traceSink();
    if (sink) {
        sink(text, length);
        return;
    }
    fwrite(text, 1, length, stdout);
}

std::string formatText(const char* format, va_list arguments)
{
    char small[512];
    const Vantorel::CNumberScope numbers;
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets a copy and the original stays
    // fresh for the second pass.
    va_copy(copy, arguments);
    int length = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0)
        return std::string();
    // The returned length leaves out the terminator: 511 characters still fit in small, 512 need
    // the second pass.
    if (static_cast<size_t>(length) < sizeof small)
        return std::string(small, static_cast<size_t>(length));
    // One extra character gives vsnprintf room for its terminator; the resize below drops it
    // again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatText(format, arguments);
    va_end(arguments);
    return text;
}

void printReport(const char* message)
{
    compilerTrace("%s\n", message);
    printSymbol();
    compilerTrace("Press <RETURN> to access OUTPUT code\n");
}

std::string nearText(const char* message, int line)
{
    const char* word = lastWord();
    if (word[0] == '\0')
        return format("%s near line %d", message, line);
    return format("%s near line %d at symbol %s", message, line, word);
}

bool symbolOutOfPlace(int code, const char* expecting, int errorCode)
{
    compilerTrace("\n\nERROR:\n");
    printExpectedSymbol(code);
    // Taken before reporting, so the record holds the symbol that was current at the mismatch.
    int found = ezScanner.sym;
    reportError("symbol out of place", errorCode);
    const char* name = symbolName(code);
    // reportError has already stored the short text, line and code; this replaces only the text. A
    // null name becomes an empty string because %s must not be given null.
    compileError.setMessage(format("symbol out of place\n%s %s line %d near %s\n", expecting,
                                   name ? name : "", diagnosticLine(), lastWord())
                                .c_str());
    compileError.foundSymbol = found;
    compileError.expectedSymbol = code;
    return false;
}

} // namespace

// Cuts longer texts and terminates the result in every case, so message must have room for
// maxMessageLength + 1 characters.
void CompileError::setMessage(const char* text)
{
    size_t length = strnlen(text, maxMessageLength);
    memcpy(message, text, length);
    message[length] = '\0';
}

void setCompilerTraceSink(CompilerTraceSink sink)
{
    traceSink() = std::move(sink);
}

void compilerTrace(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatText(format, arguments);
    va_end(arguments);
    writeTrace(text.data(), text.size());
}

int diagnosticLine()
{
    // The current symbol's line: the scanner's own line already counts a newline read as
    // the look-ahead, which would blame the line after a symbol that ends its line.
    return ezScanner.symbolLine + 1;
}

void resetDiagnostics()
{
    compileError = CompileError();
}

bool reportErrorAt(const char* message, int code, int line)
{
    printReport(message);
    compileError.failed = 1;
    compileError.setMessage(message);
    compileError.line = line;
    compileError.code = code;
    return false;
}

bool reportError(const char* message, int code)
{
    return reportErrorAt(message, code, diagnosticLine());
}

bool reportErrorNearAt(const char* message, int code, int line)
{
    std::string text = nearText(message, line);
    // Cutting before the report keeps the printed text and the recorded one the same.
    if (text.size() > CompileError::maxMessageLength)
        text.resize(CompileError::maxMessageLength);
    return reportErrorAt(text.c_str(), code, line);
}

bool reportErrorNear(const char* message, int code)
{
    return reportErrorNearAt(message, code, diagnosticLine());
}

bool reportFatal(const char* message)
{
    reportError(message, fatalLimitCode);
    Log::errorf("%s\n", message);
    Log::errorf("Press <RETURN> to access OUTPUT code\n");
    return false;
}

bool expectSymbol(int code)
{
    // On a match the result is readSymbol's own, not a plain true.
    if (ezScanner.sym == code)
        return readSymbol();
    return symbolOutOfPlace(code, "expecting symbol", symbolOutOfPlaceCode);
}

bool confirmSymbol(int code)
{
    if (ezScanner.sym == code)
        return true;
    return symbolOutOfPlace(code, "expecting to confirm symbol", symbolNotConfirmedCode);
}

void symbolSetClear(SymbolSet& set)
{
    set.bits[0] = set.bits[1] = 0;
}

void symbolSetAdd(SymbolSet& set, int code)
{
    // Code 70 goes to word 1 (70 >> 6), bit 6 (70 & 63). The range test keeps the index and the
    // shift valid; other codes are ignored here and reported as absent by symbolSetHas.
    if (code >= 0 && code < 128)
        set.bits[code >> 6] |= uint64_t(1) << (code & 63);
}

bool symbolSetHas(const SymbolSet& set, int code)
{
    return code >= 0 && code < 128 && (set.bits[code >> 6] >> (code & 63)) & 1;
}

} // namespace Vantorel
