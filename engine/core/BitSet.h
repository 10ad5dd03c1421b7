#pragma once

#include <cstdint>

namespace Vantorel {

// 32 flags in one word; member i is bit i. Not locked.
class BitSet {
public:
    bool isSet(int i) const;
    void setBit(int i);
    void clearBit(int i);

private:
    std::uint32_t bits = 0;
};

} // namespace Vantorel
