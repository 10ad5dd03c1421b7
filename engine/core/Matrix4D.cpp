/*
 * Builds, combines and inverts column-major affine transforms. The setters overwrite their own
 * elements and leave the rest, so a transform is usually begun from the identity. setRotation and
 * setScale both write elements 0, 5 and 10, so the later call wins there; combining a rotation
 * with a scale takes multiply instead. transformPoint and inverse ignore the bottom row of their
 * input.
 */
#include "Matrix4D.h"

#include "Quaternion.h"

#include <cmath>
#include <cstdio>

namespace Vantorel {

namespace {
// Constant-initialised, so it is the identity before any constructor of another unit runs.
constexpr Matrix4D sharedIdentity;
} // namespace

void Matrix4D::setIdentity() {
    *this = sharedIdentity;
}

const Matrix4D& Matrix4D::identity() {
    return sharedIdentity;
}

Vector3D Matrix4D::transformPoint(const Vector3D& p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

void Matrix4D::multiply(const Matrix4D& other, Matrix4D& result) const {
    // Collected apart from result, which may be this matrix or other: writing straight into it
    // would change elements that later sums still read. multiplyBy depends on this.
    float out[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[4 * c + r] = m[r] * other.m[4 * c] + m[4 + r] * other.m[4 * c + 1] +
                             m[8 + r] * other.m[4 * c + 2] + m[12 + r] * other.m[4 * c + 3];
        }
    }
    for (int i = 0; i < 16; ++i)
        result.m[i] = out[i];
}

void Matrix4D::multiplyBy(const Matrix4D& other) {
    multiply(other, *this);
}

Matrix4D Matrix4D::inverse() const {
    // a(r, c) of the 3x3 part, in double so that the singularity test is not swamped by
    // float rounding of the cofactors.
    auto a = [this](int r, int c) { return double(m[4 * c + r]); };
    const double c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    const double c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
    const double c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
    const double det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
    // Squaring drops the sign, so mirrored matrices pass too. The limit is a determinant of about
    // 3.2e-13 in size: a uniform scale of 0.0001 (1e-12) is inverted, one of 0.00001 (1e-15) is
    // returned as it came.
    if (det * det < 1e-25)
        return *this;
    const double k = 1.0 / det;
    // inv(r, c) = cofactor(c, r) / det
    double inv[3][3];
    inv[0][0] = c00 * k;
    inv[1][0] = c01 * k;
    inv[2][0] = c02 * k;
    inv[0][1] = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * k;
    inv[1][1] = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * k;
    inv[2][1] = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * k;
    inv[0][2] = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * k;
    inv[1][2] = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * k;
    inv[2][2] = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * k;

    Matrix4D result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            result.m[4 * c + r] = float(inv[r][c]);
        // Undoing p' = A p + t gives p = inv(A) p' - inv(A) t, hence the negated product. A scale
        // of 2 with translation 6 becomes a scale of 0.5 with translation -3.
        result.m[12 + r] = float(-(inv[r][0] * m[12] + inv[r][1] * m[13] + inv[r][2] * m[14]));
    }
    result.m[3] = result.m[7] = result.m[11] = 0.0f;
    result.m[15] = 1.0f;
    return result;
}

Matrix4D Matrix4D::withoutTranslation() const {
    Matrix4D result = *this;
    result.m[12] = result.m[13] = result.m[14] = 0.0f;
    return result;
}

void Matrix4D::setRotation(const Quaternion& q) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = float(1.0 - 2.0 * (y * y + z * z));
    m[1] = float(2.0 * (x * y + w * z));
    m[2] = float(2.0 * (x * z - w * y));
    m[4] = float(2.0 * (x * y - w * z));
    m[5] = float(1.0 - 2.0 * (x * x + z * z));
    m[6] = float(2.0 * (y * z + w * x));
    m[8] = float(2.0 * (x * z + w * y));
    m[9] = float(2.0 * (y * z - w * x));
    m[10] = float(1.0 - 2.0 * (x * x + y * y));
}

void Matrix4D::setScale(const Vector3D& s) {
    m[0] = s.x;
    m[5] = s.y;
    m[10] = s.z;
}

void Matrix4D::setTranslation(const Vector3D& t) {
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
}

Vector3D Matrix4D::getEulerAngles() const {
    constexpr float nearZero = 1.9073486e-6f; // 2^-19
    float a, b, c;
    // True once m[2] exceeds about 0.99875 in size, where the cosine falls below 0.05.
    if (std::fabs(std::cos(-std::asin(m[2]))) < 0.05f) {
        std::fputs("EulRepYes\n", stdout);
        const float s = std::sqrt(m[2] * m[2] + m[1] * m[1]);
        if (s > nearZero) {
            a = std::atan2(m[1], m[2]);
            b = std::atan2(s, m[0]);
            c = std::atan2(m[4], -m[8]);
        } else {
            a = std::atan2(-m[6], m[5]);
            b = std::atan2(s, m[0]);
            c = 0.0f;
        }
    } else {
        const float s = std::sqrt(m[0] * m[0] + m[4] * m[4]);
        // When s is near zero, m[0] and m[4] are too, and atan2 of them would return noise. The
        // else branch therefore fixes c at 0.
        if (s > nearZero) {
            a = std::atan2(m[9], m[10]);
            b = std::atan2(-m[8], s);
            c = std::atan2(m[4], m[0]);
        } else {
            a = std::atan2(-m[6], m[5]);
            b = std::atan2(-m[8], s);
            c = 0.0f;
        }
    }
    constexpr float toDegrees = 180.0f / 3.1415927f;
    return {-a * toDegrees, -b * toDegrees, -c * toDegrees};
}

} // namespace Vantorel
