#include "Plane.h"

#include <cmath>

namespace Vantorel {

int Plane::classifyNormal() {
    octant = normal.octant();
    const float ax = std::fabs(normal.x);
    const float ay = std::fabs(normal.y);
    const float az = std::fabs(normal.z);
    if (ax > ay && ax > az)
        dominantAxis = 0;
    // An x-y tie goes to y, the later of the tied axes; a strict test here would pick z,
    // an axis the normal has no share in.
    else if (ay >= ax && ay > az)
        dominantAxis = 1;
    else
        dominantAxis = 2;
    return octant;
}

} // namespace Vantorel
