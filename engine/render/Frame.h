#pragma once

#include "Matrix4D.h"
#include "Quaternion.h"
#include "Vector3D.h"

namespace Vantorel {

// The placement of a part of the scene: position, rotation (Euler degrees and the quaternion
// the matrices use), scale, and the local, world and modelview matrices made from them.
// Setters change only the components; the matrices follow in the node's passes.
class Frame {
public:
    Frame() = default;
    Frame(const Frame&) = default;
    Frame& operator=(const Frame&) = default;
    virtual ~Frame() = default;

    virtual void translate(float x, float y, float z);
    virtual void translate(const Vector3D& offset);
    // Adds degrees to the rotation; the orientation follows.
    virtual void rotate(const Vector3D& degrees);
    // Adds to the scale component by component.
    virtual void scaleBy(const Vector3D& amount);
    virtual void setRotation(float x, float y, float z);
    virtual void setRotation(const Vector3D& degrees);
    // The rotation angles are left as they are.
    virtual void setOrientation(const Quaternion& value);
    virtual void setPosition(float x, float y, float z);
    virtual void setPosition(const Vector3D& value);
    virtual void setScale(float x, float y, float z);
    virtual void setScale(const Vector3D& value);
    virtual void setFocusOffset(const Vector3D& value);
    virtual Vector3D* worldPosition() { return &worldPositionValue; }
    virtual float* extraValue1() { return &extra1; }
    virtual float* extraValue0() { return &extra0; }

    Vector3D* focusOffset() { return &focus; }
    // Attribute types 1-3 position, 5-7 rotation, 9-11 scale, 21 the focus offset.
    bool attributeValue(int type, void*& out);
    // The value's first float replaces one component of types 1-3, 5-7 or 9-11.
    bool setAttributeValue(int type, const void* value);

    // local = scale × rotation, with the position as translation.
    void updateLocalMatrix();
    // modelview = view × world.
    void updateModelView(const Matrix4D& view);
    // Chains the local matrix onto the process-wide current frame matrix; world becomes it.
    void pushGlobalMatrix();
    void popGlobalMatrix();
    // The modelview the frame's node loads when it draws.
    Matrix4D& drawMatrix() { return modelView; }

    // Identity at start; pushes and pops nest on the GUI thread.
    static Matrix4D& currentMatrix();

    // World matrix.
    Matrix4D matrix;
    Matrix4D local;
    Matrix4D modelView;
    Matrix4D saved;
    Vector3D position;
    Vector3D rotation;
    Quaternion orientation;
    Vector3D scale{1, 1, 1};
    Vector3D focus;
    float extra0 = 0.0f;
    float extra1 = 0.0f;
    Vector3D worldPositionValue;
    Matrix4D rotationMatrix;
    Matrix4D scaleMatrix;
};

} // namespace Vantorel
