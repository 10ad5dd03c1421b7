#include "GUIWindow.h"

#include "Folder.h"
#include "GUIButton.h"
#include "GameCore.h"
#include "GameFont.h"
#include "GraphicsDevice.h"
#include "Log.h"
#include "Texture.h"

namespace Vantorel {

Texture* GUIWindow::backgroundPicture = nullptr;
Texture* GUIWindow::shadowTexture = nullptr;
Texture* GUIWindow::openIcon = nullptr;
Texture* GUIWindow::closeIcon = nullptr;

namespace {
Texture* loadIfPresent(const char* path) {
    if (!fileExists(path))
        return nullptr;
    return GameCore::loadTexture(path);
}

} // namespace

GUIWindow::GUIWindow(const Str& title, float top, float left, float bottom, float right)
    : titleText(title), titleColor(0, 0, 0, 1), layout(1), backgroundTint(1, 1, 1, 0.75f) {
    nameText = title;
    fillColor = Color(1, 1, 1, 0.75f);
    borderColorValue = Color(0.56f, 0.17f, 0.17f, 1);
    positionValue = Vector3D(left, bottom, 0);
    font = GameFont::Load("data/FontMaps/arial", 32, false, false, true);
    computeTitleMetrics();
    loadTextures(true);
    setSize(right - left, top - bottom);
}

GUIWindow::GUIWindow() : titleColor(1, 1, 1, 0.75f), layout(2), backgroundTint(0, 0, 0, 0) {
    font = GameFont::Load("data/FontMaps/arial", 32, false, false, true);
    computeTitleMetrics();
    loadTextures(false);
    hasCloseButton = true;
}

GUIWindow::~GUIWindow() {
    delete closeButtonValue;
    closeButtonValue = nullptr;
}

void GUIWindow::loadTextures(bool titled) {
    if (Texture* t = loadIfPresent("Textures/WindowBackground.tga"))
        backgroundPicture = t;
    if (Texture* t = loadIfPresent("Textures/WindowShadow.tga"))
        shadowTexture = t;
    if (!titled)
        if (Texture* t = loadIfPresent("data/GUI/WindowShadow.tga"))
            shadowTexture = t;
    if (Texture* t = loadIfPresent("Textures/open-in-new-window.tga")) {
        openIcon = t;
        hasOpenIcon = true;
    }
    Texture* close = loadIfPresent("Textures/close.tga");
    if (titled && close)
        closeIcon = close;
    if (close)
        closeButtonValue = new GUIButton(close);
    if (titled)
        hasCloseButton = close != nullptr;
}

void GUIWindow::computeTitleMetrics() {
    if (!font) {
        titleWidthValue = barHeight = textHeight = 0;
        return;
    }
    if (!font->initialize(nullptr))
        Log::errorf("error initializing title font for GUI window: %s", orEmpty(font->name()));
    titleWidthValue = font->textWidth(titleText) * titleScale;
    barHeight = textHeight = font->lineHeight() * titleScale;
}

void GUIWindow::clear() {
    GUIFrame::clear();
    focused = nullptr;
}

GUI* GUIWindow::removeChild(GUI* c) {
    GUI* removed = GUIFrame::removeChild(c);
    if (removed && focused == removed)
        focused = nullptr;
    return removed;
}

void GUIWindow::update() {
    GUIFrame::update();
    const float s = scaleValue;
    const float inv = s == 0 ? 0.0f : 1.0f / s;
    const float W = size[0];
    const float H = size[1];
    const float T = barHeight;
    const float spacing = s * childGap + borderWidthValue;
    const float advance = s * childAdvance;
    if (closeButtonValue)
        closeButtonValue->setPosition(
            Vector3D(W - closeButtonValue->width() * 0.5f, H - closeButtonValue->height() * 0.5f, 1));

    List<GUI*> filling;
    for (GUI* c : childList)
        if (c && c->isVisible() && c->windowMode() == 6)
            filling.append(c);
    for (GUI* c : filling) {
        c->setSize(W * inv, H * inv - barHeight);
        c->setPosition(Vector3D(0, 0, 0));
        raiseChild(c);
    }
    int n = 0;
    int k = 0;
    for (GUI* c : childList)
        if (c && c->isVisible() && c->windowMode() != 6) {
            ++n;
            if (c->windowMode() == 7)
                ++k;
        }
    if (n > 0) {
        float v;
        float availableWidth;
        float y;
        if (layout == 2) {
            v = (H * inv - float(n - 1) * spacing - 2 * T) / float(n);
            availableWidth = W * inv - spacing;
            y = H * inv - barHeight;
        } else {
            v = (H * inv - barHeight) / float(n);
            availableWidth = W * inv;
            y = 0;
        }
        float t = v;
        if (k >= 1) {
            const float tPrime = 2 * spacing + barHeight;
            const float A = H * inv - barHeight - 2 * spacing - float(k) * tPrime;
            if (tPrime <= A) {
                t = tPrime;
                if (n - k > 0)
                    v = (A - float(n - k - 1) * spacing - T) / float(n - k);
            }
        }
        for (GUI* c : childList) {
            if (!c || !c->isVisible() || c->windowMode() == 6)
                continue;
            const float b = c->isFrame() ? static_cast<GUIFrame*>(c)->borderWidth() : 0.0f;
            const bool compact = c->windowMode() == 7;
            if (layout == 2) {
                y -= c->height() + b;
                c->setPosition(Vector3D(spacing * 0.5f, y, 0.1f));
                if (compact) {
                    c->setSize(availableWidth, t);
                } else {
                    c->setSize(availableWidth, c->height());
                    y -= b + advance;
                }
            } else if (layout == 1) {
                c->setPosition(Vector3D(spacing * 0.5f, y, 0.1f));
                const float rowHeight = compact ? t : v;
                c->setSize(availableWidth, rowHeight);
                y += rowHeight + advance + b;
            } else {
                c->setPosition(Vector3D(spacing * 0.5f, y, 0.1f));
                c->setSize(W * inv - 2 * spacing, H * inv - 2 * T);
            }
            c->update();
        }
    }
    if (font)
        titleWidthValue = font->textWidth(titleText) * titleScale;
    titlePos = Vector3D(float(int(W * inv * 0.5f - titleWidthValue * 0.5f)), float(int(H * inv - barHeight)),
                        titleOffset.z);
}

void GUIWindow::render() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device || !visible)
        return;
    const float x = positionValue.x;
    const float y = positionValue.y;
    const float z = positionValue.z;
    const float w = size[0];
    const float h = size[1];
    if (shadow && shadowTexture) {
        const Color tint(1, 1, 1, 0.75f);
        struct Piece {
            float x0, y0, x1, y1, u0, v0, u1, v1;
        };
        const Piece pieces[8] = {
            {x - 22, y - 24, x, y, 0, 0, 0.1f, 0.1f},
            {x, y - 24, x + w, y, 0.1f, 0, 0.9f, 0.1f},
            {x + w, y - 24, x + w + 24, y, 0.9f, 0, 1, 0.1f},
            {x + w, y, x + w + 24, y + h, 0.9f, 0.1f, 1, 0.9f},
            {x + w, y + h, x + w + 24, y + h + 22, 0.9f, 0.9f, 1, 1},
            {x, y + h, x + w, y + h + 22, 0.1f, 0.9f, 0.9f, 1},
            {x - 22, y + h, x, y + h + 22, 0, 0.9f, 0.1f, 1},
            {x - 22, y, x, y + h, 0, 0.1f, 0.1f, 0.9f},
        };
        device->enableTexture();
        device->enableBlend();
        for (const Piece& p : pieces)
            device->DrawQuad(Vector2D(p.x0, p.y0), Vector2D(p.x1, p.y1), Vector2D(p.u0, p.v0), Vector2D(p.u1, p.v1),
                             tint, shadowTexture);
        device->disableTexture();
    }
    renderBackground();
    if (backgroundPicture) {
        device->enableTexture();
        device->DrawQuad(Vector2D(x, y), Vector2D(x + w, y + h), Vector2D(0, 0), Vector2D(1, 1), backgroundTint,
                         backgroundPicture);
        device->disableTexture();
    }
    device->pushMatrix();
    device->scale(scaleValue, scaleValue, scaleValue);
    GUI::render();
    device->popMatrix();
    if (titleScale > 0)
        renderTitle();
    renderBorder();
    const float T = barHeight;
    const float o = closeButtonValue ? -16.0f : -2.0f;
    closeRectangle[0] = Vector3D(x + w - 16, y + h - 16, z);
    closeRectangle[1] = Vector3D(x + w + 16, y + h + 16, z);
    openRectangle[0] = Vector3D(x + w - T + o, y + h - T, z);
    openRectangle[1] = Vector3D(x + w + o, y + h, z);
    if (hasCloseButton && closeIcon) {
        device->enableTexture();
        device->DrawQuad(Vector2D(closeRectangle[0].x, closeRectangle[0].y),
                         Vector2D(closeRectangle[1].x, closeRectangle[1].y), Vector2D(0, 0), Vector2D(1, 1),
                         Color(1, 1, 1, 1), closeIcon);
        device->disableTexture();
    }
    if (hasOpenIcon && openIcon) {
        device->enableTexture();
        device->DrawQuad(Vector2D(openRectangle[0].x, openRectangle[0].y),
                         Vector2D(openRectangle[1].x, openRectangle[1].y), Vector2D(0, 0), Vector2D(1, 1),
                         Color(1, 1, 1, 0.5f), openIcon);
        device->disableTexture();
    }
}

