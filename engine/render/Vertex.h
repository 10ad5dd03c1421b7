#pragma once

#include "Vector2D.h"
#include "Vector3D.h"

#include <cstdint>

namespace Vantorel {

// The 80-byte vertex record. Its byte layout is also its layout in the binary model file,
// where vertex arrays are stored raw, so no field may move.
struct Vertex {
    Vector3D position;
    Vector3D normal;
    Vector3D tangent;
    Vector3D binormal;
    Vector2D uv;
    std::uint8_t reserved[20] = {};
    // R in the low byte: the bytes read R, G, B, A in memory.
    std::uint32_t color = 0xff000000u;

    // Each component times 255, truncated to a byte.
    void setColor(float r, float g, float b, float a);
};

static_assert(sizeof(Vertex) == 80, "the vertex record is stored raw in model files");

inline void Vertex::setColor(float r, float g, float b, float a) {
    auto byte = [](float v) { return std::uint32_t(std::uint8_t(int(v * 255.0f))); };
    color = byte(r) | (byte(g) << 8) | (byte(b) << 16) | (byte(a) << 24);
}

} // namespace Vantorel
