/*
 * Pre-render composes each frame's local matrix, chains it to the enclosing frame and stores a
 * modelview that the later render, post-render and pick passes load as it is, so pre-render has to
 * run first after a pose or camera change. Rays take the opposite route and are carried into the
 * frame's space by the inverse of the local matrix. The joint variant builds its local matrix from
 * pivots, joint orientation and a bone track sampled in setFrame, and draws lines to its child
 * joints after the subtree. Attribute calls try the most specific class first and fall back to the
 * base.
 */
#include "SceneFrame.h"

#include "Collision.h"
#include "GraphicsDevice.h"
#include "Log.h"
#include "Printable.h"
#include "SceneGraph.h"

#include <initializer_list>

namespace Vantorel {

namespace {
// Shared by all joints in the process. It starts on, and createScene turns it off, so building
// another scene also hides the joints of existing ones.
bool jointDisplayOn = true;

// Pairs names[i] with types[i], so both arrays need at least n entries in the same order. The type
// number, not the name, is what the frame's get and set compare.
void addFloatAttributes(SceneNode& node, SceneAttributeList& list, const char* const* names, const int* types, int n) {
    for (int i = 0; i < n; ++i)
        list.add(new SceneAttribute(names[i], "", types[i], SceneAttribute::OneFloat, -1, &node));
}

Matrix4D translation(const Vector3D& offset) {
    Matrix4D m;
    m.setTranslation(offset);
    return m;
}
} // namespace

SceneFrame::SceneFrame(const Str& name, SceneNode* parent) : SceneFrame(name, parent, FrameNode) {}

SceneFrame::SceneFrame(const Str& name, SceneNode* parent, int kind) : SceneNode(name, parent, kind) {
    static const char* const names[] = {"tx", "ty", "tz", "rx", "ry", "rz", "sx", "sy", "sz"};
    // The numbers have gaps: "tz" is 3 but "rx" is 5. Keep each one under its name when editing
    // either array.
    static const int types[] = {1, 2, 3, 5, 6, 7, 9, 10, 11};
    addFloatAttributes(*this, *attributeList, names, types, 9);
}

// The shared tail of both preRender versions. It expects the frame's matrices to be final, and
// loads this modelview before the children run.
void SceneFrame::loadModelViewAndPreRenderChildren() {
    updateModelView(SceneGraph::currentView());
    if (GraphicsDevice* device = GraphicsDevice::current())
        device->setMatrixStack(GraphicsDevice::ModelView, modelView);
    SceneNode::preRender();
}

void SceneFrame::preRender() {
    updateLocalMatrix();
    loadModelViewAndPreRenderChildren();
}

// Sets the stored modelview outright instead of multiplying, so whatever a sibling left on the
// device does not matter.
void SceneFrame::render() {
    if (GraphicsDevice* device = GraphicsDevice::current())
        device->setMatrix(modelView);
    SceneNode::render();
}

void SceneFrame::postRender() {
    if (GraphicsDevice* device = GraphicsDevice::current())
        device->setMatrix(modelView);
    SceneNode::postRender();
}

void SceneFrame::pickChildren() {
    GraphicsDevice* device = GraphicsDevice::current();
    // The same device pointer guards push and pop, which keeps them balanced; the pop gives the
    // next sibling the matrix that was there before this frame.
    if (device) {
        device->pushMatrix();
        device->setMatrix(modelView);
    }
    SceneNode::pickChildren();
    if (device)
        device->popMatrix();
}

SceneNode* SceneFrame::intersect(const Vector3D& start, const Vector3D& end, Collision& hit) {
    if (!isVisible())
        return nullptr;
    // The segment arrives in the parent's space. With a local matrix that only moves by (10, 0,
    // 0), a start of (12, 0, 0) reaches the children as (2, 0, 0). A hidden frame has already
    // ended the search for its whole subtree.
    const Matrix4D inverse = local.inverse();
    return SceneNode::intersect(inverse.transformPoint(start), inverse.transformPoint(end), hit);
}

void SceneFrame::setFrame(float frame) {
    // The push and pop must stay paired around the children, or the nodes visited next would chain
    // to this frame's matrix.
    pushGlobalMatrix();
    SceneNode::setFrame(frame);
    popGlobalMatrix();
}

bool SceneFrame::getAttributeValue(SceneAttribute& attribute, void*& out) {
    if (attributeValue(attribute.type, out))
        return true;
    return SceneNode::getAttributeValue(attribute, out);
}

bool SceneFrame::setAttributeValue(SceneAttribute& attribute, const void* value) {
    // Frame takes the types it knows; of the rest only Visibility goes on to SceneNode, and other
    // types are logged and refused.
    if (Frame::setAttributeValue(attribute.type, value))
        return true;
    if (attribute.type == SceneAttribute::Visibility)
        return SceneNode::setAttributeValue(attribute, value);
    Log::errorf("SceneFrame::setAttributeValue() unkdown type %d\n", attribute.type);
    Log::errorf("   SceneNode %s attribute %s %s)\n", printable(nameValue), printable(attribute.name),
                printable(attribute.description));
    return false;
}

SceneFrameOrient::SceneFrameOrient(const Str& name, SceneNode* parent) : SceneFrame(name, parent, FrameOrientNode) {
    // During construction this virtual call reaches this class's version, even when a derived
    // class overrides it.
    addJointAttributes();
}

void SceneFrameOrient::setJointDisplay(bool on) { jointDisplayOn = on; }
bool SceneFrameOrient::jointDisplay() { return jointDisplayOn; }

void SceneFrameOrient::addJointAttributes() {
    static const char* const names[] = {"jox", "joy", "joz"};
    static const int types[] = {26, 27, 28};
    addFloatAttributes(*this, *attributeList, names, types, 3);
}

void SceneFrameOrient::setAxisAngles(const Vector3D& degrees) {
    axisAngles[0] = degrees.x;
    axisAngles[1] = degrees.y;
    axisAngles[2] = degrees.z;
    axisQuaternion = Quaternion::fromEuler(degrees);
}

void SceneFrameOrient::setAxisAngles(float x, float y, float z) { setAxisAngles(Vector3D(x, y, z)); }

// The angles and the quaternion must change together: preRender reads the quaternion alone, while
// the attributes read the angles.
void SceneFrameOrient::setJointOrientation(const Vector3D& degrees) {
    jointAngles[0] = degrees.x;
    jointAngles[1] = degrees.y;
    jointAngles[2] = degrees.z;
    jointQuaternion = Quaternion::fromEuler(degrees);
}

void SceneFrameOrient::setJointOrientation(float x, float y, float z) { setJointOrientation(Vector3D(x, y, z)); }

// Keeps the pivot matrix and its inverse in step. A pivot of (0, 2, 0) gives translations of (0,
// 2, 0) and (0, -2, 0), which cancel when there is no rotation. The next preRender picks them up.
void SceneFrameOrient::setRotatePivot(const Vector3D& pivot) {
    rotatePivot = pivot;
    rpMatrix = translation(pivot);
    inverseRpMatrix = translation(-pivot);
}

void SceneFrameOrient::setRotatePivotTranslation(const Vector3D& offset) {
    rotatePivotTranslation = offset;
    rptMatrix = translation(offset);
}

void SceneFrameOrient::setPostRotationTranslation(const Vector3D& offset) { prtMatrix = translation(offset); }

void SceneFrameOrient::setScalePivotTranslation(const Vector3D& offset) {
    scalePivotTranslation = offset;
    sptMatrix = translation(offset);
}

void SceneFrameOrient::setScalePivot(const Vector3D& pivot) {
    scalePivot = pivot;
    spMatrix = translation(pivot);
    inverseSpMatrix = translation(-pivot);
}

bool SceneFrameOrient::getAttributeValue(SceneAttribute& attribute, void*& out) {
    if (attribute.type >= SceneAttribute::JointOrientX && attribute.type <= SceneAttribute::JointOrientZ) {
        // The index relies on the three enumerators being consecutive in X, Y, Z order: the Y type
        // gives 1. The pointer leads to the live angle, so a write through it would not rebuild
        // the quaternion.
        out = &jointAngles[attribute.type - SceneAttribute::JointOrientX];
        return true;
    }
    return SceneFrame::getAttributeValue(attribute, out);
}

bool SceneFrameOrient::setAttributeValue(SceneAttribute& attribute, const void* value) {
    if (attribute.type >= SceneAttribute::JointOrientX && attribute.type <= SceneAttribute::JointOrientZ) {
        if (!value)
            return false;
        jointAngles[attribute.type - SceneAttribute::JointOrientX] = *static_cast<const float*>(value);
        // One changed angle means rebuilding from all three, since the quaternion combines them.
        jointQuaternion = Quaternion::fromEuler(jointAngles[0], jointAngles[1], jointAngles[2]);
        return true;
    }
    return SceneFrame::setAttributeValue(attribute, value);
}

void SceneFrameOrient::preRender() {
    orientation.toMatrix(rotationMatrix);
    jointQuaternion.toMatrix(jointMatrix);
    scaleMatrix.setScale(scale);
    const Matrix4D t = translation(position);
    Matrix4D m = t;
    // The order of this list is the transform. Each pivot matrix and its inverse bracket the
    // rotation or scale they belong to, so that step leaves the pivot point in place; moving a
    // factor changes the pose as soon as pivots are not zero.
    for (const Matrix4D* factor : {&rptMatrix, &rpMatrix, &jointMatrix, &rotationMatrix, &prtMatrix, &inverseRpMatrix,
                                   &sptMatrix, &spMatrix, &scaleMatrix, &inverseSpMatrix})
        m.multiplyBy(*factor);
    local = m;
    // The enclosing frame's world matrix must already be current, which holds because a parent
    // finishes its own matrices before it pre-renders its children.
    if (Frame* enclosing = nearestEnclosingFrame())
        enclosing->matrix.multiply(local, matrix);
    else
        matrix = local;
    // Hands the pose back to the track, so its rotation and world matrix match what is drawn even
    // when no keys drive the joint.
    track.rotation = orientation;
    track.setWorldMatrix(matrix);
    worldPositionValue = matrix.transformPoint(Vector3D());
    loadModelViewAndPreRenderChildren();
}

void SceneFrameOrient::setFrame(float frame) {
    // Frame -1 means "no frame": the pose stays as it is.
    if (frame != -1.0f && track.keys.getNumElements() > 0) {
        // The sampled pose is copied before the base call below, which pushes this frame's matrix
        // for the children. A track without keys leaves a pose set by hand untouched.
        track.setFrame(frame);
        position = track.position;
        orientation = track.rotation;
    }
    SceneFrame::setFrame(frame);
}

void SceneFrameOrient::render() {
    if (!jointDisplayOn) {
        SceneFrame::render();
        return;
    }
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device) {
        SceneFrame::render();
        return;
    }
    if (showLocator) {
        device->pushMatrix();
        device->multMatrix(locatorMatrix);
        device->DrawLocator(Vector3D(), Color(0.913f, 0.25f, 0.25f, 0.75f), 0.5f, 1.5f);
        device->popMatrix();
        // With the locator shown, only child frames are rendered; children of other kinds, such as
        // models, are left out.
        for (SceneNode* c : childList)
            if (c && (c->kind() == FrameNode || c->kind() == FrameOrientNode))
                c->render();
    } else {
        SceneFrame::render();
    }
    if (jointStyle == 0)
        return;
    // Reached only with a current device, which drawJoints dereferences without a test.
    drawJoints();
}

