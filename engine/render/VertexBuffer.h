#pragma once

namespace Vantorel {

// A device buffer of interleaved vertices, uploaded once.
class VertexBuffer {
public:
    VertexBuffer() = default;
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;
    virtual ~VertexBuffer();

    // True at once when a buffer exists; false when the device hands out no name.
    bool create(int elementSize, int count, const void* data);
    void bind();
    void unbind();

    unsigned name = 0;
    unsigned count = 0;
};

} // namespace Vantorel
