/*
 * Turns pointer and key events into changes to the scene's selection, its tool list and the
 * current camera. A press casts a ray, stores the collision in hit and decides whether a tool
 * handle or an ordinary node was struck. The moves that follow read hit, pressedMaterial and
 * activeTool to choose between dragging the selected frames and moving the camera. In Select Mode
 * the press and release record two corners, from which four planes are built for
 * selectVerticesInFrustum. While insetHasPointer is set, keys, moves and releases are diverted
 * away from the scene.
 */
#include "GUISceneView.h"

#include "Camera.h"
#include "ComponentSelection.h"
#include "Frame.h"
#include "GUIContext.h"
#include "GUIPopupMenu.h"
#include "GameCore.h"
#include "InputDevice.h"
#include "Log.h"
#include "Material.h"
#include "Model.h"
#include "Printable.h"
#include "SceneGraph.h"
#include "SceneModel.h"
#include "SceneNode.h"
#include "Vertex.h"

#include <cmath>
#include <cstdio>

// The viewport's pointer and key handling: tool keys, picking and selection, manipulator drags,
// camera navigation, rectangle selection of vertices and the hot-spot popup menu.

namespace Vantorel {

namespace {

constexpr int altKeyCode = 78;
constexpr int altGrKeyCode = 79;

// Polls the input device, because the pointer events handled here are not asked about modifier
// keys. Without a core or an input object the answer is false, so navigation falls back to the
// plain button actions.
bool altHeld() {
    GameCore* core = GameCore::current();
    GameInput* input = core ? core->input() : nullptr;
    return input && (input->isKeyPressed(altKeyCode) || input->isKeyPressed(altGrKeyCode));
}

// A null node matches no kind. Callers rely on this: mousePressed passes n->parent() unchecked and
// dereferences it only after a match.
bool isKind(const SceneNode* node, std::initializer_list<int> kinds) {
    if (!node)
        return false;
    for (int k : kinds)
        if (node->kind() == k)
            return true;
    return false;
}

Vector3D crossOf(const Vector3D& a, const Vector3D& b) {
    return Vector3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float dotOf(const Vector3D& a, const Vector3D& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A zero vector comes back unchanged instead of being divided by zero, so callers may get a result
// whose length is not 1.
Vector3D unitOf(const Vector3D& v) {
    const float n = std::sqrt(dotOf(v, v));
    return n > 0 ? Vector3D(v.x / n, v.y / n, v.z / n) : v;
}

// The plane through three points, its normal turned towards inside (a point the caller knows to
// lie within the selection volume).
Plane planeThrough(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& inside) {
    Plane plane;
    plane.normal = unitOf(crossOf(b - a, c - a));
    // With this distance, dot(normal, p) + distance is the signed distance of p from the plane,
    // and 0 for a itself.
    plane.distance = -dotOf(plane.normal, a);
    // Both parts are negated together, which keeps the same plane but swaps its positive side. For
    // example normal (0,0,1) with distance -5 gives -3 for an inside point at z = 2, so it becomes
    // (0,0,-1) with 5 and the point then gives 3.
    if (dotOf(plane.normal, inside) + plane.distance < 0) {
        plane.normal = Vector3D(-plane.normal.x, -plane.normal.y, -plane.normal.z);
        plane.distance = -plane.distance;
    }
    // Runs last because the normal may just have been flipped.
    plane.classifyNormal();
    return plane;
}

// Distance from p to the nearest point of the segment from a to b, not of the endless line. With a
// at the origin, b = (10,0,0) and p = (13,4,0), t is 130 / 100 and is clamped to 1, so the
// distance is measured to b and is 5.
float segmentDistanceOf(const Vector3D& p, const Vector3D& a, const Vector3D& b) {
    const Vector3D ab = b - a;
    // This is the squared length, which is what the projection below has to be divided by. It is 0
    // when a and b coincide, and then t stays 0 and the distance is taken to a.
    const float length = dotOf(ab, ab);
    float t = length > 0 ? dotOf(p - a, ab) / length : 0.0f;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const Vector3D closest = a + Vector3D(ab.x * t, ab.y * t, ab.z * t);
    const Vector3D d = p - closest;
    return std::sqrt(dotOf(d, d));
}

// Where the ray from near along dir meets the plane through point with that normal; fallback
// when the ray runs parallel to it.
Vector3D rayOnPlane(const Vector3D& nearPoint, const Vector3D& dir, const Vector3D& point, const Vector3D& normal,
                    const Vector3D& fallback) {
    const float along = dotOf(normal, dir);
    if (std::fabs(along) < 1e-6f)
        return fallback;
    // For example a ray starting at z = 10 along (0,0,-1) towards the plane z = 4 has along = -1
    // and s = 6, which lands on z = 4. A negative s is accepted, so the result can lie behind
    // nearPoint.
    const float s = -(dotOf(normal, nearPoint) - dotOf(normal, point)) / along;
    return nearPoint + Vector3D(dir.x * s, dir.y * s, dir.z * s);
}

void toggleBit(BitSet& flags, int bit) {
    if (flags.isSet(bit))
        flags.clearBit(bit);
    else
        flags.setBit(bit);
}

} // namespace

Camera* GUISceneView::entryCamera() const {
    return current ? current->camera : nullptr;
}

// Gives the world points under a viewport position at depth 0 and depth 1. The viewport is set
// first because unproject works from it, and later unproject calls in the same handler depend on
// that too. Without a camera both points are the origin, the direction made from them is zero, and
// rayOnPlane returns its fallback.
void GUISceneView::pickRay(float x, float y, Vector3D& nearPoint, Vector3D& farPoint) {
    nearPoint = farPoint = Vector3D(0, 0, 0);
    if (Camera* camera = entryCamera()) {
        camera->setViewport(int(width()), int(height()));
        nearPoint = camera->unproject(x, y, 0);
        farPoint = camera->unproject(x, y, 1);
    }
}

void GUISceneView::resetTools() {
    if (!scene)
        return;
    List<SceneNode*>& tools = scene->tools();
    // Tools are hidden before the list is cleared, since afterwards nothing here could reach them
    // except by looking up their names again.
    for (int i = 0; i < tools.getCount(); ++i)
        if (SceneNode* tool = tools.at(i))
            tool->setVisible(false);
    tools.clear();
}

// Finds a widget in the scene by name, makes it selectable and puts it on the tool list. It needs
// a non-null scene, which keyPressed checks before calling. With show false the visibility is left
// as it was, and with at null the widget keeps its position. An unknown name is logged and nothing
// is appended.
bool GUISceneView::addTool(const char* name, bool show, const Vector3D* at) {
    SceneNode* tool = scene->findNode(name);
    if (!tool) {
        Log::errorf("tool widget '%s' not found\n", name);
        return false;
    }
    tool->setSelectable(true);
    if (show)
        tool->setVisible(true);
    if (at)
        if (Frame* frame = tool->nearestFrame())
            frame->setPosition(*at);
    scene->tools().append(tool);
    return true;
}

// Maps single keys to tool modes, display toggles and camera focus. The mode keys store a string
// in scene->toolMode(), which the pointer handlers compare literally, so the spellings here and
// there must agree.
void GUISceneView::keyPressed(GUIKeyInput& event) {
    Log::infof("GUISceneView key Pressed %s %s\n", orEmpty(event.keyName), orEmpty(event.keyText));
    // After a press inside the inset, keys go to this view's first child, or to the inset itself
    // when there are no children, and never reach the tool keys below.
    if (inset && insetHasPointer) {
        if (GUI* first = childCount() > 0 ? child(0) : inset)
            first->keyPressed(event);
        return;
    }
    if (!scene)
        return;
    List<SceneNode*>& selected = scene->selection();
    // The first selected node decides where new tools are placed. With nothing selected they go to
    // the origin.
    SceneNode* first = selected.getCount() > 0 ? selected.at(0) : nullptr;
    const Str& key = event.keyName;
    if (key == "y") {
        scene->toolMode() = "Translate";
        resetTools();
        Vector3D p(0, 0, 0);
        if (first)
            if (Frame* frame = first->nearestFrame())
                p = frame->position;
        // All three manipulators are put on the list at the same point, although the mode is
        // Translate. The order matters, because mousePressed tests its ray against the first tool
        // in the list.
        for (const char* name : {"tran frame", "rot frame", "scale frame"})
            addTool(name, false, &p);
    } else if (key == "t") {
        scene->toolMode() = "Translate";
        resetTools();
        addTool("tran frame", false, nullptr);
    } else if (key == "e" || key == "r") {
        scene->toolMode() = key == "e" ? "Scale" : "Rotate";
        resetTools();
        Vector3D p(0, 0, 0);
        // Climbs from the selected node to the closest frame node, counting the node itself, and
        // places the tool at that frame's position. The climb ends at that node even if it has no
        // frame of its own, in which case the tool goes to the origin.
        for (SceneNode* n = first; n; n = n->parent())
            if (n->kind() == SceneNode::FrameNode) {
                if (Frame* frame = n->ownFrame())
                    p = frame->position;
                break;
            }
        addTool(key == "e" ? "scale frame" : "rot frame", true, &p);
    } else if (key == "s") {
        scene->toolMode() = "Select Mode";
    } else if (key == "z") {
        scene->toolMode() = "Ray-Trace";
    } else if (key == "w" || key == "b") {
        const bool wire = key == "w";
        for (int i = 0; i < selected.getCount(); ++i) {
            SceneNode* n = selected.at(i);
            if (!n)
                continue;
            std::printf(wire ? "toggle wire frame for seleted node %s\n" : "toggle BoundingBox display for seleted node %s\n",
                        orEmpty(n->name()));
            // Wire frame also applies to ModelFrameNode, while the bounding box applies to
            // ModelNode alone. The dynamic_cast then skips a node whose kind matches but whose
            // class is not SceneModel.
            const bool model = wire ? isKind(n, {SceneNode::ModelNode, SceneNode::ModelFrameNode})
                                    : n->kind() == SceneNode::ModelNode;
            if (model)
                if (auto* node = dynamic_cast<SceneModel*>(n)) {
                    std::printf(" is model type!!!\n");
                    toggleBit(node->renderFlags(), wire ? 12 : 13);
                }
        }
    } else if (key == "n") {
        std::printf("toggle normal seleted\n");
        for (int i = 0; i < selected.getCount(); ++i)
            if (SceneNode* n = selected.at(i); n && n->kind() == SceneNode::ModelNode)
                if (auto* node = dynamic_cast<SceneModel*>(n))
                    toggleBit(node->renderFlags(), 8);
    } else if (key == "f") {
        Camera* camera = entryCamera();
        if (!camera)
            return;
        // Each selected node aims the camera in turn, so with several selected the last one that
        // sets a target wins.
        for (int i = 0; i < selected.getCount(); ++i) {
            std::printf("focus on selection\n");
            SceneNode* n = selected.at(i);
            if (!n) {
                Log::infof("! focus : selectionList item [%d] is null\n", i);
                continue;
            }
            Frame* frame = n->nearestFrame();
            // The static_cast below rests on this kind test. Models are aimed at by their centre,
            // taken from model space through the frame matrix, and the origin is used if either
            // the model or the frame is missing.
            if (isKind(n, {SceneNode::ModelNode, SceneNode::ModelFrameNode, SceneNode::ModelOrientNode})) {
                auto* model = static_cast<Model*>(n->getReferencedNode());
                const Vector3D t = model && frame ? frame->matrix.transformPoint(model->center()) : Vector3D(0, 0, 0);
                // For other nodes the target is the frame's position plus its focus offset, and a
                // node without a frame leaves the camera as it is.
                camera->setLookAt(t);
            } else if (frame) {
                const Vector3D t = frame->position + *frame->focusOffset();
                Log::infof("------- camera look at to %f %f %f\n", double(camera->target.x), double(camera->target.y),
                           double(camera->target.z));
                Log::infof("setting camera look at to %f %f %f\n", double(t.x), double(t.y), double(t.z));
                camera->setLookAt(t);
            }
        }
    }
}

// Rebuilds the menu from scratch at every opening, so its entries follow the scene's present
// children. Each entry carries a message whose prefix tells the receiver what the rest names, for
// example SceneNode:door for a child called door. This view is passed along with each item.
void GUISceneView::openHotSpotMenu() {
    std::printf("popup!\n");
    // The previous menu is deleted here, so at most one created by this function exists at a time.
    // Deleting a null pointer on the first opening does nothing.
    delete popup;
    popup = new GUIPopupMenu(false);
    auto item = [this](const Str& label, const char* shortcut, const Str& message) {
        popup->addItem(label, shortcut, message, this, 0, "", nullptr);
    };
    const char* fixed[][3] = {{"perspective", "", "Camera:perspective"},
                              {"front", "1", "Camera:front"},
                              {"top", "2", "Camera:top"},
                              {"left", "3", "Camera:left"},
                              {"right", "4", "Camera:right"},
                              {"UV", "5", "Camera:uv"},
                              {"-----------", "6", "void"},
                              {"HUD", "7", "HUD:dial"},
                              {"-----------", "8", "void"},
                              {"Set Character Cam Bookmark ", "8", "Bookmark:set"},
                              {"Apply Character Cam Bookmark ", "8", "Bookmark:apply"},
                              {"-----------", "8", "void"}};
    for (const auto& row : fixed)
        item(row[0], row[1], row[2]);
    if (scene)
        for (int i = 0; i < scene->childCount(); ++i)
            if (SceneNode* n = scene->child(i))
                item(n->name(), "0", Str("SceneNode:") + n->name());
    item("-----------", "5", "void");
    // The entries for gui-3D and for the hosted GUI appear only if the scene has a node of that
    // name.
    if (SceneNode* gui3d = scene ? scene->findNode("gui-3D") : nullptr) {
        for (int i = 0; i < gui3d->childCount(); ++i)
            if (SceneNode* n = gui3d->child(i))
                item(n->name(), "0", Str("SceneGUI:") + n->name());
        item("+++++++++++", "5", "void");
        if (GUI* hosted = hostedGUI())
            for (int i = 0; i < hosted->childCount(); ++i)
                if (GUI* w = hosted->child(i))
                    item(w->name(), "0", Str("GUI:") + w->name());
    }
    if (GUIContext* context = GUIContext::current())
        context->setPopupMenu(popup);
    popup->setVisible(true);
    // Lines up the menu's right edge with the right edge of the hot spot. With the view at x =
    // 100, a menu 200 wide and a hot-spot edge at 780, the menu starts at 680 and ends at 880,
    // which is 100 + 780.
    popup->setPosition(Vector3D(position().x - popup->width() + hotSpotCorners[1].x,
                                position().y + hotSpotCorners[0].y, 0));
}

// Replaces the whole selection with n and announces it. Both scene and n must be non-null, and hit
// must already hold the current collision, because its material goes into the second message. A
// node door hit on material oak sends MATERIAL door;oak.
void GUISceneView::selectNode(SceneNode* n) {
    List<SceneNode*>& selected = scene->selection();
    selected.clear();
    selected.append(n);
    Log::infof("* selected scene node %s\n", orEmpty(n->name()));
    Str text;
    text.format("Select SceneNode %s", orEmpty(n->name()));
    broadcastMessage(text);
    Str data;
    data.format("MATERIAL %s;%s", orEmpty(n->name()), hit.material ? orEmpty(hit.material->name()) : "");
    broadcastMessageData(data, hit.material);
}

// Puts the listed tools at the origin of the given frame, as found through its draw matrix. Their
// scale is set back to 1 so that scaling from an earlier drag does not stay on the handles. A null
// frame leaves the tools where they are.
void GUISceneView::moveToolsTo(Frame* frame) {
    if (!frame)
        return;
    const Vector3D origin = frame->drawMatrix().transformPoint(Vector3D(0, 0, 0));
    List<SceneNode*>& tools = scene->tools();
    for (int i = 0; i < tools.getCount(); ++i)
        if (SceneNode* tool = tools.at(i))
            if (Frame* f = tool->nearestFrame()) {
                f->setPosition(origin);
                f->setScale(1, 1, 1);
            }
}

// Tries its targets in a fixed order: hot spot, inset, then scene. The results kept in hit,
// activeTool, pressedMaterial and the translate flags are what mouseMovement works from until the
// next press.
void GUISceneView::mousePressed(GUIMouseInput& event) {
    const int x = int(event.x), y = int(event.y);
    Log::infof("GUI scene viewport mouse press %d %d\n", x, y);
    // The comparisons are strict, so a press exactly on the border does not open the menu.
    if (hotSpotCorners[0].x < x && hotSpotCorners[0].y < y && hotSpotCorners[1].x > x && hotSpotCorners[1].y > y) {
        openHotSpotMenu();
        return;
    }
    if (inset) {
        // The inset expects coordinates relative to its own corner, so its position is subtracted
        // here and in the other handlers that forward to it.
        const float rx = event.x - inset->position().x, ry = event.y - inset->position().y;
        if (inset->findAt(rx, ry)) {
            GUIMouseInput local(event.button, rx, ry, event.deltaX, event.deltaY, event.extra, event.wheel, event.flag);
            inset->mousePressed(local);
            // Makes the following moves, releases and keys go to the inset, even if the pointer
            // leaves it during a drag.
            insetHasPointer = true;
            return;
        }
    }
    insetHasPointer = false;
    if (!scene)
        return;
    Vector3D nearPoint, farPoint;
    pickRay(float(x), float(y), nearPoint, farPoint);
    Collision collision(nearPoint);
    SceneNode* n = scene->pick(float(x), float(y), collision);
    List<SceneNode*>& tools = scene->tools();
    // The first tool gets its own ray test, and a hit on it replaces the node picked from the
    // scene. The tool is prepared and its first child shown before the test.
    if (tools.getCount() > 0)
        if (SceneNode* tool = tools.at(0); tool && tool->childCount() > 0) {
            tool->preRender();
            tool->child(0)->setVisible(true);
            if (SceneNode* toolHit = tool->intersect(nearPoint, farPoint, collision))
                n = toolHit;
        }
    // Cleared on every press that gets this far, so a press that misses cannot continue an earlier
    // tool drag. pressedMaterial may keep an old name, but mouseMovement reads it only while
    // activeTool is set, and activeTool is set only after the name has been refreshed.
    activeTool = nullptr;
    translateX = translateY = translateZ = false;
    hit = collision;
    if (scene->toolMode() == "Select Mode") {
        // Start and end are set to the same point, so the rectangle begins empty and mouseReleased
        // moves only its end.
        selectStartX = selectEndX = float(x);
        selectStartY = selectEndY = float(y);
    }
    // With Alt held the press belongs to camera navigation, so the selection is left alone. hit
    // has already been updated by then.
    if (altHeld())
        return;
    if (!n) {
        Log::infof("no hit\n");
        std::printf("no hit at %d %d\n", x, y);
        return;
    }
    std::printf("left click hit node %s id %d\n", orEmpty(n->name()), n->id());
    Log::infof("left click hit node %s id %d\n", orEmpty(n->name()), n->id());
    Log::infof("hit point @ %.3f %.3f %.3f\n", double(hit.hitPoint.x), double(hit.hitPoint.y), double(hit.hitPoint.z));
    if (hit.material) {
        pressedMaterial = hit.material->name();
        Log::infof("material for collision face '%s'\n", orEmpty(pressedMaterial));
        std::printf("material for collision face '%s'\n", orEmpty(pressedMaterial));
        // A handle's axis is recognised by the name of the material on the struck face, so
        // renaming these materials in the scene breaks dragging. The scale and rotate names are
        // compared in mouseMovement.
        translateX = pressedMaterial == "TranslateX";
        translateY = pressedMaterial == "TranslateY";
        translateZ = pressedMaterial == "TranslateZ";
        SceneNode* p = n->parent();
        // Nodes of these kinds are selected themselves. For others the parent decides whether the
        // hit counts, as the node struck may be a piece below a frame.
        if (isKind(n, {SceneNode::ModelOrientNode, SceneNode::ModelFrameNode, SceneNode::QuadNode})) {
            selectNode(n);
            moveToolsTo(n->nearestFrame());
        } else if (isKind(p, {SceneNode::FrameNode, SceneNode::FrameOrientNode, SceneNode::ModelFrameNode})) {
            // A hit on a tool leaves the selection untouched, because the drag that follows has to
            // act on the frames selected before.
            if (tools.indexOf(p) >= 0) {
                std::printf("* selected tool %s\n", orEmpty(n->name()));
                Log::infof("* selected tool %s\n", orEmpty(n->name()));
                activeTool = p;
            } else {
                selectNode(n);
                moveToolsTo(p->nearestFrame());
            }
        }
    }
    if (hit.face) {
        Log::infof("face ptr found for collision\n");
        if (hit.material) {
            Log::infof("material for collision face '%s'\n", orEmpty(hit.material->name()));
            std::printf("material for collision face '%s'\n", orEmpty(hit.material->name()));
        }
    }
    if (hit.faceGroup) {
        Log::infof("face group found for collision\n");
        std::printf("face group found for collision\n");
    }
}

// Handles drags. An active tool whose material is a known handle name changes the selected frames
// and returns; otherwise the movement goes on to the camera code below.
void GUISceneView::mouseMovement(GUIMouseInput& event) {
    if (inset && insetHasPointer) {
        GUIMouseInput local(event.button, event.x - inset->position().x, event.y - inset->position().y, event.deltaX,
                            event.deltaY, event.extra, event.wheel, event.flag);
        inset->mouseMovement(local);
        return;
    }
    const int x = int(event.x), y = int(event.y);
    Vector3D nearPoint, farPoint;
    pickRay(float(x), float(y), nearPoint, farPoint);
    const Vector3D dir = unitOf(farPoint - nearPoint);
    const Vector3D h = hit.worldHit;
    // Where the pointer's ray crosses the plane of constant z through the point hit at the press.
    // Its x and y drive the X and Y handles.
    const Vector3D i = rayOnPlane(nearPoint, dir, h, Vector3D(0, 0, 1), Vector3D(0, 0, 0));
    if (event.button == 0 || !scene)
        return;
    if (scene->toolMode() == "Select Mode" || scene->toolMode() == "Ray-Trace")
        return;
    const float dx = event.deltaX, dy = event.deltaY;
    List<SceneNode*>& selected = scene->selection();
    // Runs apply on the selected nodes that are of kind FrameNode and have a frame. Other selected
    // kinds are passed over, so scale, rotate and translate drags do not affect them.
    auto frames = [&](auto&& apply) {
        for (int k = 0; k < selected.getCount(); ++k)
            if (SceneNode* n = selected.at(k); n && n->kind() == SceneNode::FrameNode)
                if (Frame* f = n->nearestFrame())
                    apply(n, *f);
    };
    if (activeTool) {
        // Scale and rotate use horizontal movement alone: 50 units of deltaX give a = 1 on the
        // chosen axis.
        const float a = 0.02f * dx;
        const Str& m = pressedMaterial;
        if (m == "ScaleX" || m == "ScaleY" || m == "ScaleZ") {
            const Vector3D by = m == "ScaleX" ? Vector3D(a, 0, 0) : m == "ScaleY" ? Vector3D(0, a, 0) : Vector3D(0, 0, a);
            frames([&](SceneNode*, Frame& f) { f.scaleBy(by); });
            return;
        }
        if (m == "RotateX" || m == "RotateY" || m == "RotateZ") {
            const Vector3D by = m == "RotateX" ? Vector3D(a, 0, 0) : m == "RotateY" ? Vector3D(0, a, 0) : Vector3D(0, 0, a);
            frames([&](SceneNode*, Frame& f) { f.rotate(by); });
            return;
        }
        if (translateX || translateY || translateZ) {
            const Vector3D o = hit.contact;
            float v = 0;
            int axis = 0;
            if (translateX) {
                v = i.x - o.x;
            } else if (translateY) {
                v = i.y - o.y;
                axis = 1;
            } else {
                // The plane used for X and Y has constant z and so cannot give a movement along z.
                // The ray is met with the plane of constant x through the hit point instead, and
                // if it runs parallel to that, i.z is used.
                const Vector3D j = rayOnPlane(nearPoint, dir, h, Vector3D(1, 0, 0), Vector3D(0, 0, i.z));
                Log::infof("delta z %f movePoint Z %f hit point Z %f intrsect z %f\n", double(j.z - h.z), double(j.z),
                           double(h.z), double(o.z));
                v = j.z - o.z;
                axis = 2;
            }
            // Overwrites one coordinate with v and keeps the other two. As v is a position and not
            // a step, placing the same frame twice gives the same result, and repeated moves do
            // not add up errors.
            auto place = [axis, v](Frame& f) {
                Vector3D p = f.position;
                (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
                f.setPosition(p);
            };
            bool toolMoved = false;
            frames([&](SceneNode* n, Frame& f) {
                place(f);
                toolMoved = toolMoved || n == activeTool;
            });
            // The handle has to follow the drag. If the tool was itself among the selected frames
            // it has already been placed, otherwise it is placed here.
            if (!toolMoved)
                if (Frame* f = activeTool->nearestFrame())
                    place(*f);
            return;
        }
    }
    Camera* camera = entryCamera();
    if (!camera)
        return;
    const Vector3D e = camera->eye;
    const float dist = std::sqrt(dotOf(e - camera->target, e - camera->target));
    // Makes pan and zoom proportional to the distance from eye to target, so they feel alike near
    // and far. At a distance of 200 k is -0.1, and a deltaX of 30 pans by -3 along the camera's
    // side vector.
    const float k = -0.0005f * dist;
    const bool alt = altHeld();
    const Vector3D pan = Vector3D(camera->trueUp.x * dy + camera->side.x * dx, camera->trueUp.y * dy + camera->side.y * dx,
                                  camera->trueUp.z * dy + camera->side.z * dx);
    const Vector3D scaledPan(pan.x * k, pan.y * k, pan.z * k);
    bool moved = false;
    if (event.button == 3 && alt) {
        std::printf("alt drag zoom");
        // Movement on both axes is summed, so at a distance of 200 a combined delta of 20 gives s
        // = -2 and moves the eye by 2 along the camera's direction.
        const float s = k * dy + k * dx;
        camera->setPosition(e - Vector3D(camera->direction.x * s, camera->direction.y * s, camera->direction.z * s));
        moved = true;
    } else if (event.button == 3) {
        camera->translate(scaledPan);
        moved = true;
    } else if (event.button == 1) {
        camera->orbit(0.1f * dx, -0.1f * dy, false);
        moved = true;
    } else if (event.button == 2 && alt) {
        camera->translate(scaledPan);
    }
    if (moved && current) {
        Str text;
        text.format("Camera Moved %s", orEmpty(current->name));
        broadcastMessage(text);
    }
}

// Finishes a rectangle selection in Select Mode. In other modes the selection and camera are left
// as they are.
void GUISceneView::mouseReleased(GUIMouseInput& event) {
    if (inset && insetHasPointer) {
        GUIMouseInput local(event.button, event.x - inset->position().x, event.y - inset->position().y, event.deltaX,
                            event.deltaY, event.extra, event.wheel, event.flag);
        inset->mouseReleased(local);
        // insetHasPointer stays set after the release, so keys keep going to the inset until a
        // press lands elsewhere in the view.
        return;
    }
    const int x = int(event.x), y = int(event.y);
    Vector3D nearPoint, farPoint;
    // Also sets the camera's viewport for the unproject calls below. The two points themselves
    // serve only for the distances that selectVerticesInFrustum prints.
    pickRay(float(x), float(y), nearPoint, farPoint);
    Log::infof("GUISceneView Mouse Released\n");
    if (!scene)
        return;
    if (scene->toolMode() == "Ray-Trace") {
        std::printf(" ray Trace!\n");
        return;
    }
    if (!(scene->toolMode() == "Select Mode"))
        return;
    selectEndX = event.x;
    selectEndY = event.y;
    Log::infof("selection ended\n");
    Camera* camera = entryCamera();
    if (!camera)
        return;
    // Sorting the ends lets the drag run in any direction. A drag from (300,200) to (100,50) gives
    // the corners (100,50), (300,50), (300,200) and (100,200), with its centre at (200,125).
    const float x0 = std::min(selectStartX, selectEndX), x1 = std::max(selectStartX, selectEndX);
    const float y0 = std::min(selectStartY, selectEndY), y1 = std::max(selectStartY, selectEndY);
    const float cx[4] = {x0, x1, x1, x0}, cy[4] = {y0, y0, y1, y1};
    Vector3D n[4], f[4];
    for (int c = 0; c < 4; ++c) {
        n[c] = camera->unproject(cx[c], cy[c], 0);
        f[c] = camera->unproject(cx[c], cy[c], 1);
    }
    // The centre of the rectangle at middle depth tells planeThrough which side is inside, so the
    // winding of the corners does not matter.
    const Vector3D inside = camera->unproject((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0.5f);
    // Plane c runs through corner c and the next one, with the last wrapping round to corner 0.
    // The order is therefore the y0, x1, y1 and x0 edges, matching the bottom, right, top and left
    // parameters.
    sidePlanes[0] = planeThrough(f[0], n[0], f[1], inside);
    sidePlanes[1] = planeThrough(f[1], n[1], f[2], inside);
    sidePlanes[2] = planeThrough(f[2], n[2], f[3], inside);
    sidePlanes[3] = planeThrough(f[3], n[3], f[0], inside);
    const char* labels[4] = {"plane 0 normal", "plane 1 normal", "plane 2 normal", "plane 3 normal"};
    for (int c = 0; c < 4; ++c)
        printVector3(sidePlanes[c].normal, labels[c], "\n", stdout);
    selectVerticesInFrustum(*scene, nearPoint, farPoint, sidePlanes[0], sidePlanes[1], sidePlanes[2], sidePlanes[3]);
}

// Scrolling goes to whatever lies under the pointer, so the inset is chosen by position here and
// not by insetHasPointer.
void GUISceneView::mouseScroll(GUIMouseInput& event) {
    if (inset) {
        const float rx = event.x - inset->position().x, ry = event.y - inset->position().y;
        if (inset->findAt(rx, ry)) {
            GUIMouseInput local(event.button, rx, ry, event.deltaX, event.deltaY, event.extra, event.wheel, event.flag);
            inset->mouseScroll(local);
            return;
        }
    }
    const float w = event.wheel;
    if (Camera* camera = entryCamera(); camera && w != 0) {
        const Vector3D e = camera->eye;
        const float dist = std::sqrt(dotOf(e - camera->target, e - camera->target));
        // Only the sign of the wheel value counts. One event moves the eye by 2.5% of its distance
        // to the target, 5 units at a distance of 200, so steps become finer close to the target.
        const float g = 0.025f * dist * (w > 0 ? 1.0f : -1.0f);
        camera->setPosition(e - Vector3D(camera->direction.x * g, camera->direction.y * g, camera->direction.z * g));
    }
    Log::infof("GUISceneView mouse scroll %f\n", double(w));
    if (current) {
        Str text;
        text.format("Camera Moved %s", orEmpty(current->name));
        broadcastMessage(text);
    }
}

// Empty because movement with a button held is handled in mouseMovement, which looks at
// event.button.
void GUISceneView::mouseDragged(GUIMouseInput&) {}

void GUISceneView::mouseAuxEvent(GUIMouseInput&) {}

// Replaces the component selection of each visible, selected model node with the vertices inside
// the four side planes, then moves the frame tools to the centre of the result. The plane normals
// must point inwards. There is no near or far plane and no test for hidden surfaces, so covered
// vertices are picked as well.
void selectVerticesInFrustum(SceneGraph& scene, const Vector3D& nearPoint, const Vector3D& farPoint,
                             const Plane& bottom, const Plane& right, const Plane& top, const Plane& left) {
    List<SceneNode*>& selected = scene.selection();
    Vector3D centre(0, 0, 0);
    for (int s = 0; s < selected.getCount(); ++s) {
        SceneNode* node = selected.at(s);
        if (!node || !node->isVisible())
            continue;
        auto* model = node->kind() == SceneNode::ModelNode ? static_cast<Model*>(node->getReferencedNode()) : nullptr;
        if (!model) {
            Log::infof("skipping node %s\n", orEmpty(node->name()));
            continue;
        }
        model->prepareComponentSelection();
        Array<Vertex>& vertices = model->vertexArray();
        const int count = vertices.getNumElements();
        // A fresh list per model means vertices chosen by an earlier rectangle are dropped, and a
        // rectangle that catches nothing stores an empty selection.
        ComponentSelection selection(-1);
        Log::infof("scaning model %s with %d verticies\n", orEmpty(model->name()), count);
        // Positions are tested where the node's frame puts them, as the planes are in the world.
        Frame* frame = node->nearestFrame();
        for (int j = 0; j < count; ++j) {
            const Vector3D local = vertices.getData()[j].position;
            const Vector3D p = frame ? frame->matrix.transformPoint(local) : local;
            printVector3(p, "point", "\n", stdout);
            std::printf("distance %f\n", double(segmentDistanceOf(p, nearPoint, farPoint)));
            int passed = 0;
            const Plane* planes[4] = {&bottom, &right, &top, &left};
            const char* names[4] = {"bottum plane pass\n", "right plane pass\n", "top plane pass\n", "left plane pass\n"};
            for (int c = 0; c < 4; ++c)
                if (dotOf(planes[c]->normal, p) + planes[c]->distance > 1e-6f) {
                    std::printf("%s", names[c]);
                    ++passed;
                }
            if (passed == 4) {
                // Stores the position in model space, not the world position that was tested.
                selection.append(SelectedComponent(0, 3, j, local));
                std::printf("Hit point at vertex %d\n", j);
            }
        }
        model->setComponentSelection(selection);
        // Has to follow setComponentSelection, since the centre is that of the selection just
        // stored. It is then taken to world space, where the tools are placed.
        const Vector3D c = model->selectionCenter();
        centre = frame ? frame->matrix.transformPoint(c) : c;
        printVector3(centre, "selection center", "\n", stdout);
        List<SceneNode*>& tools = scene.tools();
        for (int t = 0; t < tools.getCount(); ++t)
            if (SceneNode* tool = tools.at(t); tool && tool->kind() == SceneNode::FrameNode)
                if (Frame* f = tool->nearestFrame()) {
                    // This happens once per model, so with several models selected the tools end
                    // at the centre of the last one handled.
                    f->setPosition(centre);
                    std::printf("setting tool center for %s\n", orEmpty(tool->name()));
                }
    }
}

} // namespace Vantorel
