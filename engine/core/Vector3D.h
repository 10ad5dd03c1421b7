/*
 * A value type of three floats: the arithmetic operators return new vectors and leave their
 * operands as they were, except operator+=, which changes the left side and returns it.
 */
#pragma once

namespace Vantorel {

class Vector3D {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3D() = default;
    constexpr Vector3D(float x, float y, float z) : x(x), y(y), z(z) {}

    float length() const;
    float dot(const Vector3D& o) const { return x * o.x + y * o.y + z * o.z; }
    // Right-handed: (1,0,0) cross (0,1,0) gives (0,0,1), and swapping the operands flips the sign.
    Vector3D cross(const Vector3D& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }

    // A vector shorter than 1e-6 is left as it is rather than blown up.
    void normalize();
    int octant() const;
    float distanceToSegment(const Vector3D& start, const Vector3D& end) const;

    Vector3D operator+(const Vector3D& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3D operator-(const Vector3D& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3D operator-() const { return {-x, -y, -z}; }
    Vector3D operator*(float k) const { return {x * k, y * k, z * k}; }
    Vector3D& operator+=(const Vector3D& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    // Exact float comparison: 0.0 equals -0.0, and a NaN component makes a vector unequal to
    // itself.
    bool operator==(const Vector3D& o) const = default;
};

} // namespace Vantorel
