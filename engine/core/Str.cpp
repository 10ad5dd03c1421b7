/*
 * Holds text as one heap block whose count includes the closing NUL, so "abc" has count 4. A text
 * may also have no buffer at all (count 0), which is empty too but gives a null c_str; many of the
 * emptiness tests exist for that state. New contents normally go through setPart, setBlock or
 * appendBytes, which fill a new block and hand it to adopt, the step that frees the old one.
 * Substrings, fields and path pieces are copies made by part. Assignments put cursor back to 0,
 * whereas adopt and appendBytes leave it alone.
 */
#include "Str.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "File.h"
#include "FileData.h"
#include "List.h"
#include "Log.h"
#include "NumberLocale.h"

namespace Vantorel {

namespace {

// The formatter works on the stack so that logging never allocates a large heap block.
constexpr int formatBufferSize = 65536;

// A carriage return is no blank here, so a line ending in "\r\n" keeps its '\r' through trimmed
// and splitWords.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// With length 0 the loop does not run, so the path helpers may pass the null buffer of an unset
// text. lastDot works the same way.
int lastSeparator(const char* text, int length)
{
    for (int i = length - 1; i >= 0; --i) {
        if (text[i] == '/' || text[i] == '\\')
            return i;
    }
    return -1;
}

int lastDot(const char* text, int length)
{
    for (int i = length - 1; i >= 0; --i) {
        if (text[i] == '.')
            return i;
    }
    return -1;
}

// Nothing here checks the range against the text, so callers must keep it inside. With n = 0 the
// result is an empty text that still has a buffer.
Str part(const char* text, int position, int n)
{
    Str result;
    result.assign(text + position, n);
    return result;
}

} // namespace

// ---- BasicString ----

BasicString::~BasicString()
{
    delete[] buffer;
}

char& BasicString::operator[](int index)
{
    // The closing NUL is a valid index: for "abc", 3 is accepted and 4 is logged.
    if (index >= 0 && index < count)
        return buffer[index];
    Log::errorf("BasicString[%d] index out of bounds for string length %d\n", index, count);
    // Per thread, so that a stray write from one thread cannot race another's read.
    thread_local char scratch = 0;
    // Cleared on each miss, so a value written through an earlier bad index is not read back.
    scratch = 0;
    return scratch;
}

const char& BasicString::operator[](int index) const
{
    if (index >= 0 && index < count)
        return buffer[index];
    Log::errorf("BasicString[%d] index out of bounds for string length %d\n", index, count);
    thread_local char scratch = 0;
    scratch = 0;
    return scratch;
}

// Copies length bytes and adds the NUL itself, so source needs none; setBlock instead takes a
// byteCount that already includes it. A null source gives length NUL bytes.
void BasicString::setPart(const char* source, int length)
{
    if (length < 0) {
        Log::debugf("BasicString substr request with invalid length %d\n", length);
        release();
        return;
    }
    // Filled before adopt frees the old buffer, because source may point into it, as it does in
    // removeFirst and removeLast.
    char* block = new char[length + 1];
    if (source)
        memcpy(block, source, length);
    else
        memset(block, 0, length);
    block[length] = 0;
    adopt(block, length + 1);
}

void BasicString::setBlock(const char* source, int byteCount)
{
    if (byteCount <= 0 || !source) {
        release();
        return;
    }
    // An equal size reuses the block without allocating. memmove, because source may be this very
    // buffer.
    if (byteCount == count) {
        memmove(buffer, source, byteCount);
        return;
    }
    char* block = new char[byteCount];
    memcpy(block, source, byteCount);
    adopt(block, byteCount);
}

// Takes ownership of block, which must come from new[] since delete[] frees it later. byteCount
// includes the NUL.
void BasicString::adopt(char* block, int byteCount)
{
    delete[] buffer;
    buffer = block;
    count = block ? byteCount : 0;
}

void BasicString::release()
{
    delete[] buffer;
    buffer = nullptr;
    count = 0;
}

// ---- construction and assignment ----

Str::Str() = default;

Str::Str(const char* text)
{
    if (text)
        setPart(text, static_cast<int>(strlen(text)));
}

Str::Str(const Str& other)
{
    setBlock(other.buffer, other.count);
}

Str::Str(Str&& other) noexcept
{
    buffer = other.buffer;
    count = other.count;
    other.buffer = nullptr;
    other.count = 0;
    other.cursor = 0;
}

Str::~Str() = default;

Str& Str::operator=(const Str& other)
{
    if (this != &other)
        setBlock(other.buffer, other.count);
    cursor = 0;
    return *this;
}

Str& Str::operator=(const char* text)
{
    if (text)
        setBlock(text, static_cast<int>(strlen(text)) + 1);
    else
        release();
    cursor = 0;
    return *this;
}

Str& Str::operator=(Str&& other) noexcept
{
    if (this != &other) {
        adopt(other.buffer, other.count);
        other.buffer = nullptr;
        other.count = 0;
        other.cursor = 0;
    }
    cursor = 0;
    return *this;
}

void Str::assign(const char* data, int n)
{
    // Null data with n = 0 still goes to setPart and gives an empty text with a buffer. A negative
    // n goes there too and ends in a release.
    if (!data && n > 0)
        release();
    else
        setPart(data, n);
    cursor = 0;
}

void Str::assign(const FileData& file)
{
    cursor = 0;
    const char* data = file.getData();
    const int size = file.getSize();
    if (!data) {
        clear();
        return;
    }
    if (size < 2) {
        release();
        return;
    }
    // A NUL at the end of the file becomes the terminator, otherwise setPart adds one: the bytes
    // "ab" with and without a NUL both give count 3.
    if (data[size - 1] == 0)
        setBlock(data, size);
    else
        setPart(data, size);
}

void Str::clear()
{
    // A count of 1 is already a block holding just the NUL and is reused. Unlike release, this
    // leaves a buffer, so c_str is not null afterwards.
    if (count != 1)
        adopt(new char[1], 1);
    buffer[0] = 0;
    cursor = 0;
}

Str Str::pathSeparator()
{
    return Str("/");
}

Str Str::number(int value)
{
    Str result;
    result << value;
    return result;
}

// ---- comparison ----

bool Str::operator==(const Str& other) const
{
    // A missing buffer compares as "", so an unset text equals an empty one. strcmp stops at the
    // first NUL, so bytes behind an embedded one are not compared.
    return strcmp(c_str() ? c_str() : "", other.c_str() ? other.c_str() : "") == 0;
}

bool Str::operator==(const char* other) const
{
    return strcmp(c_str() ? c_str() : "", other ? other : "") == 0;
}

bool Str::operator!=(const Str& other) const
{
    return !(*this == other);
}

bool Str::operator!=(const char* other) const
{
    return !(*this == other);
}

bool Str::operator>(const Str& other) const
{
    return strcmp(c_str() ? c_str() : "", other.c_str() ? other.c_str() : "") > 0;
}

// ---- length, access and tests ----

int Str::length() const
{
    return count > 0 ? count - 1 : 0;
}

bool Str::isEmpty() const
{
    return length() == 0;
}

// Looks at the first byte as well as the count: a text that starts with a NUL has a length above 0
// yet is empty here.
bool Str::isNullOrEmpty() const
{
    return !buffer || count == 0 || buffer[0] == 0;
}

// Null for a default-constructed or released text, so code that needs a C string has to test for
// it.
const char* Str::c_str() const
{
    return buffer;
}

char Str::lastChar() const
{
    // The NUL sits at count - 1, so the last character is at count - 2.
    return length() > 0 ? buffer[count - 2] : 0;
}

int Str::indexOf(char c) const
{
    const int n = length();
    for (int i = 0; i < n; ++i) {
        if (buffer[i] == c)
            return i;
    }
    return -1;
}

bool Str::containsChar(char c) const
{
    return indexOf(c) >= 0;
}

bool Str::contains(const Str& other) const
{
    // The order decides the empty cases: an empty text contains nothing, not even an empty search,
    // while any other text contains the empty search. It also keeps null buffers away from strstr.
    if (isEmpty())
        return false;
    if (other.isNullOrEmpty())
        return true;
    return strstr(buffer, other.buffer) != nullptr;
}

bool Str::isInteger() const
{
    const int n = length();
    if (n == 0)
        return false;
    for (int i = 0; i < n; ++i) {
        if (isDigit(buffer[i]))
            continue;
        if (i == 0 && (buffer[i] == '+' || buffer[i] == '-'))
            continue;
        return false;
    }
    return true;
}

bool Str::isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool Str::isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool Str::isWhiteSpace(const char* p)
{
    return p && isBlank(*p);
}

// ---- changing in place ----

void Str::appendBytes(const char* data, int n)
{
    // Also absorbs a negative result from the snprintf calls in the number operators.
    if (n <= 0)
        return;
    const int old = length();
    // Both copies are made before adopt frees the old block, so data may point into this text, as
    // in s += s. Since the block fits exactly, appending character by character allocates and
    // copies each time.
    char* block = new char[old + n + 1];
    if (old > 0)
        memcpy(block, buffer, old);
    memcpy(block + old, data, n);
    block[old + n] = 0;
    adopt(block, old + n + 1);
}

Str& Str::operator+=(const Str& other)
{
    if (other.isEmpty())
        return *this;
    if (isEmpty()) {
        *this = other;
        return *this;
    }
    appendBytes(other.buffer, other.length());
    return *this;
}

Str& Str::operator+=(char c)
{
    appendBytes(&c, 1);
    return *this;
}

// Changes this text too; the returned value is a copy of the changed text.
Str Str::appendChar(char c)
{
    *this += c;
    return *this;
}

Str& Str::removeLast()
{
    // A count of 1 is an empty text, which loses its buffer as well. Above that, count - 2 is the
    // length less one: "abc" has count 4 and keeps 2 characters.
    if (count == 1)
        release();
    else if (count > 1)
        setPart(buffer, count - 2);
    return *this;
}

Str& Str::removeFirst()
{
    if (count == 1)
        release();
    else if (count > 1)
        setPart(buffer + 1, count - 2);
    return *this;
}

int Str::replaceChar(char from, char to)
{
    int replaced = 0;
    const int n = length();
    for (int i = 0; i < n; ++i) {
        if (buffer[i] == from) {
            buffer[i] = to;
            ++replaced;
        }
    }
    return replaced;
}

int Str::replace(const char* search, const char* replacement)
{
    if (!search || !*search || isNullOrEmpty())
        return 0;
    if (!replacement)
        replacement = "";
    const size_t searchLength = strlen(search);
    const size_t replacementLength = strlen(replacement);

    // Counted first, so that one block of the right size is enough. Both passes resume behind the
    // match and therefore agree: "aaa" holds "aa" once.
    int matches = 0;
    for (const char* p = strstr(buffer, search); p; p = strstr(p + searchLength, search))
        ++matches;
    if (matches == 0)
        return 0;

    const size_t oldLength = strlen(buffer);
    // Matches do not overlap, so the unsigned subtraction cannot drop below 0. Replacing "-" by
    // "::" in "a-b-c" gives 5 - 2 + 4 = 7.
    const size_t newLength = oldLength - matches * searchLength + matches * replacementLength;
    char* block = new char[newLength + 1];
    char* out = block;
    const char* in = buffer;
    for (const char* p = strstr(in, search); p; p = strstr(in, search)) {
        memcpy(out, in, p - in);
        out += p - in;
        memcpy(out, replacement, replacementLength);
        out += replacementLength;
        in = p + searchLength;
    }
    const size_t tail = buffer + oldLength - in;
    memcpy(out, in, tail);
    out[tail] = 0;
    // Frees the old buffer last, since in, search and replacement may all point into it until
    // here.
    adopt(block, static_cast<int>(newLength) + 1);
    return matches;
}

void Str::resize(int n)
{
    const int old = length();
    // An unset text has length 0 too, but goes on, so that resize(0) gives it a buffer.
    if (old == n && buffer)
        return;
    if (n < 0) {
        // Called for its handling of a negative length: it logs the request and releases the text.
        setPart(nullptr, n);
        return;
    }
    char* block = new char[n + 1];
    const int kept = old < n ? old : n;
    if (kept > 0)
        memcpy(block, buffer, kept);
    // Growth is padded with blanks, not NULs, so the new length is visible to the C string
    // functions as well.
    memset(block + kept, ' ', n - kept);
    block[n] = 0;
    adopt(block, n + 1);
}

void Str::fill(char c, int n)
{
    if (n < 0)
        n = 0;
    char* block = new char[n + 1];
    memset(block, c, n);
    block[n] = 0;
    adopt(block, n + 1);
}

void Str::makeLower()
{
    const int n = length();
    // The cast matters: tolower is undefined for negative values other than EOF, which a plain
    // char above 127 can be.
    for (int i = 0; i < n; ++i)
        buffer[i] = static_cast<char>(tolower(static_cast<unsigned char>(buffer[i])));
}

void Str::makeUpper()
{
    const int n = length();
    for (int i = 0; i < n; ++i)
        buffer[i] = static_cast<char>(toupper(static_cast<unsigned char>(buffer[i])));
}

void Str::setExtension(const Str& extension)
{
    Str result = getPathWithoutExtension(false);
    result += '.';
    result += extension;
    *this = result;
}

// Replaces the whole text instead of appending to it, and leaves cursor as it was.
Str& Str::format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vformat(format, args);
    va_end(args);
    return *this;
}