void SceneFrameOrient::drawJoints() {
    GraphicsDevice& device = *GraphicsDevice::current();
    // The children have just loaded their own modelviews, so this joint's has to be put back
    // before drawing.
    device.setMatrix(modelView);
    const Color b(0, 1, 0, 1);
    const Color l(0.597f, 0.967f, 0.389f, 1);
    bool foundJoint = false;
    for (SceneNode* c : childList) {
        if (!c || c->kind() != FrameOrientNode)
            continue;
        foundJoint = true;
        // A child's position is expressed in this joint's space, so it serves directly as the far
        // end of the lines. The kind test above is what makes the cast valid.
        const Vector3D to = static_cast<SceneFrameOrient*>(c)->position;
        auto lines = [&](std::initializer_list<Vector3D> from, const Color& colour) {
            for (const Vector3D& p : from)
                device.DrawLine(p, to, colour, 1.0f);
        };
        switch (jointStyle) {
        case 1:
        case 6:
            lines({Vector3D()}, b);
            break;
        case 2:
            lines({Vector3D(0, 0.66f, 0), Vector3D(0, -0.66f, 0)}, b);
            break;
        case 3:
            lines({Vector3D(0, 0.33f, 0), Vector3D(0, -0.33f, 0), Vector3D(0, 0, 0.33f), Vector3D(0, 0, -0.33f)}, l);
            break;
        case 4:
        case 5:
            // The four starts are the corners of the +x face of the cube below: side 0.66, so half
            // of it is 0.33. Cube and lines are repeated for each child joint.
            lines({Vector3D(0.33f, 0.33f, 0.33f), Vector3D(0.33f, -0.33f, 0.33f), Vector3D(0.33f, -0.33f, -0.33f),
                   Vector3D(0.33f, 0.33f, -0.33f)},
                  l);
            device.pushRasterMode(storeIntPair(2, 2));
            device.DrawCubeCentered(Vector3D(), 0.66f, l);
            device.popRasterMode();
            if (jointStyle == 5) {
                device.DrawLine(Vector3D(), Vector3D(1.32f, 0, 0), Color(1, 0, 0, 1), 2.0f);
                device.DrawLine(Vector3D(), Vector3D(0, 1.32f, 0), Color(0, 1, 0, 1), 2.0f);
                device.DrawLine(Vector3D(), Vector3D(0, 0, 1.32f), Color(0, 0, 1, 1), 2.0f);
            }
            break;
        default:
            break;
        }
    }
    // The locator is dropped only when a child joint exists and the style is above 3. A leaf with
    // style 4 still gets it, as does a joint with children and style 3.
    if (!(foundJoint && jointStyle > 3))
        device.DrawLocator(Vector3D(), Color(1, 1, 1, 0.75f), 2.0f, 2.0f);
}

} // namespace Vantorel
