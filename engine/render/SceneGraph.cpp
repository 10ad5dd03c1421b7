/*
 * Runs a scene's passes: the graph makes itself current, applies its visible camera, visits its
 * own children, then the layers, and when rendering the tools. Nodes reach it through the
 * process-wide current graph and the list of live graphs, which is how lights register and leave.
 * Its lists only refer to nodes, while adopted camera and model records belong to the graph and
 * must outlive the nodes using them. Searches by name and ray look at both layers and children.
 */
#include "SceneGraph.h"

#include "Camera.h"
#include "Collision.h"
#include "GraphicsDevice.h"
#include "Grid.h"
#include "Light.h"
#include "Model.h"
#include "SceneCamera.h"
#include "SceneFrame.h"
#include "SceneLight.h"
#include "SceneModel.h"

#include <algorithm>
#include "Printable.h"

namespace Vantorel {

namespace {
// Set by the constructor, setCurrent and each pass. Destroying the current graph leaves null, not
// another live graph.
SceneGraph* currentGraph = nullptr;

// A static inside a function is built on first use, so a graph created during static
// initialization can already register.
std::vector<SceneGraph*>& live() {
    static std::vector<SceneGraph*> graphs;
    return graphs;
}
} // namespace

SceneGraph* SceneGraph::current() { return currentGraph; }
void SceneGraph::setCurrent(SceneGraph* graph) { currentGraph = graph; }
const std::vector<SceneGraph*>& SceneGraph::liveGraphs() { return live(); }

Matrix4D SceneGraph::currentView() {
    if (currentGraph && currentGraph->camera && currentGraph->camera->camera())
        return currentGraph->camera->camera()->view;
    return Matrix4D();
}

SceneGraph::SceneGraph(const Str& name) : SceneNode(name, nullptr, GraphNode) {
    live().push_back(this);
    currentGraph = this;
}

SceneGraph::~SceneGraph() {
    // Runs while this graph is still listed as live, so lights destroyed here can find it and
    // remove themselves from its light list.
    clear();
    std::vector<SceneGraph*>& graphs = live();
    graphs.erase(std::remove(graphs.begin(), graphs.end(), this), graphs.end());
    if (currentGraph == this)
        currentGraph = nullptr;
}

void SceneGraph::clear() {
    // Comes first because destructors of the children may still look into the lists emptied below.
    deleteChildren();
    lightList.clear();
    selectionList.clear();
    toolList.clear();
    layerList.clear();
    entryList.clear();
    objList.clear();
    objSecondList.clear();
    searchedList.clear();
    spareList.clear();
    skinList.clear();
    camera = nullptr;
    cameraNode = nullptr;
    // Records are freed only after the nodes over them are gone.
    cameras.clear();
    models.clear();
}

// Takes ownership: the record must come from new and be adopted only once, or it would be deleted
// twice.
void SceneGraph::adopt(Camera* record) { cameras.emplace_back(record); }
void SceneGraph::adopt(Model* model) { models.emplace_back(model); }

// Both pointers must always change together; removeNode compares the base-typed one, which needs
// no conversion from a half-destroyed camera.
void SceneGraph::setCurrentCamera(SceneCamera* value) {
    camera = value;
    cameraNode = value;
}

template <class Own, class Pass>
void SceneGraph::runPass(Own own, Pass pass, bool drawTools) {
    currentGraph = this;
    // A hidden camera is not applied, so the device keeps the viewport and matrices it had.
    if (camera && camera->isVisible())
        camera->apply();
    own();
    for (SceneNode* layer : layerList)
        if (layer && layer->isVisible())
            pass(layer);
    if (drawTools)
        for (SceneNode* tool : toolList)
            if (tool)
                tool->render();
    // A layer that is itself a graph makes itself current in its own pass, so this graph is put
    // back for the caller.
    currentGraph = this;
}

void SceneGraph::preRender() {
    // The qualified call runs the base pass over the children; an unqualified one would come back
    // here and recurse without end. Layers go through the virtual call.
    runPass([this] { SceneNode::preRender(); }, [](SceneNode* n) { n->preRender(); }, false);
}

void SceneGraph::render() {
    runPass([this] { SceneNode::render(); }, [](SceneNode* n) { n->render(); }, true);
}

void SceneGraph::postRender() {
    runPass([this] { SceneNode::postRender(); }, [](SceneNode* n) { n->postRender(); }, false);
}

void SceneGraph::setFrame(float frame) {
    currentFrame = frame;
    SceneNode::setFrame(frame);
}

SceneNode* SceneGraph::intersect(const Vector3D& start, const Vector3D& end, Collision& hit) {
    for (SceneNode* layer : layerList)
        if (layer)
            if (SceneNode* found = layer->intersect(start, end, hit))
                return found;
    return SceneNode::intersect(start, end, hit);
}

bool SceneGraph::removeNode(SceneNode* node) {
    if (!node)
        return false;
    bool any = false;
    // Every list, whatever the node's kind: by the time a base destructor runs the kind's
    // own part is gone, and a list holding the node by mistake must not keep it either.
    for (List<SceneNode*>* list : {&lightList, &selectionList, &toolList, &layerList, &objList, &objSecondList,
                                   &searchedList, &spareList, &skinList})
        any = list->removeValue(node) || any;
    if (cameraNode == node) {
        camera = nullptr;
        cameraNode = nullptr;
        any = true;
    }
    return any;
}

// Skips the first parts, then goes down one direct child per part. With nothing left to walk the
// answer is start itself; on failure out is not written.
bool SceneGraph::walkPath(SceneNode* start, List<Str>& parts, int first, SceneNode*& out) {
    SceneNode* node = start;
    int i = 0;
    for (const Str& part : parts) {
        if (i++ < first)
            continue;
        node = node->findChild(part, false);
        if (!node)
            return false;
    }
    out = node;
    return true;
}

SceneNode* SceneGraph::findNode(const Str& text) {
    if (text.isEmpty())
        return nullptr;
    const char lead = printable(text)[0];
    // The leading character also serves as the separator. "/Graph/Frame/Grid" splits into Graph,
    // Frame and Grid; Graph must match this graph or a layer, and the walk starts at Frame. A path
    // that fails returns null without trying the name search below.
    if (lead == '/' || lead == ':') {
        List<Str> parts;
        text.tokenize(lead, parts);
        if (parts.isEmpty())
            return nullptr;
        const Str& head = *parts.begin();
        SceneNode* found = nullptr;
        if (head == nameValue && walkPath(this, parts, 1, found))
            return found;
        for (SceneNode* layer : layerList)
            if (layer && layer->name() == head && walkPath(layer, parts, 1, found))
                return found;
        return nullptr;
    }
    for (SceneNode* layer : layerList)
        if (SceneNode* found = findByPath(layer, text, '|'))
            return found;
    return findChild(text, true);
}

SceneNode* SceneGraph::pick(float x, float y, Collision& hit) {
    if (!camera || !camera->camera())
        return nullptr;
    Camera& record = *camera->camera();
    // The size is refreshed first because unproject depends on the viewport, and the window may
    // have changed since the last pass.
    if (GraphicsDevice* device = GraphicsDevice::current())
        record.setViewport(device->getWidth(), device->getHeight());
    // Depths 0 and 1 are the two ends of the depth range, so the segment spans the whole view
    // volume under the point.
    const Vector3D start = record.unproject(x, y, 0.0f);
    const Vector3D end = record.unproject(x, y, 1.0f);
    // Backwards, because later layers are drawn over earlier ones and the topmost should answer
    // first. The graph's own children, drawn before the layers, come last.
    for (int i = layerList.getCount() - 1; i >= 0; --i) {
        SceneNode* layer = layerList.get(i);
        if (!layer)
            continue;
        SceneNode* referenced = layer->kind() == LayerNode ? static_cast<SceneNode*>(layer->getReferencedNode()) : nullptr;
        SceneNode* found = nullptr;
        // A graph, direct or behind a layer node, gets the window point instead of the segment,
        // since it has to unproject with its own camera.
        if (referenced && referenced->kind() == GraphNode)
            found = static_cast<SceneGraph*>(referenced)->pick(x, y, hit);
        else if (layer->kind() == GraphNode)
            found = static_cast<SceneGraph*>(layer)->pick(x, y, hit);
        else
            found = layer->intersect(start, end, hit);
        if (found)
            return found;
    }
    return SceneNode::intersect(start, end, hit);
}

SceneGraph* createScene(const Str& name, const Str& tag) {
    GraphicsDevice* device = GraphicsDevice::current();
    const int width = device ? device->getWidth() : 0;
    const int height = device ? device->getHeight() : 0;
    // Must exist before the light node below: the constructor makes it current, and SceneLight
    // registers with the current graph.
    auto* graph = new SceneGraph(name);
    auto* record = new Camera(Vector3D(0, 6.66f, 20), Vector3D(-0.5f, 1.6f, 0), Vector3D(0, 1, 0), width, height, 35,
                              2, 4096, true);
    // The camera node does not own its record, so the graph keeps it alive; the grid is adopted
    // likewise. The light is not, as its SceneLight deletes it.
    graph->adopt(record);
    auto* cameraNode = new SceneCamera("Default Camera", graph, record);
    graph->setCurrentCamera(cameraNode);
    auto* lightFrame = new SceneFrameOrient("Light Frame", graph);
    lightFrame->setPosition(10, 50, 3000);
    auto* light = new Light(2, Color(0.2f, 0.2f, 0.2f, 1), Color(1, 1, 1, 1), Color(1, 1, 1, 1));
    auto* lightNode = new SceneLight("Point Light", lightFrame, light);
    auto* grid = new Grid(20, 20, 20, 20);
    graph->adopt(grid);
    grid->setLineWidth(1.0f);
    grid->setColor(Color(0.5f, 0.5f, 0.5f, 0.75f));
    auto* frame = new SceneFrameOrient("Frame", graph);
    auto* gridNode = new SceneModel("Grid", frame, grid, false);
    gridNode->setVisible(true);
    SceneFrameOrient::setJointDisplay(false);
    graph->toolName = "";
    // Tags the six nodes built here; nodes added later do not inherit the tag.
    if (!tag.isEmpty())
        for (SceneNode* n : {static_cast<SceneNode*>(graph), static_cast<SceneNode*>(cameraNode),
                             static_cast<SceneNode*>(lightFrame), static_cast<SceneNode*>(lightNode),
                             static_cast<SceneNode*>(frame), static_cast<SceneNode*>(gridNode)})
            n->tag = tag;
    return graph;
}

SceneGraph* createDefaultScene() {
    return createScene("Graph", "");
}

} // namespace Vantorel