Str& Str::vformat(const char* format, va_list args)
{
    // Formatted first, then copied: the arguments may point into this text.
    char text[formatBufferSize];
    int n = 0;
    if (format) {
        // Lives just for this block, so "%f" writes a '.' and the thread's own locale is back
        // before the text is stored.
        const CNumberScope numbers;
        n = vsnprintf(text, sizeof text, format, args);
    }
    if (n < 0)
        n = 0;
    // vsnprintf returns the length the full text would have needed, so a longer one is cut to the
    // 65535 characters that text holds.
    if (n > formatBufferSize - 1)
        n = formatBufferSize - 1;
    setPart(text, n);
    return *this;
}

Str& Str::operator<<(const char* text)
{
    if (text)
        appendBytes(text, static_cast<int>(strlen(text)));
    return *this;
}

Str& Str::operator<<(const Str& text)
{
    *this += text;
    return *this;
}

Str& Str::operator<<(int value)
{
    // The longest 32-bit value, "-2147483648", takes 12 bytes with its NUL.
    char text[16];
    appendBytes(text, snprintf(text, sizeof text, "%d", value));
    return *this;
}

Str& Str::operator<<(long value)
{
    char text[32];
    appendBytes(text, snprintf(text, sizeof text, "%ld", value));
    return *this;
}

