#include "EzValue.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "NumberLocale.h"

namespace Vantorel {

namespace {

std::atomic<int64_t> textBytes{0};

void account(int64_t delta) {
    textBytes.fetch_add(delta, std::memory_order_relaxed);
}

bool fits(int64_t newLength, int64_t extraBytes) {
    return newLength <= EzValue::maxTextLength &&
           textBytes.load(std::memory_order_relaxed) + extraBytes <= EzValue::maxTextBytes;
}

EzTextBuffer* newBuffer(std::string_view text) {
    auto* buffer = new EzTextBuffer;
    buffer->text.assign(text.data(), text.size());
    account(static_cast<int64_t>(buffer->text.capacity()));
    return buffer;
}

void formatNumber(std::string& out, const char* format, double value) {
    char digits[512];
    const Vantorel::CNumberScope numbers;
    const int n = std::snprintf(digits, sizeof digits, format, value);
    if (n > 0)
        out.append(digits, static_cast<size_t>(n < static_cast<int>(sizeof digits) ? n : sizeof digits - 1));
}

} // namespace

void EzValue::freeBuffer(EzTextBuffer* buffer) {
    account(-static_cast<int64_t>(buffer->text.capacity()));
    delete buffer;
}

int64_t EzValue::textBytesInUse() {
    return textBytes.load(std::memory_order_relaxed);
}

EzValue EzValue::ofText(std::string_view text) {
    EzValue value;
    value.setText(text);
    return value;
}

int32_t EzValue::asInt() const {
    switch (kind()) {
    case Int:
        return payload.i;
    case Long:
        return static_cast<int32_t>(static_cast<uint32_t>(payload.l));
    case Real: {
        const float r = payload.r;
        if (std::isnan(r))
            return 0;
        if (r >= 2147483647.0f)
            return INT32_MAX;
        if (r <= -2147483648.0f)
            return INT32_MIN;
        return static_cast<int32_t>(r);
    }
    default:
        return 0;
    }
}

float EzValue::asReal() const {
    switch (kind()) {
    case Int:
        return static_cast<float>(payload.i);
    case Long:
        return static_cast<float>(payload.l);
    case Real:
        return payload.r;
    default:
        return 0.0f;
    }
}

bool EzValue::setText(std::string_view text) {
    const int64_t n = static_cast<int64_t>(text.size());
    if (!fits(n, n))
        return false;
    EzTextBuffer* buffer = newBuffer(text);
    release();
    payload.text = buffer;
    length = static_cast<int32_t>(n);
    tag = (tag & ~0xFFu) | String;
    return true;
}

bool EzValue::appendText(std::string_view piece) {
    if (!isString())
        return false;
    EzTextBuffer* buffer = payload.text;
    const int64_t newLength = static_cast<int64_t>(length) + static_cast<int64_t>(piece.size());
    if (!fits(newLength, static_cast<int64_t>(piece.size())))
        return false;
    // The piece may view this very buffer, which the append can move.
    std::string copy;
    if (!piece.empty() && piece.data() >= buffer->text.data() &&
        piece.data() < buffer->text.data() + buffer->text.size()) {
        copy.assign(piece.data(), piece.size());
        piece = copy;
    }
    const size_t used = static_cast<size_t>(length);
    if (buffer->references == 1 || buffer->text.size() == used) {
        // Sole owner, or the view reaches the buffer's end: other views keep their prefix.
        const int64_t before = static_cast<int64_t>(buffer->text.capacity());
        if (buffer->references == 1)
            buffer->text.resize(used);
        buffer->text.append(piece.data(), piece.size());
        account(static_cast<int64_t>(buffer->text.capacity()) - before);
    } else {
        auto* fresh = new EzTextBuffer;
        fresh->text.reserve(static_cast<size_t>(newLength));
        fresh->text.append(buffer->text.data(), used);
        fresh->text.append(piece.data(), piece.size());
        account(static_cast<int64_t>(fresh->text.capacity()));
        --buffer->references;
        payload.text = fresh;
    }
    length = static_cast<int32_t>(newLength);
    return true;
}

void EzValue::appendTextTo(std::string& out) const {
    switch (kind()) {
    case Int: {
        char digits[16];
        const int n = std::snprintf(digits, sizeof digits, "%d", payload.i);
        out.append(digits, static_cast<size_t>(n));
        break;
    }
    case Long: {
        char digits[32];
        const int n = std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(payload.l));
        out.append(digits, static_cast<size_t>(n));
        break;
    }
    case Real:
        formatNumber(out, "%f", static_cast<double>(payload.r));
        break;
    case String:
        out.append(text());
        break;
    default:
        break;
    }
}

Str EzValue::toString() const {
    std::string out;
    appendTextTo(out);
    Str s;
    s.assign(out.data(), static_cast<int>(out.size()));
    return s;
}

VData* EzValue::toVData() const {
    switch (kind()) {
    case Int:
        return new VDataInt(payload.i);
    case Long:
        return new VDataLong(static_cast<long>(payload.l));
    case Real:
        return new VDataReal(payload.r);
    case String:
        return new VDataString(toString());
    default:
        return nullptr;
    }
}

} // namespace Vantorel
