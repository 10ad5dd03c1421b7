#pragma once

#include "Str.h"

namespace Vantorel {

// One named stream of per-vertex data, pointing into a vertex array it does not own.
// Semantic: 0 position, 1 normal, 2 texture coordinates, 3 colour, 4 edge flag, 5 and 6
// position from the attribute's device buffer.
class VertexAttribute {
public:
    virtual ~VertexAttribute() = default;

    Str name;
    Str description;
    unsigned char flag = 0;
    int semantic = 0;
    int components = 3;
    // Device data-type code: 2 is 32-bit float, 4 unsigned byte.
    int type = 2;
    int stride = 0;
    const void* data = nullptr;
    int layer = 0;
    int reserved = 0;
    // The device's own code for type.
    int deviceFormat = 0;
    unsigned bufferId = 0;
    int dataSize = 0;
    int bufferOffset = 0;
};

} // namespace Vantorel
