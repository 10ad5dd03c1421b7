#pragma once

namespace Vantorel {

// The last error of the current Ez compilation. Every line here counts from 1.
struct CompileError {
    static constexpr int maxMessageLength = 255;

    char message[maxMessageLength + 1] = {};
    int line = -1;
    int foundSymbol = -1;
    int expectedSymbol = -1;
    int failed = 0;
    int code = 0;

    // Copies text, cut to maxMessageLength characters.
    void setMessage(const char* text);
};

// Error codes the diagnostics set themselves; reporting sites pass 6 and up.
enum CompileErrorCode {
    symbolOutOfPlaceCode = 1,
    symbolNotConfirmedCode = 2,
    syntaxErrorCode = 3,
    declaredTwiceCode = 4,
    undeclaredCode = 5,
    // A compiler limit (nesting depth, address table) or an emitter's internal error.
    fatalLimitCode = 99,
};

// One compilation runs at a time in the process, so the record is process-wide.
extern CompileError compileError;

} // namespace Vantorel
