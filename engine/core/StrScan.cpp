/*
 * Reads characters, patterns and formatted values out of a text and keeps the place reached in
 * cursor. getNextChar, ungetChar and scanf go on from the cursor, while both match forms start
 * matchAt at index 0 whatever it holds. A successful match leaves the cursor just past the matched
 * part, so scanf can pick up the value that follows; a failed one leaves it alone.
 */
#include "Str.h"

#include <cstring>

#include "Log.h"

// The read cursor and the small parsers built on it: getNextChar, match and scanf.

namespace Vantorel {

namespace {

// Line breaks do not count, so a %s word in scanf runs on across a newline.
bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// Reads an optional sign, at least one digit, more digits and, when fraction is set, a '.'
// and further digits, starting at text[position]. On success position is just past the
// number. Digits are gathered with wrap-around so that overlong input cannot overflow.
bool readNumber(const char* text, int n, int& position, bool fraction, unsigned long long& integer,
                double& real)
{
    // Works on a copy of position, so a failed read leaves the caller's index alone. "-12.5" with
    // fraction set gives whole 12, fractionPart 5 / 10 and real -12.5; "7." is accepted as 7,
    // while ".5" is refused for want of a leading digit.
    int i = position;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= n || !Str::isDigit(text[i]))
        return false;
    unsigned long long whole = 0;
    double wholeReal = 0.0;
    while (i < n && Str::isDigit(text[i])) {
        whole = whole * 10 + static_cast<unsigned>(text[i] - '0');
        wholeReal = wholeReal * 10.0 + (text[i] - '0');
        ++i;
    }
    double fractionPart = 0.0;
    if (fraction && i < n && text[i] == '.') {
        ++i;
        double numerator = 0.0;
        double denominator = 1.0;
        while (i < n && Str::isDigit(text[i])) {
            numerator = numerator * 10.0 + (text[i] - '0');
            denominator *= 10.0;
            ++i;
        }
        fractionPart = numerator / denominator;
    }
    // Negating in unsigned arithmetic wraps instead of overflowing; for "-12" the cast to a signed
    // type in scanf gives -12 back.
    integer = negative ? 0ULL - whole : whole;
    real = negative ? -(wholeReal + fractionPart) : wholeReal + fractionPart;
    position = i;
    return true;
}

} // namespace

void Str::rewind()
{
    cursor = 0;
}

bool Str::getNextChar(char& c)
{
    if (cursor >= 0 && cursor < length()) {
        c = buffer[cursor++];
        return true;
    }
    // The return value tells the end from a NUL stored in the text. The cursor stays put here, so
    // ungetChar then steps back onto the last character.
    c = 0;
    return false;
}

bool Str::ungetChar()
{
    if (cursor > 0) {
        --cursor;
        return true;
    }
    cursor = 0;
    return false;
}

bool Str::match(const char* pattern, bool wholeText)
{
    return matchAt(0, pattern, wholeText);
}

bool Str::match(const char* pattern)
{
    return matchAt(0, pattern, false);
}

// One pass, '*' the only wildcard, no backtracking: "*x" finds x anywhere, and a pattern
// without a leading '*' must match at the start.
bool Str::matchAt(int start, const char* pattern, bool wholeText)
{
    const int n = length();
    const int patternLength = pattern ? static_cast<int>(strlen(pattern)) : 0;
    if (patternLength == 0 || n == 0)
        return false;
    int i = start < 0 ? 0 : start;
    int j = 0;
    int k = 0;
    while (j < patternLength && i < n) {
        if (pattern[j] == '*') {
            // For a trailing '*' stop is the pattern's NUL, so the scan normally runs to the end
            // of the text.
            const char stop = pattern[j + 1];
            while (i < n && buffer[i] != stop)
                ++i;
            ++j;
            ++k;
        } else if (pattern[j] == buffer[i]) {
            ++i;
            ++j;
            ++k;
        } else {
            if (pattern[0] != '*')
                return false;
            // Restart at the '*' without moving i, as this character may itself begin the match:
            // "*ab" on "aab" fails at index 1, restarts there and ends with i at 3.
            j = 0;
            k = 0;
        }
    }
    if (k != patternLength || (wholeText && i != n))
        return false;
    cursor = i;
    return true;
}

int Str::scanf(const char* format, ...)
{
    const int n = length();
    const int start = cursor;
    int stored = 0;
    if (!format)
        return 0;
    while (cursor >= 0 && cursor < n && isSpaceOrTab(buffer[cursor]))
        ++cursor;

    va_list args;
    va_start(args, format);
    const char* f = format;
    bool mismatch = false;
    while (*f) {
        // A text that ends before the format is no mismatch: the cursor stays at the end and the
        // count tells how many values were stored.
        if (cursor < 0 || cursor >= n)
            break;
        const char c = buffer[cursor++];
        // A blank in the format needs at least one space or tab and takes the whole run.
        if (*f == ' ') {
            ++f;
            if (!isSpaceOrTab(c)) {
                mismatch = true;
                break;
            }
            while (cursor < n && isSpaceOrTab(buffer[cursor]))
                ++cursor;
            continue;
        }
        if (*f != '%') {
            if (*f++ != c) {
                mismatch = true;
                break;
            }
            continue;
        }

        char type = f[1];
        if (type == 0) {
            Log::errorf("Str scanf format %s error\n", format);
            mismatch = true;
            break;
        }
        f += 2;
        bool wide = false;
        if (type == 'L') {
            type = *f;
            if (type != 'd' && type != 'f') {
                Log::errorf("Str scanf format %s error, expecting 'd' or 'f' after 'L' symbol\n", format);
                mismatch = true;
                break;
            }
            ++f;
            wide = true;
        }

        if (type == '%') {
            if (c != '%') {
                mismatch = true;
                break;
            }
        } else if (type == 'd' || type == 'f') {
            // c has already been taken from the text, so the number starts one back.
            int position = cursor - 1;
            unsigned long long integer = 0;
            double real = 0.0;
            if (!readNumber(buffer, n, position, type == 'f', integer, real)) {
                mismatch = true;
                break;
            }
            cursor = position;
            if (type == 'd' && wide)
                *va_arg(args, long long*) = static_cast<long long>(integer);
            else if (type == 'd')
                *va_arg(args, int*) = static_cast<int>(integer);
            else if (wide)
                *va_arg(args, double*) = real;
            else
                *va_arg(args, float*) = static_cast<float>(real);
            ++stored;
        } else if (type == 'c') {
            *va_arg(args, char*) = c;
            ++stored;
        } else if (type == 's') {
            const int begin = cursor - 1;
            int end = begin;
            while (end < n && !isSpaceOrTab(buffer[end]))
                ++end;
            if (end == begin) {
                mismatch = true;
                break;
            }
            va_arg(args, Str*)->assign(buffer + begin, end - begin);
            // Also steps over the one blank that ended the word, so "%s%s" reads both words of "a
            // b".
            cursor = end < n ? end + 1 : end;
            ++stored;
        } else {
            Log::errorf("Str scanf unhandled type %%%c for format %s'\n", type, format);
            va_end(args);
            return 0;
        }
    }
    va_end(args);
    // Values stored before the mismatch keep their new contents and still count in the result;
    // only the cursor goes back.
    if (mismatch)
        cursor = start;
    return stored;
}

} // namespace Vantorel
