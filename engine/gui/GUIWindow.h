#pragma once

#include "GUIFrame.h"

namespace Vantorel {

class GUIButton;
class GameFont;
class Texture;

// A framed window inside the surface: drop shadow, background picture, children stacked by
// its layout, a centred title, border and close and open icons (drawn only).
class GUIWindow : public GUIFrame {
public:
    GUIWindow(const Str& title, float top, float left, float bottom, float right);
    GUIWindow();
    ~GUIWindow() override;

    void clear() override;
    GUI* removeChild(GUI* child) override;
    void render() override;
    void update() override;
    GUI* focusAt(float x, float y) override;
    GUI* findAt(float x, float y) override;
    using GUIFrame::findAt;
    void keyPressed(GUIKeyInput& event) override;
    void mousePressed(GUIMouseInput& event) override;
    void mouseMovement(GUIMouseInput& event) override;
    void mouseReleased(GUIMouseInput& event) override;
    int windowMode() override;
    void setWindowMode(int mode) override;

    virtual void renderTitle();
    virtual void setTitle(const Str& title);
    virtual void setTitleFont(GameFont* font);
    virtual void setTitleOffset(const Vector3D& offset);
    virtual void setTitleScale(float scale);
    virtual void setTitleHeight(float height);
    virtual void setTitleColor(const Color& colour);
    virtual void setLayout(int layout);
    virtual float titleHeight();
    virtual void setBackgroundTint(const Color& colour);

    const Str& title() const { return titleText; }
    const Vector3D& titlePosition() const { return titlePos; }
    float titleWidth() const { return titleWidthValue; }
    GUIButton* closeButton() const { return closeButtonValue; }
    GUI* focusedChild() const { return focused; }
    GameFont* titleFont() const { return font; }
    const Vector3D* closeRect() const { return closeRectangle; }
    const Vector3D* openRect() const { return openRectangle; }

    bool hasCloseButton = true;
    bool hasOpenIcon = false;
    bool shadow = true;
    float childGap = 4.0f;
    float childAdvance = 4.0f;

    // Textures every window shares.
    static Texture* backgroundPicture;
    static Texture* shadowTexture;
    static Texture* openIcon;
    static Texture* closeIcon;

private:
    void loadTextures(bool titled);
    void computeTitleMetrics();

    int mode = 0;
    Str titleText;
    Color titleColor;
    Vector3D titlePos;
    Vector3D titleOffset;
    GameFont* font = nullptr;
    float titleScale = 0.5f;
    float titleWidthValue = 0;
    float barHeight = 0;
    float textHeight = 0;
    int layout;
    GUIButton* closeButtonValue = nullptr;
    Vector3D closeRectangle[2];
    Vector3D openRectangle[2];
    Color backgroundTint;
    GUI* focused = nullptr;
};

} // namespace Vantorel
