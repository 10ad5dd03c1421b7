/*
 * Copies, clears, stores and loads one polygon, and tests segments against its plane and points
 * against a triangle. Saving and loading walk the same fields in the same order, so a change to
 * one record needs the same change in the other. The plane starts as four zeros, and until
 * setPlane or a load fills it no segment counts as crossing.
 */
#include "Face.h"

#include "BinaryRecord.h"
#include "Material.h"

#include <cstring>

namespace Vantorel {

Face::Face() = default;

Face::Face(const Face& other) {
    *this = other;
}

Face::~Face() = default;

Face& Face::operator=(const Face& other) {
    if (this == &other)
        return *this;
    clear();
    vertexIndices = other.vertexIndices;
    edgeIndices = other.edgeIndices;
    normalIndices = other.normalIndices;
    texCoordIndices = other.texCoordIndices;
    extraIndices = other.extraIndices;
    normalValue = other.normalValue;
    reserved = other.reserved;
    std::memcpy(planeValue, other.planeValue, sizeof(planeValue));
    // The copy shares the Material pointer; neither clear nor the destructor deletes it.
    materialValue = other.materialValue;
    litFlag = other.litFlag;
    return *this;
}

void Face::clear() {
    vertexIndices.resize(0);
    edgeIndices.resize(0);
    normalIndices.resize(0);
    texCoordIndices.resize(0);
    materialValue = nullptr;
}

void Face::setPlane(float a, float b, float c, float d) {
    planeValue[0] = a;
    planeValue[1] = b;
    planeValue[2] = c;
    planeValue[3] = d;
}

bool Face::intersectSegment(Vector3D& out, const Vector3D& p0, const Vector3D& p1) const {
    const Vector3D n(planeValue[0], planeValue[1], planeValue[2]);
    const float s0 = n.dot(p0) - planeValue[3];
    const float s1 = n.dot(p1) - planeValue[3];
    // A segment lying in the plane has both distances at 0 and is refused here, before n.dot(d)
    // would divide by zero. With s0 = 1 and s1 = -3, t is -1 / -4 = 0.25.
    if ((s0 > 0.0001f && s1 > 0.0001f) || (s0 < 0.0001f && s1 < 0.0001f))
        return false;
    const Vector3D d = p1 - p0;
    const float t = -s0 / n.dot(d);
    out = p0 + d * t;
    return true;
}

bool Face::saveBin(File& file) const {
    const Str name = materialValue ? materialValue->name() : Str();
    return record::writeArray(file, vertexIndices) && record::writeArray(file, edgeIndices)
        && record::writeArray(file, normalIndices) && record::writeArray(file, texCoordIndices)
        && record::write(file, normalValue) && record::write(file, reserved)
        && record::write(file, planeValue) && record::writeString(file, name)
        && record::write(file, litFlag);
}

bool Face::loadBin(File& file) {
    clear();
    Str materialName;
    return record::readArray(file, vertexIndices) && record::readArray(file, edgeIndices)
        && record::readArray(file, normalIndices) && record::readArray(file, texCoordIndices)
        && record::read(file, normalValue) && record::read(file, reserved)
        && record::read(file, planeValue) && record::readString(file, materialName)
        && record::read(file, litFlag);
}

bool inTriangle(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& p) {
    const Vector3D u = b - a;
    const Vector3D v = c - a;
    const Vector3D w = p - a;
    if (u.length() < 0.01f || v.length() < 0.01f)
        return false;
    const float uu = u.dot(u), vv = v.dot(v), uv = u.dot(v), wu = w.dot(u), wv = w.dot(v);
    // Only dot products with the two sides are used, so the height of p above the plane drops out.
    // For sides (1,0,0) and (0,1,0) and w = (0.25,0.25,0), d = -1 and s = t = 0.25, which is
    // inside.
    const float d = uv * uv - uu * vv;
    if (d == 0.0f)
        return false;
    const float s = (uv * wv - vv * wu) / d;
    if (s < 0.0f || s > 1.0f)
        return false;
    const float t = (uv * wu - uu * wv) / d;
    return t >= 0.0f && s + t <= 1.0f;
}

} // namespace Vantorel
