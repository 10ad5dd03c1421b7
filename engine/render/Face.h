#pragma once

#include "Array.h"
#include "Vector3D.h"

#include <cstdint>

namespace Vantorel {

class File;
class Material;

// One polygon of a mesh that keeps its topology: index lists per corner, its normal and its
// plane (a·x + b·y + c·z = d). Not polymorphic and without padding holes: a large mesh keeps
// millions side by side.
class Face {
public:
    Face();
    Face(const Face& other);
    Face& operator=(const Face& other);
    ~Face();

    // The point where the segment from p0 to p1 crosses the face's plane.
    bool intersectSegment(Vector3D& out, const Vector3D& p0, const Vector3D& p1) const;
    bool saveBin(File& file) const;
    // The material name is read and dropped: the mesh binds materials itself.
    bool loadBin(File& file);

    void clear();
    void setNormal(const Vector3D& value) { normalValue = value; }
    const Vector3D& normal() const { return normalValue; }
    void setPlane(float a, float b, float c, float d);
    const float* plane() const { return planeValue; }
    void setLit(std::uint8_t flag) { litFlag = flag; }
    std::uint8_t lit() const { return litFlag; }
    Material* material() const { return materialValue; }
    void setMaterial(Material* value) { materialValue = value; }

    Array<int> vertexIndices;
    Array<int> edgeIndices;
    Array<int> normalIndices;
    Array<int> texCoordIndices;
    Array<int> extraIndices;

private:
    Vector3D normalValue;
    std::int32_t reserved = -1;
    float planeValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Material* materialValue = nullptr;
    std::uint8_t litFlag = 0;
};

// One edge between two faces (28 bytes, also its element layout inside an array record).
// The padding is zeroed so that files written from equal edges are equal.
struct Edge {
    std::int32_t vertices[2] = {-1, -1};
    std::int32_t faces[2] = {-1, -1};
    std::uint8_t flag = 0;
    std::uint8_t padding[3] = {0, 0, 0};
    std::int32_t nextEdges[2] = {-1, -1};

    Edge() = default;
    Edge(int firstVertex, int secondVertex, int firstFace, int secondFace)
        : vertices{firstVertex, secondVertex}, faces{firstFace, secondFace} {}

    // 0 for the first face, 1 for the second, -1 for any other.
    int side(int face) const { return face == faces[0] ? 0 : (face == faces[1] ? 1 : -1); }
    std::int32_t& vertex(int i) { return vertices[i & 1]; }
    std::int32_t& face(int i) { return faces[i & 1]; }
    std::int32_t& nextEdge(int i) { return nextEdges[i & 1]; }
    void setFlag(std::uint8_t value) { flag = value; }
};
static_assert(sizeof(Edge) == 28, "Edge is stored as 28 raw bytes");

// Barycentric test of p against the triangle a, b, c; degenerate triangles (a side shorter
// than 0.01) contain nothing.
bool inTriangle(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& p);

} // namespace Vantorel
