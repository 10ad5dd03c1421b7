#pragma once

#include "Model.h"

namespace Vantorel {

// The floor of 3D scenes: lines in the XZ plane, drawn immediately (no geometry).
class Grid : public Model {
public:
    Grid(float sizeX, float sizeZ, int divisionsX, int divisionsZ);

    void render() override;

    void setColor(const Color& color) { colorValue = color; }
    void setLineWidth(float width) { lineWidth = width; }

private:
    float sizeX;
    float sizeZ;
    int divisionsX;
    int divisionsZ;
    float lineWidth = 0.5f;
    Color colorValue{0.25f, 0.25f, 0.25f, 1.0f};
};

} // namespace Vantorel
