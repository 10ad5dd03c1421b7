/*
 * Manages the lifetime of an off-screen target and switches drawing to it and back. Until create
 * has succeeded, enable and disable only warn, because both test frameBufferName. One file-wide id
 * records where drawing goes, while each object keeps the id and device size it displaced, so
 * nested pairs must close in reverse order.
 */
#include "FrameBuffer.h"

#include "GraphicsDevice.h"
#include "Log.h"
#include "Texture.h"
#include "TextureData.h"

namespace Vantorel {

namespace {
unsigned currentFrameBufferId = 0;
} // namespace

FrameBuffer::FrameBuffer(int width, int height, int format) : width(width), height(height), format(format) {}

FrameBuffer::~FrameBuffer() {
    // Any one name is enough, so a partly created buffer is also handed to the device for
    // deletion.
    const bool holdsObjects = frameBufferName || resolveFrameBufferName || depthBufferName || secondBufferName ||
                              colorBufferName || colorTextureName;
    if (holdsObjects)
        if (GraphicsDevice* device = GraphicsDevice::current())
            device->deleteBuffer(*this);
    frameBufferName = 0;
    // The texture owns the colour texture object and frees it with itself.
    delete textureObject;
    textureObject = nullptr;
    colorTextureName = 0;
}

unsigned FrameBuffer::currentId() {
    return currentFrameBufferId;
}

bool FrameBuffer::create() {
    if (frameBufferName != 0)
        return true;
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device) {
        Log::errorf("FrameBuffer::create() : GraphicsDevice is NULL\n");
        errorText = "FrameBuffer::create() : GraphicsDevice is NULL\n";
        return false;
    }
    if (!device->createBuffer(*this)) {
        errorText = device->getError();
        return false;
    }
    // This has to follow createBuffer, since the texture wraps the colour texture name that call
    // supplies.
    auto* data = new TextureData(width, height, 4, colorTextureName);
    textureObject = new Texture("FrameBuffer", true, "Frame buffer texture", data);
    return true;
}

void FrameBuffer::enable() {
    enable(width, height);
}

void FrameBuffer::enable(int targetWidth, int targetHeight) {
    if (frameBufferName == 0) {
        Log::warningf("FrameBuffer enable object null\n");
        return;
    }
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device) {
        Log::errorf("FrameBuffer::enable : graphics device is null\n");
        return;
    }
    // The size is read before setSize replaces it, so that disable can put it back.
    savedWidth = device->getWidth();
    savedHeight = device->getHeight();
    device->setSize(targetWidth, targetHeight);
    // If buffer 3 is enabled inside buffer 2, it saves 2 here and its disable restores 2. Enabling
    // the same object again before its disable would overwrite the saved id and size.
    previousBufferId = currentFrameBufferId;
    currentFrameBufferId = frameBufferName;
    device->enable(*this);
}

void FrameBuffer::disable() {
    if (frameBufferName == 0) {
        Log::warningf("FrameBuffer disable object null\n");
        return;
    }
    GraphicsDevice* device = GraphicsDevice::current();
    if (device)
        device->disable(*this);
    // The id is restored even if the device has gone since enable, so currentId stops naming this
    // buffer.
    currentFrameBufferId = previousBufferId;
    if (!device) {
        Log::errorf("FrameBuffer::enable : graphics device is null\n");
        return;
    }
    device->setSize(savedWidth, savedHeight);
}

} // namespace Vantorel
