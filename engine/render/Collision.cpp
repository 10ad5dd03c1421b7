#include "Collision.h"

namespace Vantorel {

Collision::Collision(const Vector3D& from, const Vector3D& to) : origin(from), position(from), target(to) {
    classifyPlane();
}

Collision::Collision(const Vector3D& from) : origin(from), position(from) {
    classifyPlane();
}

void Collision::classifyPlane() {
    plane.normal = Vector3D(0.0f, 0.0f, 1.0f);
    plane.classifyNormal();
}

} // namespace Vantorel
