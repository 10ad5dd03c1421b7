/*
 * Lets a GUI tree be picked, dragged and typed into from the 3D scene. A press sends a scaled ray
 * through intersect, which tries the proxy's widgets and leaves the one reached in lastTested;
 * mouseSelect then makes that widget the pressed one. Later drags and key presses go to it until a
 * press misses, the node is hidden or the widget leaves the tree. Handlers may change the tree, so
 * membership is checked again after a press or key is delivered.
 */
#include "SceneGUI.h"

#include "Collision.h"
#include "Face.h"
#include "GUIInput.h"
#include "GUIProxy.h"
#include "KeyboardDevice.h"
#include "Log.h"
#include "Printable.h"
#include "SceneTime.h"

#include <cstdio>

namespace Vantorel {

namespace {
// Codes other than 1 to 3 give 0: mouseSelect then sends no press, though it still activates the
// widget, while mouseMotion sends the movement with button 0.
int widgetButton(int code) {
    switch (code) {
    case 1:
        return 1;
    case 2:
        return 3;
    case 3:
        return 2;
    default:
        return 0;
    }
}

Vector3D scaled(const Vector3D& v, const Vector3D& s) {
    return Vector3D(v.x * s.x, v.y * s.y, v.z * s.z);
}

// Compares addresses only and never dereferences widget, so it can be asked about a pointer whose
// widget may already be deleted.
bool contains(GUI* root, GUI* widget) {
    if (root == widget)
        return true;
    for (GUI* c : root->children())
        if (c && contains(c, widget))
            return true;
    return false;
}
} // namespace

SceneGUI::SceneGUI(const Str& name, SceneNode* parent, GUIProxy* gui) : SceneNode(name, parent, GUINode), proxy(gui) {}

SceneGUI::~SceneGUI() {
    delete proxy;
}

// The cast to GUI comes first because void* loses the type: a caller must cast the result back to
// GUI*, not to GUIProxy*.
void* SceneGUI::getReferencedNode() {
    return static_cast<GUI*>(proxy);
}

bool SceneGUI::hosts(GUI* widget) const {
    return widget && proxy && contains(proxy, widget);
}

void SceneGUI::render() {
    if (!proxy) {
        Log::error("SceneGUI::render() : gui is null\n");
        return;
    }
    proxy->render();
}

void SceneGUI::setPosition(const Vector3D& value) {
    if (proxy)
        proxy->setPosition(value);
}

Vector3D SceneGUI::position() {
    return proxy ? proxy->position() : Vector3D();
}

bool SceneGUI::planeHit(const Vector3D& start, const Vector3D& end, float z, Vector3D& out) const {
    Face plane;
    plane.setPlane(0, 0, 1, z);
    return plane.intersectSegment(out, start, end);
}

bool SceneGUI::hitWidget(const Vector3D& start, const Vector3D& end, const Vector3D& s, GUI* widget, Collision& hit) {
    if (!widget)
        return false;
    const float z = s.z * widget->z();
    Vector3D h;
    if (!planeHit(start, end, z, h))
        return false;
    // The plane point is multiplied by the squared scale before the widget's origin is subtracted:
    // with scale 2, h.x 10 and a widget at x 5, localX is 4 * 10 - 5 = 35.
    const float localX = s.x * s.x * h.x - widget->x();
    const float localY = s.y * s.y * h.y - widget->y();
    GUI* found = widget->findAt(localX, localY);
    // Set before the result is known, as are the collision's point and plane, so they also change
    // when the ray meets the plane but findAt gives nothing. hitX and hitY change only on success.
    lastTested = widget;
    hit.hitPoint = h;
    hit.plane.normal = Vector3D(0, 0, 1);
    hit.plane.distance = z;
    hit.plane.classifyNormal();
    if (!found)
        return false;
    hitX = localX;
    hitY = localY;
    return true;
}

SceneNode* SceneGUI::intersect(const Vector3D& start, const Vector3D& end, Collision& hit) {
    lastTested = nullptr;
    if (!proxy)
        return nullptr;
    const Vector3D s = accumulatedScale();
    if (proxy->childCount() == 0)
        return hitWidget(start, end, s, proxy, hit) ? this : nullptr;
    // Goes from the last child to the first, so where children overlap the one with the higher
    // index wins. The return value is this node; the widget itself is left in lastTested.
    for (int i = proxy->childCount() - 1; i >= 0; --i)
        if (hitWidget(start, end, s, proxy->child(i), hit))
            return this;
    return nullptr;
}

void SceneGUI::mouseSelect(Collision& hit, int button) {
    if (!isVisible()) {
        pressed = nullptr;
        return;
    }
    const Vector3D s = accumulatedScale();
    // A miss drops the earlier pressed widget, so keys and drags stop reaching it.
    if (!intersect(scaled(hit.position, s), scaled(hit.target, s), hit) || !hosts(lastTested)) {
        pressed = nullptr;
        return;
    }
    pressed = lastTested;
    if (const int mapped = widgetButton(button)) {
        GUIMouseInput input(mapped, hitX, hitY, 0, 0, 0, 0, 0);
        pressed->mousePressed(input);
    }
    std::fputs("3D mouse selection !!!!!!!!!!\n", stdout);
    // The press may have removed widgets; activate only what is still hosted.
    if (hosts(pressed)) {
        proxy->activate(pressed);
        proxy->spreadDepth(0, 100);
    } else {
        pressed = nullptr;
    }
}

void SceneGUI::mouseMotion(Collision& previous, Collision& current, int button) {
    if (!isVisible()) {
        pressed = nullptr;
        return;
    }
    if (!pressed)
        return;
    if (!hosts(pressed)) {
        // Deleted or moved out since the press: never called again.
        pressed = nullptr;
        return;
    }
    const Vector3D s = accumulatedScale();
    const float z = s.z * s.z * pressed->z();
    Vector3D p0, p1;
    // Both rays must meet the pressed widget's plane; otherwise no movement is sent and hitX and
    // hitY keep their values.
    if (!planeHit(scaled(previous.position, s), scaled(previous.target, s), z, p0) ||
        !planeHit(scaled(current.position, s), scaled(current.target, s), z, p1))
        return;
    // Uses the same squared scale as hitX and hitY, so the units agree: at scale 2, a shift of 3
    // along x on the plane gives a delta of 12.
    const Vector3D delta = scaled(p1 - p0, scaled(s, s));
    printVector3(delta, "3D motion delta", "\n", stdout);
    hitX = s.x * s.x * p1.x - pressed->x();
    hitY = s.y * s.y * p1.y - pressed->y();
    const int mapped = widgetButton(button);
    GUIMouseInput input(mapped, hitX, hitY, delta.x, delta.y, 0, 0, 0);
    pressed->mouseMovement(input);
}

void SceneGUI::update(SceneTime& time) {
    if (pressed && !hosts(pressed))
        pressed = nullptr;
    for (int i = 0; i < KeyboardDevice::entryCount; ++i) {
        KeyEntry& key = KeyboardDevice::entryAt(i);
        if (key.state.state == 0 || key.repeated)
            continue;
        const char* keyName = key.name ? key.name : "";
        const char* keyText = key.text ? key.text : "";
        // True only in the frame whose time equals the key's stamp, so a key held down is not
        // delivered again in later frames.
        const bool pressedNow = key.state.currentTime == time.time;
        if (pressedNow)
            std::printf("key frame %s:'%s' %ld\n", keyName, keyText, time.value);
        if (key.state.eventTime == time.time)
            std::printf("key current %s:'%s' %ld\n", keyName, keyText, time.value);
        if (pressed && pressedNow) {
            GUIKeyInput input(std::uint32_t(key.code), keyText, keyName, key.state.currentTime);
            pressed->keyPressed(input);
            // The key handler may have removed the widget. The remaining keys of this frame are
            // then neither logged nor delivered.
            if (!hosts(pressed)) {
                pressed = nullptr;
                return;
            }
        }
    }
}

} // namespace Vantorel
