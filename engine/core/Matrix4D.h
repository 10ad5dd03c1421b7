#pragma once

#include "Vector3D.h"

namespace Vantorel {

class Quaternion;

// Column-major, as the device takes it: element (row r, column c) is m[4c + r]. Points are
// column vectors multiplied from the right; the translation is m[12], m[13], m[14].
class Matrix4D {
public:
    float m[16];

    constexpr Matrix4D() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

    void setIdentity();
    static const Matrix4D& identity();

    // No perspective divide: the matrix is taken as affine.
    Vector3D transformPoint(const Vector3D& p) const;
    // result = this * other, so a point goes through other first. result may alias either.
    void multiply(const Matrix4D& other, Matrix4D& result) const;
    void multiplyBy(const Matrix4D& other);
    // Affine inverse; a singular matrix comes back unchanged.
    Matrix4D inverse() const;
    Matrix4D withoutTranslation() const;

    // Writes only the 3x3 part.
    void setRotation(const Quaternion& q);
    // Writes only the diagonal elements 0, 5 and 10.
    void setScale(const Vector3D& s);
    void setTranslation(const Vector3D& t);
    // Degrees. Prints "EulRepYes" on standard output when it meets gimbal lock.
    Vector3D getEulerAngles() const;

    bool operator==(const Matrix4D& o) const = default;
};

} // namespace Vantorel
