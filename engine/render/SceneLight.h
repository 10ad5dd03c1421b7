#pragma once

#include "SceneNode.h"

namespace Vantorel {

class Light;

// Switches its Light on in the pre-render pass and off in the post-render pass, so it
// lights everything the graph renders in between, placed by the frames above it.
class SceneLight : public SceneNode {
public:
    // Registers with the current graph; owns the light.
    SceneLight(const Str& name, SceneNode* parent, Light* light);
    ~SceneLight() override;

    using SceneNode::setAttributeValue;
    using SceneNode::getAttributeValue;
    void preRender() override;
    void postRender() override;
    bool setAttributeValue(SceneAttribute& attribute, const void* value) override;
    bool getAttributeValue(SceneAttribute& attribute, void*& out) override;

    virtual void enableLight();
    virtual void disableLight();
    // The light's place in the world: the origin under the frames above the node.
    Vector3D lightPosition();

    Light* light() const { return lightValue; }
    int number() const { return lightNumber; }
    std::uint8_t enabled = 1;
    std::uint8_t lit = 0;

private:
    float* colourComponent(const Str& attributeName);

    Light* lightValue;
    int lightNumber = -1;
};

} // namespace Vantorel
