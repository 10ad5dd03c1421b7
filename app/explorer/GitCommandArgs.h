#pragma once

#include <cstdint>
#include <string>

#include "Str.h"

namespace brantel::explorer {

// A cursor over an argument vector that never reads past its count (the vectors callers
// build are not null-terminated). Parsing starts at position 1.
struct ArgCursor {
    int count = 0;
    const char* const* values = nullptr;
    int position = 1;

    const char* current() const { return position < count && values[position] ? values[position] : ""; }
    bool hasNext() const { return position + 1 < count && values[position + 1]; }
};

// Each matcher returns true when the current element is its option (consuming the next
// element where the value is there); messages go to standard error. Where a value is
// malformed the leading number is stored anyway, as the command line tools do.
bool matchIntegerOption(int& out, ArgCursor& args, const char* option, bool allowNegative);
bool matchUint16Option(uint16_t& out, ArgCursor& args, const char* option);
bool matchTextOption(const char*& out, ArgCursor& args, const char* option);
bool matchBareNumber(int& out, ArgCursor& args);

bool startsWith(const char* text, const char* prefix);

// A null text gives "", so that the result can go to printf and libgit2.
inline const char* textOf(const Vantorel::Str& text)
{
    return text.c_str() ? text.c_str() : "";
}

inline Vantorel::Str toStr(const std::string& text)
{
    Vantorel::Str result("");
    result.assign(text.data(), static_cast<int>(text.size()));
    return result;
}

// printf into a std::string, with no length limit.
void appendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Milliseconds elapsed since start, for the "... took N ms" lines.
int64_t steadyMilliseconds();
void logTiming(const char* label, int64_t startMilliseconds);

} // namespace brantel::explorer