Str& Str::operator<<(float value)
{
    // FLT_MAX takes 39 digits before the six decimals.
    char text[64];
    const CNumberScope numbers;
    appendBytes(text, snprintf(text, sizeof text, "%f", static_cast<double>(value)));
    return *this;
}

// ---- new texts ----

Str Str::operator+(const Str& other) const
{
    Str result(*this);
    result += other;
    return result;
}

Str Str::substr(int position, int n) const
{
    const int total = length();
    if (total == 0 || position < 0 || position >= total)
        return Str("");
    // Compared with total - position, because position + n could overflow for a huge n. A negative
    // n means the rest: substr(2, -1) of "engine" gives "gine".
    if (n < 0 || n > total - position)
        n = total - position;
    return part(buffer, position, n);
}

Str Str::trimmed() const
{
    int begin = 0;
    int end = length();
    while (begin < end && isBlank(buffer[begin]))
        ++begin;
    while (end > begin && isBlank(buffer[end - 1]))
        --end;
    if (begin == end)
        return Str("");
    return part(buffer, begin, end - begin);
}

Str Str::toLower() const
{
    Str result(*this);
    result.makeLower();
    return result;
}

// Returns the fields first to last, both included and counted from 0, with the separators between
// them kept: getFields(',', 1, 2) of "a,b,c,d" gives "b,c".
Str Str::getFields(char separator, int first, int last) const
{
    const int n = length();
    if (n == 0 || first < 0 || last < first)
        return Str("");
    int field = 0;
    int fieldStart = 0;
    int firstStart = -1;
    // Runs to n inclusive, so that the end of the text closes the last field as a separator would.
    for (int i = 0; i <= n; ++i) {
        if (i < n && buffer[i] != separator)
            continue;
        if (field == first)
            firstStart = fieldStart;
        if (field == last)
            return part(buffer, firstStart, i - firstStart);
        ++field;
        fieldStart = i + 1;
    }
    // The text ended inside the wanted span: give what there is of it.
    if (firstStart < 0)
        return Str("");
    return part(buffer, firstStart, n - firstStart);
}

