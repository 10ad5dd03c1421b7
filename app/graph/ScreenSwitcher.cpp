/*
 * Relays drawing, input and geometry calls to whichever screen currentScreen points at when the
 * call arrives, so assigning that pointer is all a switch takes. Calls that return nothing are
 * dropped while it is null, and calls that return a value fall back to the GUI base. Nothing is
 * copied from one screen to the next, so a newly assigned screen keeps its own position, size and
 * scale until it is given others.
 */
#include "ScreenSwitcher.h"

#include "LoadingScreen.h"

namespace brantel::graph {

// The loading screen starts as the current one, while nextScreen stays null until it is assigned
// from outside.
ScreenSwitcher::ScreenSwitcher(LoadingScreen* loading)
    : GUI("ScreenSwitcher", 0), loadingScreen(loading), currentScreen(loading)
{
}

// Without a screen the value is lost: it does not reach the base, so position() then still returns
// the base's old one.
void ScreenSwitcher::setPosition(const Vantorel::Vector3D& value)
{
    if (currentScreen)
        currentScreen->setPosition(value);
}

void ScreenSwitcher::setSize(float w, float h)
{
    if (currentScreen)
        currentScreen->setSize(w, h);
}

void ScreenSwitcher::render()
{
    if (currentScreen)
        currentScreen->render();
}

void ScreenSwitcher::update()
{
    if (currentScreen)
        currentScreen->update();
}

void ScreenSwitcher::keyReleased(Vantorel::GUIKeyInput& event)
{
    if (currentScreen)
        currentScreen->keyReleased(event);
}

void ScreenSwitcher::mousePressed(Vantorel::GUIMouseInput& event)
{
    if (currentScreen)
        currentScreen->mousePressed(event);
}

void ScreenSwitcher::mouseMovement(Vantorel::GUIMouseInput& event)
{
    if (currentScreen)
        currentScreen->mouseMovement(event);
}

void ScreenSwitcher::mouseDragged(Vantorel::GUIMouseInput& event)
{
    if (currentScreen)
        currentScreen->mouseDragged(event);
}

void ScreenSwitcher::mouseAuxEvent(Vantorel::GUIMouseInput& event)
{
    if (currentScreen)
        currentScreen->mouseAuxEvent(event);
}

void ScreenSwitcher::mouseReleased(Vantorel::GUIMouseInput& event)
{
    if (currentScreen)
        currentScreen->mouseReleased(event);
}

void ScreenSwitcher::mouseScroll(Vantorel::GUIMouseInput& event)
{
    if (currentScreen)
        currentScreen->mouseScroll(event);
}

void ScreenSwitcher::setScale(float value)
{
    if (currentScreen)
        currentScreen->setScale(value);
}

float ScreenSwitcher::width()
{
    return currentScreen ? currentScreen->width() : GUI::width();
}

float ScreenSwitcher::height()
{
    return currentScreen ? currentScreen->height() : GUI::height();
}

// The reference belongs to the screen that is current now. Writing through it moves that screen
// only, so fetch it again after a switch; the same holds for x(), y(), z() and isVisible().
Vantorel::Vector3D& ScreenSwitcher::position()
{
    return currentScreen ? currentScreen->position() : GUI::position();
}

float& ScreenSwitcher::x()
{
    return currentScreen ? currentScreen->x() : GUI::x();
}

float& ScreenSwitcher::y()
{
    return currentScreen ? currentScreen->y() : GUI::y();
}

float& ScreenSwitcher::z()
{
    return currentScreen ? currentScreen->z() : GUI::z();
}

float ScreenSwitcher::scale()
{
    return currentScreen ? currentScreen->scale() : GUI::scale();
}

Vantorel::GUI* ScreenSwitcher::focus()
{
    return currentScreen ? currentScreen->focus() : GUI::focus();
}

Vantorel::GUIPopupMenu* ScreenSwitcher::contextMenu(Vantorel::GUIMouseInput& event)
{
    return currentScreen ? currentScreen->contextMenu(event) : GUI::contextMenu(event);
}

bool& ScreenSwitcher::isVisible()
{
    return currentScreen ? currentScreen->isVisible() : GUI::isVisible();
}

} // namespace brantel::graph
