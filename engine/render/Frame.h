#pragma once

#include "Matrix4D.h"
#include "Quaternion.h"

namespace Vantorel {

// The transform frame of a scene part; so far only what the skin sums read of it.
class Frame {
public:
    // World matrix.
    Matrix4D matrix;
    Quaternion orientation;
};

} // namespace Vantorel
