#pragma once

#include "Collision.h"
#include "GUIWindow.h"
#include "List.h"
#include "Matrix4D.h"
#include "Plane.h"
#include "Vector3D.h"

namespace Vantorel {

class Camera;
class Frame;
class GUIPopupMenu;
class SceneCamera;
class SceneGraph;
class SceneNode;
class Texture;

// One named camera of a viewport; the camera is borrowed (entries without one exist).
struct NamedCamera {
    Str name;
    Camera* camera = nullptr;
};

// The engine's 3D viewport: a window widget that draws one scene graph (borrowed) through the
// camera of its current entry and switches entries from its popup menu. Input handling lives
// in GUISceneViewInput.cpp. Used on the GUI thread only.
class GUISceneView : public GUIWindow {
public:
    GUISceneView(const Str& name, float top, float left, float bottom, float right, SceneGraph* scene,
                 const Str& style);
    ~GUISceneView() override;

    void setSize(float width, float height) override;
    using GUIWindow::setSize;
    void render() override;
    void update() override;
    void keyPressed(GUIKeyInput& event) override;
    void mousePressed(GUIMouseInput& event) override;
    void mouseMovement(GUIMouseInput& event) override;
    void mouseDragged(GUIMouseInput& event) override;
    void mouseAuxEvent(GUIMouseInput& event) override;
    void mouseReleased(GUIMouseInput& event) override;
    void mouseScroll(GUIMouseInput& event) override;
    void messageEvent(const Str& message) override;
    using GUIWindow::messageEvent;

    virtual void updateOverlay() {}
    virtual void renderInset() {}
    virtual void setCameraView(const Str& name, const Vector3D& position, const Vector3D& lookAt);
    virtual void setClippingPlanes(const Str& name, float nearPlane, float farPlane);
    virtual void setCamera(const Str& name);
    virtual void setViewCamera(Camera* camera);
    virtual void setSceneCamera(SceneCamera* camera);
    virtual SceneCamera* sceneCamera();
    virtual void setUseFrameBuffer(bool on);

    void setShowFPS(bool on) { showFps = on; }
    void setShowAxes(bool on) { showAxes = on; }
    void setShowCameraPose(bool on) { showCameraPose = on; }

    const Str& style() const { return styleText; }
    SceneGraph* sceneGraph() const { return scene; }
    List<NamedCamera*>& cameraEntries() { return entries; }
    NamedCamera* currentEntry() const { return current; }
    GUIPopupMenu* popupMenu() const { return popup; }
    const Vector3D* hotSpot() const { return hotSpotCorners; }
    GUI* insetWidget() const { return inset; }
    bool useFrameBuffer() const { return frameBuffer; }
    bool cameraPoseShown() const { return showCameraPose; }

    // The scene pass: the scene through the current entry's camera, filling the view.
    void renderScene();

    // Drag state shared by every viewport of the process (the input handlers use it).
    static SceneNode* activeTool;
    static bool translateX;
    static bool translateY;
    static bool translateZ;
    static Str pressedMaterial;

protected:
    // The current entry's camera, or null.
    Camera* entryCamera() const;
    // The ray under a view point through the current entry's camera; (0, 0, 0) twice without one.
    void pickRay(float x, float y, Vector3D& nearPoint, Vector3D& farPoint);
    // Hides the tools in use and empties the tool list.
    void resetTools();
    // Puts a named tool in use (selectable, optionally shown and moved); false, logged, without it.
    bool addTool(const char* name, bool show, const Vector3D* at);
    void openHotSpotMenu();
    void selectNode(SceneNode* node);
    void moveToolsTo(Frame* frame);

    // The entry of that name, tracing each one tried; null when none.
    NamedCamera* findEntry(const Str& name);
    // The widget that the scene's "gui-3D" node hosts, or null.
    GUI* hostedGUI();

    Str styleText;
    SceneGraph* scene;
    bool frameBuffer = false;
    List<NamedCamera*> entries;
    NamedCamera* current = nullptr;
    Matrix4D savedProjection;
    Matrix4D savedModelview;
    float selectStartX = 0, selectStartY = 0, selectEndX = 0, selectEndY = 0;
    Plane sidePlanes[4];
    Collision hit{Vector3D()};
    GUIPopupMenu* popup = nullptr;
    Vector3D hotSpotCorners[2];
    GUI* inset = nullptr;
    bool insetHasPointer = false;
    Texture* panelIcon = nullptr;
    float panelIconScale = 0.5f;
    bool panelIconShown = true;
    bool showCameraPose = true;
    bool showAxes = true;
    bool showFps = true;
    SceneCamera* sceneCameraOverride = nullptr;
};

// Selects, in every visible selected model node, the vertices inside the four side planes of a
// screen rectangle, and moves the frame tools to their centre.
void selectVerticesInFrustum(SceneGraph& scene, const Vector3D& nearPoint, const Vector3D& farPoint,
                             const Plane& bottom, const Plane& right, const Plane& top, const Plane& left);

} // namespace Vantorel
