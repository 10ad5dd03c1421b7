#pragma once

namespace Vantorel {

// Two floats: a 2D point, a size, or texture coordinates (x is u, y is v).
class Vector2D {
public:
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2D() = default;
    constexpr Vector2D(float x, float y) : x(x), y(y) {}

    bool operator==(const Vector2D& o) const = default;
};

} // namespace Vantorel