Str Str::formatSystemError(const char* format, ...)
{
    // Saved before anything else, since the calls below may change errno.
    const int error = errno;
    char message[256];
    // GNU strerror_r: thread-safe, may return a static text instead of filling message.
    Str result(strerror_r(error, message, sizeof message));
    Str formatted;
    va_list args;
    va_start(args, format);
    formatted.vformat(format, args);
    va_end(args);
    // The system's message comes first and the formatted text follows with nothing in between, so
    // format has to bring its own separator.
    result += formatted;
    return result;
}

int Str::toInt() const
{
    return isEmpty() ? 0 : atoi(buffer);
}

float Str::toFloat() const
{
    // The emptiness test also keeps atoi and parseNumber from working on a null buffer in these
    // three conversions.
    return isEmpty() ? 0.0f : static_cast<float>(parseNumber(buffer));
}

double Str::toDouble() const
{
    return isEmpty() ? 0.0 : parseNumber(buffer);
}

// ---- path helpers ----

Str Str::getFileName() const
{
    const int n = length();
    const int p = lastSeparator(buffer, n);
    if (p < 0)
        return *this;
    return part(buffer, p + 1, n - p - 1);
}

Str Str::getFolder() const
{
    const int p = lastSeparator(buffer, length());
    if (p < 0)
        return Str("");
    // Keeps the separator, so getFolder and getFileName joined give the path again: "a/b.txt"
    // splits into "a/" and "b.txt", and "a/b/" into "a/b/" and "".
    return part(buffer, 0, p + 1);
}

