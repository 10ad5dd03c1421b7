#pragma once

#include "Vector3D.h"

#include <cstdint>

namespace Vantorel {

// One glyph of a font atlas, in atlas pixels. The bounds start as an empty box that the
// first point replaces.
struct FontMapGlyph {
    std::int32_t code = 0;
    float size[2] = {0, 0};
    float origin[2] = {0, 0};
    float offset[2] = {0, 0};
    Vector3D boundMin{10000000.0f, 10000000.0f, 10000000.0f};
    Vector3D boundMax{-10000000.0f, -10000000.0f, -10000000.0f};
    float advance = 0;
    float ascender = 0;
    float descender = 0;
    std::uint8_t codeByte = 0;
};

} // namespace Vantorel
