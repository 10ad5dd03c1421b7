/*
 * Matches command line elements against options and holds the small formatting and timing helpers
 * used with them. A matcher looks at the cursor's current element and steps onto the next one only
 * when that holds the value; moving past the matched element is left to the caller's loop.
 * Malformed values are reported but still count as a match, so the return value tells whether the
 * option was recognised, not whether its value was good.
 */
#include "GitCommandArgs.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Log.h"

namespace brantel::explorer {
namespace {

void argumentMessage(const char* message, const char* option)
{
    if (option)
        fprintf(stderr, "%s %s\n", message, option);
    else
        fprintf(stderr, "%s\n", message);
}

// The value of a numeric option: the rest of the element after the name (one '=' skipped),
// or the next element when the element is the name alone. Null when the element is not the
// option; missing is set when the option has no value, which ignores it.
const char* numericValue(ArgCursor& args, const char* option, bool& missing)
{
    missing = false;
    const char* element = args.current();
    // Only the start is compared, which lets a value follow directly, as in "-d5". A longer option
    // beginning with the same text matches too, so it has to be tried first.
    if (!startsWith(element, option))
        return nullptr;
    const char* rest = element + strlen(option);
    if (*rest == '\0') {
        if (!args.hasNext()) {
            argumentMessage("expected numeric value following argument", option);
            missing = true;
            // Not null, since the option did match; the caller checks missing before it uses the
            // text.
            return "";
        }
        ++args.position;
        return args.current();
    }
    // For the option "--depth", "--depth=5" and "--depth5" both give "5".
    return *rest == '=' ? rest + 1 : rest;
}

void storeDecimal(int& out, const char* text, bool allowNegative, const char* option)
{
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    // With "12x" the parse stops at the x: the message is printed and 12 is stored. Text without
    // leading digits stores 0.
    if (end == text || *end != '\0')
        argumentMessage("expected number", option);
    else if (!allowNegative && value < 0)
        argumentMessage("negative values are not allowed", option);
    out = static_cast<int>(value);
}

} // namespace

bool startsWith(const char* text, const char* prefix)
{
    return text && strncmp(text, prefix, strlen(prefix)) == 0;
}

bool matchIntegerOption(int& out, ArgCursor& args, const char* option, bool allowNegative)
{
    bool missing = false;
    const char* value = numericValue(args, option, missing);
    if (!value)
        return false;
    if (missing)
        return true;
    storeDecimal(out, value, allowNegative, option);
    return true;
}

bool matchUint16Option(uint16_t& out, ArgCursor& args, const char* option)
{
    bool missing = false;
    const char* value = numericValue(args, option, missing);
    if (!value)
        return false;
    if (missing)
        return true;
    char* end = nullptr;
    // Base 0 lets the prefix choose: "0x50" is 80 and "010" is 8, whereas the integer options read
    // decimal only.
    const unsigned long number = strtoul(value, &end, 0);
    if (end == value || *end != '\0')
        argumentMessage("expected number after argument", option);
    out = static_cast<uint16_t>(number);
    return true;
}

bool matchTextOption(const char*& out, ArgCursor& args, const char* option)
{
    const char* element = args.current();
    const size_t length = strlen(option);
    if (strncmp(element, option, length) != 0)
        return false;
    // The first length characters are equal here, so this index is at most the element's
    // terminating NUL. Unlike the numeric options, the name must end here or be followed by '=':
    // "--branches" is no match for "--branch".
    if (element[length] == '\0') {
        if (!args.hasNext()) {
            argumentMessage("expected value following argument", option);
            // The option is recognised, but out keeps the value it had.
            return true;
        }
        ++args.position;
        out = args.current();
        return true;
    }
    if (element[length] == '=') {
        out = element + length + 1;
        return true;
    }
    return false;
}

bool matchBareNumber(int& out, ArgCursor& args)
{
    const char* element = args.current();
    // A digit has to follow the dash, so "-5" gives 5 while "-v" is left for other matchers.
    if (element[0] != '-' || element[1] < '0' || element[1] > '9')
        return false;
    storeDecimal(out, element + 1, false, nullptr);
    return true;
}

void appendFormat(std::string& out, const char* format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass needs its own copy, taken beforehand.
    va_copy(copy, args);
    const int needed = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (needed < 0) {
        va_end(copy);
        return;
    }
    // The needed length leaves out the NUL: 511 characters still fit the buffer, 512 take the
    // second pass.
    if (static_cast<size_t>(needed) < sizeof small) {
        out.append(small, static_cast<size_t>(needed));
    } else {
        const size_t start = out.size();
        // One byte more than the text for the NUL that vsnprintf writes; the resize after it cuts
        // that byte off again.
        out.resize(start + static_cast<size_t>(needed) + 1);
        vsnprintf(out.data() + start, static_cast<size_t>(needed) + 1, format, copy);
        out.resize(start + static_cast<size_t>(needed));
    }
    va_end(copy);
}

int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void logTiming(const char* label, int64_t startMilliseconds)
{
    std::string line;
    // The label runs straight into the number, so it brings its own trailing space: "Clone took "
    // gives "Clone took 35 ms".
    appendFormat(line, "%s%lld ms\n", label, static_cast<long long>(steadyMilliseconds() - startMilliseconds));
    const Vantorel::Str text(line.c_str());
    Vantorel::Log::info(text);
    Vantorel::Log::print(text);
}

} // namespace brantel::explorer
