#pragma once

#include "SceneNode.h"

#include <memory>
#include <vector>

namespace Vantorel {

class Camera;
class Model;
class SceneCamera;

// The root of a scene: keeps the current camera, the lights and the viewport's node lists,
// runs the passes with the camera applied first, finds nodes by name or path and picks by ray.
// The lists refer to nodes without owning them.
class SceneGraph : public SceneNode {
public:
    // Becomes the current scene graph.
    explicit SceneGraph(const Str& name);
    ~SceneGraph() override;

    using SceneNode::setAttributeValue;
    using SceneNode::getAttributeValue;
    void preRender() override;
    void render() override;
    void postRender() override;
    // The layers first, the first answer wins; then the graph's own children.
    SceneNode* intersect(const Vector3D& start, const Vector3D& end, Collision& hit) override;
    void setFrame(float frame) override;
    // Deletes the children and empties every list; the listed nodes themselves stay.
    virtual void clear();

    SceneCamera* currentCamera() const { return camera; }
    void setCurrentCamera(SceneCamera* value);
    void setViewSize(int width, int height) {
        viewWidth = width;
        viewHeight = height;
    }
    List<SceneNode*>& lights() { return lightList; }
    List<SceneNode*>& selection() { return selectionList; }
    List<SceneNode*>& tools() { return toolList; }
    List<SceneNode*>& layers() { return layerList; }
    List<SceneNode*>& skins() { return skinList; }
    List<SceneNode*>& objModels() { return objList; }
    void addLight(SceneNode* light) { lightList.append(light); }
    void removeLight(SceneNode* light) { lightList.removeValue(light); }
    int lightIndex(SceneNode* light) const { return lightList.indexOf(light); }
    // Takes the node out of every list that holds it; true when any did.
    bool removeNode(SceneNode* node);
    // '/' or ':' paths from the graph's name over direct children, else a name (or a '|' path
    // from a layer root).
    SceneNode* findNode(const Str& text);
    // The node under a window point (origin lower left), or null. Needs the GL context current.
    SceneNode* pick(float x, float y, Collision& hit);
    // Records the graph keeps alive for its nodes (the default scene's camera and grid).
    void adopt(Camera* record);
    void adopt(Model* model);

    // The graph the passes run in; null when none.
    static SceneGraph* current();
    static void setCurrent(SceneGraph* graph);
    // Every graph that exists now.
    static const std::vector<SceneGraph*>& liveGraphs();
    // The current graph's camera view, identity without one.
    static Matrix4D currentView();

    // The viewport's manipulation tool ("translate", "Scale", "Ray-Trace"); empty at start.
    Str& toolMode() { return toolName; }

    Str toolName;
    Str spare;
    int viewHeight = 0;
    int viewWidth = 0;
    float currentFrame = 0.0f;
    SceneEntry* currentItem = nullptr;

private:
    template <class Own, class Pass>
    void runPass(Own own, Pass pass, bool drawTools);
    bool walkPath(SceneNode* start, List<Str>& parts, int first, SceneNode*& out);

    SceneCamera* camera = nullptr;
    // The camera as a node, compared while nodes are destroyed.
    SceneNode* cameraNode = nullptr;
    List<SceneNode*> lightList;
    List<SceneNode*> selectionList;
    List<SceneNode*> toolList;
    List<SceneNode*> layerList;
    List<void*> entryList;
    List<SceneNode*> objList;
    List<SceneNode*> objSecondList;
    List<SceneNode*> searchedList;
    List<SceneNode*> spareList;
    List<SceneNode*> skinList;
    std::vector<std::unique_ptr<Camera>> cameras;
    std::vector<std::unique_ptr<Model>> models;
};

// The default scene: graph, camera, light frame with a point light, frame and grid.
SceneGraph* createScene(const Str& name, const Str& tag);
SceneGraph* createDefaultScene();

} // namespace Vantorel
