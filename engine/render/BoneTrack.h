#pragma once

#include "Array.h"
#include "Matrix4D.h"
#include "Quaternion.h"
#include "Str.h"
#include "Vector3D.h"

#include <cstdint>

namespace Vantorel {

// One key of a bone track, stored in files as is: position, then the rotation quaternion
// x, y, z, w.
struct BoneFrameData {
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 0};
};
static_assert(sizeof(BoneFrameData) == 28, "bone keys are 28 bytes in files");

// The keyed position and rotation of one joint; setFrame blends the two keys around a frame
// time and the track loops.
class BoneTrack {
public:
    BoneTrack() = default;

    // Needs at least one key. Times outside the keys wrap into them (floor, then positive
    // modulo by the key count), so a negative or long time still picks a key of the track.
    void setFrame(float time);
    void setWorldMatrix(const Matrix4D& world) { matrix = world; }
    // Array record with 28-byte elements; a count below 1 is an empty, successful read.
    bool loadKeys(File& file) { return keys.read(file); }
    bool saveKeys(File& file) const { return keys.write(file); }

    Str name;
    Str secondName;
    std::int32_t reserved0 = 0;
    std::int32_t index = -1;
    std::int32_t reserved1 = 0;
    Matrix4D matrix;
    Vector3D position;
    Vector3D vectors[5];
    Matrix4D secondMatrix;
    Quaternion rotation;
    Array<BoneFrameData> keys;
};

} // namespace Vantorel
