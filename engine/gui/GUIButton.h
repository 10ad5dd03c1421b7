#pragma once

#include "GUILabel.h"

namespace Vantorel {

class Texture;

// A label that can carry an icon; releasing the pointer on it sends the label's release
// message. It draws in its parent's space and never draws children.
class GUIButton : public GUILabel {
public:
    GUIButton(const Str& text, Texture* icon);
    explicit GUIButton(Texture* icon);
    ~GUIButton() override;

    void render() override;
    void mouseMovement(GUIMouseInput& event) override;

    Texture* icon() const { return iconTexture; }

private:
    Texture* iconTexture;
};

// A frame showing its background texture fitted with the aspect kept; a press reports the
// colour under it to the listeners as "COLOR".
class GUIImage : public GUIFrame {
public:
    GUIImage();
    ~GUIImage() override;

    void render() override;
    void renderBackground() override;
    void mousePressed(GUIMouseInput& event) override;

    float drawnX() const { return offsetX; }
    float drawnY() const { return offsetY; }
    float drawnWidth() const { return drawnW; }
    float drawnHeight() const { return drawnH; }
    // The colour the last press picked.
    const Color& pickedColor() const { return picked; }

private:
    float offsetX = 0;
    float offsetY = 0;
    float drawnW = 0;
    float drawnH = 0;
    Color picked{1, 1, 1, 1};
};

} // namespace Vantorel