Str Str::getExtension(bool lowerCase) const
{
    const int n = length();
    const int p = lastDot(buffer, n);
    Str result = p < 0 ? *this : part(buffer, p + 1, n - p - 1);
    if (lowerCase)
        result.makeLower();
    return result;
}

Str Str::getPathWithoutExtension(bool lowerCase) const
{
    const int p = lastDot(buffer, length());
    if (p < 0)
        return Str("");
    Str result = part(buffer, 0, p);
    if (lowerCase)
        result.makeLower();
    return result;
}

Str Str::removeExtension(bool lowerCase) const
{
    const int p = lastDot(buffer, length());
    if (p <= 0)
        return Str("");
    Str result = part(buffer, 0, p);
    if (lowerCase)
        result.makeLower();
    return result;
}

// ---- splitting ----

namespace {

// A separator closes the field before it, so "a,,b" has an empty middle field, but one at the very
// end opens no further field: "a," gives just "a".
bool splitFields(const char* text, int n, char separator, bool skipLeadingEmpty, List<Str>& list)
{
    list.clear();
    int fieldStart = 0;
    for (int i = 0; i < n; ++i) {
        if (text[i] != separator)
            continue;
        // Concerns a separator at position 0 alone: ",a" gives "" and "a" through split, but "a"
        // through tokenize. Of two leading separators, tokenize still keeps the second one's empty
        // field.
        if (!(skipLeadingEmpty && i == 0))
            list.append(part(text, fieldStart, i - fieldStart));
        fieldStart = i + 1;
    }
    if (fieldStart < n)
        list.append(part(text, fieldStart, n - fieldStart));
    return list.getCount() > 0;
}

} // namespace

bool Str::split(char separator, List<Str>& list) const
{
    return splitFields(buffer, length(), separator, false, list);
}

bool Str::tokenize(char separator, List<Str>& list) const
{
    return splitFields(buffer, length(), separator, true, list);
}

bool Str::splitWords(List<Str>& list) const
{
    list.clear();
    const int n = length();
    int i = 0;
    while (i < n) {
        while (i < n && isBlank(buffer[i]))
            ++i;
        const int begin = i;
        while (i < n && !isBlank(buffer[i]))
            ++i;
        // Trailing blanks bring begin to n with no word left; the test keeps an empty entry out of
        // the list.
        if (i > begin)
            list.append(part(buffer, begin, i - begin));
    }
    return list.getCount() > 0;
}

