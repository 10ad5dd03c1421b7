#pragma once

#include <cstdint>
#include <vector>

namespace Vantorel {

// Character code to glyph index: open addressing over a power-of-two table, probing from
// code AND (capacity - 1) onwards, doubling at a load of 0.75.
class FontCodeMap {
public:
    FontCodeMap() : slots(16) {}

    // Inserts or overwrites.
    void insert(std::int32_t code, std::int32_t index);
    // False when the code is missing.
    bool find(std::int32_t code, std::int32_t& index) const;
    void clear() { *this = FontCodeMap(); }
    int capacity() const { return int(slots.size()); }
    int size() const { return count; }

private:
    struct Slot {
        std::int32_t key = 0;
        std::int32_t value = 0;
        // 0 empty, 1 used, 2 deleted.
        std::int32_t state = 0;
    };
    void grow();

    std::vector<Slot> slots;
    int count = 0;
};

} // namespace Vantorel
