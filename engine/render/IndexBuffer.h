#pragma once

#include "GraphicsTypes.h"

#include <cstdint>

namespace Vantorel {

class Material;

// A device buffer of 16- or 32-bit indices into a bound vertex buffer, drawn with one
// material.
class IndexBuffer {
public:
    IndexBuffer() = default;
    IndexBuffer(const IndexBuffer&) = delete;
    IndexBuffer& operator=(const IndexBuffer&) = delete;
    virtual ~IndexBuffer();

    // The counts are 32-bit: a 16-bit index buffer may hold more than 65,535 indices.
    bool create16(int stride, unsigned count, const unsigned short* indices, RasterPipeline pipeline);
    bool create32(int stride, unsigned count, const unsigned* indices, RasterPipeline pipeline);
    void bind();
    void draw16(RasterPipeline pipeline, int count);
    void draw32(RasterPipeline pipeline, int count);
    void unbind();

    unsigned name = 0;
    Material* material = nullptr;
    int stride = 0;
    int wide = 0;
    unsigned count16 = 0;
    unsigned count32 = 0;
    RasterPipeline pipeline;
    std::uint8_t positionOffset = 0;
    std::uint8_t normalOffset = 12;
    std::uint8_t texCoordOffset = 48;

private:
    bool create(int stride, int bytes, const void* indices, RasterPipeline pipeline);
};

} // namespace Vantorel
