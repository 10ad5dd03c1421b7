#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace brantel::tools {

// The colour of frame index i of a fixture video: red and blue carry the index in steps of 6,
// far apart enough to survive lossy coding; green stays at the middle.
inline std::array<std::uint8_t, 3> fixtureColour(int index) {
    return {std::uint8_t(index * 6), 128, std::uint8_t(255 - index * 6)};
}

// The index a decoded colour codes, or -1 when the colour codes none.
inline int fixtureIndex(int red, int green, int blue) {
    const int index = int(std::lround(red / 6.0));
    if (std::abs(green - 128) > 12)
        return -1;
    const auto expected = fixtureColour(index);
    if (std::abs(red - expected[0]) > 3 || std::abs(blue - expected[2]) > 3)
        return -1;
    return index;
}

} // namespace brantel::tools
