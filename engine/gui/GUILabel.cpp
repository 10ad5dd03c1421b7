/*
 * Draws a label as a background with an optional border and a line of text on top, and edits that
 * text from key and mouse input. render() picks one of three backgrounds, then hands over to
 * renderText(), which sets up its own matrix and blending through beginTextPass(). The mouse
 * handlers point active at the label and render() clears it after drawing, so a highlight lasts
 * until the next drawn frame unless new input renews it. Key input edits textValue at cursorValue
 * and broadcasts the result, while a filled wideText replaces textValue on screen only.
 */
#include "GUILabel.h"

#include "GameFont.h"
#include "Geometry.h"
#include "GraphicsDevice.h"
#include "Log.h"
#include "VertexAttribute.h"

namespace Vantorel {

namespace {
const char* cstr(const Str& s) {
    // The result is passed to a "%s" format, which must not receive a null pointer.
    return s.c_str() ? s.c_str() : "";
}
} // namespace

GUILabel::GUILabel() {
    nameText = "GUIFrame";
    type = 2;
    fillColor = Color(0, 0, 0, 0.75f);
    setRenderHandler(&GUILabel::renderHandlerFor);
}

GUILabel::~GUILabel() = default;

void GUILabel::render() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->disableTexture();
    device->disableCulling();
    device->pushMatrix();
    device->translate(positionValue);
    device->setColor(fillColor);
    device->enableBlend();
    const float w = size[0];
    const float h = size[1];
    const Vector2D uv0(textureCorner0[0], textureCorner0[1]);
    const Vector2D uv1(textureCorner1[0], textureCorner1[1]);
    // A background texture takes precedence over the slices, and the slices over the plain fill.
    // In this method the highlight colour reaches the slices alone.
    if (backgroundTexture) {
        device->enableTexture();
        device->enableBlend();
        device->DrawQuad(Vector2D(0, 0), Vector2D(w, h), uv0, uv1, fillColor, backgroundTexture);
        if (layerTexture) {
            // The layer lies in the same plane as the background quad, so a depth test could
            // reject it.
            device->disableDepthTest();
            device->DrawQuad(Vector2D(0, 0), Vector2D(w, h), uv0, uv1, Color(1, 1, 1, 1), layerTexture);
        }
        device->disableTexture();
    } else if (middleSlice) {
        const Color& colour = active ? highlightColor : fillColor;
        device->enableTexture();
        // The end caps are squares of side h and the middle takes the rest: with w 100 and h 20
        // the quads span 0 to 20, 20 to 80 and 80 to 100. The layout needs w to be at least 2 * h.
        device->DrawQuad(Vector2D(0, 0), Vector2D(h, h), Vector2D(0, 0), Vector2D(1, 1), colour, leftSlice);
        device->DrawQuad(Vector2D(h, 0), Vector2D(w - h, h), Vector2D(0, 0), Vector2D(1, 1), colour, middleSlice);
        device->DrawQuad(Vector2D(w - h, 0), Vector2D(w, h), Vector2D(0, 0), Vector2D(1, 1), colour, rightSlice);
        device->disableTexture();
    } else {
        drawFill();
    }
    if (borderWidthValue > 0) {
        device->setColor(borderColorValue);
        device->setLineWidth(borderWidthValue);
        device->enableBlend();
        device->setPolygonSmooth(true);
        border->render();
    }
    // renderText() applies positionValue itself, so the matrix has to be restored first; otherwise
    // a label at x 100 would get its text at x 200.
    device->popMatrix();
    renderText();
    active = nullptr;
}

void GUILabel::beginTextPass(GraphicsDevice& device) {
    device.pushMatrix();
    device.translate(positionValue);
    device.translate(textOffset);
    device.enableTexture();
    device.disableDepthTest();
    device.enableBlendAlpha();
    device.setBlendMode(BlendMode(textBlendMode));
    device.setPolygonOffset(textDepthOffset, textDepthOffset);
    device.enablePolygonOffset();
    device.enableBlend();
}

void GUILabel::renderText() {
    // This return and the two below come before beginTextPass() pushes a matrix, so they leave the
    // matrix stack balanced. An empty textValue also skips wideText and the cursor.
    if (textValue.isEmpty())
        return;
    if (!fontValue) {
        Log::infof("GUILabel font is null!");
        return;
    }
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    beginTextPass(*device);
    device->enableBlendAlpha();
    const float limit = size[0];
    if (!wideText.empty()) {
        // The shadow is the same text shifted by 1.15 units in x and y. It is printed first so
        // that the text lands on top of it.
        if (drawShadow)
            fontValue->printWide(1.15f, -1.15f, textScaleValue, wideText, shadowColor, limit);
        if (drawText)
            fontValue->printWide(0, 0, textScaleValue, wideText, textColor, limit);
    } else {
        if (drawShadow)
            fontValue->print(1.15f, -1.15f, textScaleValue, textValue, shadowColor, limit);
        if (drawText)
            fontValue->print(0, 0, textScaleValue, textValue, textColor, limit);
    }
    if (editable || showCursor) {
        // The cursor is measured in whichever string was drawn, at scale 1, then scaled and cut to
        // a whole unit: a width of 33 at scale 0.5 gives 16.5, so the bar covers x 16 to 17.
        const float widthTo = wideText.empty() ? fontValue->cursorPosition(1.0f, textValue, cursorValue)
                                               : fontValue->cursorPosition(1.0f, wideText, cursorValue);
        const float cursorX = float(int(widthTo * textScaleValue));
        device->disableTexture();
        device->DrawQuad(Vector3D(cursorX, 0, 0), Vector3D(cursorX + 1, fontValue->lineHeight() * textScaleValue, 0),
                         textColor, nullptr, RasterMode{1, 1});
    }
    device->setPolygonOffset(0, 0);
    device->disablePolygonOffset();
    device->popMatrix();
    device->enableBlend();
}