void GUIWindow::renderTitle() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->pushMatrix();
    device->translate(positionValue);
    device->enableTexture();
    device->enableBlendAlpha();
    if (font)
        font->print(titlePos.x, titlePos.y, titleScale, titleText, titleColor, 0);
    device->disableTexture();
    device->disableDepthTest();
    device->enableBlend();
    device->popMatrix();
}

void GUIWindow::setTitle(const Str& value) {
    titleText = value;
    nameText = value;
    computeTitleMetrics();
}

void GUIWindow::setTitleFont(GameFont* value) {
    font = value;
    computeTitleMetrics();
}

void GUIWindow::setTitleOffset(const Vector3D& offset) {
    titleOffset = offset;
    if (!font)
        return;
    titlePos = Vector3D(offset.x + radius, size[1] - (font->descender() * titleScale + textHeight) + offset.y, offset.z);
}

void GUIWindow::setTitleScale(float value) {
    titleScale = value;
    computeTitleMetrics();
}

void GUIWindow::setTitleHeight(float value) {
    barHeight = value;
    textHeight = value * 0.5f;
}

void GUIWindow::setTitleColor(const Color& colour) {
    titleColor = colour;
}

void GUIWindow::setLayout(int value) {
    layout = value;
}

float GUIWindow::titleHeight() {
    return barHeight;
}

