#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Str.h"
#include "VData.h"

namespace Vantorel {

// Characters shared by string values. Only ever appended to, so a value that views a prefix
// stays valid while another value that views the whole buffer appends in place: a loop of
// `s := s + x` then costs amortised linear time.
struct EzTextBuffer {
    std::string text;
    int references = 1;
};

// One machine value held inline (16 bytes): the kinds and texts of the engine's VData family
// without a heap object per value. A copy is a clone (shared text, no name); a move keeps
// the name that a POPA gave the value.
class EzValue {
public:
    // The VData kind numbers; None marks an empty cell or register.
    enum Kind : uint8_t {
        Real = VData::KindReal,
        String = VData::KindString,
        Int = VData::KindInt,
        Long = VData::KindLong,
        None = 255
    };

    // Longest single text, and all live texts of the process together; past either an
    // append fails and the machine stops with a runtime error instead of exhausting memory.
    static constexpr int64_t maxTextLength = 16LL * 1024 * 1024;
    static constexpr int64_t maxTextBytes = 512LL * 1024 * 1024;

    EzValue() { payload.l = 0; }
    EzValue(const EzValue& other) : payload(other.payload), length(other.length), tag(other.kindBits()) {
        if (isString())
            ++payload.text->references;
    }
    EzValue(EzValue&& other) noexcept : payload(other.payload), length(other.length), tag(other.tag) {
        other.tag = None;
    }
    EzValue& operator=(const EzValue& other) {
        if (this != &other) {
            if (other.isString())
                ++other.payload.text->references;
            release();
            payload = other.payload;
            length = other.length;
            tag = other.kindBits();
        }
        return *this;
    }
    EzValue& operator=(EzValue&& other) noexcept {
        if (this != &other) {
            release();
            payload = other.payload;
            length = other.length;
            tag = other.tag;
            other.tag = None;
        }
        return *this;
    }
    ~EzValue() { release(); }

    static EzValue ofInt(int32_t v) {
        EzValue value;
        value.setInt(v);
        return value;
    }
    static EzValue ofReal(float v) {
        EzValue value;
        value.setReal(v);
        return value;
    }
    static EzValue ofLong(int64_t v) {
        EzValue value;
        value.setLong(v);
        return value;
    }
    static EzValue ofText(std::string_view text);

    Kind kind() const { return static_cast<Kind>(tag & 0xFF); }
    bool isNull() const { return kind() == None; }
    bool isString() const { return kind() == String; }
    bool isNumber() const { return kind() == Int || kind() == Real || kind() == Long; }

    int32_t intValue() const { return payload.i; }
    float realValue() const { return payload.r; }
    int64_t longValue() const { return payload.l; }
    std::string_view text() const {
        return isString() ? std::string_view(payload.text->text.data(), static_cast<size_t>(length))
                          : std::string_view();
    }
    // The value under an integer instruction: a real truncated toward zero (NaN 0, saturated),
    // a long cut to its low 32 bits. Strings have none.
    int32_t asInt() const;
    // The value under a real instruction.
    float asReal() const;

    // Replace the value in place, keeping the name; a host writes externs this way.
    void setInt(int32_t v) {
        release();
        payload.i = v;
        tag = (tag & ~0xFFu) | Int;
    }
    void setReal(float v) {
        release();
        payload.r = v;
        tag = (tag & ~0xFFu) | Real;
    }
    void setLong(int64_t v) {
        release();
        payload.l = v;
        tag = (tag & ~0xFFu) | Long;
    }
    // A new number for a value that already holds a number of that kind: nothing to release,
    // kind and name kept.
    void replaceInt(int32_t v) { payload.i = v; }
    void replaceReal(float v) { payload.r = v; }
    // False (value unchanged) when the text is over the limits.
    bool setText(std::string_view text);
    // Appends to a string value (copying the text first when another value has appended
    // past this one's view). False, with the value unchanged, past the text limits.
    bool appendText(std::string_view piece);
    void clear() {
        release();
        tag = None;
    }

    // The engine's text form: "%d", "%ld", "%f" or the string itself; empty for None.
    Str toString() const;
    void appendTextTo(std::string& out) const;
    // A VData object of the same kind and value (null for None), for callers that hand a
    // value on as an engine variant; the caller owns it.
    VData* toVData() const;

    // 0 for none, else the machine's name id plus one (names are interned by the machine).
    uint32_t nameKey() const { return tag >> 8; }
    void setNameKey(uint32_t key) { tag = (tag & 0xFFu) | (key << 8); }

    static int64_t textBytesInUse();
    static constexpr uint32_t maxNameKey = (1u << 24) - 1;

private:
    uint32_t kindBits() const { return tag & 0xFFu; }
    void release() {
        if (isString() && --payload.text->references == 0)
            freeBuffer(payload.text);
    }
    static void freeBuffer(EzTextBuffer* buffer);

    union Payload {
        int32_t i;
        float r;
        int64_t l;
        EzTextBuffer* text;
    } payload;
    int32_t length = 0;
    uint32_t tag = None;
};

} // namespace Vantorel
