#pragma once

#include "Vector3D.h"

namespace Vantorel {

class Plane {
public:
    Vector3D normal;
    float distance = 0.0f;
    // Both filled by classifyNormal.
    int octant = 0;
    int dominantAxis = 0;

    // Stores the normal's octant and dominant axis (0 x, 1 y, 2 z; ties go to the later
    // axis) and returns the octant.
    int classifyNormal();
};

} // namespace Vantorel
