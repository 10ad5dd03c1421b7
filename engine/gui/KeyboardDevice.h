#pragma once

#include "ButtonState.h"

#include <cstdint>

namespace Vantorel {

// One key of the engine's own key codes, with its name, the text it produces and its state.
struct KeyEntry {
    std::int32_t code = 0;
    ButtonState state;
    const char* name = "";
    const char* text = "";
    std::uint16_t character = 0;
    bool repeated = false;
    std::int64_t reserved = 0;
};

// The process-wide key table (163 entries), independent of any windowing system.
class KeyboardDevice {
public:
    static constexpr int entryCount = 163;

    // The code of the key producing a Latin-1 byte: by character code first, then by the
    // first byte of the key's text; 0 when no key produces it.
    static int keyCode(unsigned char character);
    // The entry of a code, or the "(void)" entry when the table has none.
    static KeyEntry& keyEntry(int code);
    static int keyIndex(int code);
    static KeyEntry& entryAt(int index);
    // Whether the table holds the code.
    static bool hasKey(int code);
};

} // namespace Vantorel
