#pragma once

#include "List.h"
#include "Matrix4D.h"
#include "SceneAttribute.h"
#include "Str.h"
#include "Vector3D.h"

#include <cstdint>
#include <vector>

namespace Vantorel {

class AnimationTrack;
class Camera;
class Collision;
class Frame;
class GameVar;
struct SceneTime;

// A named record a node keeps in its entries list.
struct SceneEntry {
    Str name;
};

// The base of everything in a scene graph: a kind, a name, a parent, owned children in
// insertion order and animatable attributes. The virtual operations carry the render passes,
// picking (selection buffer and ray), bounds, time stepping and attribute access.
class SceneNode {
public:
    // The kinds that operations test; the engine numbers 46 kinds from 1.
    enum Kind {
        NodeKind = 1,
        GraphNode = 2,
        FrameNode = 3,
        ModelNode = 6,
        ModelFrameNode = 7,
        LightNode = 8,
        CameraNode = 9,
        SkinNode = 14,
        LayerNode = 17,
        GUINode = 18,
        FrameOrientNode = 23,
        LocatorNode = 41,
        QuadNode = 44,
        ModelOrientNode = 46,
    };

    // Appends itself to the parent's children when a parent is given.
    SceneNode(const Str& name, SceneNode* parent, int kind);
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;
    // Deletes the children, unlinks from the parent and from every live scene graph's lists.
    virtual ~SceneNode();

    virtual bool isVisible() { return visible != 0; }
    virtual void setVisible(bool on, bool recursive);
    virtual void setVisible(bool on) { visible = on ? 1 : 0; }
    virtual void preRender();
    virtual void render();
    virtual void postRender();
    virtual bool setSelectable(bool on) { return (selectable = on ? 1 : 0) != 0; }
    virtual bool isSelectable() { return selectable != 0; }
    // Selection-buffer pick around a window point; the hit node or null.
    virtual SceneNode* select(float x, float y, float pickWidth, float pickHeight, Camera* camera);
    virtual void pickChildren();
    // The last child that answered, or null; hit keeps the nearest hit.
    virtual SceneNode* intersect(const Vector3D& start, const Vector3D& end, Collision& hit);
    virtual void mouseSelect(Collision&, int) {}
    virtual void mouseMotion(Collision&, Collision&, int) {}
    virtual void boundingBox(Vector3D& max, Vector3D& min, Vector3D& centre);
    // -1 leaves the animated attributes as they are.
    virtual void setFrame(float frame);
    virtual void advance(float step);
    virtual bool setAttributeValue(const Str& name, const void* value);
    virtual bool setAttributeValue(SceneAttribute& attribute, const void* value);
    virtual bool getAttributeValue(const Str& name, void*& out);
    virtual bool getAttributeValue(SceneAttribute& attribute, void*& out);
    virtual bool findVariable(const Str& name, GameVar*& out);
    virtual GameVar* findVariable(const Str& name);
    virtual List<GameVar*>* variables() { return variableList; }
    virtual SceneEntry* findEntry(const Str& name);
    virtual void resetChildren();
    virtual void update(SceneTime& time);
    // The object the node carries: a model node's Model, a GUI host's GUI, a layer's node.
    virtual void* getReferencedNode() { return nullptr; }
    // The Frame this node itself carries, for the frame look-ups; null for most kinds.
    virtual Frame* ownFrame() { return nullptr; }

    int id() const { return idValue; }
    int kind() const { return kindValue; }
    const Str& name() const { return nameValue; }
    void setName(const Str& text) { nameValue = text; }
    SceneNode* parent() const { return parentNode; }
    void addChild(SceneNode* child);
    // Unlinks without deleting; the child keeps its parent pointer.
    SceneNode* removeChild(SceneNode* child);
    SceneNode* child(int index);
    int childCount() const { return childList.getCount(); }
    List<SceneNode*>& children() { return childList; }
    SceneNode* findChild(const Str& name, bool recursive);
    SceneNode* findById(int id);
    SceneAttribute* findAttribute(const Str& name);
    SceneAttributeList* attributes() { return attributeList; }
    bool setChannel(AnimationTrack* track);
    void deleteChildren();
    void compileDisplayList(SceneNode* frame, SceneNode* node, std::vector<DisplayList>& list);
    // A plain name is looked up under start; a path is split at separator and walked from
    // start's topmost ancestor, each component anywhere below the previous.
    static SceneNode* findByPath(SceneNode* start, const Str& text, char separator);

    // The Frame of this node or of its nearest frame-bearing ancestor (kinds 3, 23, 41, 7, 46).
    Frame* nearestFrame();
    // The same from the parent up, kinds 3, 23, 7 and 46.
    Frame* nearestEnclosingFrame();
    // The first node of kind 3 or 23 from this node up.
    SceneNode* nearestFrameNode();
    // The product of the scales of the kind-3 frames from this node up.
    Vector3D accumulatedScale();
    // Model to world: the local matrices of the frames above this node (and of its own frame,
    // for the frame-bearing kinds), multiplied from the root down.
    Matrix4D worldMatrix();

    // Set while a selection-buffer pick runs.
    static bool selecting();
    // Once set by a display-list compile, stays set.
    static bool compiling();

    Str tag;
    std::uint8_t animateHidden = 0;
    std::uint8_t pickExcluded = 0;
    // Owned; a user of the node creates it.
    List<GameVar*>* variableList = nullptr;
    // Not owned.
    List<SceneEntry*> entries;
    // Owned; none by default. An empty table is compiled on the next pre-render.
    std::vector<DisplayList>* displayLists = nullptr;
    // Attributes aimed at this node that have a track (kept by SceneAttribute): setFrame
    // walks the attributes only when there is one.
    int animatedAttributes = 0;

protected:
    // The error "<Class>::<operation> not overloaded\n", kept in the message text.
    void notOverloaded(const char* what);
    static void setSelecting(bool on);

    int kindValue;
    Str nameValue;
    SceneNode* parentNode = nullptr;
    List<SceneNode*> childList;
    SceneAttributeList* attributeList;
    Str message;
    std::uint8_t visible = 1;
    std::uint8_t selectable = 0;
    int idValue;

private:
    // The node whose children list holds this node, so addChild's duplicate test is O(1).
    SceneNode* listedIn = nullptr;
};

} // namespace Vantorel
