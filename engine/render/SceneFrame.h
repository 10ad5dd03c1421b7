#pragma once

#include "BoneTrack.h"
#include "Frame.h"
#include "SceneNode.h"

namespace Vantorel {

// Places its subtree with a Frame: the passes load the frame's modelview, rays enter the
// frame's space on the way down, and setFrame chains the world matrices.
class SceneFrame : public SceneNode, public Frame {
public:
    SceneFrame(const Str& name, SceneNode* parent);

    using SceneNode::setAttributeValue;
    using SceneNode::getAttributeValue;
    void preRender() override;
    void render() override;
    void postRender() override;
    void pickChildren() override;
    SceneNode* intersect(const Vector3D& start, const Vector3D& end, Collision& hit) override;
    void setFrame(float frame) override;
    bool setAttributeValue(SceneAttribute& attribute, const void* value) override;
    bool getAttributeValue(SceneAttribute& attribute, void*& out) override;
    Frame* ownFrame() override { return this; }

protected:
    SceneFrame(const Str& name, SceneNode* parent, int kind);
    // Loads the modelview from the current camera's view and runs the children's pre-render.
    void loadModelViewAndPreRenderChildren();
};

// A joint: a frame with joint orientation, pivots and a bone track, which can draw its joint
// lines and locator.
class SceneFrameOrient : public SceneFrame {
public:
    SceneFrameOrient(const Str& name, SceneNode* parent);

    using SceneFrame::setAttributeValue;
    using SceneFrame::getAttributeValue;
    void preRender() override;
    void render() override;
    void setFrame(float frame) override;
    bool setAttributeValue(SceneAttribute& attribute, const void* value) override;
    bool getAttributeValue(SceneAttribute& attribute, void*& out) override;

    virtual void addJointAttributes();
    virtual void setAxisAngles(const Vector3D& degrees);
    virtual void setAxisAngles(float x, float y, float z);
    virtual void setJointOrientation(const Vector3D& degrees);
    virtual void setJointOrientation(float x, float y, float z);
    virtual void setRotatePivot(const Vector3D& pivot);
    virtual void setRotatePivotTranslation(const Vector3D& offset);
    virtual void setPostRotationTranslation(const Vector3D& offset);
    virtual void setScalePivotTranslation(const Vector3D& offset);
    virtual void setScalePivot(const Vector3D& pivot);

    BoneTrack& boneTrack() { return track; }
    // Process-wide: joints and locators are drawn while it is on.
    static void setJointDisplay(bool on);
    static bool jointDisplay();

    float axisAngles[3] = {0, 0, 0};
    float jointAngles[3] = {0, 0, 0};
    Quaternion axisQuaternion;
    Quaternion jointQuaternion;
    Matrix4D locatorMatrix;
    std::uint8_t showLocator = 0;
    std::int32_t jointStyle = 1;
    std::int32_t reservedWord = 0;

private:
    void drawJoints();

    BoneTrack track;
    Matrix4D spareMatrix;
    Matrix4D jointMatrix;
    Vector3D rotatePivotTranslation;
    Vector3D rotatePivot;
    Vector3D scalePivotTranslation;
    Vector3D scalePivot;
    Matrix4D rptMatrix;
    Matrix4D rpMatrix;
    Matrix4D prtMatrix;
    Matrix4D inverseRpMatrix;
    Matrix4D sptMatrix;
    Matrix4D spMatrix;
    Matrix4D inverseSpMatrix;
};

} // namespace Vantorel
