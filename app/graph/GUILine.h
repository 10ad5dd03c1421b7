#pragma once

#include <vector>

#include "Array.h"
#include "BezierPath.h"
#include "Color.h"
#include "GUI.h"
#include "Vector3D.h"
#include "Vertex.h"

namespace Vantorel {
class GeometryIndexed;
}

namespace brantel::graph {

// One parent edge of the revision graph: a straight line, or with a path a flat ribbon ten
// units wide along the sampled curve, built once at the first draw. With "path_render"
// "Gradient" in settings.json each quad blends from the second colour (lowest depth) to the
// main colour (highest depth). The creator sets the fields before the first draw.
class GUILine : public Vantorel::GUI {
public:
    GUILine();
    ~GUILine() override;

    void render() override;
    void buildRibbon();

    Vantorel::Vector3D start;
    Vantorel::Vector3D end;
    Vantorel::BezierPath* path = nullptr; // owned
    float lineWidth = 2.0f;
    int handleCount = -1;
    Vantorel::Color color{0.75f, 0.75f, 0.75f, 1};
    Vantorel::Color secondColor{0, 0, 0, 0};
    Vantorel::GeometryIndexed* geometry = nullptr; // owned

    // The sampled points with the extra point after the first.
    const std::vector<Vantorel::Vector3D>& points() const { return sampled; }
    const Vantorel::Array<Vantorel::Vertex>& vertices() const { return vertexArray; }
    bool hasColorAttribute() const { return colored; }

private:
    std::vector<Vantorel::Vector3D> sampled;
    Vantorel::Array<Vantorel::Vertex> vertexArray;
    Vantorel::Array<Vantorel::Vector3D> normals;
    Vantorel::Array<Vantorel::Color> pointColors;
    bool colored = false;
};

} // namespace brantel::graph
