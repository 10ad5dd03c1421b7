#include "GUIButton.h"

#include "GraphicsDevice.h"
#include "Texture.h"
#include "TextureData.h"
#include "Trace.h"

namespace Vantorel {

GUIButton::GUIButton(const Str& label, Texture* icon) : iconTexture(icon) {
    type = 5;
    curvature = 1.0f;
    nameText = label;
    textValue = label;
    textScaleValue = 0.6f;
    textColor = Color(1, 1, 1, 1);
}

GUIButton::GUIButton(Texture* icon) : iconTexture(icon) {
    type = 5;
    curvature = 1.0f;
    nameText = "GUIButton";
    textScaleValue = 0.4f;
    textColor = Color(1, 1, 1, 1);
}

GUIButton::~GUIButton() = default;

void GUIButton::mouseMovement(GUIMouseInput& event) {
    if (event.button == 0) {
        hoveredFlag = true;
        setHoveredWidget(this);
    }
}

void GUIButton::render() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    const Vector3D& p = positionValue;
    if (iconTexture) {
        device->disableTexture();
        device->enableBlend();
        device->DrawQuad(Vector3D(p.x, p.y, 0), Vector3D(p.x + size[0], p.y + size[1], 0), fillColor, nullptr,
                         RasterMode{1, 1});
        device->enableTexture();
        device->enableBlendAdd();
        device->DrawQuad(Vector2D(p.x, p.y), Vector2D(p.x + size[0], p.y + size[1]), Vector2D(0, 0), Vector2D(1, 1),
                         Color(1, 1, 1, 1), iconTexture);
        device->enableBlend();
    } else {
        renderBackground();
        renderBorder();
    }
    if (fontValue)
        renderText();
    hoveredFlag = false;
}

GUIImage::GUIImage() = default;

GUIImage::~GUIImage() = default;

void GUIImage::render() {
    GUIFrame::render();
}

void GUIImage::renderBackground() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->pushMatrix();
    device->translate(positionValue);
    if (!backgroundTexture || backgroundTexture->height() == 0) {
        device->popMatrix();
        return;
    }
    const float w = size[0];
    const float h = size[1];
    const float a = float(backgroundTexture->width()) / float(backgroundTexture->height());
    const float b = h == 0 ? 0.0f : w / h;
    if (a > b) {
        drawnW = w;
        drawnH = w / a;
        offsetX = 0;
        offsetY = (h - drawnH) * 0.5f;
    } else {
        drawnH = h;
        drawnW = a * h;
        offsetX = (w - drawnW) * 0.5f;
        offsetY = 0;
    }
    device->enableBlend();
    device->enableTexture();
    const Vector2D c0(offsetX, offsetY);
    const Vector2D c1(offsetX + drawnW, offsetY + drawnH);
    const Vector2D uv0(textureCorner0[0], textureCorner0[1]);
    const Vector2D uv1(textureCorner1[0], textureCorner1[1]);
    device->DrawQuad(c0, c1, uv0, uv1, hoveredWidget() == this ? highlightColor : fillColor, backgroundTexture);
    if (layerTexture) {
        device->disableDepthTest();
        device->DrawQuad(c0, c1, uv0, uv1, Color(1, 1, 1, 1), layerTexture);
        tracef(TraceLevel::Frames, "GLFrame..render draw tex layer\n");
    }
    device->disableTexture();
    device->popMatrix();
}

void GUIImage::mousePressed(GUIMouseInput& event) {
    tracef(TraceLevel::Events, "GUIImage::mousePressed : %.3f %.3f\n", double(event.x), double(event.y));
    if (!backgroundTexture)
        return;
    const float u = drawnW == 0 ? -1.0f : (event.x - offsetX) / drawnW;
    const float v = drawnH == 0 ? -1.0f : (event.y - offsetY) / drawnH;
    tracef(TraceLevel::Events, "u %.3f v %.3f\n", double(u), double(v));
    picked = Color(1, 1, 1, 1);
    if (u < 0 || u > 1 || v < 0 || v > 1) {
        tracef(TraceLevel::Events, "out of bounds\n");
    } else {
        const float px = float(backgroundTexture->width()) * u;
        const float py = float(backgroundTexture->height()) * v;
        tracef(TraceLevel::Events, "px %.3f py %.3f\n", double(px), double(py));
        TextureData* data = backgroundTexture->data();
        picked = data ? data->colorAt(int(px), int(py)) : Color(0, 0, 0, 0);
    }
    tracef(TraceLevel::Events, "result color = %.3f %.3f %.3f %.3f\n", double(picked.r), double(picked.g),
           double(picked.b), double(picked.a));
    broadcastMessageData("COLOR", &picked);
}

} // namespace Vantorel
