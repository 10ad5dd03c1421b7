/*
 * Computes a skinned point by summing, over its influences, a position and three direction vectors
 * multiplied by each weight. Positions go through the frame's full matrix, directions through its
 * rotation alone. The weights are used as they are, without being scaled to a sum of one.
 */
#include "SkinPoint.h"

#include "Frame.h"
#include "SkinInfluence.h"

namespace Vantorel {

int skinningMode = 0;

namespace {
// Built from the orientation only, so the frame's position does not shift a direction vector.
Matrix4D rotationOf(const Frame& frame) {
    Matrix4D r;
    r.setRotation(frame.orientation);
    return r;
}
} // namespace

void SkinPoint::accumulate(const SkinPoint& source) {
    position = {};
    for (Vector3D& d : directions)
        d = {};
    for (int i = 0; i < count; ++i) {
        const SkinInfluence& influence = influenceArray[i];
        if (!influence.frame)
            continue;
        const float w = influence.weight();
        const Matrix4D& world = influence.frame->matrix;
        const Matrix4D rotation = rotationOf(*influence.frame);
        if (skinningMode == 0) {
            position += world.transformPoint(influence.position) * w +
                        rotation.inverse().transformPoint(source.position) * w;
        } else {
            // The source position is weighted as well: with weights 0.25 and 0.75 it is added
            // exactly once in total.
            position += (world.transformPoint(influence.position) + source.position) * w;
        }
        for (int k = 0; k < 3; ++k)
            directions[k] += (rotation.transformPoint(influence.directions[k]) + source.directions[k]) * w;
    }
}

void SkinPoint::accumulateRest() {
    position = {};
    for (Vector3D& d : directions)
        d = {};
    for (int i = 0; i < count; ++i) {
        const SkinInfluence& influence = influenceArray[i];
        const float w = influence.weight();
        // Without a frame there is nothing to transform by, so the stored vectors are weighted and
        // added directly; accumulate skips such influences instead.
        if (!influence.frame) {
            position += influence.position * w;
            for (int k = 0; k < 3; ++k)
                directions[k] += influence.directions[k] * w;
            continue;
        }
        const Matrix4D rotation = rotationOf(*influence.frame);
        position += influence.frame->matrix.transformPoint(influence.position) * w;
        for (int k = 0; k < 3; ++k)
            directions[k] += rotation.transformPoint(influence.directions[k]) * w;
    }
}

} // namespace Vantorel
