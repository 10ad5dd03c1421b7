#pragma once

#include "Plane.h"
#include "TimeUnit.h"
#include "Vector3D.h"

#include <cfloat>
#include <cstdint>

namespace Vantorel {

class Face;
class FaceGroup;
class Material;
class Model;

// One hit query against a model: the segment (or swept ellipsoid) goes in, the nearest hit
// comes out. Scene model nodes make one per model and keep the best.
class Collision {
public:
    // Segment from origin to target.
    Collision(const Vector3D& origin, const Vector3D& target);
    // Origin only; the target stays zero.
    explicit Collision(const Vector3D& origin);
    virtual ~Collision() = default;

    Stopwatch timer;
    Vector3D worldHit;
    Vector3D hitPoint;
    Vector3D hitNormal;
    Plane plane;
    Vector3D contact;
    Model* model = nullptr;
    std::int32_t faceIndex = -1;
    std::int32_t faceGroupIndex = -1;
    Face* face = nullptr;
    FaceGroup* faceGroup = nullptr;
    Vector3D origin;
    Vector3D position;
    Vector3D target;
    std::int32_t hitCount = 0;
    float distance = FLT_MAX;
    Vector3D radii;
    // 0 segment (ray), 2 ellipsoid.
    std::int32_t kind = 0;
    std::int32_t reserved = 0;
    Material* material = nullptr;

private:
    void classifyPlane();
};

} // namespace Vantorel
