/*
 * Declares a scene node that joins a model to the render, picking and attribute passes of the
 * tree. Bit flags choose what render() draws, and blend-shape attributes let the model's weights
 * be reached by name. The remaining state is kept for callers: a component selection, extra nodes,
 * and user values that the class stores and returns without interpreting them.
 */
#pragma once

#include "BitSet.h"
#include "Color.h"
#include "ComponentSelection.h"
#include "SceneNode.h"

namespace Vantorel {

class Model;

// Draws a Model (not owned) with a set of render flags, per-light silhouettes and shadow
// volumes, blend-shape attributes and ray picking.
class SceneModel : public SceneNode {
public:
    // Render flag bits.
    enum Flag {
        // The values are bit numbers for setBit() and isSet(), not masks: 1, 3 and 7 would overlap
        // if they were combined with |.
        Silhouette = 1,
        ShadowVolume = 3,
        // Copied from the model when the node is built, so a later change in the model does not
        // update it.
        Lighted = 7,
        Normals = 8,
        FaceNormals = 9,
        Tangents = 10,
        Binormals = 11,
        Wireframe = 12,
        BBox = 13,
        OpenEdges = 14,
        // Set by the constructor, so a new node shows its surface; with it cleared, the overlays
        // can still be drawn alone.
        Solid = 15,
        // Takes effect only together with Solid and a current device.
        AlphaTest = 16,
    };

    SceneModel(const Str& name, SceneNode* parent, Model* model, bool modeFlag);

    using SceneNode::setAttributeValue;
    using SceneNode::getAttributeValue;
    void preRender() override { SceneNode::preRender(); }
    void render() override;
    void postRender() override { SceneNode::postRender(); }
    // Keeps the nearest hit in `hit`, with its world point and distance from hit.position.
    SceneNode* intersect(const Vector3D& start, const Vector3D& end, Collision& hit) override;
    void boundingBox(Vector3D& max, Vector3D& min, Vector3D& centre) override;
    void setFrame(float frame) override;
    void advance(float step) override;
    bool setAttributeValue(SceneAttribute& attribute, const void* value) override;
    bool getAttributeValue(SceneAttribute& attribute, void*& out) override;
    // The pointer was converted from Model*, so it must be cast back to Model* and not straight to
    // a derived type.
    void* getReferencedNode() override { return modelValue; }

    virtual void blend(const Str& shapeName, float weight, int passThrough = 0);
    virtual void setLevel(int level);
    virtual void setActiveTexture(int index);
    virtual void setAmbient(const Color& colour);
    virtual void setDiffuse(const Color& colour);
    // Returns the stored object itself, so edits through the reference persist.
    virtual ComponentSelection& componentSelection() { return selectionValue; }
    virtual void setComponentSelection(const ComponentSelection& value) { selectionValue = value; }
    virtual void setUserPointer(void* value) { userPointerValue = value; }
    virtual void* userPointer() { return userPointerValue; }
    // Only appends to a separate list. The node gets no parent from it, so passes that walk the
    // children do not reach it.
    virtual void addSubNode(SceneNode* node) { subNodeList.append(node); }
    virtual List<SceneNode*>& subNodes() { return subNodeList; }
    virtual void setUserFlag(std::uint8_t value) { userFlagValue = value; }
    virtual std::uint8_t userFlag() { return userFlagValue; }
    virtual void setUserData(void* value) { userDataValue = value; }
    virtual void* userData() { return userDataValue; }
    virtual bool modeFlag() { return modeFlagValue != 0; }
    virtual void removeBlendShapeAttributes();
    virtual void createBlendShapeAttributes();

    Model* model() const { return modelValue; }
    // Changes made through this reference apply from the next render().
    BitSet& renderFlags() { return flags; }

private:
    // Needs a model, a current graph and a current device; render() checks all three first.
    void renderShadows(bool silhouettes);

    // Set at construction and reassigned by no method here; it may be null, and otherwise must
    // outlive the node.
    Model* modelValue;
    BitSet flags;
    std::uint8_t modeFlagValue;
    ComponentSelection selectionValue;
    void* userPointerValue = nullptr;
    List<SceneNode*> subNodeList;
    std::uint8_t userFlagValue = 0;
    void* userDataValue = nullptr;
};

} // namespace Vantorel
