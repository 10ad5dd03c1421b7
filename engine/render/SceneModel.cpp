/*
 * Draws one model as a scene node and carries the tree's passes over to it. Construction turns the
 * model's blend shapes into node attributes; a value set by name in the base class comes back
 * through setAttributeValue() and blend() to the model. render() refreshes the model, draws the
 * surface, then the overlays its flags ask for, and last the children. intersect() lets the
 * children narrow a shared hit before the node's own model competes for it. The node may have no
 * model: its methods then skip the model calls or log a message.
 */
#include "SceneModel.h"

#include "Collision.h"
#include "Frame.h"
#include "GraphicsDevice.h"
#include "Log.h"
#include "Printable.h"
#include "Material.h"
#include "Model.h"
#include "ObjModel.h"
#include "SceneGraph.h"
#include "SceneLight.h"

#include <cstdio>

namespace Vantorel {

// The base constructor has already listed the node under its parent and added the "visible"
// attribute. The virtual calls in the body run this class's versions even when a subclass is being
// built.
SceneModel::SceneModel(const Str& name, SceneNode* parent, Model* model, bool modeFlag)
    : SceneNode(name, parent, ModelNode), modelValue(model), modeFlagValue(modeFlag ? 1 : 0) {
    flags.setBit(Solid);
    if (model) {
        removeBlendShapeAttributes();
        if (model->isLighted())
            flags.setBit(Lighted);
        createBlendShapeAttributes();
    }
}

// Without a model nothing is drawn, and the children are not reached either.
void SceneModel::render() {
    if (!modelValue)
        return;
    // Pending changes go in before the first pass, so surface, overlays and silhouettes all show
    // the same state.
    if (modelValue->needsUpdate())
        modelValue->update();
    GraphicsDevice* device = GraphicsDevice::current();
    if (device)
        device->disableColorMaterial();
    if (flags.isSet(Solid)) {
        // The device may be null, so the flag alone is not enough; `alpha` also keeps the enable
        // and disable calls paired. The test ends right after the surface, so overlays and
        // children are drawn without the 0.05 threshold.
        const bool alpha = flags.isSet(AlphaTest) && device;
        if (alpha)
            device->enableAlphaTest(0.05f);
        modelValue->render();
        if (alpha)
            device->disableAlphaTest();
    }
    if (flags.isSet(Normals))
        modelValue->renderNormals();
    if (flags.isSet(FaceNormals))
        modelValue->renderFaceNormals();
    if (flags.isSet(Tangents))
        modelValue->renderTangents();
    if (flags.isSet(Binormals))
        modelValue->renderBinormals();
    if (flags.isSet(OpenEdges))
        modelValue->renderOpenEdges();
    if (flags.isSet(Wireframe))
        modelValue->renderWireframe();
    if (flags.isSet(BBox))
        modelValue->renderBBox();
    // renderShadows() dereferences the current graph and device without a test of its own, so both
    // must be checked here.
    if (SceneGraph::current() && device) {
        if (flags.isSet(Silhouette))
            renderShadows(true);
        if (flags.isSet(ShadowVolume))
            renderShadows(false);
    }
    if (childList.getCount() > 0)
        SceneNode::render();
}

// Silhouettes are found with the world light against the model moved into the world by the
// one model-to-world matrix, and the volumes come out in world coordinates, so they are drawn
// under the camera's view alone.
void SceneModel::renderShadows(bool silhouettes) {
    GraphicsDevice& device = *GraphicsDevice::current();
    SceneGraph& graph = *SceneGraph::current();
    const Matrix4D world = worldMatrix();
    const Color shade(0, 0, 0, 0.5f);
    // Cast once before the loop; null means another kind of model, which takes the silhouette call
    // without a light.
    auto* obj = dynamic_cast<ObjModel*>(modelValue);
    for (SceneNode* node : graph.lights()) {
        // The kind test is what permits the static_cast below, so a node of kind LightNode in this
        // list has to be a SceneLight.
        if (!node || node->kind() != LightNode)
            continue;
        const Vector3D light = static_cast<SceneLight*>(node)->lightPosition();
        device.pushMatrix();
        device.setMatrix(SceneGraph::currentView());
        device.setLineWidth(2.0f);
        // The silhouette is left in the model rather than returned, so each light needs its own
        // compute directly before its draw. Two lights run compute, draw, compute, draw.
        if (obj)
            obj->computeSilhouette(light, world);
        else
            modelValue->computeSilhouette(world);
        if (silhouettes)
            modelValue->renderShadow(light, shade);
        else
            modelValue->renderShadowVolume(light, shade);
        device.popMatrix();
    }
}

// Returns this node only when its model beats what `hit` already holds; otherwise the children's
// answer stands. The ray is handed to the model as it comes, while the hit point is moved to the
// world before distances are compared.
SceneNode* SceneModel::intersect(const Vector3D& start, const Vector3D& end, Collision& hit) {
    if (!isVisible())
        return nullptr;
    SceneNode* childResult = SceneNode::intersect(start, end, hit);
    // During a selection an unselectable node withholds its own model only; hits found in its
    // children still count.
    if (!modelValue || (selecting() && !isSelectable()))
        return childResult;
    // A separate query keeps a miss, or a hit that is too far away, from disturbing the best hit
    // so far.
    Collision query(start, end);
    if (!modelValue->intersectCollision(query))
        return childResult;
    // One model-to-world matrix for every depth of frames, so hits of nested frames compare
    // with each other and with the ray's start in the world.
    const Vector3D world = worldMatrix().transformPoint(query.hitPoint);
    const float d = (hit.position - world).length();
    // With no model in `hit` yet, whatever distance comes first is accepted. After that only a
    // strictly smaller one wins: with 5 stored, 4.9 replaces it and another 5 does not, so on a
    // tie the earlier hit stays.
    if (hit.model && !(d < hit.distance))
        return childResult;
    // The copy from `query` overwrites the whole record, so the point distances are measured from
    // and its target are saved and put back. Later nodes then measure from the same point.
    const Vector3D position = hit.position;
    const Vector3D target = hit.target;
    hit = query;
    hit.position = position;
    hit.target = target;
    hit.worldHit = world;
    hit.distance = d;
    std::printf("SceneModel::intersect Found new best %s dist %f\n", printable(nameValue), double(d));
    Log::infof("SceneModel::intersect Found new best %s dist %f\n", printable(nameValue), double(d));
    return this;
}

// Reports the node's own model only, without children or frame transforms. With no model the three
// outputs stay as the caller left them, so they need values beforehand.
void SceneModel::boundingBox(Vector3D& max, Vector3D& min, Vector3D& centre) {
    if (!modelValue)
        return;
    max = modelValue->max();
    min = modelValue->min();
    centre = modelValue->center();
}

// The model gets its time before the base class applies its visibility and -1 tests, so those
// tests do not hold it back.
void SceneModel::setFrame(float frame) {
    if (modelValue)
        modelValue->setTime(frame);
    SceneNode::setFrame(frame);
}

void SceneModel::advance(float step) {
    // No model kind takes a time step of its own yet.
    SceneNode::advance(step);
}

// Hands out the address of the live value, not a copy: writing through it changes the model, and
// it must not be used after the model is gone.
bool SceneModel::getAttributeValue(SceneAttribute& attribute, void*& out) {
    out = nullptr;
    if (!modelValue) {
        Log::error("SceneModel::getAttributeValue(): model is Null\n");
        return false;
    }
    switch (attribute.type) {
    case SceneAttribute::BlendShape:
        for (Model* shape : modelValue->blendShapes())
            if (shape && shape->name() == attribute.name) {
                // The first shape of a matching name wins when several share it.
                out = &shape->blendWeight();
                return true;
            }
        Log::errorf("Unable to find model for blendshape %s\n", printable(attribute.name));
        return false;
    case SceneAttribute::DetailLevel:
        out = &modelValue->level();
        return true;
    case SceneAttribute::ActiveTexture:
        if (Material* material = modelValue->material()) {
            out = material->activeTextureAddress();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool SceneModel::setAttributeValue(SceneAttribute& attribute, const void* value) {
    if (attribute.type == SceneAttribute::BlendShape && value) {
        blend(attribute.name, *static_cast<const float*>(value));
        return true;
    }
    return false;
}

void SceneModel::blend(const Str& shapeName, float weight, int) {
    if (!modelValue) {
        Log::warningf("SceneModel::blend() : model for node %s andNULL\n", printable(nameValue));
        return;
    }
    // The name is passed on unchecked; whether such a shape exists is left to the model.
    modelValue->setBlendShapeWeight(shapeName, weight);
}

void SceneModel::setLevel(int level) {
    if (modelValue)
        modelValue->setLevel(level);
}

void SceneModel::setActiveTexture(int index) {
    if (!modelValue) {
        Log::error("SceneModel::setActiveTexture(): model is Null\n");
        return;
    }
    Material* material = modelValue->material();
    if (!material) {
        Log::error("SceneModel::setActiveTexture(): material is Null\n");
        return;
    }
    material->setActiveTexture(index);
}

void SceneModel::setAmbient(const Color& colour) {
    if (modelValue)
        modelValue->setAmbient(colour);
}

void SceneModel::setDiffuse(const Color& colour) {
    if (modelValue)
        modelValue->setDiffuse(colour);
}

void SceneModel::removeBlendShapeAttributes() {
    List<SceneAttribute*>& list = attributeList->attributes;
    // Collected first: unlinking while walking would skip a neighbour.
    std::vector<SceneAttribute*> shapes;
    for (SceneAttribute* attribute : list)
        if (attribute && attribute->type == SceneAttribute::BlendShape)
            shapes.push_back(attribute);
    for (SceneAttribute* attribute : shapes) {
        // Unlinked before the delete, so the list never holds a freed attribute.
        attributeList->remove(attribute);
        delete attribute;
    }
}

void SceneModel::createBlendShapeAttributes() {
    if (!modelValue)
        return;
    for (int i = 0; i < modelValue->blendShapeCount(); ++i) {
        const Str shape = modelValue->blendShapeName(i);
        // Makes repeated calls harmless and gives shapes of equal name one shared attribute:
        // "smile" listed twice adds one. A shape called "visible" adds none, since the base class
        // has already taken that name.
        if (!findAttribute(shape)) {
            attributeList->add(new SceneAttribute(shape, "blendshape", SceneAttribute::BlendShape,
                                                  SceneAttribute::OneFloat, -1, this));
            Log::infof("-> creating blendshape '%s' attribute for scene model %s\n", printable(shape), printable(nameValue));
        }
        Log::infof("->associating attribute name '%s' to model '%s' \n", printable(shape), printable(nameValue));
    }
}

} // namespace Vantorel