void GUIWindow::setBackgroundTint(const Color& colour) {
    backgroundTint = colour;
}

int GUIWindow::windowMode() {
    return mode;
}

void GUIWindow::setWindowMode(int value) {
    mode = value;
}

GUI* GUIWindow::findAt(float px, float py) {
    const float b = borderWidthValue;
    const float s = scaleValue;
    if (!visible || px < -b || py < -b || s * px > size[0] + b || s * py > size[1] + b)
        return nullptr;
    for (int i = childList.getCount() - 1; i >= 0; --i) {
        GUI* c = childList.at(i);
        if (!c)
            continue;
        if (GUI* found = c->findAt((px - c->x()) * c->scale(), (py - c->y()) * c->scale()))
            return found;
    }
    return this;
}

GUI* GUIWindow::focusAt(float px, float py) {
    const float b = borderWidthValue;
    if (px < -b || py < -b || px > size[0] + b || py > size[1] + b)
        return nullptr;
    focused = nullptr;
    for (int i = childList.getCount() - 1; i >= 0; --i) {
        GUI* c = childList.at(i);
        if (!c)
            continue;
        if (GUI* answer = c->focusAt(px - c->x(), py - c->y()))
            focused = answer;
    }
    return this;
}

void GUIWindow::keyPressed(GUIKeyInput& event) {
    if (focused)
        focused->keyPressed(event);
    else
        GUIFrame::keyPressed(event);
}

void GUIWindow::mousePressed(GUIMouseInput& event) {
    GUIFrame::mousePressed(event);
}

void GUIWindow::mouseMovement(GUIMouseInput& event) {
    GUIFrame::mouseMovement(event);
}

void GUIWindow::mouseReleased(GUIMouseInput& event) {
    GUIFrame::mouseReleased(event);
}

} // namespace Vantorel
