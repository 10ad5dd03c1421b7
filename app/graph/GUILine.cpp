/*
 * Draws a graph edge as a plain line from start to end or, when path is set, as a ribbon of quads
 * along the curve. The first render samples the path into a cached point list, and buildRibbon
 * turns those points into vertices, indices and a geometry object that later renders reuse.
 * Nothing compares the cache with the path again, so a path changed after that keeps its old
 * ribbon.
 */
#include "GUILine.h"

#include <algorithm>
#include <cmath>

#include "GeometryIndexed.h"
#include "GraphicsDevice.h"
#include "SettingsStores.h"
#include "VertexAttribute.h"

using Vantorel::Color;
using Vantorel::Vector3D;

namespace brantel::graph {

namespace {

// Unit length, except that a vector shorter than 1e-6 stays as it is.
Vector3D unitOrSelf(Vector3D v)
{
    if (v.length() >= 1e-6f)
        v.normalize();
    return v;
}

Vector3D flat(const Vector3D& v)
{
    return Vector3D(v.x, v.y, 0);
}

} // namespace

GUILine::GUILine() : GUI("", 0) {}

GUILine::~GUILine()
{
    // The geometry was given pointers into vertexArray, which as a member is destroyed only after
    // this body has run.
    delete geometry;
    delete path;
}

void GUILine::render()
{
    Vantorel::GraphicsDevice* device = Vantorel::GraphicsDevice::current();
    if (!device)
        return;
    device->setColor(color);
    device->setLineWidth(lineWidth);
    if (!path) {
        device->DrawLine(start, end, color, lineWidth);
        return;
    }
    if (sampled.empty()) {
        path->sample(16, false);
        const auto& points = path->points();
        for (int i = 0; i < points.getNumElements(); ++i)
            sampled.push_back(points.get(i));
        // One more point just after the first keeps the ribbon's start square to the label.
        if (path->handleCount() >= 2 && !sampled.empty())
            sampled.insert(sampled.begin() + 1,
                           Vantorel::BezierPath::bezierPoint(path->handle(0), path->handle(1), 0.03125f));
    }
    // With fewer than two points buildRibbon leaves geometry null, so nothing is drawn and the
    // next render tries again.
    if (!geometry)
        buildRibbon();
    if (geometry)
        geometry->render();
}

void GUILine::buildRibbon()
{
    handleCount = path ? path->handleCount() : 0;
    delete geometry;
    geometry = nullptr;
    const int n = int(sampled.size());
    if (n < 2)
        return;
    const std::vector<Vector3D>& p = sampled;
    const size_t count = static_cast<size_t>(n);
    std::vector<Vector3D> side(count), left(count), right(count), normal(count);
    pointColors.resize(0);
    normals.resize(0);
    for (int i = 0; i < n; ++i) {
        pointColors.append(Color(1, 0, 0, 1));
        Vector3D d(-1, 0, 0);
        if (i > 0 && i < n - 1) {
            const Vector3D u = unitOrSelf(flat(p[size_t(i)] - p[size_t(i - 1)]));
            const Vector3D v = unitOrSelf(flat(p[size_t(i + 1)] - p[size_t(i)]));
            // t averages the directions into and out of the point, and d is t after a quarter turn
            // in the xy plane: t = (0, 1) gives d = (-1, 0), the fixed side used at both ends. If
            // u and v cancel out, d is zero and the ribbon has no width there.
            const Vector3D t = unitOrSelf(u + v);
            d = unitOrSelf(Vector3D(-t.y, t.x, 0));
        }
        side[size_t(i)] = d;
        left[size_t(i)] = p[size_t(i)] - d * 5.0f;
        right[size_t(i)] = p[size_t(i)] + d * 5.0f;
    }
    for (int i = 0; i < n; ++i) {
        const int previous = i == 0 ? n - 1 : i - 1;
        const int next = i == n - 1 ? 0 : i + 1;
        const Vector3D a = unitOrSelf(p[size_t(previous)] - p[size_t(i)]);
        const Vector3D b = unitOrSelf(right[size_t(i)] - p[size_t(i)]);
        const Vector3D c = unitOrSelf(p[size_t(next)] - p[size_t(i)]);
        // For an inner point on a straight run along +y, a = (0, -1, 0), b = (-1, 0, 0) and c =
        // (0, 1, 0), so both products and the unit sum are (0, 0, -1).
        normal[size_t(i)] = unitOrSelf(b.cross(c) + a.cross(b));
        normals.append(side[size_t(i)]);
    }
    const float zMin = std::min(p.front().z, p.back().z);
    const float zSpan = std::max(p.front().z, p.back().z) - zMin;
    vertexArray.resize(0);
    Vantorel::Array<int> indices;
    for (int i = 0; i + 1 < n; ++i) {
        // The main colour's share, taken at the quad's first point: with ends at z 10 and 30, a
        // point at z 15 gets 0.25 of color and 0.75 of secondColor. Ends of equal depth would mean
        // a division by zero, so s is then 0.
        const float s = zSpan > 0 ? (p[size_t(i)].z - zMin) / zSpan : 0.0f;
        const Color blend(color.r * s + secondColor.r * (1 - s), color.g * s + secondColor.g * (1 - s),
                          color.b * s + secondColor.b * (1 - s), color.a * s + secondColor.a * (1 - s));
        const Vector3D corners[4] = {left[size_t(i)], right[size_t(i)], right[size_t(i + 1)], left[size_t(i + 1)]};
        const Vector3D cornerNormals[4] = {normal[size_t(i)], normal[size_t(i)], normal[size_t(i + 1)],
                                           normal[size_t(i + 1)]};
        const float u0 = 0.2f * float(i), u1 = u0 + 0.2f;
        const float uv[4][2] = {{u0, 0}, {u0, 1}, {u1, 1}, {u1, 0}};
        for (int k = 0; k < 4; ++k) {
            Vantorel::Vertex vertex;
            vertex.position = corners[k];
            vertex.normal = cornerNormals[k];
            vertex.uv.x = uv[k][0];
            vertex.uv.y = uv[k][1];
            vertex.setColor(blend.r, blend.g, blend.b, blend.a);
            // Neighbouring quads share no vertices, so each keeps its own blend; the indices
            // simply count up to 4 * (n - 1).
            indices.append(vertexArray.getNumElements());
            vertexArray.append(vertex);
        }
    }
    geometry = new Vantorel::GeometryIndexed(Vantorel::RasterPipeline(8), false);
    // Taken after the last append, because a growing array may move its storage and the attributes
    // point into it.
    const char* base = reinterpret_cast<const char*>(vertexArray.getData());
    const int stride = int(sizeof(Vantorel::Vertex));
    geometry->addAttribute(new Vantorel::VertexAttribute("Position", "Vertex Position Data", 0, 0, 3, 2, stride, base, 0));
    geometry->addAttribute(
        new Vantorel::VertexAttribute("Normal", "Vertex Normal Data", 0, 1, 3, 2, stride, base + 12, 0));
    colored = brantel::settingsDocument.getString("path_render", "") == "Gradient";
    if (colored)
        geometry->addAttribute(new Vantorel::VertexAttribute("color", "Vertex Color Data", 0, 3, 4, 4, stride,
                                                             base + offsetof(Vantorel::Vertex, color), 0));
    geometry->setIndices(indices);
    geometry->setCount(indices.getNumElements());
}

} // namespace brantel::graph
