/*
 * Converts rotations between quaternions, matrices, axis with angle and Euler angles, and blends
 * two of them. Degrees are halved and turned into radians in one place, halfAngleRadians.
 * fromMatrix undoes toMatrix for a unit quaternion if elements are carried over by row and column,
 * not by array position, because Matrix3D is row-major and Matrix4D column-major. Nothing here
 * normalises a result, so unit input is the caller's task.
 */
#include "Quaternion.h"

#include "Matrix3D.h"
#include "Matrix4D.h"

#include <cmath>

namespace Vantorel {

namespace {
constexpr double pi = 3.141592653589793;
constexpr double halfAngleRadians(double degrees) {
    return degrees * pi / 180.0 / 2.0;
}
} // namespace

Quaternion Quaternion::multiply(const Quaternion& o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

void Quaternion::toMatrix(Matrix4D& out) const {
    float* m = out.m;
    m[0] = float(1.0 - 2.0 * (y * y + z * z));
    m[1] = float(2.0 * (x * y - z * w));
    m[2] = float(2.0 * (x * z + y * w));
    m[3] = 0.0f;
    m[4] = float(2.0 * (x * y + z * w));
    m[5] = float(1.0 - 2.0 * (x * x + z * z));
    m[6] = float(2.0 * (y * z - x * w));
    m[7] = 0.0f;
    m[8] = float(2.0 * (x * z - y * w));
    m[9] = float(2.0 * (y * z + x * w));
    m[10] = float(1.0 - 2.0 * (x * x + y * y));
    m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

Quaternion Quaternion::fromAxisAngle(const Vector3D& axis, double degrees) {
    const double h = halfAngleRadians(degrees);
    const double s = std::sin(h);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(h)};
}

Quaternion Quaternion::fromEuler(double a, double b, double c) {
    const double ha = halfAngleRadians(a), hb = halfAngleRadians(b), hc = halfAngleRadians(c);
    // The negated sines make each factor a turn by minus its angle: a = 90 gives about (-0.7071,
    // 0, 0, 0.7071).
    const Quaternion qx(-std::sin(ha), 0.0, 0.0, std::cos(ha));
    const Quaternion qy(0.0, -std::sin(hb), 0.0, std::cos(hb));
    const Quaternion qz(0.0, 0.0, -std::sin(hc), std::cos(hc));
    return qx.multiply(qy).multiply(qz);
}

Quaternion Quaternion::fromEuler(const Vector3D& angles) {
    return fromEuler(angles.x, angles.y, angles.z);
}

Quaternion Quaternion::fromMatrix(const Matrix3D& m) {
    Quaternion q;
    // For a unit quaternion the trace is 4w² - 1, so s below is 2w. The identity has t = 3, s = 2
    // and w = 1.
    const double t = double(m.at(0, 0)) + m.at(1, 1) + m.at(2, 2);
    if (t > 0.0) {
        double s = std::sqrt(t + 1.0);
        q.w = s / 2.0;
        s = 0.5 / s;
        q.x = (m.at(1, 2) - m.at(2, 1)) * s;
        q.y = (m.at(2, 0) - m.at(0, 2)) * s;
        q.z = (m.at(0, 1) - m.at(1, 0)) * s;
        return q;
    }
    // Here w is small or zero and dividing by it would magnify rounding, so the largest of x, y
    // and z is worked out first. A half turn about y has the diagonal -1, 1, -1: i = 1, s = 2, y =
    // 1 and w = 0.
    int i = 0;
    if (m.at(1, 1) > m.at(0, 0))
        i = 1;
    if (m.at(2, 2) > m.at(i, i))
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    // For the largest diagonal element of a non-positive trace the root's argument is at
    // least 1, so s is never 0 here for finite input.
    double s = std::sqrt(double(m.at(i, i)) - (double(m.at(j, j)) + m.at(k, k)) + 1.0);
    double v[3];
    v[i] = s / 2.0;
    if (s != 0.0)
        s = 0.5 / s;
    q.w = (m.at(j, k) - m.at(k, j)) * s;
    v[j] = (double(m.at(i, j)) + m.at(j, i)) * s;
    v[k] = (double(m.at(i, k)) + m.at(k, i)) * s;
    q.x = v[0];
    q.y = v[1];
    q.z = v[2];
    return q;
}

Quaternion Quaternion::slerp(const float* a, const float* b, double t) {
    double bq[4] = {b[0], b[1], b[2], b[3]};
    double d = double(a[0]) * bq[0] + double(a[1]) * bq[1] + double(a[2]) * bq[2] + double(a[3]) * bq[3];
    // A quaternion and its negative are the same rotation; flipping b makes the blend take the
    // shorter arc.
    if (d < 0.0) {
        for (double& v : bq)
            v = -v;
        d = -d;
    }
    double fa, fb;
    // Nearly equal inputs would divide by a sine close to 0, and rounding can lift d above 1,
    // where acos gives NaN. Both cases take the linear weights.
    if (1.0 - d > 1e-6) {
        const double theta = std::acos(d);
        const double sinTheta = std::sin(theta);
        fa = std::sin((1.0 - t) * theta) / sinTheta;
        fb = std::sin(t * theta) / sinTheta;
    } else {
        fa = 1.0 - t;
        fb = t;
    }
    return {a[0] * fa + bq[0] * fb, a[1] * fa + bq[1] * fb, a[2] * fa + bq[2] * fb, a[3] * fa + bq[3] * fb};
}

} // namespace Vantorel
