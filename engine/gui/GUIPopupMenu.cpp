/*
 * Builds a menu from seven parallel lists, draws it hanging below its origin and turns pointer
 * positions into rows. addItem() appends to all the lists and resizes the box, and itemAt() is the
 * shared hit test for movement and release. Movement sets highlightedItem, which render() uses to
 * light the row and show its info text and submenu. A release on a row sends that row's message to
 * its target and hides the menu. popup() makes the menu the context's current one and places it
 * near the pointer.
 */
#include "GUIPopupMenu.h"

#include "GUIContext.h"
#include "GameCore.h"
#include "GameFont.h"
#include "GraphicsDevice.h"
#include "Log.h"
#include "Trace.h"

#include <algorithm>

namespace Vantorel {

namespace {
} // namespace

GUIPopupMenu::GUIPopupMenu(bool flag) : GUI("", 0), flagValue(flag) {
    // Without a core or a font the menu still works on fallback metrics, but render() then leaves
    // the drawing to the base class.
    if (GameCore* core = GameCore::current())
        menuFont = core->loadFont("data/FontMaps/arial", 32, false, false, true);
    if (!menuFont)
        Log::warningf("GUIPopupMenu: unable to load menu font data/FontMaps/arial32\n");
    size[0] = 5;
}

GUIPopupMenu::~GUIPopupMenu() {
    // Comes first so that no context is left pointing at a menu that is being destroyed.
    GUIContext::forgetPopupMenu(this);
    List<GUI*> deleted;
    // The menu owns its submenus, though not its targets. One submenu may hang on several items,
    // so those already deleted are remembered to avoid deleting one twice.
    for (GUI* submenu : submenus)
        if (submenu && deleted.indexOf(submenu) < 0) {
            deleted.append(submenu);
            delete submenu;
        }
    labels.clear();
    shortcuts.clear();
    messages.clear();
    targets.clear();
    dataValues.clear();
    infos.clear();
    submenus.clear();
}

float GUIPopupMenu::lineHeight() const {
    return menuFont ? menuFont->lineHeight() * textScale : 16.0f;
}

float GUIPopupMenu::descent() const {
    return menuFont ? menuFont->descender() : 0.0f;
}

void GUIPopupMenu::addItem(const Str& label, const Str& shortcut, const Str& message, GUI* target, std::int64_t data,
                           const Str& info, GUI* submenu) {
    // The lists share one index per item, so all seven must grow together.
    labels.append(label);
    shortcuts.append(shortcut);
    messages.append(message);
    targets.append(target);
    dataValues.append(data);
    infos.append(info);
    submenus.append(submenu);
    // The new label is already counted. Without a font, three items give 3 * 16 - 0 + 5 = 53.
    const float h = float(labels.getCount()) * lineHeight() - descent() + 5.0f;
    float labelWidth;
    if (menuFont) {
        labelWidth = menuFont->textWidth(label) * textScale;
    } else {
        labelWidth = 8.0f * float(label.length());
        Log::warningf("GUIPopupMenu::addItem: using fallback metrics for %s because menu font is missing\n",
                      orEmpty(label));
    }
    // The width only grows: an item narrower than the present box leaves it unchanged. Without a
    // font "Open" needs 8 * 4 + 10 = 42.
    float w = size[0];
    if (labelWidth + 10.0f > w) {
        w = labelWidth + 10.0f;
        Log::debugf("GUIPopupMenu::update seting width to %f\n", double(w));
    }
    setSize(w, h);
}

int GUIPopupMenu::itemAt(GUIMouseInput& event) {
    if (event.x < 0 || event.x > size[0] || event.y < -size[1] || event.y > 0 || labels.getCount() == 0)
        return -1;
    // y is negative inside the menu, so negating it gives the depth below the top. Without a font
    // y -20 gives 20 / 16 = 1.25, hence row 1. The box is a little taller than its rows: with
    // three items y -50 gives row 3, which does not exist and becomes -1.
    const int index = int((descent() - event.y) / lineHeight());
    return index >= labels.getCount() ? -1 : index;
}

GUI* GUIPopupMenu::findAt(float px, float py) {
    // The point is divided by the scale before it meets the size, so at scale 2 a menu 100 wide
    // accepts x up to 200. A scale of 0 gives a factor of 0 instead of a division by zero.
    const float d = scaleValue == 0.0f ? 0.0f : 1.0f / scaleValue;
    if (!visible || px < 0 || py > 0 || d * px > size[0] || d * py < -size[1])
        return nullptr;
    // Searching from the last child backwards lets later children win where they overlap; the menu
    // itself is the answer when none of them is hit.
    for (int i = childList.getCount() - 1; i >= 0; --i) {
        GUI* c = childList.at(i);
        if (c && c->isVisible())
            if (GUI* found = c->findAt(px - c->x(), py - c->y()))
                return found;
    }
    return this;
}

// A press is deliberately without effect, since the choice is made on release.
void GUIPopupMenu::mousePressed(GUIMouseInput&) {}

void GUIPopupMenu::mouseMovement(GUIMouseInput& event) {
    int row = itemAt(event);
    tracef(TraceLevel::Frames, "mouse movement (%f, %f) row %d\n", double(event.x), double(event.y), row);
    if (row != -1) {
        Log::infof("popup mouse movement item %d %s\n", row, orEmpty(labels.at(row)));
        highlightedItem = row;
    } else {
        Log::infof("popup mouseMovement missed\n");
        // Outside the rows the last highlighted row stays in force, so the pointer can move over
        // into that row's submenu without closing it.
        row = highlightedItem;
    }
    if (row >= 0 && row < submenus.getCount())
        if (GUI* submenu = submenus.at(row)) {
            // The submenu gets a copy shifted into its own coordinates, using the position
            // render() gave it; the base class below still sees the original event.
            GUIMouseInput local = event;
            local.x -= submenu->x();
            local.y -= submenu->y();
            submenu->mouseMovement(local);
        }
    GUI::mouseMovement(event);
}

void GUIPopupMenu::mouseDragged(GUIMouseInput& event) {
    mouseMovement(event);
}

void GUIPopupMenu::mouseReleased(GUIMouseInput& event) {
    const int row = itemAt(event);
    // A release outside the rows sends nothing and leaves the menu open.
    if (row == -1) {
        Log::infof("popup mouseReleased missed\n");
        return;
    }
    Log::infof("popup mouseReleased item %d %s\n", row, orEmpty(labels.at(row)));
    highlightedItem = row;
    if (GUI* target = targets.at(row)) {
        // Message and data are copied before the target runs, so they stay valid if its handler
        // alters the lists. The menu itself must survive both calls, because setVisible() follows
        // them.
        const Str message = messages.at(row);
        const std::int64_t data = dataValues.at(row);
        target->messageEvent(message);
        // Non-zero data leads to a second call carrying the value as a pointer, so such an item
        // notifies its target twice.
        if (data != 0)
            target->messageEvent(message, reinterpret_cast<void*>(data));
    } else {
        Log::errorf("GUIPopupMenu item %d %s has no target\n", row, orEmpty(labels.at(row)));
    }
    setVisible(false);
}

void GUIPopupMenu::popup() {
    GUIContext* context = GUIContext::current();
    if (!context)
        return;
    // The menu shown before may be this one; it is then hidden here and shown again below.
    if (context->popup)
        context->popup->setVisible(false);
    context->setPopupMenu(this);
    setPosition(Vector3D(context->pointerPosition[0] + 5, context->pointerPosition[1] + 5, 0));
    setVisible(true);
}

void GUIPopupMenu::render() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!menuFont || !device) {
        GUI::render();
        return;
    }
    const float w = size[0];
    const float h = size[1];
    const float line = lineHeight();
    // Row i has its text baseline at -(i + 1) * line; adding the descent moves the bands and
    // separators to the lower edge of the letters.
    const float scaledDescent = menuFont->descender() * textScale;
    device->pushMatrix();
    device->translate(positionValue);
    device->enableBlend();
    device->DrawQuad(Vector3D(0, -h, 0), Vector3D(w, 0, 0), Color(0, 0, 0, 0.75f), nullptr, RasterMode{1, 1});
    if (highlightedItem >= 0)
        device->DrawQuad(Vector3D(0, scaledDescent - float(highlightedItem + 1) * line, 0),
                         Vector3D(w, scaledDescent - float(highlightedItem) * line, 0), Color(0, 0, 0, 0.25f), nullptr,
                         RasterMode{1, 1});
    const int n = labels.getCount();
    for (int i = 0; i < n; ++i) {
        const float rowY = -float(i + 1) * line;
        const bool lit = i == highlightedItem;
        device->enableBlendAdd();
        menuFont->print(5, rowY, 0.5f, labels.at(i),
                        lit ? Color(0.95f, 0.95f, 0.95f, 0.95f) : Color(0.75f, 0.75f, 0.75f, 0.75f), 0);
        device->enableBlend();
        if (i + 1 < n)
            device->DrawQuad(Vector3D(5, scaledDescent + rowY - 1, 0), Vector3D(w, scaledDescent + rowY, 0),
                             Color(0, 0, 0, 0.333f), nullptr, RasterMode{1, 1});
        if (!lit)
            continue;
        List<Str> lines;
        infos.at(i).split('\n', lines);
        float widest = 0;
        int lineNumber = 0;
        device->enableBlendAdd();
        for (const Str& infoLine : lines) {
            tracef(TraceLevel::Frames, "infoLine[%d] %s\n", lineNumber, orEmpty(infoLine));
            menuFont->print(w + 2, rowY + 1 - float(lineNumber) * line, textScale, infoLine,
                            Color(0.8f, 0.8f, 0.8f, 1.0f), 0);
            widest = std::max(widest, menuFont->textWidth(infoLine) * textScale);
            ++lineNumber;
        }
        device->enableBlend();
        // The panel needs the widest line and the line count, which are known only after the loop.
        // With a line height of 16 and three lines it is 16 + 2 + 2 * 16 = 50 high.
        if (lineNumber > 0)
            device->DrawQuad(Vector3D(w + 2, scaledDescent + rowY - 1 - float(lineNumber - 1) * line, 0),
                             Vector3D(w + 2 + widest, scaledDescent + rowY + 1 + line, 0),
                             Color(0.5f, 0.5f, 0.5f, 0.75f), nullptr, RasterMode{1, 1});
        if (GUI* submenu = submenus.at(i)) {
            tracef(TraceLevel::Events, "display sub menu!!!\n");
            // The submenu is drawn inside this menu's matrix, so its position is relative to the
            // menu. It overlaps the right edge by 15 units, and mouseMovement() subtracts the same
            // position.
            submenu->setPosition(Vector3D(w - 15, rowY, 0));
            submenu->render();
        }
    }
    device->DrawFrame(Vector2D(0, -h), Vector2D(w, h), Color(0.5f, 0.5f, 0.5f, 0.75f), 1);
    device->popMatrix();
    GUI::render();
    device->enableBlendAdd();
}

} // namespace Vantorel
