/*
 * Base behaviour of a widget tree: each widget owns its children, draws them inside its own
 * transform and routes input down to them. Child order matters throughout: later children are
 * drawn later and are searched first. Keys follow the chain of focus children, while mouse events
 * go to the child under the pointer with the greatest z, in that child's coordinates. Pixel ratio
 * and hovered widget are shared by all widgets.
 */
#include "GUI.h"

#include "GraphicsDevice.h"
#include "Log.h"
#include "Matrix4D.h"
#include "Trace.h"

namespace Vantorel {

namespace {
float devicePixelRatio = 1.0f;
// Not owned; the destructor resets it when the hovered widget goes away.
GUI* hovered = nullptr;

// 1 / s, or 0 for a scale of 0.
} // namespace

GUI::GUI(const Str& name, int typeCode) : nameText(name), type(typeCode) {}

// Children are deleted first, through clear, while this widget's name is still there for the
// trace.
GUI::~GUI() {
    clear();
    if (hovered == this)
        hovered = nullptr;
    tracef(TraceLevel::Events, "~GUI %s %p\n", orEmpty(nameText), static_cast<void*>(this));
    texts.clear();
    nested.clear();
}

// Two passes: direct children are compared before any subtree is entered, so a direct child wins
// over a deeper widget of the same name. The widget itself is not compared.
GUI* GUI::findByName(const Str& wanted) {
    for (GUI* c : childList)
        if (c && c->nameText == wanted)
            return c;
    for (GUI* c : childList)
        if (c)
            if (GUI* found = c->findByName(wanted))
                return found;
    return nullptr;
}

void GUI::setPixelRatio(float ratio) {
    devicePixelRatio = ratio;
}

float GUI::pixelRatio() {
    return devicePixelRatio;
}

GUI* GUI::hoveredWidget() {
    return hovered;
}

void GUI::setHoveredWidget(GUI* widget) {
    hovered = widget;
}

// Children are deleted, listeners only forgotten, since the listener list does not own them. Null
// entries are harmless to delete.
void GUI::clear() {
    int index = 0;
    for (GUI* c : childList) {
        tracef(TraceLevel::Events, "GUI::clear(%s) delete child gui[%d] %s %p\n", orEmpty(nameText), index,
               c ? orEmpty(c->nameText) : "", static_cast<void*>(c));
        delete c;
        ++index;
    }
    childList.clear();
    listenerList.clear();
    // The focus pointed into the list just deleted.
    focusChild = nullptr;
}

void GUI::setPosition(float px, float py) {
    positionValue.x = px;
    positionValue.y = py;
}

void GUI::setPosition(const Vector3D& p) {
    positionValue = p;
}

// Size changes end in update, which does nothing here; it runs after both values are stored, so it
// sees the new width and height together.
void GUI::setSize(float w, float h) {
    size[0] = w;
    size[1] = h;
    update();
}

void GUI::setWidth(float w) {
    size[0] = w;
    update();
}

float GUI::width() {
    return size[0];
}

void GUI::setHeight(float h) {
    size[1] = h;
    update();
}

float GUI::height() {
    return size[1];
}

// Translation comes before scaling, so the position counts in the parent's units, while everything
// drawn inside, children included, is scaled. The widget's own callbacks run before the children,
// which therefore appear on top. An invisible widget hides its whole subtree.
void GUI::render() {
    if (!visible)
        return;
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->pushMatrix();
    device->translate(positionValue);
    device->scale(scaleValue, scaleValue, scaleValue);
    if (scissor) {
        Matrix4D modelView;
        device->getMatrixStack(GraphicsDevice::ModelView, modelView);
        // The widget's origin under the current matrix gives the corner of the scissor rectangle.
        absolute = modelView.transformPoint(Vector3D(0, 0, 0));
        tracef(TraceLevel::Frames, "scissor for %s (%f %f) %f %f\n", orEmpty(nameText), double(absolute.x),
               double(absolute.y), double(size[0]), double(size[1]));
        device->enableScissor(int(absolute.x), int(absolute.y), int(size[0]), int(size[1]));
    }
    if (renderCallback)
        renderCallback();
    if (renderHandler)
        renderHandler(this);
    for (GUI* c : childList)
        if (c && c->visible)
            c->render();
    if (scissor)
        device->disableScissor();
    device->popMatrix();
}

void GUI::setRenderCallback(RenderCallback callback) {
    renderCallback = std::move(callback);
}

void GUI::setRenderHandler(RenderHandler handler) {
    renderHandler = std::move(handler);
}

Vector3D& GUI::position() {
    return positionValue;
}

bool GUI::needsRedraw() {
    return false;
}

void GUI::update() {}

void GUI::advance() {}

void GUI::activate(GUI* c) {
    setFocus(c);
}

// Moving the child to the end of the list draws it last and lets searches meet it first: focusing
// a in [a, b, c] gives [b, c, a]. Null, or a widget that is not a child, clears the focus instead.
void GUI::setFocus(GUI* c) {
    if (c && childList.removeValue(c)) {
        childList.append(c);
        focusChild = c;
        return;
    }
    focusChild = nullptr;
}

void GUI::clearFocus() {
    focusChild = nullptr;
}

GUI* GUI::focus() {
    return focusChild;
}

// Besides searching, this records the focus: each level on the path stores the child that was hit,
// which builds the chain the key events follow. It returns the direct child, not the deepest
// widget. Children are tried before the widget's own bounds, so one that sticks out can still be
// hit. The list order stays as it is, unlike in setFocus.
GUI* GUI::focusAt(float px, float py) {
    if (!visible || !enabled)
        return nullptr;
    for (int i = childList.getCount() - 1; i >= 0; --i) {
        GUI* c = childList.at(i);
        if (!c || !c->visible || !c->enabled)
            continue;
        // Coordinates become relative to the child: point (50, 30) is (10, 10) for a child at (40,
        // 20).
        if (c->focusAt(px - c->positionValue.x, py - c->positionValue.y)) {
            focusChild = c;
            return c;
        }
    }
    focusChild = nullptr;
    if (px >= 0 && px <= size[0] && py >= 0 && py <= size[1])
        return this;
    return nullptr;
}

// Searches from the last child back, so that the one drawn on top wins. The caller has already
// tested this widget's bounds, so a miss in the children means the widget itself.
GUI* GUI::childAtOrSelf(float px, float py) {
    for (int i = childList.getCount() - 1; i >= 0; --i) {
        GUI* c = childList.at(i);
        if (c && c->visible && c->enabled)
            if (GUI* found = c->findAt(px - c->positionValue.x, py - c->positionValue.y))
                return found;
    }
    return this;
}

// The bounds are scaled by the given factor: with a size of 100 and s of 0.5, points up to 50 are
// inside. Edges count as inside.
GUI* GUI::findAt(float px, float py, float s) {
    if (!visible || !enabled || px < 0 || py < 0 || px > s * size[0] || py > s * size[1])
        return nullptr;
    return childAtOrSelf(px, py);
}

// Here the widget's own scale applies, by bringing the point back to unscaled units: with scale 2
// and size 100, d is 0.5 and points up to 200 are inside.
GUI* GUI::findAt(float px, float py) {
    const float d = inverseScale(scaleValue);
    if (!visible || !enabled || px < 0 || py < 0 || d * px > size[0] || d * py > size[1])
        return nullptr;
    return childAtOrSelf(px, py);
}

// The hit test of dispatchMouse; it looks at this widget alone and never at its children.
GUI* GUI::contains(float px, float py) {
    const float d = inverseScale(scaleValue);
    if (visible && enabled && px >= 0 && py >= 0 && d * px <= d * size[0] && d * py <= d * size[1])
        return this;
    return nullptr;
}

// The step divides by the count, so the far depth itself is not reached: 4 children from 0 to 1
// get 0, 0.25, 0.5 and 0.75. These depths decide which of several overlapping children
// dispatchMouse picks.
void GUI::spreadDepth(float nearDepth, float farDepth) {
    const int n = childList.getCount();
    if (n == 0)
        return;
    for (int i = 0; i < n; ++i)
        if (GUI* c = childList.at(i))
            c->positionValue.z = nearDepth + float(i) * (farDepth - nearDepth) / float(n);
}

// Each level hands the event to its focus child until the chain ends; without a visible, enabled
// focus child it is dropped. keyTyped and keyReleased go the same way.
void GUI::keyPressed(GUIKeyInput& event) {
    if (focusChild && focusChild->visible && focusChild->enabled)
        focusChild->keyPressed(event);
}

void GUI::keyTyped(GUIKeyInput& event) {
    if (focusChild && focusChild->visible && focusChild->enabled)
        focusChild->keyTyped(event);
}

void GUI::keyReleased(GUIKeyInput& event) {
    if (focusChild && focusChild->visible && focusChild->enabled)
        focusChild->keyReleased(event);
}

// The child gets a copy of the event with its own coordinates, so what a handler changes in it
// does not reach the caller. The other mouse events work alike.
void GUI::mousePressed(GUIMouseInput& event) {
    dispatchMouse(event, [](GUI* c, GUIMouseInput& local) { c->mousePressed(local); });
}

void GUI::mouseMovement(GUIMouseInput& event) {
    dispatchMouse(event, [](GUI* c, GUIMouseInput& local) { c->mouseMovement(local); });
}

void GUI::mouseDragged(GUIMouseInput& event) {
    dispatchMouse(event, [](GUI* c, GUIMouseInput& local) { c->mouseDragged(local); });
}

void GUI::mouseAuxEvent(GUIMouseInput& event) {
    dispatchMouse(event, [](GUI* c, GUIMouseInput& local) { c->mouseAuxEvent(local); });
}

void GUI::mouseReleased(GUIMouseInput& event) {
    dispatchMouse(event, [](GUI* c, GUIMouseInput& local) { c->mouseReleased(local); });
}

void GUI::mouseScroll(GUIMouseInput& event) {
    dispatchMouse(event, [](GUI* c, GUIMouseInput& local) { c->mouseScroll(local); });
}

GUIPopupMenu* GUI::contextMenu(GUIMouseInput& event) {
    if (!visible || !enabled)
        return nullptr;
    // Without a handler dispatchMouse only picks the child and delivers nothing.
    GUI* c = dispatchMouse(event, nullptr);
    return c ? c->contextMenu(event) : nullptr;
}

// The child now belongs to this widget, and clear deletes it; adding it twice, or to two parents,
// would delete it twice.
GUI* GUI::addChild(GUI* c) {
    childList.append(c);
    return c;
}

// Ownership goes back to the caller, as the child is not deleted. Null means it was not in the
// list.
GUI* GUI::removeChild(GUI* c) {
    if (!childList.removeValue(c))
        return nullptr;
    if (focusChild == c)
        focusChild = nullptr;
    return c;
}

GUI* GUI::child(int index) {
    return childList.at(index);
}

int GUI::childCount() {
    return childList.getCount();
}

// Returns a reference, so callers can move the widget by assigning to the result.
float& GUI::x() {
    return positionValue.x;
}

float& GUI::y() {
    return positionValue.y;
}

float& GUI::z() {
    return positionValue.z;
}

void GUI::setScroll(float) {
    Log::warningf("GUI::setScroll not implemented for class\n");
}

void GUI::scrollBy(float) {
    Log::warningf("GUI::scrollBy not implemented for class\n");
}

float GUI::scrollLength() {
    Log::warningf("GUI::scrollLength not implemented for class\n");
    return 0;
}

float GUI::scale() {
    return scaleValue;
}

float GUI::scaleX() {
    return scaleValue;
}

float GUI::scaleY() {
    return scaleValue;
}

void GUI::setScale(float value) {
    scaleValue = value;
}

void GUI::setName(const Str& value) {
    nameText = value;
}

Str& GUI::name() {
    return nameText;
}

bool& GUI::isVisible() {
    return visible;
}

void GUI::setVisible(bool on) {
    visible = on;
}

bool& GUI::isEnabled() {
    return enabled;
}

void GUI::setEnabled(bool on) {
    enabled = on;
}

void GUI::setNote(const Str& value) {
    noteText = value;
}

void GUI::messageEvent(const Str& message, void*) {
    Log::debugf("GUI::messageEvent(%s, data)\n", orEmpty(message));
}

void GUI::messageEvent(const Str& message) {
    Log::debugf("GUI::messageEvent(%s)\n", orEmpty(message));
}

// Listeners are held as plain pointers and have to stay alive as long as they are listed. They are
// called in the order they were added.
void GUI::broadcastMessageData(const Str& message, void* data) {
    for (GUI* listener : listenerList)
        if (listener)
            listener->messageEvent(message, data);
}

void GUI::broadcastMessage(const Str& message) {
    for (GUI* listener : listenerList)
        if (listener)
            listener->messageEvent(message);
}

void GUI::addListener(GUI* listener) {
    listenerList.append(listener);
}

// Same reordering as setFocus, but the focus stays where it was.
void GUI::raiseChild(GUI* c) {
    if (c && childList.removeValue(c))
        childList.append(c);
}

int GUI::windowMode() {
    return -1000;
}

void GUI::setWindowMode(int) {}

int GUI::queryValue() {
    return 0;
}

List<GUI*>& GUI::children() {
    return childList;
}

void GUI::importDrop(DropEvent&) {}

void GUI::drop(DropEvent&) {}

float GUI::importProgress() {
    return 0;
}

bool GUI::isFrame() {
    return false;
}

void GUI::setScissor(bool on) {
    scissor = on;
}

// Picks one child and then calls the handler once, after the loop, so a handler that reorders or
// removes children does not disturb the walk. Returns the picked child, or null when none contains
// the point.
GUI* GUI::dispatchMouse(GUIMouseInput& event, const MouseHandler& handler) {
    GUI* taken = nullptr;
    GUIMouseInput takenEvent;
    for (int i = childList.getCount() - 1; i >= 0; --i) {
        GUI* c = childList.at(i);
        if (!c || !c->visible || !c->enabled)
            continue;
        GUIMouseInput local = event;
        local.x = event.x - c->positionValue.x;
        local.y = event.y - c->positionValue.y;
        if (!c->contains(local.x, local.y))
            continue;
        // The comparison is strict and the walk runs backwards, so at equal depth the later child
        // keeps the event: with depths 0, 5, 5 the third is taken.
        if (!taken || taken->positionValue.z < c->positionValue.z) {
            taken = c;
            takenEvent = local;
        }
    }
    if (taken && handler)
        handler(taken, takenEvent);
    return taken;
}

} // namespace Vantorel
