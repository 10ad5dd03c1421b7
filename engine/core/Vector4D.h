#pragma once

namespace Vantorel {

// Four floats: a homogeneous point, a plane, or an axis with an angle in w.
class Vector4D {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4D() = default;
    constexpr Vector4D(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    const float* data() const { return &x; }

    bool operator==(const Vector4D& o) const = default;
};

} // namespace Vantorel
