#pragma once

#include "Vector3D.h"

namespace Vantorel {

class Frame;

// One frame's pull on a skinned mesh point: the point's position and direction vectors in
// the frame's space and the weight of that frame.
class SkinInfluence {
public:
    SkinInfluence() = default;
    SkinInfluence(const Vector3D& position, const Vector3D& direction1, const Vector3D& direction2,
                  const Vector3D& direction3, Frame* frame, float weight, int index)
        : position(position), directions{direction1, direction2, direction3}, frame(frame),
          influenceWeight(weight), influenceIndex(index) {}

    float weight() const { return influenceWeight; }
    int index() const { return influenceIndex; }

    Vector3D position;
    Vector3D directions[3];
    // Not owned; null when the influence is not bound to a frame.
    Frame* frame = nullptr;

private:
    float influenceWeight = 0.0f;
    int influenceIndex = 0;
};

} // namespace Vantorel
