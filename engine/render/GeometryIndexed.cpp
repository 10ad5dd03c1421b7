/*
 * Draws indexed geometry from client memory or from device buffers, depending on whether a buffer
 * pair exists. Setting the indices stores the list, notes whether it is one consecutive run,
 * rebuilds the typed copy and, if there is a buffer pair, uploads that copy again. Rendering then
 * takes the buffered path when both the pair and a device are present, and the client path
 * otherwise.
 */
#include "GeometryIndexed.h"

#include "ArrayType.h"
#include "GraphicsDevice.h"
#include "Log.h"
#include "Material.h"
#include "VertexAttribute.h"

#include <cstdint>
#include <cstdio>

namespace Vantorel {

namespace {

// The graphics API takes buffer offsets through its pointer parameters; going through intptr_t
// matches the integer to pointer width before the cast.
const void* offsetPointer(int offset) {
    return reinterpret_cast<const void*>(std::intptr_t(offset));
}

} // namespace

GeometryIndexed::GeometryIndexed(RasterPipeline primitive, bool withBuffers)
    : Geometry(primitive, RasterMode{1, 0}) {
    if (withBuffers)
        buffers = new BufferPair();
}

GeometryIndexed::~GeometryIndexed() {
    // Only an index buffer name generated here is released. A name put into the pair from outside,
    // and the vertex buffer name, are left alone.
    if (buffers && ownsIndexBuffer && buffers->indexBuffer)
        if (GraphicsDevice* device = GraphicsDevice::current())
            device->deleteBufferObject(buffers->indexBuffer);
    delete typed;
    delete buffers;
}

BufferPair* GeometryIndexed::ensureBufferIds() {
    if (!buffers)
        buffers = new BufferPair();
    return buffers;
}

void GeometryIndexed::setIndices(const Array<int>& indices) {
    // The other overloads may end up here with indexList itself, which then needs no copy.
    if (&indices != &indexList)
        indexList = indices;
    sequential = true;
    const int* values = indexList.getData();
    // The list 4, 5, 6 is sequential and 4, 6, 7 is not; empty and single-element lists count as
    // sequential. The sum is done in 64 bits because adding 1 to the largest int would overflow.
    for (int k = 1; k < indexList.getNumElements(); ++k)
        if (std::int64_t(values[k]) != std::int64_t(values[k - 1]) + 1) {
            sequential = false;
            break;
        }
    delete typed;
    typed = makeTypedIndices(indexList);
    if (buffers)
        createBufferIndex();
}

void GeometryIndexed::setIndices(Array<int>&& indices) {
    if (&indices != &indexList)
        indexList = std::move(indices);
    // The argument is a named object, so this picks the const reference overload, which sees its
    // own list and goes on to the scan and the typed copy.
    setIndices(indexList);
}

void GeometryIndexed::setIndices(const List<int>& indices) {
    Array<int> copy;
    copy.resize(indices.getCount());
    for (int value : indices)
        copy.append(value);
    setIndices(copy);
}

void GeometryIndexed::createBufferIndex() {
    // The pair is created before the type check, so even a call that fails below leaves
    // hasBuffers() true and moves render() to the buffered path.
    ensureBufferIds();
    const int code = typed ? typed->typeCode() : 0;
    if (code < 1 || code > 3) {
        Log::errorf("GeometryIndexed::createBufferIndex() invalid type to create index buffer\n");
        return;
    }
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    // The buffered draw binds this name; without one the upload would land nowhere.
    if (!buffers->indexBuffer) {
        device->genBufferObject(buffers->indexBuffer);
        ownsIndexBuffer = buffers->indexBuffer != 0;
    }
    const int n = typed->count();
    device->bindIndexBuffer(buffers->indexBuffer);
    std::printf("creatIndexBuffer (%d) with %d elements of size %d\n", int(buffers->indexBuffer), n, n);
    Log::infof("creatIndexBuffer (%d) with %d elements of size %d\n", int(buffers->indexBuffer), n, n);
    Log::debugf("creatIndexBuffer (%d) with %d elements of size %d\n", int(buffers->indexBuffer), n, n);
    // The size is in bytes: six indices of two bytes each upload 12.
    device->uploadIndexBuffer(n * typed->elementSize(), typed->data());
    // Unbinding matters because, while an index buffer is bound, OpenGL reads the index pointer of
    // a client-memory draw as an offset into it.
    device->bindIndexBuffer(0);
    // One line per index would flood standard output for large meshes: debug channel only.
    const auto* bytes = static_cast<const std::uint8_t*>(typed->data());
    for (int k = 0; k < n; ++k) {
        const int value = indexList.getData()[k];
        Log::debugf(" index[%d] = %d == %d == %d\n", k, int(bytes[k]), value, int(std::uint16_t(value)));
    }
}

// Semantic 2 is the texture stream, left out when the material has no textures. Enabling and
// disabling both ask this, so the two stay matched.
bool GeometryIndexed::takesPart(const VertexAttribute* attribute, bool hasTextures) const {
    return attribute && (attribute->semantic != 2 || hasTextures);
}

void GeometryIndexed::drawUnbuffered() {
    GraphicsDevice* device = GraphicsDevice::current();
    const int n = indexList.getNumElements();
    // The empty check must come before the read of element 0 below.
    if (!device || n == 0)
        return;
    // For 4, 5, 6 this draws three vertices starting at vertex 4 and needs no index data.
    if (sequential)
        device->drawArrays(primitiveValue, indexList.getData()[0], n);
    else if (typed)
        typed->draw(primitiveValue);
    else
        device->drawElements(primitiveValue, indexList);
}

void GeometryIndexed::render() {
    if (!drawableValue)
        return;
    const bool hasTextures = materialValue && materialValue->textureCount() > 0;
    for (VertexAttribute* attribute : attributeList)
        if (!attribute)
            Log::debugf("vatt is null\n");
    enableMaterial();
    GraphicsDevice* device = GraphicsDevice::current();
    // A pair without a device falls to the client path, where drawUnbuffered() returns without
    // drawing.
    if (buffers && device) {
        device->bindVertexBuffer(buffers->vertexBuffer);
        for (VertexAttribute* attribute : attributeList) {
            if (!takesPart(attribute, hasTextures))
                continue;
            // With a vertex buffer bound the array pointers are offsets into it.
            const void* clientData = attribute->data;
            // data is borrowed for the call: a bufferOffset of 24 is passed as pointer value 24.
            // The client pointer must be put back afterwards, since client-memory draws and
            // saveBin() read it.
            attribute->data = offsetPointer(attribute->bufferOffset);
            switch (attribute->semantic) {
            case 0:
            case 5: device->enableVertexArray(*attribute); break;
            case 1: device->enableNormalArray(*attribute); break;
            case 2: device->enableTextureArray(*attribute); break;
            default: Log::errorf("unkown type for (buffered) vertexAttribute"); break;
            }
            attribute->data = clientData;
        }
        device->bindIndexBuffer(buffers->indexBuffer);
        // The sequential shortcut is not used here; a buffered draw goes through the typed
        // indices.
        if (typed && indexList.getNumElements() > 0)
            typed->drawBound(primitiveValue);
        device->bindIndexBuffer(0);
        device->bindVertexBuffer(0);
    } else {
        for (VertexAttribute* attribute : attributeList)
            if (takesPart(attribute, hasTextures))
                attribute->enable();
        drawUnbuffered();
    }
    for (VertexAttribute* attribute : attributeList)
        if (takesPart(attribute, hasTextures))
            attribute->disable();
    disableMaterial();
}

// Draws from client memory even when buffers exist, without the material or the drawable check.
void GeometryIndexed::renderAttribute(int semantic) {
    VertexAttribute* chosen = attribute(semantic);
    if (!chosen)
        return;
    chosen->enable();
    drawUnbuffered();
    chosen->disable();
}

} // namespace Vantorel
