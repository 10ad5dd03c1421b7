#include "GUIContext.h"

#include "GUI.h"
#include "GUIPopupMenu.h"
#include "InputDevice.h"
#include "GameCore.h"
#include "GraphicsDevice.h"
#include "List.h"

namespace Vantorel {

namespace {
GUIContext* currentContext = nullptr;

List<GUIContext*>& liveContexts() {
    static List<GUIContext*> all;
    return all;
}


const Stopwatch& frameClock() {
    static Stopwatch idle;
    GameCore* core = GameCore::current();
    return core ? core->clock() : idle;
}
} // namespace

GUIContext::GUIContext(GUI* rootWidget) : root(rootWidget) {
    if (!currentContext)
        currentContext = this;
    liveContexts().append(this);
    if (GameCore* core = GameCore::current())
        defaultFont = core->loadFont("data/FontMaps/arial", 32, false, false, true);
}

GUIContext::~GUIContext() {
    liveContexts().removeValue(this);
    if (currentContext == this)
        currentContext = nullptr;
}

GUIContext* GUIContext::current() {
    return currentContext;
}

void GUIContext::setCurrent(GUIContext* context) {
    currentContext = context;
}

void GUIContext::forgetPopupMenu(GUIPopupMenu* menu) {
    for (GUIContext* context : liveContexts())
        if (context->popup == menu)
            context->popup = nullptr;
}

void GUIContext::setPopupMenu(GUIPopupMenu* menu) {
    popup = menu;
}

bool GUIContext::dispatchMouse(GUI* widget, int eventType, GUIMouseInput& event) {
    if (!widget)
        return false;
    const float d = inverseScale(widget->scale());
    GUIMouseInput local(event.button, (event.x - widget->x()) * d, (event.y - widget->y()) * d, event.deltaX,
                        event.deltaY, 0, 0, 0);
    switch (eventType) {
    case 0: widget->mouseAuxEvent(local); break;
    case 1: widget->mousePressed(local); break;
    case 2: widget->mouseMovement(local); break;
    case 3: widget->mouseDragged(local); break;
    case 4: widget->mouseReleased(local); break;
    case 5: widget->mouseScroll(local); break;
    default: break;
    }
    return true;
}

void GUIContext::pointerEvent(int eventType, GUIMouseInput& event, float third) {
    pointerPosition[0] = event.x;
    pointerPosition[1] = event.y;
    pointerPosition[2] = third;
    if (modal) {
        dispatchMouse(modal, eventType, event);
        return;
    }
    if (popup && popup->isVisible() && eventType != 5) {
        GUIMouseInput local(event.button, event.x - popup->x(), event.y - popup->y(), event.deltaX, event.deltaY, 0,
                            0, 0);
        switch (eventType) {
        case 1:
            if (popup->findAt(local.x, local.y))
                popup->mousePressed(local);
            else
                popup->setVisible(false);
            break;
        case 0: popup->mouseAuxEvent(local); break;
        case 2: popup->mouseMovement(local); break;
        case 3: popup->mouseDragged(local); break;
        case 4: popup->mouseReleased(local); break;
        default: break;
        }
        return;
    }
    if (root)
        dispatchMouse(root, eventType, event);
}

void GUIContext::mousePressed(GUIMouseInput& event) {
    pointerEvent(1, event, float(event.reserved0));
}

void GUIContext::mouseMovement(GUIMouseInput& event) {
    pointerEvent(2, event, float(event.reserved0));
}

void GUIContext::mouseDragged(GUIMouseInput& event) {
    pointerEvent(3, event, 0);
}

void GUIContext::mouseAuxEvent(GUIMouseInput& event) {
    pointerEvent(0, event, float(event.reserved0));
}

void GUIContext::mouseReleased(GUIMouseInput& event) {
    pointerEvent(4, event, float(event.reserved0));
}

void GUIContext::mouseScroll(GUIMouseInput& event) {
    pointerEvent(5, event, float(event.reserved0));
}

bool GUIContext::processInput(int, GameInput& input, MouseState& mouse, float px, float py) {
    const bool alt = input.isKeyPressed(78) || input.isKeyPressed(79);
    pointerPosition[0] = px;
    pointerPosition[1] = py;
    pointerPosition[2] = 0;
    const float m = deltaScale * mouse.delta[0];
    const float n = -(deltaScale * mouse.delta[1]);
    const Stopwatch& clock = frameClock();
    ButtonState& left = mouse.buttons[0];
    ButtonState& right = mouse.buttons[2];
    if (popup && popup->isVisible()) {
        const float lx = px - popup->x();
        const float ly = py - popup->y();
        if (left.releasedThisFrame(clock)) {
            GUIMouseInput event(1, lx, ly, m, n, 0, 0, 0);
            popup->mouseReleased(event);
            return true;
        }
        if (right.releasedThisFrame(clock)) {
            GUIMouseInput event(3, lx, ly, m, n, 0, 0, 0);
            popup->mouseReleased(event);
            return true;
        }
        if (left.pressedThisFrame(clock)) {
            GUIMouseInput event(1, lx, ly, m, n, 0, 0, 0);
            if (popup->itemAt(event) == -1)
                popup->setVisible(false);
        }
        if (right.pressedThisFrame(clock)) {
            GUIMouseInput event(3, lx, ly, m, n, 0, 0, 0);
            if (popup->itemAt(event) == -1)
                popup->setVisible(false);
        }
        if (mouse.delta[0] != 0 || mouse.delta[1] != 0) {
            GUIMouseInput event(1, lx, ly, m, n, 0, 0, 0);
            popup->mouseMovement(event);
        }
    }
    if (right.releasedThisFrame(clock) && !alt && popup && !popup->isVisible()) {
        GraphicsDevice* device = GraphicsDevice::current();
        const float deviceWidth = device ? float(device->getWidth()) : 0.0f;
        const float shift = popup->width() + px > deviceWidth ? deviceWidth - (popup->width() + px) : 0.0f;
        const float lift = py - popup->height() < 0 ? popup->height() - py : 0.0f;
        popup->setVisible(true);
        popup->setPosition(Vector3D(px + shift, py + lift, 0));
        return false;
    }
    return true;
}

void GUIContext::render() {
    if (root && root->isVisible())
        root->render();
    GraphicsDevice* device = GraphicsDevice::current();
    if (device) {
        device->CameraView2D(1.0f, 0.0f, 0.0f);
        if (overlay && overlay->isVisible())
            overlay->render();
        if (popup && popup->isVisible())
            popup->render();
        if (pointerMarker)
            device->DrawLocator(Vector3D(pointerPosition[0], pointerPosition[1], 0), Color(0.913f, 0.25f, 0.25f, 0.75f),
                                2, 25);
        if (modal) {
            device->DrawQuad(Vector3D(0, 0, 0), Vector3D(float(device->getWidth()), float(device->getHeight()), 0),
                             Color(0, 0, 0, 0.25f), nullptr, RasterMode{1, 1});
            modal->render();
        }
    }
    ++frameCounter;
}

} // namespace Vantorel
