/*
 * Keeps a light switched on from pre-render to post-render, so the render pass in between is lit
 * by it. The node owns its Light, joins the current graph's light list when built, and takes its
 * place in that list as the number used to enable and disable it. Colour attributes are resolved
 * by name to floats inside the Light.
 */
#include "SceneLight.h"

#include "GraphicsDevice.h"
#include "Light.h"
#include "Log.h"
#include "Printable.h"
#include "SceneGraph.h"

namespace Vantorel {

SceneLight::SceneLight(const Str& name, SceneNode* parent, Light* light)
    : SceneNode(name, parent, LightNode), lightValue(light) {
    SceneGraph* graph = SceneGraph::current();
    if (graph)
        graph->addLight(this);
    else
        Log::error("SceneLight() : SceneContext is null - light may not work properly\n");
    static const char* const names[] = {"ar", "ag", "ab", "dr", "dg", "db", "sr", "sg", "sb"};
    for (const char* attributeName : names)
        attributeList->add(new SceneAttribute(attributeName, "", SceneAttribute::LightColor, SceneAttribute::OneFloat,
                                              -1, this));
    // Has to follow addLight, since the number is the position in that list: the first light gets
    // 0, the second 1.
    if (graph && light)
        lightNumber = graph->lightIndex(this);
}

SceneLight::~SceneLight() {
    if (!SceneGraph::current())
        Log::error("~SceneLight() : SceneContext is null\n");
    // Out of every live graph, current or not, so none keeps a dangling light.
    for (SceneGraph* graph : SceneGraph::liveGraphs())
        graph->removeLight(this);
    delete lightValue;
}

Vector3D SceneLight::lightPosition() {
    // Without a frame at or above the parent there is no placement to read, so the light sits at
    // the world origin.
    if (!parentNode || !parentNode->nearestFrame())
        return Vector3D();
    return worldMatrix().transformPoint(Vector3D());
}

void SceneLight::enableLight() {
    if (!enabled || !lightValue)
        return;
    const Vector3D p = lightPosition();
    lightValue->setPosition(p.x, p.y, p.z, 1.0f);
    // The position is a world point: it goes up under the camera's view alone, not under the
    // modelview of the frame it stands in, which would add the frame's offset a second time.
    GraphicsDevice* device = GraphicsDevice::current();
    if (device) {
        device->pushMatrix();
        device->setMatrix(SceneGraph::currentView());
    }
    lightValue->enable(lightNumber);
    if (device)
        device->popMatrix();
    // Records that the light was really switched on, so disableLight does not switch off one that
    // never was.
    lit = 1;
}

void SceneLight::disableLight() {
    if (!enabled || !lit || !lightValue)
        return;
    lightValue->disable(lightNumber);
    lit = 0;
}

void SceneLight::preRender() {
    // Before the children, so the light is already set up when they are visited.
    enableLight();
    SceneNode::preRender();
}

void SceneLight::postRender() {
    disableLight();
    SceneNode::postRender();
}

float* SceneLight::colourComponent(const Str& n) {
    // The length test also guards the two character reads below. "dg" picks diffuse, then g;
    // another letter in either place gives null.
    if (!lightValue || n.length() != 2)
        return nullptr;
    const char* s = printable(n);
    Color* colour = s[0] == 'a' ? &lightValue->ambient
                    : s[0] == 'd' ? &lightValue->diffuse
                    : s[0] == 's' ? &lightValue->specular
                                  : nullptr;
    if (!colour)
        return nullptr;
    switch (s[1]) {
    case 'r':
        return &colour->r;
    case 'g':
        return &colour->g;
    case 'b':
        return &colour->b;
    default:
        return nullptr;
    }
}

bool SceneLight::getAttributeValue(SceneAttribute& attribute, void*& out) {
    // Looks up by name because all nine attributes share one type. Other names leave out null and
    // return false, without asking SceneNode.
    out = colourComponent(attribute.name);
    return out != nullptr;
}

bool SceneLight::setAttributeValue(SceneAttribute& attribute, const void* value) {
    float* component = colourComponent(attribute.name);
    if (!component || !value)
        return false;
    *component = *static_cast<const float*>(value);
    return true;
}

} // namespace Vantorel
