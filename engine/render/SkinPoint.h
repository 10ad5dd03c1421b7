#pragma once

#include "Vector3D.h"

namespace Vantorel {

class SkinInfluence;

// The renderer's skinning mode; 0 rotates a source point's position into each frame's
// space before adding it, any other value adds it as it is.
extern int skinningMode;

// A skinned mesh point: the weighted sum of its influences, kept in four accumulators.
class SkinPoint {
public:
    SkinPoint() = default;
    // The influence array stays owned by the mesh.
    SkinPoint(SkinInfluence* influences, int count) : influenceArray(influences), count(count) {}

    // Zeroes the accumulators and sums the influences with source's position and
    // directions added in; influences without a frame add nothing.
    void accumulate(const SkinPoint& source);
    // Zeroes the accumulators and sums the influences in their rest placement.
    void accumulateRest();

    SkinInfluence* influences() const { return influenceArray; }
    int influenceCount() const { return count; }

    Vector3D position;
    Vector3D directions[3];

private:
    SkinInfluence* influenceArray = nullptr;
    int count = 0;
};

} // namespace Vantorel
