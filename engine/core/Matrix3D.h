#pragma once

#include "Vector3D.h"

namespace Vantorel {

// Row-major: element (row r, column c) is m[3r + c].
class Matrix3D {
public:
    float m[9] = {};

    static Matrix3D fromRows(const Vector3D& row0, const Vector3D& row1, const Vector3D& row2) {
        return Matrix3D{{row0.x, row0.y, row0.z, row1.x, row1.y, row1.z, row2.x, row2.y, row2.z}};
    }

    float at(int r, int c) const { return m[3 * r + c]; }
};

} // namespace Vantorel
