#include "GraphicsDevice.h"
#include "IndexBuffer.h"
#include "VertexBuffer.h"

#include <cstdint>

namespace Vantorel {

namespace {

// Buffers are deleted through the current device; a name of 0 makes no call.
void releaseBuffer(unsigned& name) {
    if (name != 0)
        if (GraphicsDevice* device = GraphicsDevice::current())
            device->deleteBufferObject(name);
    name = 0;
}

// Generates a buffer name on the current device and uploads the bytes into it, leaving
// nothing bound; false when the device hands out no name.
bool fillNewBuffer(unsigned& name, bool indices, int bytes, const void* data) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return false;
    device->genBufferObject(name);
    if (name == 0)
        return false;
    if (indices) {
        device->bindIndexBuffer(name);
        device->uploadIndexBuffer(bytes, data);
        device->bindIndexBuffer(0);
    } else {
        device->bindVertexBuffer(name);
        device->uploadVertexBuffer(bytes, data);
        device->bindVertexBuffer(0);
    }
    return true;
}

} // namespace

VertexBuffer::~VertexBuffer() {
    releaseBuffer(name);
}

bool VertexBuffer::create(int elementSize, int n, const void* data) {
    if (name != 0)
        return true;
    if (!fillNewBuffer(name, false, elementSize * n, data))
        return false;
    count = unsigned(n);
    return true;
}

void VertexBuffer::bind() {
    if (GraphicsDevice* device = GraphicsDevice::current())
        device->bindVertexBuffer(name);
}

void VertexBuffer::unbind() {
    if (GraphicsDevice* device = GraphicsDevice::current())
        device->bindVertexBuffer(0);
}

IndexBuffer::~IndexBuffer() {
    releaseBuffer(name);
}

bool IndexBuffer::create(int vertexStride, int bytes, const void* indices, RasterPipeline kind) {
    if (!fillNewBuffer(name, true, bytes, indices))
        return false;
    stride = vertexStride;
    pipeline = kind;
    return true;
}

bool IndexBuffer::create16(int vertexStride, unsigned n, const unsigned short* indices, RasterPipeline kind) {
    if (name != 0)
        return true;
    if (!create(vertexStride, int(n * 2), indices, kind))
        return false;
    count16 = n;
    return true;
}

bool IndexBuffer::create32(int vertexStride, unsigned n, const unsigned* indices, RasterPipeline kind) {
    if (name != 0)
        return true;
    if (!create(vertexStride, int(n * 4), indices, kind))
        return false;
    count32 = n;
    return true;
}

namespace {
const void* offsetPointer(unsigned offset) {
    return reinterpret_cast<const void*>(std::uintptr_t(offset));
}
} // namespace

void IndexBuffer::bind() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->enableVertexPointer(stride, offsetPointer(positionOffset));
    device->enableNormalPointer(stride, offsetPointer(normalOffset));
    device->enableTexCoordPointer(0, stride, offsetPointer(texCoordOffset));
    device->bindIndexBuffer(name);
}

void IndexBuffer::draw16(RasterPipeline kind, int n) {
    if (GraphicsDevice* device = GraphicsDevice::current())
        device->drawIndexedUShort(kind, n);
}

void IndexBuffer::draw32(RasterPipeline kind, int n) {
    if (GraphicsDevice* device = GraphicsDevice::current())
        device->drawIndexedUInt(kind, n);
}

void IndexBuffer::unbind() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->bindIndexBuffer(0);
    device->disableTexCoordPointer(0);
    device->disableNormalPointer();
    device->disableVertexPointer();
}

} // namespace Vantorel
