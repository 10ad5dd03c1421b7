#include "BoneTrack.h"

#include <cmath>

namespace Vantorel {

void BoneTrack::setFrame(float time) {
    const int n = keys.getNumElements();
    if (n < 1)
        return;
    if (!std::isfinite(time))
        time = 0.0f;
    const double whole = std::floor(double(time));
    const float f = float(double(time) - whole);
    int current = int(std::fmod(whole, double(n)));
    if (current < 0)
        current += n;
    const int following = current + 1 < n ? current + 1 : 0;
    const BoneFrameData& a = keys.getData()[current];
    const BoneFrameData& b = keys.getData()[following];
    rotation = Quaternion::slerp(a.rotation, b.rotation, f);
    position = Vector3D((1 - f) * a.position[0] + f * b.position[0], (1 - f) * a.position[1] + f * b.position[1],
                        (1 - f) * a.position[2] + f * b.position[2]);
    matrix.setRotation(rotation);
    matrix.setTranslation(position);
}

} // namespace Vantorel
