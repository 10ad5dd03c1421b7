#pragma once

#include "Array.h"
#include "Str.h"

#include <cstdint>

namespace Vantorel {

// The primitive kind of a draw: 1 points, 2 lines, 3 line strip, 4 line loop, 5 triangles,
// 6 triangle strip, 7 triangle fan, 8 quads, 9 quad strip, 10 polygon; other codes are invalid.
struct RasterPipeline {
    int code = 0;
    constexpr RasterPipeline() = default;
    constexpr RasterPipeline(int code) : code(code) {}
    constexpr bool valid() const { return code >= 1 && code <= 10; }
};

// How each side of a polygon is drawn: 0 culled, 1 filled, 2 outlined, 3 points.
struct RasterMode {
    int front = 0;
    int back = 0;
};

constexpr RasterMode storeIntPair(int a, int b) {
    return RasterMode{a, b};
}

// 0 not yet set, 1 off, 2 alpha, 3 additive, 4 zero, 5 premultiplied alpha.
struct BlendMode {
    int code = 0;
    constexpr BlendMode() = default;
    constexpr BlendMode(int code) : code(code) {}
};

// Bytes per pixel of an engine pixel-format code: 3 for 1 and 3, 4 for 2 and 4, 1 for 5 to 12.
constexpr int pixelFormatChannels(int code) {
    if (code == 1 || code == 3)
        return 3;
    if (code == 2 || code == 4)
        return 4;
    if (code >= 5 && code <= 12)
        return 1;
    return 0;
}

// The vertex-buffer and index-buffer names of an indexed geometry.
struct BufferPair {
    unsigned vertexBuffer = 0;
    unsigned indexBuffer = 0;
};

// The device's own record of one uploaded texture, owned by its TextureData.
class GDTextureData {
public:
    virtual ~GDTextureData() = default;
};

// Draw counters; they only grow. Nothing in the program reads them back, tests do.
class GraphicStats {
public:
    GraphicStats() { bindsPerTexture.resize(2048); }
    virtual ~GraphicStats() = default;

    std::uint32_t materialEnables = 0;
    std::uint32_t textureBytes = 0;
    std::uint32_t textureBinds = 0;
    std::uint32_t textureFirstBinds = 0;
    std::uint32_t textureUploads = 0;
    std::uint32_t textureUploadBytes = 0;
    std::uint32_t spare = 0;
    std::uint32_t polygons = 0;
    std::uint32_t vertices = 0;
    std::uint32_t triangles = 0;
    std::uint32_t quads = 0;
    std::uint32_t points = 0;
    std::uint32_t lines = 0;
    std::uint32_t objects = 0;
    std::uint32_t arrayDraws = 0;
    std::uint32_t bufferElementDraws = 0;
    // Binds per texture name, for names below 2048.
    Array<int> bindsPerTexture;
};

struct GraphicPlatform {
    Str name;
    std::uint16_t capabilities = 0;
};

} // namespace Vantorel
