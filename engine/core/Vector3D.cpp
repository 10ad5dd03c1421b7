/*
 * Measures and normalizes 3D vectors, sorts them into octants by sign and finds their distance to
 * a segment.
 */
#include "Vector3D.h"

#include <cmath>

namespace Vantorel {

float Vector3D::length() const {
    return std::sqrt(x * x + y * y + z * z);
}

void Vector3D::normalize() {
    const float len = length();
    // A vector this short keeps its value, which avoids dividing by zero; callers cannot count on
    // unit length afterwards.
    if (len < 1e-6f)
        return;
    x /= len;
    y /= len;
    z /= len;
}

// One bit per axis, with zero counted on the negative side: (1, -2, 0) gives 2 + 4 = 6.
int Vector3D::octant() const {
    int o = 0;
    if (x <= 0.0f)
        o += 1;
    if (y <= 0.0f)
        o += 2;
    if (z <= 0.0f)
        o += 4;
    return o;
}

float Vector3D::distanceToSegment(const Vector3D& start, const Vector3D& end) const {
    const Vector3D segment = end - start;
    const float lengthSquared = segment.dot(segment);
    // Both ends coincide, so there is no direction to divide by.
    if (lengthSquared == 0.0f)
        return (*this - start).length();
    // t is where the projection falls along the segment, 0 at start and 1 at end; outside that
    // range the nearer end is the closest point.
    const float t = (*this - start).dot(segment) / lengthSquared;
    if (t <= 0.0f)
        return (*this - start).length();
    if (t >= 1.0f)
        return (*this - end).length();
    return (*this - (start + segment * t)).length();
}

} // namespace Vantorel
