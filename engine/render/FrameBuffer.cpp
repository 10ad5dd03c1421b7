#include "FrameBuffer.h"

#include "GraphicsDevice.h"
#include "Log.h"

namespace Vantorel {

FrameBuffer::FrameBuffer(int width, int height, int format) : width(width), height(height), format(format) {}

FrameBuffer::~FrameBuffer() {
    const bool holdsObjects = frameBufferName || resolveFrameBufferName || depthBufferName || secondBufferName ||
                              colorBufferName || colorTextureName;
    if (holdsObjects)
        if (GraphicsDevice* device = GraphicsDevice::current())
            device->deleteBuffer(*this);
}

bool FrameBuffer::create() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device) {
        Log::errorf("FrameBuffer::create() : GraphicsDevice is NULL\n");
        return false;
    }
    return device->createBuffer(*this);
}

void FrameBuffer::enable() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    savedWidth = device->getWidth();
    savedHeight = device->getHeight();
    device->setSize(width, height);
    device->enable(*this);
}

void FrameBuffer::disable() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->disable(*this);
    device->setSize(savedWidth, savedHeight);
}

} // namespace Vantorel
