/*
 * Keeps the scene tree and walks it for the passes that drawing, picking, animation and look-up
 * need. Most operations handle the node itself and then recurse into its children, so a subclass
 * overrides one step and calls the base for the rest. Two links tie a node to the tree: parentNode
 * serves the upward walks and may outlast a removal, while listedIn names the list that really
 * holds the node. Frames, scales and world matrices are not cached but gathered by climbing the
 * parents at each call. The selecting and compiling flags are shared by all nodes.
 */
#include "SceneNode.h"

#include "AnimationTrack.h"
#include "Camera.h"
#include "Collision.h"
#include "Frame.h"
#include "GameVar.h"
#include "GraphicsDevice.h"
#include "Log.h"
#include "Printable.h"
#include "Material.h"
#include "SceneGraph.h"
#include "SceneTime.h"

#include <cstdio>

namespace Vantorel {

namespace {
// Ids rise by one per node and are not reused, whichever graph the node belongs to; picking relies
// on that to turn an id back into a node.
int nextNodeId = 1000;
bool selectingFlag = false;
bool compilingFlag = false;

// Narrower than the kinds nearestFrame() accepts: locators and model frames do not count as frames
// in a display list.
bool isFrameKind(int kind) {
    return kind == SceneNode::FrameNode || kind == SceneNode::FrameOrientNode;
}
} // namespace

bool SceneNode::selecting() { return selectingFlag; }
bool SceneNode::compiling() { return compilingFlag; }
void SceneNode::setSelecting(bool on) { selectingFlag = on; }

SceneNode::SceneNode(const Str& name, SceneNode* parent, int kind)
    : kindValue(kind), nameValue(name), attributeList(new SceneAttributeList(name + " attributes", kind)),
      idValue(nextNodeId++) {
    attributeList->add(new SceneAttribute("visible", "", SceneAttribute::Visibility, SceneAttribute::Flag, -1, this));
    // Runs before any subclass constructor body, so the parent already lists a node whose derived
    // part is not built yet.
    if (parent)
        parent->addChild(this);
}

SceneNode::~SceneNode() {
    // Children go first, while this node's list is still whole, because each child's destructor
    // unlinks itself from it.
    deleteChildren();
    delete attributeList;
    attributeList = nullptr;
    // After removeChild() parentNode may point at a node that no longer exists. It is followed
    // only when listedIn confirms that the parent still holds this node.
    if (parentNode && listedIn == parentNode)
        parentNode->childList.removeValue(this);
    // Every live graph, not only the current one: the viewport, the 3D window and previews
    // keep graphs side by side, and a list of any of them must not keep this node.
    for (SceneGraph* graph : SceneGraph::liveGraphs())
        graph->removeNode(this);
    if (variableList) {
        for (GameVar* variable : *variableList)
            delete variable;
        delete variableList;
    }
    delete displayLists;
}

// The loop takes the first entry afresh each time, because every delete shortens the list and
// would spoil an iterator. It ends only because addChild() set listedIn, by which the child's
// destructor finds its way out of the list.
void SceneNode::deleteChildren() {
    while (!childList.isEmpty()) {
        SceneNode* first = *childList.begin();
        if (!first) {
            childList.removeValue(nullptr);
            continue;
        }
        first->deleteChildren();
        // Its destructor unlinks it from this list.
        delete first;
    }
}

void SceneNode::notOverloaded(const char* what) {
    char text[256];
    // Longer text is cut to fit the buffer and still ends in a null character.
    std::snprintf(text, sizeof text, "%s not overloaded\n", what);
    message = text;
    Log::error(message);
}

void SceneNode::setVisible(bool on, bool recursive) {
    setVisible(on);
    if (!recursive)
        return;
    for (SceneNode* c : childList)
        if (c)
            c->setVisible(on, true);
}

// Without a table, the pass goes on to the visible children. With an empty one, it visits every
// child, compiles the models below into the table and later returns early. If no model is found
// the table stays empty, so the next pass compiles again.
void SceneNode::preRender() {
    if (!displayLists) {
        // While compiling, hidden children are prepared too, since the compiled list includes
        // models whatever their visibility.
        for (SceneNode* c : childList)
            if (c && (c->isVisible() || compilingFlag))
                c->preRender();
        return;
    }
    if (!displayLists->empty())
        return;
    compilingFlag = true;
    for (SceneNode* c : childList)
        if (c)
            c->preRender();
    std::vector<DisplayList> collected;
    // The search for a frame starts at this node, so models below it that have no nearer frame are
    // paired with the one that encloses them.
    compileDisplayList(nearestFrameNode(), this, collected);
    *displayLists = collected;
    Log::infof("SceneNode::preRender(%s) : compiled display list of length %d\n", printable(nameValue),
               int(collected.size()));
}

void SceneNode::render() {
    for (SceneNode* c : childList)
        if (c && c->isVisible())
            c->render();
}

void SceneNode::postRender() {
    if (displayLists)
        return;
    for (SceneNode* c : childList)
        if (c && c->isVisible())
            c->postRender();
}

// Lists models depth first, each with its closest frame. Since `frame` is passed by value, a
// nested frame changes it for its own subtree only: frame A holding m1, frame B with m2, and then
// m3 gives (A, m1), (B, m2), (A, m3).
void SceneNode::compileDisplayList(SceneNode* frame, SceneNode* node, std::vector<DisplayList>& list) {
    if (!node)
        return;
    std::printf("SceneNode::compileDisplayList(frame %s, node %s, %d)\n", frame ? printable(frame->nameValue) : "",
                printable(node->nameValue), int(list.size()));
    if (isFrameKind(node->kindValue))
        frame = node;
    if (node->kindValue == ModelNode) {
        DisplayList entry;
        entry.frame = frame;
        entry.model = node;
        list.push_back(entry);
    }
    for (SceneNode* c : node->childList)
        compileDisplayList(frame, c, list);
}

// Draws the selectable nodes with their ids as names and turns the name reported back into a node.
// Both early returns come before selection mode is switched on, so a failed call leaves no global
// state changed.
SceneNode* SceneNode::select(float x, float y, float pickWidth, float pickHeight, Camera* camera) {
    if (!camera) {
        Log::error("SceneNode::select() camera is null\n");
        return nullptr;
    }
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return nullptr;
    setSelecting(true);
    Material::setMaterialsOff(true);
    device->beginSelection();
    camera->applyPick(x, y, pickWidth, pickHeight);
    pickChildren();
    const unsigned hitName = device->endSelection();
    Material::setMaterialsOff(false);
    setSelecting(false);
    // The node itself is tried first, then its direct children, then the deeper levels. Ids start
    // at 1000, so a reported 0 matches no node and the result is null.
    if (hitName == unsigned(idValue))
        return this;
    for (SceneNode* c : childList)
        if (c && unsigned(c->idValue) == hitName)
            return c;
    for (SceneNode* c : childList)
        if (c)
            if (SceneNode* found = c->findById(int(hitName)))
                return found;
    return nullptr;
}

// A selectable child is drawn with everything below it under one name, so a click on a nested part
// reports that child. An unselectable child is not drawn itself; only its descendants are tried.
void SceneNode::pickChildren() {
    GraphicsDevice* device = GraphicsDevice::current();
    for (SceneNode* c : childList) {
        if (!c || !c->isVisible() || c->pickExcluded)
            continue;
        if (c->isSelectable()) {
            if (device)
                device->pushName(c->idValue);
            c->render();
            if (device)
                device->popName();
        } else {
            c->pickChildren();
        }
    }
}

// Each model answers only when it improves the shared hit, so the last answer is also the nearest.
// Children at distances 4, 7 and 2 answer, stay silent and answer again, and the third is
// returned.
SceneNode* SceneNode::intersect(const Vector3D& start, const Vector3D& end, Collision& hit) {
    if (!isVisible())
        return nullptr;
    SceneNode* result = nullptr;
    for (SceneNode* c : childList)
        if (c)
            if (SceneNode* found = c->intersect(start, end, hit))
                result = found;
    return result;
}

void SceneNode::boundingBox(Vector3D& max, Vector3D& min, Vector3D& centre) {
    max = min = centre = Vector3D();
    bool first = true;
    for (SceneNode* c : childList) {
        if (!c)
            continue;
        Vector3D cmax, cmin, ccentre;
        c->boundingBox(cmax, cmin, ccentre);
        max = Vector3D(std::max(max.x, cmax.x), std::max(max.y, cmax.y), std::max(max.z, cmax.z));
        min = Vector3D(std::min(min.x, cmin.x), std::min(min.y, cmin.y), std::min(min.z, cmin.z));
        // The first centre is taken as it is and each later one is averaged with the running
        // value, so order matters: 0, 4 and 8 along an axis give 0, then 2, then 5.
        centre = first ? ccentre : (centre + ccentre) * 0.5f;
        first = false;
    }
}

// The node's own attributes are applied before the children are visited, so the children see the
// new values. A hidden node stops here unless animateHidden is set.
void SceneNode::setFrame(float frame) {
    if (!isVisible() && !animateHidden)
        return;
    if (frame != -1.0f && animatedAttributes > 0) {
        for (int i = 0; i < attributeList->count(); ++i) {
            SceneAttribute* attribute = attributeList->at(i);
            if (!attribute) {
                Log::errorf("SceneNode::setFrame(%f) attribute [%d] is NULL\n", double(frame), i);
                continue;
            }
            attribute->setFrame(frame);
        }
    }
    for (SceneNode* c : childList)
        if (c && c->isVisible())
            c->setFrame(frame);
}

void SceneNode::advance(float step) {
    if (!isVisible())
        return;
    for (SceneNode* c : childList)
        if (c)
            c->advance(step);
}

// Visibility is settled here for every class, so an override of the attribute version need not
// handle it when the value is set by name. It is read as one byte, and a null value is refused.
bool SceneNode::setAttributeValue(const Str& attributeName, const void* value) {
    SceneAttribute* attribute = findAttribute(attributeName);
    if (!attribute) {
        Log::warningf("setAttributeValue : Unable to find attribute named %s\n", printable(attributeName));
        return false;
    }
    if (attribute->type == SceneAttribute::Visibility) {
        if (!value)
            return false;
        setVisible(*static_cast<const std::uint8_t*>(value) != 0);
        return true;
    }
    return setAttributeValue(*attribute, value);
}

bool SceneNode::setAttributeValue(SceneAttribute& attribute, const void* value) {
    if (attribute.type == SceneAttribute::Visibility && value) {
        setVisible(*static_cast<const std::uint8_t*>(value) != 0);
        return true;
    }
    notOverloaded("SceneNode::setAttributeValue");
    return false;
}

bool SceneNode::getAttributeValue(const Str& attributeName, void*& out) {
    out = nullptr;
    SceneAttribute* attribute = findAttribute(attributeName);
    if (!attribute) {
        Log::warningf("getAttributeValue : Unable to find attribute named %s\n", printable(attributeName));
        return false;
    }
    // Dispatches virtually, so a subclass answers for its own attribute types.
    return getAttributeValue(*attribute, out);
}

bool SceneNode::getAttributeValue(SceneAttribute& attribute, void*& out) {
    out = nullptr;
    if (attribute.type == SceneAttribute::Visibility) {
        out = &visible;
        return true;
    }
    notOverloaded("SceneNode::getAttributeValue");
    return false;
}

bool SceneNode::findVariable(const Str& variableName, GameVar*& out) {
    out = findVariable(variableName);
    return out != nullptr;
}

GameVar* SceneNode::findVariable(const Str& variableName) {
    if (!variableList)
        return nullptr;
    for (GameVar* variable : *variableList)
        if (variable && variable->getName() == variableName)
            return variable;
    return nullptr;
}

SceneEntry* SceneNode::findEntry(const Str& entryName) {
    for (SceneEntry* entry : entries)
        if (entry && entry->name == entryName)
            return entry;
    return nullptr;
}

// Does nothing but recurse; the effect comes from overrides.
void SceneNode::resetChildren() {
    for (SceneNode* c : childList)
        if (c)
            c->resetChildren();
}

void SceneNode::update(SceneTime& time) {
    // animateHidden keeps a hidden child in the update, where render() would leave it out.
    for (SceneNode* c : childList)
        if (c && (c->isVisible() || c->animateHidden))
            c->update(time);
}

// Moves the child here from whichever node lists it, so that it is in one list at most and gets
// deleted once. Adding it again to the same parent keeps its position and only renews the parent
// pointer.
void SceneNode::addChild(SceneNode* c) {
    if (!c) {
        Log::warning("SceneNode::addChild : child is NULL\n");
        return;
    }
    // Tests listedIn, not parentNode, because a removed child still names its old parent and must
    // be able to come back.
    if (c->listedIn == this) {
        Log::warningf("SceneNode::addChild : child %s is already referenced in parent %s\n", printable(c->nameValue),
                      printable(nameValue));
        c->parentNode = this;
        return;
    }
    if (c->listedIn)
        c->listedIn->childList.removeValue(c);
    c->parentNode = this;
    c->listedIn = this;
    childList.append(c);
}

// After this the parent no longer deletes the child, so the caller has to delete it or add it
// somewhere else. Returns null when the node is not listed here.
SceneNode* SceneNode::removeChild(SceneNode* c) {
    if (!c || c->listedIn != this || !childList.removeValue(c))
        return nullptr;
    c->listedIn = nullptr;
    return c;
}

SceneNode* SceneNode::child(int index) {
    return childList.get(index);
}

// Checks all direct children before going deeper, so a direct child wins over an earlier sibling's
// descendant of the same name. The node itself is never a match.
SceneNode* SceneNode::findChild(const Str& childName, bool recursive) {
    for (SceneNode* c : childList) {
        if (!c) {
            Log::warningf("SceneNode::findChild(%s) : found null child in scene tree\n", printable(childName));
            continue;
        }
        if (c->nameValue == childName)
            return c;
    }
    if (!recursive)
        return nullptr;
    for (SceneNode* c : childList)
        if (c)
            if (SceneNode* found = c->findChild(childName, true))
                return found;
    return nullptr;
}

SceneNode* SceneNode::findById(int id) {
    if (idValue == id)
        return this;
    for (SceneNode* c : childList)
        if (c)
            if (SceneNode* found = c->findById(id))
                return found;
    return nullptr;
}

SceneAttribute* SceneNode::findAttribute(const Str& attributeName) {
    if (!attributeList)
        return nullptr;
    for (SceneAttribute* attribute : attributeList->attributes)
        if (attribute && attribute->name == attributeName)
            return attribute;
    return nullptr;
}

bool SceneNode::setChannel(AnimationTrack* track) {
    return attributeList && attributeList->bindChannel(track);
}

// With '/' as separator, "/arm/hand" climbs to the root, takes the first "arm" below it and then a
// "hand" below that. There is no second try: if that "arm" has no "hand", the result is null even
// when another one has.
SceneNode* SceneNode::findByPath(SceneNode* start, const Str& text, char separator) {
    if (!start)
        return nullptr;
    const char* s = printable(text);
    bool isPath = false;
    for (const char* p = s; p && *p; ++p)
        if (*p == separator)
            isPath = true;
    if (!isPath)
        return start->findChild(text, true);
    List<Str> parts;
    text.split(separator, parts);
    SceneNode* node = start;
    // The start node matters for a path only through its root, whose own name is not compared with
    // the first part.
    while (node->parentNode)
        node = node->parentNode;
    for (const Str& part : parts) {
        // Leading, trailing and doubled separators therefore change nothing; a path of separators
        // alone yields the root.
        if (part.isEmpty())
            continue;
        node = node->findChild(part, true);
        if (!node)
            return nullptr;
    }
    return node;
}

Frame* SceneNode::nearestFrame() {
    for (SceneNode* n = this; n; n = n->parentNode) {
        const int k = n->kindValue;
        // The kind alone does not settle it: a node of these kinds without a frame is passed over
        // and the climb goes on.
        if (k == FrameNode || k == FrameOrientNode || k == LocatorNode || k == ModelFrameNode || k == ModelOrientNode)
            if (Frame* frame = n->ownFrame())
                return frame;
    }
    return nullptr;
}

Frame* SceneNode::nearestEnclosingFrame() {
    // Starts at the parent, so a frame node gets the frame around it and not its own; locators are
    // skipped here.
    for (SceneNode* n = parentNode; n; n = n->parentNode) {
        const int k = n->kindValue;
        if (k == FrameNode || k == FrameOrientNode || k == ModelFrameNode || k == ModelOrientNode)
            if (Frame* frame = n->ownFrame())
                return frame;
    }
    return nullptr;
}

SceneNode* SceneNode::nearestFrameNode() {
    for (SceneNode* n = this; n; n = n->parentNode)
        if (isFrameKind(n->kindValue))
            return n;
    return nullptr;
}

// Multiplies component by component: a frame scaled (2, 1, 1) inside one scaled (3, 1, 1) gives
// (6, 1, 1). Other frame-bearing kinds add nothing.
Vector3D SceneNode::accumulatedScale() {
    Vector3D s(1, 1, 1);
    for (SceneNode* n = this; n; n = n->parentNode)
        if (n->kindValue == FrameNode)
            if (Frame* frame = n->ownFrame())
                s = Vector3D(s.x * frame->scale.x, s.y * frame->scale.y, s.z * frame->scale.z);
    return s;
}

Matrix4D SceneNode::worldMatrix() {
    Matrix4D world;
    // Only these two kinds begin the climb at themselves; other nodes begin at the parent.
    const bool ownCounts = kindValue == ModelFrameNode || kindValue == ModelOrientNode;
    for (SceneNode* n = ownCounts ? this : parentNode; n; n = n->parentNode) {
        const int k = n->kindValue;
        if (k == FrameNode || k == FrameOrientNode || k == LocatorNode || k == ModelFrameNode || k == ModelOrientNode)
            if (Frame* frame = n->ownFrame())
                frame->local.multiply(world, world);
    }
    return world;
}

} // namespace Vantorel
