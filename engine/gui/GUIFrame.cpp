#include "GUIFrame.h"

#include "Geometry.h"
#include "GraphicsDevice.h"
#include "Material.h"
#include "Trace.h"
#include "VertexAttribute.h"

#include <cmath>

namespace Vantorel {

Color GUIFrame::defaultFillColor(0.5f, 0.5f, 0.5f, 0.25f);
Color GUIFrame::defaultBorderColor(0, 0, 0, 0.9f);
float GUIFrame::defaultBorderWidth = 4.0f;
int GUIFrame::defaultSegments = 8;
float GUIFrame::defaultCurvature = 0.666f;
float GUIFrame::defaultRadius = 10.0f;

namespace {
// The unit vector, or the vector itself when it is too short to normalise.
Vector3D unit(const Vector3D& v) {
    const float length = v.length();
    return length < 0.000001f ? v : v * (1.0f / length);
}

VertexAttribute* positions(const Array<Vector3D>& points) {
    return new VertexAttribute("", "", 0, 0, 3, 2, 0, points.getData(), 0);
}
} // namespace

GUIFrame::GUIFrame()
    : GUI("GUIFrame", 1), curvature(defaultCurvature), segments(defaultSegments), radius(defaultRadius),
      fillColor(defaultFillColor), borderColorValue(defaultBorderColor), borderWidthValue(defaultBorderWidth),
      fill(new Geometry(RasterPipeline(7), RasterMode{1, 1})), border(new Geometry(RasterPipeline(9), RasterMode{1, 1})) {}

GUIFrame::~GUIFrame() {
    delete fill;
    delete border;
}

bool GUIFrame::isFrame() {
    return true;
}

void GUIFrame::update() {
    const float w = size[0];
    const float h = size[1];
    const float z = size[2];
    if (w < 2 * radius)
        radius = w * 0.5f;
    const float r = radius;
    const float e = r * curvature;
    const bool sides = r < h - r;
    const Vector3D none(0, 0, 0);
    fillOutline.clearHandles();
    fillOutline.addHandle(BezierHandle(Vector3D(r, 0, z), Vector3D(-e, 0, 0), none));
    fillOutline.addHandle(BezierHandle(Vector3D(w - r, 0, z), none, Vector3D(e, 0, 0)));
    fillOutline.addHandle(BezierHandle(Vector3D(w, r, z), Vector3D(0, -e, 0), none));
    if (sides)
        fillOutline.addHandle(BezierHandle(Vector3D(w, h - r, z), none, Vector3D(0, e, 0)));
    fillOutline.addHandle(BezierHandle(Vector3D(w - r, h, z), Vector3D(e, 0, 0), none));
    fillOutline.addHandle(BezierHandle(Vector3D(r, h, z), none, Vector3D(-e, 0, 0)));
    fillOutline.addHandle(BezierHandle(Vector3D(0, h - r, z), Vector3D(0, e, 0), none));
    if (sides)
        fillOutline.addHandle(BezierHandle(Vector3D(0, r, z), none, Vector3D(0, -e, 0)));
    fillOutline.sample(segments, true);

    fill->clearAttributes();
    border->clearAttributes();
    fill->addAttribute(positions(fillOutline.points()));
    fill->setCount(fillOutline.points().getNumElements() - 1);

    borderOutline.clearHandles();
    if (borderWidthValue > 0) {
        const int n = fillOutline.handleCount();
        const float b = borderWidthValue;
        for (int i = 0; i < n; ++i) {
            const BezierHandle& H = fillOutline.handle(i);
            const BezierHandle& P = fillOutline.handle((i + n - 1) % n);
            const BezierHandle& N = fillOutline.handle((i + 1) % n);
            const Vector3D a = unit(H.position - P.position);
            const Vector3D d = unit(H.position - N.position);
            const Vector3D normal = unit(a + d);
            borderOutline.addHandle(BezierHandle(H.position + normal * b, H.inTangent, H.outTangent));
        }
        for (int i = 0; i < n; ++i) {
            const int previous = (i + n - 1) % n;
            const int next = (i + 1) % n;
            const Vector3D& h0 = fillOutline.handle(i).position;
            BezierHandle& O = borderOutline.handle(i);
            const float innerPrevious = (h0 - fillOutline.handle(previous).position).length();
            const float innerNext = (h0 - fillOutline.handle(next).position).length();
            if (innerPrevious != 0)
                O.inTangent = O.inTangent * ((O.position - borderOutline.handle(previous).position).length() / innerPrevious);
            if (innerNext != 0)
                O.outTangent = O.outTangent * ((O.position - borderOutline.handle(next).position).length() / innerNext);
        }
        borderOutline.sample(segments, true);
        const Array<Vector3D>& inner = fillOutline.points();
        const Array<Vector3D>& outer = borderOutline.points();
        const int count = outer.getNumElements();
        bandVertices.resize(2 * count);
        bandVertices.setNumElements(0);
        for (int i = 0; i < count; ++i) {
            bandVertices.append(inner.get(i));
            bandVertices.append(outer.get(i));
        }
        if (count > 0) {
            bandVertices.get(2 * count - 2) = inner.get(0);
            bandVertices.get(2 * count - 1) = outer.get(0);
        }
        if (bandVertices.getNumElements() > 0) {
            border->addAttribute(positions(bandVertices));
            border->setCount(bandVertices.getNumElements());
        }
    }
}

void GUIFrame::drawFill() {
    fill->render();
}

void GUIFrame::renderBackground() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->pushMatrix();
    device->translate(positionValue);
    const Color& colour = hoveredWidget() == this ? highlightColor : fillColor;
    device->setColor(colour);
    if (backgroundTexture) {
        device->enableTexture();
        device->enableBlend();
        const Vector2D uv0(textureCorner0[0], textureCorner0[1]);
        const Vector2D uv1(textureCorner1[0], textureCorner1[1]);
        device->DrawQuad(Vector2D(0, 0), Vector2D(size[0], size[1]), uv0, uv1, colour, backgroundTexture);
        if (layerTexture) {
            device->disableDepthTest();
            device->DrawQuad(Vector2D(0, 0), Vector2D(size[0], size[1]), uv0, uv1, Color(1, 1, 1, 1), layerTexture);
            tracef(TraceLevel::Frames, "GLFrame..render draw tex layer\n");
        }
        device->disableTexture();
    } else {
        drawFill();
    }
    device->popMatrix();
}

void GUIFrame::renderBorder() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device || borderWidthValue <= 0)
        return;
    device->setPolygonSmooth(true);
    device->pushMatrix();
    device->translate(positionValue);
    device->setColor(borderColorValue);
    Material material("");
    material.setAmbient(borderColorValue.r * 0.3f, borderColorValue.g * 0.3f, borderColorValue.b * 0.3f, 1.0f);
    material.diffuse() = borderColorValue;
    material.setSpecular(0.1f, 0.1f, 0.1f, 1.0f);
    device->enable(material);
    device->setSmoothShading();
    device->geometryNormal(Vector3D(0, 0, 1));
    device->enableBlend();
    device->setColor(borderColorValue);
    border->render();
    device->setPolygonSmooth(false);
    device->disableLighting();
    device->popMatrix();
}

void GUIFrame::render() {
    renderBackground();
    renderBorder();
    GUI::render();
}

} // namespace Vantorel
