#pragma once

#include "Str.h"

#include <cstdint>

namespace Vantorel {

class Texture;

// An off-screen target. The device creates, binds, resolves and deletes the objects named
// here; enable and disable wrap the device calls with the device size switched to the
// buffer's own and back. Enables and disables pair up and may nest.
class FrameBuffer {
public:
    FrameBuffer(int width, int height, int format);
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;
    virtual ~FrameBuffer();

    // Creates the device objects on the current device and the colour texture over them; true
    // at once when already created, false with the device's reason in errorText on failure.
    bool create();
    void enable();
    void enable(int width, int height);
    void disable();

    // The buffer id that drawing goes to, as the enables and disables left it; 0 is the window.
    static unsigned currentId();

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
    Str errorText;
    Str name;
    // The device's own record of the target bound when it enabled this buffer (a GL name,
    // the host's buffer for the window), so that its disable returns there.
    unsigned previousTarget = 0;
    // The current buffer id when enable ran, restored by disable.
    unsigned previousBufferId = 0;

private:
    int savedWidth = 0;
    int savedHeight = 0;
};

} // namespace Vantorel
