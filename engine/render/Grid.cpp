#include "Grid.h"

#include "GraphicsDevice.h"

namespace Vantorel {

namespace {

// Line i of a run from -half in steps of size / divisions: each position is computed from
// its index, so no line is lost to rounding and 0 (or a negative count) gives the one line at
// -half without dividing by zero.
float linePosition(float half, float size, int divisions, int i) {
    return i == 0 ? -half : -half + float(i) * (size / float(divisions));
}

} // namespace

Grid::Grid(float x, float z, int dx, int dz) : Model(0, ""), sizeX(x), sizeZ(z), divisionsX(dx), divisionsZ(dz) {}

void Grid::render() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->enableDepthTest();
    const BlendMode previous = device->currentBlendMode();
    device->enableBlend();
    device->setLineSmooth(true);
    device->disableLighting();
    Color line = colorValue;
    line.a = 0.5f;
    const float hx = sizeX * 0.5f, hz = sizeZ * 0.5f;
    const int linesX = divisionsX < 0 ? 0 : divisionsX;
    const int linesZ = divisionsZ < 0 ? 0 : divisionsZ;
    for (int i = 0; i <= linesX; ++i) {
        const float x = linePosition(hx, sizeX, linesX, i);
        device->DrawLine(Vector3D(x, 0, -hz), Vector3D(x, 0, hz), line, lineWidth);
    }
    for (int i = 0; i <= linesZ; ++i) {
        const float z = linePosition(hz, sizeZ, linesZ, i);
        device->DrawLine(Vector3D(-hx, 0, z), Vector3D(hx, 0, z), line, lineWidth);
    }
    device->setLineSmooth(false);
    device->setColor(Color(1, 1, 1, 1));
    device->setBlendMode(previous);
    device->enableLighting();
}

} // namespace Vantorel
