#pragma once

namespace Vantorel {

// Red, green, blue and alpha as floats from 0 to 1; all zero by default. The four floats are
// contiguous, so data() can go straight to the device.
class Color {
public:
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}

    constexpr Color operator*(float k) const { return Color(r * k, g * k, b * k, a * k); }
    constexpr Color operator+(const Color& o) const { return Color(r + o.r, g + o.g, b + o.b, a + o.a); }
    constexpr Color operator-(const Color& o) const { return Color(r - o.r, g - o.g, b - o.b, a - o.a); }

    void setAlpha(float alpha) { a = alpha; }
    const float* data() const { return &r; }

    bool operator==(const Color& o) const = default;
};

} // namespace Vantorel
