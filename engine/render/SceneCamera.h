#pragma once

#include "SceneNode.h"

namespace Vantorel {

class Camera;

// Puts a Camera record into the graph and exposes it as attributes ("position.x", "fov",
// ...), which is how animation tracks move the camera. The record is not owned.
class SceneCamera : public SceneNode {
public:
    // Becomes the current graph's camera when that graph has none.
    SceneCamera(const Str& name, SceneNode* parent, Camera* camera);
    ~SceneCamera() override;

    using SceneNode::setAttributeValue;
    using SceneNode::getAttributeValue;
    void setFrame(float frame) override { SceneNode::setFrame(frame); }
    void advance(float step) override { SceneNode::advance(step); }
    bool setAttributeValue(SceneAttribute& attribute, const void* value) override;
    bool getAttributeValue(SceneAttribute& attribute, void*& out) override;

    Camera* camera() const { return record; }
    // Follows the device's size, then loads viewport, projection and view into it.
    void apply();

private:
    void* reserved = nullptr;
    Camera* record;
    std::uint8_t orthographicByte = 0;
};

} // namespace Vantorel
