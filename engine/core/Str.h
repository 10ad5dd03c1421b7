#pragma once

#include <cstdarg>

namespace Vantorel {

class File;
class FileData;
template <typename T> class List;

// Owns an exactly sized block: count includes the terminating NUL, and there is never
// spare capacity. count 0 (no block) is the null text; a lone NUL (count 1) the empty one.
class BasicString {
public:
    BasicString() = default;
    BasicString(const BasicString&) = delete;
    BasicString& operator=(const BasicString&) = delete;
    ~BasicString();

    // Valid indexes run from 0 to count - 1 (the NUL included); any other index logs and
    // yields a scratch byte, so a bad write never lands outside the block.
    char& operator[](int index);
    const char& operator[](int index) const;

protected:
    // Replaces the block with length bytes of source and a NUL (a null source leaves
    // them zero); a negative length logs and leaves the null text. The source may lie
    // in the block being replaced.
    void setPart(const char* source, int length);
    // Makes the block an exact copy of byteCount bytes (0: the null text), reusing the
    // block when the size is unchanged.
    void setBlock(const char* source, int byteCount);
    // Frees the block and takes over one of byteCount bytes allocated with new[].
    void adopt(char* block, int byteCount);
    void release();

    char* buffer = nullptr;
    int count = 0;
};

class Str : public BasicString {
public:
    Str();
    Str(const char* text);
    Str(const Str& other);
    // Moves take the block over and leave the source null.
    Str(Str&& other) noexcept;
    ~Str();

    Str& operator=(const Str& other);
    Str& operator=(const char* text);
    Str& operator=(Str&& other) noexcept;

    void assign(const char* data, int n);
    void assign(const FileData& file);
    void clear();

    static Str pathSeparator();
    static Str number(int value);

    bool operator==(const Str& other) const;
    bool operator==(const char* other) const;
    bool operator!=(const Str& other) const;
    bool operator!=(const char* other) const;
    bool operator>(const Str& other) const;

    int length() const;
    bool isEmpty() const;
    bool isNullOrEmpty() const;
    // Null for the null text.
    const char* c_str() const;
    char lastChar() const;
    int indexOf(char c) const;
    bool containsChar(char c) const;
    bool contains(const Str& other) const;
    bool isInteger() const;
    static bool isLetter(char c);
    static bool isDigit(char c);
    static bool isWhiteSpace(const char* p);

    Str& operator+=(const Str& other);
    Str& operator+=(char c);
    Str appendChar(char c);
    Str& removeLast();
    Str& removeFirst();
    int replaceChar(char from, char to);
    int replace(const char* search, const char* replacement);
    void resize(int n);
    void fill(char c, int n);
    void makeLower();
    void makeUpper();
    void setExtension(const Str& extension);
    // Output past 65,535 characters is cut.
    Str& format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    Str& vformat(const char* format, va_list args);

    Str& operator<<(const char* text);
    Str& operator<<(const Str& text);
    Str& operator<<(int value);
    Str& operator<<(long value);
    Str& operator<<(float value);

    Str operator+(const Str& other) const;
    Str substr(int position, int n = -1) const;
    Str trimmed() const;
    Str toLower() const;
    Str getFields(char separator, int first, int last) const;
    // strerror(errno) followed by the formatted arguments.
    static Str formatSystemError(const char* format, ...) __attribute__((format(printf, 1, 2)));

    int toInt() const;
    float toFloat() const;
    double toDouble() const;

    // Both '/' and '\\' count as separators here.
    Str getFileName() const;
    Str getFolder() const;
    Str getExtension(bool lowerCase = false) const;
    Str getPathWithoutExtension(bool lowerCase = false) const;
    Str removeExtension(bool lowerCase = false) const;

    bool split(char separator, List<Str>& list) const;
    bool tokenize(char separator, List<Str>& list) const;
    bool splitWords(List<Str>& list) const;
    bool splitFirstWord(Str& first, Str& rest) const;
    bool splitFirstQuoted(Str& first, Str& rest) const;

    void rewind();
    bool getNextChar(char& c);
    bool ungetChar();
    bool match(const char* pattern, bool wholeText);
    bool match(const char* pattern);
    bool matchAt(int start, const char* pattern, bool wholeText);
    // Arguments: int* for %d, float* for %f, long long* for %Ld, double* for %Lf,
    // char* for %c, Str* for %s.
    int scanf(const char* format, ...);

    bool write(File& file) const;
    bool read(File& file);

protected:
    int cursor = 0;

private:
    void appendBytes(const char* data, int n);
};

// The characters of a string for C interfaces and formats: "" for the null text.
inline const char* orEmpty(const Str& s) { return s.c_str() ? s.c_str() : ""; }

} // namespace Vantorel
