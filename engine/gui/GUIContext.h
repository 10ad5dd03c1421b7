#pragma once

#include "GUIInput.h"
#include "Str.h"
#include "TimeUnit.h"

#include <cstdint>

namespace Vantorel {

class GUI;
class GUIPopupMenu;
class GameFont;
class GameInput;
class MouseState;

// The root through which a host surface drives a widget tree: pointer events go to an open
// popup menu first, then a modal widget, then the root; it draws the tree and the surface's
// overlays. The popup, modal, root and overlay widgets are borrowed.
class GUIContext {
public:
    explicit GUIContext(GUI* root);
    GUIContext(const GUIContext&) = delete;
    GUIContext& operator=(const GUIContext&) = delete;
    ~GUIContext();

    static GUIContext* current();
    static void setCurrent(GUIContext* context);
    // A menu being destroyed leaves every context that shows it.
    static void forgetPopupMenu(GUIPopupMenu* menu);

    virtual void setPopupMenu(GUIPopupMenu* menu);
    virtual bool processInput(int ignored, GameInput& input, MouseState& mouse, float x, float y);
    // Types: 0 aux, 1 pressed, 2 movement, 3 dragged, 4 released, 5 scroll.
    virtual bool dispatchMouse(GUI* widget, int eventType, GUIMouseInput& event);
    virtual void mousePressed(GUIMouseInput& event);
    virtual void mouseMovement(GUIMouseInput& event);
    virtual void mouseDragged(GUIMouseInput& event);
    virtual void mouseAuxEvent(GUIMouseInput& event);
    virtual void mouseReleased(GUIMouseInput& event);
    virtual void mouseScroll(GUIMouseInput& event);
    virtual void render();

    GUIPopupMenu* popupMenu() const { return popup; }
    const float* pointer() const { return pointerPosition; }
    int frames() const { return frameCounter; }
    GameFont* font() const { return defaultFont; }

    GUIPopupMenu* popup = nullptr;
    std::int64_t reserved = 0;
    GUI* modal = nullptr;
    float pointerPosition[3] = {0, 0, 0};
    Str name;
    GUI* root = nullptr;
    GUI* overlay = nullptr;
    bool pointerMarker = false;
    float deltaScale = 1.0f;
    GameFont* defaultFont = nullptr;
    int frameCounter = 0;
    Stopwatch stopwatch;

private:
    void pointerEvent(int eventType, GUIMouseInput& event, float third);
};

} // namespace Vantorel