// True when a blank follows the first word, even if rest then is empty, as for "go ". For "stop"
// first is set, rest keeps its former value and the result is false. Neither argument may be this
// text, because first is assigned while buffer is still being read.
bool Str::splitFirstWord(Str& first, Str& rest) const
{
    const int n = length();
    if (n == 0)
        return false;
    int i = 0;
    while (i < n && isBlank(buffer[i]))
        ++i;
    const int begin = i;
    while (i < n && !isBlank(buffer[i]))
        ++i;
    first = part(buffer, begin, i - begin);
    if (i == n)
        return false;
    while (i < n && isBlank(buffer[i]))
        ++i;
    rest = part(buffer, i, n - i);
    return true;
}

bool Str::splitFirstQuoted(Str& first, Str& rest) const
{
    const int n = length();
    int i = 0;
    while (i < n && isBlank(buffer[i]))
        ++i;
    bool quoted = false;
    if (i < n && buffer[i] == '"') {
        ++i;
        quoted = true;
    }
    if (i < n && buffer[i] == '<') {
        ++i;
        quoted = true;
    }
    const int begin = i;
    // Either closing mark ends a quoted part, whichever mark opened it, and blanks inside are
    // kept. An unclosed part runs to the end of the text.
    if (quoted) {
        while (i < n && buffer[i] != '"' && buffer[i] != '>')
            ++i;
    } else {
        while (i < n && !isBlank(buffer[i]))
            ++i;
    }
    first = part(buffer, begin, i - begin);
    // Steps over the closing mark or the blank that ended the first part. If that was the end of
    // the text, i may now be n + 1, hence the >= test; rest is then left untouched although the
    // result is true.
    ++i;
    if (i >= n)
        return true;
    while (i < n && isBlank(buffer[i]))
        ++i;
    if (i < n && (buffer[i] == '"' || buffer[i] == '<'))
        ++i;
    rest = part(buffer, i, n - i);
    return true;
}

// ---- binary form ----

bool Str::write(File& file) const
{
    // The stored length includes the NUL, and an empty text is a bare 0. The header goes out low
    // byte first whatever the machine's byte order: "abc" is stored as 4, 0, 0, 0 and then four
    // bytes.
    const int n = length() > 0 ? length() + 1 : 0;
    const unsigned char header[4] = {
        static_cast<unsigned char>(n & 0xff),
        static_cast<unsigned char>((n >> 8) & 0xff),
        static_cast<unsigned char>((n >> 16) & 0xff),
        static_cast<unsigned char>((n >> 24) & 0xff),
    };
    file.write(header, 4);
    if (n > 0)
        file.write(buffer, n);
    return true;
}

bool Str::read(File& file)
{
    unsigned char header[4] = {0, 0, 0, 0};
    file.read(header, 4);
    const int n = static_cast<int>(static_cast<unsigned>(header[0]) | (static_cast<unsigned>(header[1]) << 8)
                                   | (static_cast<unsigned>(header[2]) << 16)
                                   | (static_cast<unsigned>(header[3]) << 24));
    cursor = 0;
    if (n <= 0) {
        clear();
        return true;
    }
    // The length comes from the stream: one beyond what it still holds is damage, refused
    // before anything is allocated.
    const long long left = file.bytesLeft();
    // A negative left switches this check off, so the allocation below must still be able to fail
    // without throwing.
    if (left >= 0 && n > left) {
        Log::errorf("Str read refused: %d bytes stored, the stream holds %lld\n", n, left);
        clear();
        return false;
    }
    // Zeroed first: a short read leaves NULs, not stale heap bytes.
    char* block = new (std::nothrow) char[n]();
    if (!block) {
        Log::errorf("Str read refused: no memory for %d bytes\n", n);
        clear();
        return false;
    }
    file.read(block, n);
    // Forces the terminator that strcmp, strstr and the like rely on, whatever byte the stream
    // held there.
    block[n - 1] = 0;
    adopt(block, n);
    return true;
}

} // namespace Vantorel
