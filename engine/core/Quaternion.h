#pragma once

#include "Vector3D.h"

namespace Vantorel {

class Matrix3D;
class Matrix4D;

// A rotation; the vector part comes first. Angles at the interface are degrees.
class Quaternion {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;

    constexpr Quaternion() = default;
    constexpr Quaternion(double x, double y, double z, double w) : x(x), y(y), z(z), w(w) {}

    // Hamilton product this * other.
    Quaternion multiply(const Quaternion& other) const;
    // The transpose of what Matrix4D::setRotation builds from the same quaternion; writes
    // all sixteen elements.
    void toMatrix(Matrix4D& out) const;

    // The axis is used as given, not normalised.
    static Quaternion fromAxisAngle(const Vector3D& axis, double degrees);
    static Quaternion fromEuler(double a, double b, double c);
    static Quaternion fromEuler(const Vector3D& angles);
    static Quaternion fromMatrix(const Matrix3D& m);
    // a and b are four floats each, in the order x, y, z, w.
    static Quaternion slerp(const float* a, const float* b, double t);

    bool operator==(const Quaternion& o) const = default;
};

} // namespace Vantorel
