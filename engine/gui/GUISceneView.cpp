/*
 * Draws a scene graph into the view's rectangle through the camera of the current named entry, and
 * reacts to text messages that switch cameras or bring a hosted widget into the view. The popup
 * menu built in the constructor sends "Camera:<name>" back to messageEvent(), which leads to
 * setCamera() and so to what renderScene() draws next. Widgets travel between this view and the
 * GUI hosted in the scene, being a child of one at a time.
 */
#include "GUISceneView.h"

#include "Camera.h"
#include "Folder.h"
#include "GUIPopupMenu.h"
#include "GameCore.h"
#include "GraphicsDevice.h"
#include "Log.h"
#include "SceneCamera.h"
#include "SceneGraph.h"
#include "Texture.h"

#include <cstdio>

namespace Vantorel {

SceneNode* GUISceneView::activeTool = nullptr;
bool GUISceneView::translateX = false;
bool GUISceneView::translateY = false;
bool GUISceneView::translateZ = false;
Str GUISceneView::pressedMaterial;

GUISceneView::GUISceneView(const Str& name, float top, float left, float bottom, float right, SceneGraph* graph,
                           const Str& styleName)
    : GUIWindow(name, top, left, bottom, right), styleText(styleName), scene(graph) {
    for (int i = 0; i < 4; ++i)
        sidePlanes[i].normal = Vector3D(0, 0, 1);
    for (const char* entryName : {"front", "top", "left", "right", "perspective"}) {
        auto* entry = new NamedCamera;
        entry->name = entryName;
        entries.append(entry);
    }
    // Relies on "perspective" being last in the list above.
    NamedCamera* perspective = entries.at(entries.getCount() - 1);
    perspective->camera = new Camera(Vector3D(-13, 11, 42), Vector3D(0, 1, 0), Vector3D(0, 1, 0), int(width()),
                                     int(height()), 8.0f, 1.0f, 512.0f, true);
    // The view's own camera lives as long as the process: replaced cameras are never deleted
    // (callers may still hold them).
    current = perspective;
    popup = new GUIPopupMenu(false);
    // Choosing "top" sends "Camera:top" to this view. The data of 0 keeps it to a single message.
    for (int i = 0; i < entries.getCount(); ++i)
        popup->addItem(entries.at(i)->name, "", Str("Camera:") + entries.at(i)->name, this, 0, "", nullptr);
    if (fileExists("data/GUI/panel-icon.tga"))
        panelIcon = GameCore::loadTexture("data/GUI/panel-icon.tga", true, false, false, 1, false);
}

GUISceneView::~GUISceneView() {
    delete popup;
    // Only the entries are deleted; the cameras they point to are left alone.
    for (int i = 0; i < entries.getCount(); ++i)
        delete entries.at(i);
    entries.clear();
}

void GUISceneView::setSize(float w, float h) {
    GUI::setSize(w, h);
    const float t = titleHeight();
    // The default hot spot is a strip half a title height tall: with h 600 and a title height of
    // 20 it runs from y 585 to 595.
    hotSpotCorners[0] = Vector3D(10, h - 0.75f * t, 0.5f);
    hotSpotCorners[1] = Vector3D(260, h - 0.75f * t + 0.5f * t, 0.5f);
    if (panelIconShown && panelIcon) {
        const float iw = float(panelIcon->width()) * panelIconScale;
        const float ih = float(panelIcon->height()) * panelIconScale;
        // With an icon the hot spot is the icon's rectangle, 10 units in from the far edges. A 64
        // by 64 icon at scale 0.5 in an 800 by 600 view gives (758, 558) to (790, 590).
        hotSpotCorners[0] = Vector3D(w - iw - 10, h - ih - 10, 0.5f);
        hotSpotCorners[1] = Vector3D(w - iw - 10 + iw, h - ih - 10 + ih, 0.5f);
    }
    if (scene)
        scene->setViewSize(int(w), int(h));
}

void GUISceneView::update() { GUIWindow::update(); }

void GUISceneView::render() { renderScene(); }

void GUISceneView::renderScene() {
    updateOverlay();
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    // Both matrix stacks are saved before the camera and scene change them and put back at the
    // end, so widgets drawn afterwards keep their own projection.
    device->getMatrixStack(2, savedProjection);
    device->getMatrixStack(0, savedModelview);
    const int px = int(position().x), py = int(position().y);
    const int w = int(width()), h = int(height());
    Camera* camera = current ? current->camera : nullptr;
    if (camera)
        camera->setViewportRect(px, py, w, h);
    device->setViewport(px, py, w, h);
    device->clear(Color(0, 0, 0, 1));
    // Without a camera the view stays cleared: the entries front, top, left and right have none.
    if (camera && scene) {
        device->enableDepthTest();
        device->enableDepthBuffer();
        device->enableLighting();
        device->enableBlend();
        SceneGraph::setCurrent(scene);
        // An override replaces the scene's current camera only for this pass. The scene's own
        // choice is remembered and restored below, so other users of the same scene graph keep it.
        SceneCamera* remembered = scene->currentCamera();
        if (sceneCameraOverride)
            scene->setCurrentCamera(sceneCameraOverride);
        else if (remembered)
            remembered->apply();
        scene->preRender();
        scene->render();
        scene->postRender();
        if (sceneCameraOverride)
            scene->setCurrentCamera(remembered);
    }
    device->disableDepthTest();
    device->disableLighting();
    device->setMatrixStack(2, savedProjection);
    device->setMatrixStack(0, savedModelview);
}

NamedCamera* GUISceneView::findEntry(const Str& name) {
    for (int i = 0; i < entries.getCount(); ++i) {
        NamedCamera* entry = entries.at(i);
        std::printf("style %s cam[%d] %s\n", orEmpty(styleText), i, orEmpty(entry->name));
        if (entry->name == name)
            return entry;
    }
    return nullptr;
}

void GUISceneView::setCamera(const Str& name) {
    std::printf("SetCamera\n");
    styleText = name;
    // An unknown name leaves current null, and renderScene() then only clears the view.
    current = findEntry(styleText);
}

void GUISceneView::setCameraView(const Str& name, const Vector3D& eye, const Vector3D& lookAt) {
    NamedCamera* entry = findEntry(name);
    // An entry can exist without a camera, so both cases end here with a log line and no change.
    if (!entry || !entry->camera) {
        Log::errorf("GUISceneView::setCameraView() : camera named %s not found\n", orEmpty(name));
        return;
    }
    entry->camera->setPosition(eye);
    entry->camera->setLookAt(lookAt);
}

void GUISceneView::setClippingPlanes(const Str& name, float nearPlane, float farPlane) {
    NamedCamera* entry = findEntry(name);
    if (!entry || !entry->camera) {
        Log::errorf("GUISceneView::setClippingPlanes() : camera named %s not found\n", orEmpty(name));
        return;
    }
    entry->camera->setClippingPlanes(nearPlane, farPlane);
}

void GUISceneView::setViewCamera(Camera* camera) {
    // The entry keeps this camera when the user switches away and back. The one it replaces is not
    // deleted.
    if (current)
        current->camera = camera;
}

void GUISceneView::setSceneCamera(SceneCamera* camera) {
    sceneCameraOverride = camera;
    // Null lifts the override only; the entry keeps the camera it has.
    if (camera && current)
        current->camera = camera->camera();
}

SceneCamera* GUISceneView::sceneCamera() { return sceneCameraOverride; }

void GUISceneView::setUseFrameBuffer(bool on) { frameBuffer = on; }

GUI* GUISceneView::hostedGUI() {
    if (!scene)
        return nullptr;
    SceneNode* node = scene->findNode("gui-3D");
    // The cast is unchecked, so the "gui-3D" node must refer to a GUI.
    return node ? static_cast<GUI*>(node->getReferencedNode()) : nullptr;
}

void GUISceneView::messageEvent(const Str& message) {
    std::printf("GUISceneView %s message : %s\n", orEmpty(name()), orEmpty(message));
    // Caught as a whole before the message is split, because its first part would otherwise match
    // the "GUI" command below.
    if (message == "GUI::hide") {
        inset = nullptr;
        return;
    }
    // Any other message first returns this view's children, hidden, to the hosted GUI. The loop
    // takes child 0 each time because removal moves the next one up. A widget already shown as the
    // inset can therefore be found again by the "GUI" command.
    if (GUI* hosted = hostedGUI()) {
        while (childCount() > 0) {
            GUI* first = child(0);
            std::printf("child [%d] is %s\n", 0, orEmpty(first->name()));
            removeChild(first);
            first->setVisible(false);
            hosted->addChild(first);
        }
    }
    List<Str> parts;
    message.tokenize(':', parts);
    // A command needs a second part even when it ignores it, so "HUD" alone toggles nothing.
    if (parts.getCount() < 2)
        return;
    const Str& command = parts.at(0);
    if (command == "HUD") {
        showCameraPose = !showCameraPose;
    } else if (command == "Camera") {
        inset = nullptr;
        setCamera(parts.at(1));
    } else if (command == "GUI") {
        std::printf("widget has %d childeren!\n", childCount());
        GUI* hosted = hostedGUI();
        if (!hosted)
            return;
        for (int i = 0; i < hosted->childCount(); ++i) {
            GUI* candidate = hosted->child(i);
            if (candidate->name() != parts.at(1))
                continue;
            std::printf("found gui %s for display\n", orEmpty(candidate->name()));
            candidate->setVisible(true);
            inset = candidate;
            hosted->removeChild(candidate);
            addChild(candidate);
            // The inset takes a quarter of each side, so an 800 by 600 view shows it at 200 by
            // 150.
            candidate->setSize(width() * 0.25f, height() * 0.25f);
            candidate->update();
            // Setting the unchanged size runs the view's own layout again now that the inset is a
            // child.
            setSize(width(), height());
            update();
            // The removal has shifted the list being walked, so the search must stop here.
            break;
        }
    }
}

} // namespace Vantorel
