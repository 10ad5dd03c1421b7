// The OpenGL device's buffer objects. Every operation checks its entry points: on a driver
// without buffer objects they do nothing and hand out name 0.
#include "GraphicsDeviceOpenGL.h"

#include "GLEntryPoints.h"
#include "Log.h"
#include "VertexAttribute.h"

#include <cstdint>
#include <cstdio>

namespace Vantorel {

namespace {

bool buffersOffered() {
    return gl::genBuffers && gl::bindBuffer && gl::bufferData && gl::deleteBuffers;
}

void deleteName(unsigned& name) {
    if (name && gl::deleteBuffers) {
        GLuint id = name;
        gl::deleteBuffers(1, &id);
    }
    name = 0;
}

unsigned generate() {
    GLuint id = 0;
    if (gl::genBuffers)
        gl::genBuffers(1, &id);
    return id;
}

void bindOn(GLenum target, unsigned name) {
    if (gl::bindBuffer)
        gl::bindBuffer(target, name);
}

void fill(GLenum target, int bytes, const void* data, GLenum usage) {
    if (gl::bufferData)
        gl::bufferData(target, bytes, data, usage);
}

const void* offsetPointer(int offset) {
    return reinterpret_cast<const void*>(std::intptr_t(offset));
}

} // namespace

void GraphicsDeviceOpenGL::deleteBufferPair(BufferPair& pair) {
    deleteName(pair.vertexBuffer);
    deleteName(pair.indexBuffer);
}

void GraphicsDeviceOpenGL::deleteBufferObject(unsigned name) {
    deleteName(name);
}

void GraphicsDeviceOpenGL::deleteAttributeBuffer(VertexAttribute& attribute) {
    deleteName(attribute.bufferId);
}

void GraphicsDeviceOpenGL::genBufferPair(BufferPair& pair) {
    pair.vertexBuffer = generate();
    pair.indexBuffer = generate();
}

void GraphicsDeviceOpenGL::genBufferObject(unsigned& out) {
    out = generate();
}

void GraphicsDeviceOpenGL::createAttributeBuffer(VertexAttribute& attribute) {
    if (!buffersOffered())
        return;
    attribute.bufferId = generate();
    bindOn(GL_ELEMENT_ARRAY_BUFFER, attribute.bufferId);
    fill(GL_ELEMENT_ARRAY_BUFFER, attribute.dataSize, attribute.data, GL_STATIC_DRAW);
    bindOn(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GraphicsDeviceOpenGL::enableAttributeBuffer(VertexAttribute& attribute) {
    if (!buffersOffered())
        return;
    bindOn(GL_ARRAY_BUFFER, attribute.bufferId);
    glVertexPointer(attribute.components, GLenum(attribute.deviceFormat), attribute.stride,
                    offsetPointer(attribute.bufferOffset));
    glEnableClientState(GL_VERTEX_ARRAY);
}

void GraphicsDeviceOpenGL::disableAttributeBuffer() { glDisableClientState(GL_VERTEX_ARRAY); }
void GraphicsDeviceOpenGL::bindElementBuffer(unsigned name) { bindOn(GL_ELEMENT_ARRAY_BUFFER, name); }
void GraphicsDeviceOpenGL::bindIndexBuffer(unsigned name) { bindOn(GL_ELEMENT_ARRAY_BUFFER, name); }
void GraphicsDeviceOpenGL::bindVertexBuffer(unsigned name) { bindOn(GL_ARRAY_BUFFER, name); }

void GraphicsDeviceOpenGL::uploadVertexBuffer(int bytes, const void* data) {
    fill(GL_ARRAY_BUFFER, bytes, data, GL_STATIC_DRAW);
}

void GraphicsDeviceOpenGL::uploadIndexBuffer(int bytes, const void* data) {
    fill(GL_ELEMENT_ARRAY_BUFFER, bytes, data, GL_STATIC_DRAW);
}

// Draws from the bound index buffer at offset 0. The count stays whole: the indices may be
// narrow, their number need not be.
void GraphicsDeviceOpenGL::drawBoundIndices(RasterPipeline pipeline, int count, unsigned type) {
    if (!buffersOffered())
        return;
    countPrimitives(pipeline, count);
    stats.bufferElementDraws += 1;
    stats.vertices += std::uint32_t(count);
    glDrawElements(primitiveOr(pipeline, GL_TRIANGLE_STRIP), count, type, nullptr);
}

void GraphicsDeviceOpenGL::drawIndexedUInt(RasterPipeline pipeline, int count) {
    drawBoundIndices(pipeline, count, GL_UNSIGNED_INT);
}

void GraphicsDeviceOpenGL::drawIndexedUShort(RasterPipeline pipeline, int count) {
    drawBoundIndices(pipeline, count, GL_UNSIGNED_SHORT);
}

void GraphicsDeviceOpenGL::drawIndexedUByte(RasterPipeline pipeline, int count) {
    drawBoundIndices(pipeline, count, GL_UNSIGNED_BYTE);
}

void GraphicsDeviceOpenGL::drawTrianglesUShort(int count) {
    if (buffersOffered())
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, nullptr);
}

namespace {

unsigned createFilled(GLenum target, int bytes, const void* data, GLenum usage, bool unbind) {
    if (!buffersOffered())
        return 0;
    const unsigned name = generate();
    bindOn(target, name);
    fill(target, bytes, data, usage);
    if (unbind)
        bindOn(target, 0);
    return name;
}

} // namespace

unsigned GraphicsDeviceOpenGL::createBufferObject(unsigned target, int bytes, const void* data) {
    std::printf("Creating Buffer Object (%d bytes)...\n", bytes);
    return createFilled(target, bytes, data, GL_STATIC_DRAW, true);
}

unsigned GraphicsDeviceOpenGL::createVertexArrayBuffer(int bytes, const void* data) {
    std::printf("Creating Vertex Array Buffer (%d bytes)...\n", bytes);
    return createFilled(GL_ARRAY_BUFFER, bytes, data, GL_DYNAMIC_DRAW, true);
}

// The index buffer stays bound.
unsigned GraphicsDeviceOpenGL::createIndexArrayBuffer(int bytes, const void* data) {
    return createFilled(GL_ELEMENT_ARRAY_BUFFER, bytes, data, GL_STATIC_DRAW, false);
}

void GraphicsDeviceOpenGL::enableNormalPointer(int stride, const void* pointer) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, stride, pointer);
}

void GraphicsDeviceOpenGL::disableNormalPointer() { glDisableClientState(GL_NORMAL_ARRAY); }

} // namespace Vantorel