void GUILabel::keyPressed(GUIKeyInput& event) {
    if (!editable)
        return;
    bool changed = false;
    const int length = textValue.length();
    // Typed text takes precedence: keyCode is looked at only when keyText is empty.
    if (!event.keyText.isEmpty()) {
        if (textValue.isEmpty()) {
            textValue = event.keyText;
        } else {
            // setCursor() stores its value unchecked, so the insert position is clamped here:
            // cursor 99 in "abc" inserts at 3.
            const int at = cursorValue < 0 ? 0 : (cursorValue > length ? length : cursorValue);
            textValue = textValue.substr(0, at) + event.keyText + textValue.substr(at);
        }
        ++cursorValue;
        changed = true;
    } else {
        switch (event.keyCode) {
        case 10:
        case 296:
            // Removes the character at the cursor, which stays put: "abcd" with cursor 2 becomes
            // "abd". At the end of the text there is nothing to remove.
            if (length > 0 && cursorValue >= 0 && cursorValue < length) {
                textValue = textValue.substr(0, cursorValue) + textValue.substr(cursorValue + 1);
                changed = true;
            }
            break;
        case 1:
            // Removes the character before the cursor and steps back with it: "abcd" with cursor 2
            // becomes "acd" with cursor 1.
            if (length > 0 && cursorValue > 0 && cursorValue <= length) {
                textValue = textValue.substr(0, cursorValue - 1) + textValue.substr(cursorValue);
                --cursorValue;
                changed = true;
            }
            break;
        case 12: --cursorValue; break;
        case 14: ++cursorValue; break;
        default:
            // An allocated but empty text counts as a change.
            changed = event.keyText.c_str() != nullptr;
            break;
        }
    }
    // The cursor moves above are unchecked; these two clamps bring the cursor back into 0 to
    // length, where length means after the last character.
    if (cursorValue < 0)
        cursorValue = 0;
    if (cursorValue > textValue.length())
        cursorValue = textValue.length();
    // A pure cursor move sends nothing. A label named "age" holding "42" sends "age|42".
    if (changed) {
        Str message;
        message.format("%s|%s", cstr(nameText), cstr(textValue));
        broadcastMessage(message);
    }
}

void GUILabel::mousePressed(GUIMouseInput& event) {
    if (clearOnPress) {
        textValue = "";
        clearOnPress = false;
    }
    if (fontValue) {
        // Starts from the present cursor, so the cursor stays where it is if the font leaves index
        // unwritten.
        int index = cursorValue;
        fontValue->cursorIndex(textScaleValue, textValue, textDepthOffset + event.x, &index);
        cursorValue = index;
    }
    active = this;
}

void GUILabel::mouseMovement(GUIMouseInput&) {
    active = this;
}

void GUILabel::mouseDragged(GUIMouseInput&) {
    active = this;
}

void GUILabel::mouseReleased(GUIMouseInput&) {
    active = this;
    Str message("GUILabel:mouseRelease:");
    message += nameText;
    broadcastMessage(message);
}

void GUILabel::renderHandlerFor(GUI* widget) {
    if (!widget) {
        Log::errorf("callback : gui is null");
        return;
    }
    // The cast is unchecked, so this handler may be registered only on a GUILabel.
    auto* label = static_cast<GUILabel*>(widget);
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    // One outline serves twice, first filled and then stroked with the border, so both passes must
    // run before the vertex array is disabled.
    const Array<Vector3D>& points = label->fillOutline.points();
    VertexAttribute outline("", "", 0, 0, 3, 2, 0, points.getData(), 0);
    device->enableBlend();
    device->enableVertexArray(outline);
    device->setColor(label->fillColor);
    device->drawArrays(RasterPipeline(1), points.getNumElements());
    device->disableBlend();
    device->setColor(label->borderColorValue);
    device->setLineWidth(label->borderWidthValue);
    device->setLineSmooth(true);
    device->drawArrays(RasterPipeline(4), points.getNumElements());
    device->disableVertexArray();
    device->setPolygonOffset(-2.5f, -2.5f);
    device->enablePolygonOffset();
    if (label->fontValue)
        label->fontValue->print(label->radius, label->radius, 1.0f, label->textValue, label->textColor, 0);
    device->setPolygonOffset(0, 0);
    device->disablePolygonOffset();
}

} // namespace Vantorel
