#pragma once

#include "Str.h"

#include <cstdint>

namespace Vantorel {

class Texture;

// An off-screen target. The device creates, binds, resolves and deletes the objects named
// here; enable and disable wrap the device calls with the device size switched to the
// buffer's own and back.
class FrameBuffer {
public:
    FrameBuffer(int width, int height, int format);
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;
    virtual ~FrameBuffer();

    // Creates the device objects on the current device; false without one or on failure.
    bool create();
    void enable();
    void disable();

    Texture* textureObject = nullptr;
    unsigned frameBufferName = 0;
    unsigned depthBufferName = 0;
    unsigned secondBufferName = 0;
    unsigned colorBufferName = 0;
    unsigned colorTextureName = 0;
    unsigned resolveFrameBufferName = 0;
    std::uint16_t samples = 0;
    int width;
    int height;
    int format;
    Str name;
    // The target bound when enable ran, so that disable returns to it (passes nest).
    unsigned previousTarget = 0;

private:
    int savedWidth = 0;
    int savedHeight = 0;
};

} // namespace Vantorel
