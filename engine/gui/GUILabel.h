#pragma once

#include "GUIFrame.h"

#include <string>

namespace Vantorel {

class GameFont;
class GraphicsDevice;
class Texture;

// A framed line of text in a bitmap font; when editable, a one-line text field that tells
// its listeners "<name>|<text>" after every change and "GUILabel:mouseRelease:<name>" on
// every release.
class GUILabel : public GUIFrame {
public:
    GUILabel();
    ~GUILabel() override;

    void render() override;
    void keyPressed(GUIKeyInput& event) override;
    void mousePressed(GUIMouseInput& event) override;
    void mouseMovement(GUIMouseInput& event) override;
    void mouseDragged(GUIMouseInput& event) override;
    void mouseReleased(GUIMouseInput& event) override;
    virtual void renderText();

    void setText(const Str& value) { textValue = value; }
    Str text() const { return textValue; }
    void setFont(GameFont* value) { fontValue = value; }
    GameFont* font() const { return fontValue; }
    void setTextScale(float value) { textScaleValue = value; }
    float textScale() const { return textScaleValue; }
    void setTextColor(const Color& value) { textColor = value; }
    const Color& getTextColor() const { return textColor; }
    void setTextOffset(const Vector3D& value) { textOffset = value; }
    int cursor() const { return cursorValue; }
    void setCursor(int value) { cursorValue = value; }
    GUI* activeMarker() const { return active; }

    // Owners set these directly.
    std::u16string wideText;
    Color shadowColor{1, 1, 1, 1};
    int textBlendMode = 2;
    float textDepthOffset = -2.5f;
    bool showCursor = false;
    bool drawText = true;
    bool drawShadow = false;
    bool clearOnPress = false;
    bool editable = false;
    Texture* leftSlice = nullptr;
    Texture* middleSlice = nullptr;
    Texture* rightSlice = nullptr;

protected:
    // Text drawing state: the matrix pushed and moved to the text, texturing, blending and the
    // polygon offset on, depth testing off. The caller pops the matrix.
    void beginTextPass(GraphicsDevice& device);
    // The render handler the base render calls with the widget.
    static void renderHandlerFor(GUI* widget);

    Str textValue{"Label"};
    Color textColor{1, 1, 1, 1};
    GameFont* fontValue = nullptr;
    float textScaleValue = 1.0f;
    Vector3D textOffset;
    int cursorValue = 0;
    GUI* active = nullptr;
};

} // namespace Vantorel
