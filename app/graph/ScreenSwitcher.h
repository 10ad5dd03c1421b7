#pragma once

#include "GUI.h"

namespace brantel::graph {

class GUIGraph;
class LoadingScreen;

// Shows one of two screens, the loading screen or the built graph, and forwards everything to
// the current one; without one it answers from its own base. Borrows its screens.
class ScreenSwitcher : public Vantorel::GUI {
public:
    explicit ScreenSwitcher(LoadingScreen* loading);

    void setPosition(const Vantorel::Vector3D& position) override;
    using GUI::setPosition;
    void setSize(float width, float height) override;
    void render() override;
    void update() override;
    void keyReleased(Vantorel::GUIKeyInput& event) override;
    void mousePressed(Vantorel::GUIMouseInput& event) override;
    void mouseMovement(Vantorel::GUIMouseInput& event) override;
    void mouseDragged(Vantorel::GUIMouseInput& event) override;
    void mouseAuxEvent(Vantorel::GUIMouseInput& event) override;
    void mouseReleased(Vantorel::GUIMouseInput& event) override;
    void mouseScroll(Vantorel::GUIMouseInput& event) override;
    void setScale(float value) override;
    float width() override;
    float height() override;
    Vantorel::Vector3D& position() override;
    // The context reads these to put events into the root's space.
    float& x() override;
    float& y() override;
    float& z() override;
    float scale() override;
    GUI* focus() override;
    Vantorel::GUIPopupMenu* contextMenu(Vantorel::GUIMouseInput& event) override;
    bool& isVisible() override;

    LoadingScreen* loadingScreen = nullptr;
    GUIGraph* nextScreen = nullptr;
    GUI* currentScreen = nullptr;
};

} // namespace brantel::graph
