/*
 * Maps character codes to glyph indices by linear probing. Insertion and lookup start at the same
 * slot and step the same way, and lookup stops at the first empty slot, so both must keep the same
 * probe order.
 */
#include "FontCodeMap.h"

#include <cstddef>

namespace Vantorel {

void FontCodeMap::insert(std::int32_t code, std::int32_t index) {
    const std::uint32_t mask = std::uint32_t(slots.size()) - 1;
    // The mask works only with a power-of-two size. In 16 slots, codes 65 and 81 both start at
    // slot 1, so the later one moves on to slot 2.
    std::uint32_t at = std::uint32_t(code) & mask;
    int reusable = -1;
    for (std::size_t probe = 0; probe < slots.size(); ++probe, at = (at + 1) & mask) {
        Slot& slot = slots[at];
        if (slot.state == 1 && slot.key == code) {
            slot.value = index;
            return;
        }
        if (slot.state == 2 && reusable < 0)
            reusable = int(at);
        if (slot.state == 0) {
            if (reusable >= 0)
                break;
            // With 12 of 16 slots used, a new code doubles the table first. The slot reference is
            // dead after grow, so the insertion starts afresh.
            if (double(count) / double(slots.size()) >= 0.75) {
                grow();
                insert(code, index);
                return;
            }
            slot = Slot{code, index, 1};
            ++count;
            return;
        }
    }
    if (reusable < 0) {
        grow();
        insert(code, index);
        return;
    }
    slots[std::size_t(reusable)] = Slot{code, index, 1};
    ++count;
}

bool FontCodeMap::find(std::int32_t code, std::int32_t& index) const {
    const std::uint32_t mask = std::uint32_t(slots.size()) - 1;
    std::uint32_t at = std::uint32_t(code) & mask;
    for (std::size_t probe = 0; probe < slots.size(); ++probe, at = (at + 1) & mask) {
        const Slot& slot = slots[at];
        if (slot.state == 0)
            return false;
        if (slot.state == 1 && slot.key == code) {
            index = slot.value;
            return true;
        }
    }
    return false;
}

void FontCodeMap::grow() {
    std::vector<Slot> old;
    old.swap(slots);
    slots.assign(old.size() * 2, Slot());
    // Each insert below counts its entry again.
    count = 0;
    for (const Slot& slot : old)
        if (slot.state == 1)
            insert(slot.key, slot.value);
}

} // namespace Vantorel
