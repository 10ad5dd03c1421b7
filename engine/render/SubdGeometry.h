#pragma once

#include "Array.h"
#include "BitSet.h"
#include "FaceGroup.h"
#include "List.h"
#include "Vector2D.h"
#include "Vector4D.h"
#include "Vertex.h"

#include <cstdint>

namespace Vantorel {

// Element records of a mesh prepared for subdivision, each with its computed vertex. Their
// bytes are also their layout inside array records, so no field may move.
struct SubdFace {
    std::int32_t first = 0;
    std::int32_t second = -1;
    Vertex vertex;
    std::int32_t last = -1;
};
struct SubdVertex {
    std::int32_t index = -1;
    std::uint8_t padding[4] = {0, 0, 0, 0};
    Vertex vertex;
};
struct SubdEdge {
    std::int32_t first = 0;
    std::int32_t links[6] = {-1, -1, -1, -1, -1, -1};
    Vertex vertex;
    std::int32_t last = -1;
};
struct SubdTex {
    Vector2D first;
    Vector2D second;
    std::int32_t links[2] = {-1, -1};
};
static_assert(sizeof(SubdFace) == 92 && sizeof(SubdVertex) == 88 && sizeof(SubdEdge) == 112 && sizeof(SubdTex) == 24,
              "subdivision records are stored raw in array records");

// The container of one mesh prepared for subdivision. The computation that fills it is not
// part of the engine; the engine reads only the second vertex array and the three pointer
// lists (for the selection). Held by value in a model's list.
class SubdGeometry final {
public:
    SubdGeometry();

    virtual Array<MaterialGroup*>& materialGroups() { return materialGroupArray; }

    Array<SubdFace> faces;
    Array<SubdVertex> vertices;
    Array<SubdEdge> edges;
    Array<SubdTex> texturePoints;
    Array<MaterialGroup*> materialGroupArray;
    Array<Vertex> firstVertices;
    Array<std::int32_t> firstCompanion;
    Array<Vertex> secondVertices;
    // One per element of the second vertex array: the kind-3 pointers of the selection.
    Array<Vector4D*> secondPointers;
    Array<void*> kind2Pointers;
    Array<void*> kind1Pointers;
    Array<Vector2D> textureCoordinates;
    BitSet firstFlags;
    BitSet secondFlags;
    Array<std::int32_t> indexList;
    List<int> list;
    std::int32_t level = 0;
};

} // namespace Vantorel
