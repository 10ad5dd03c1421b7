/*
 * Presents a camera record as a scene node whose settings are reached by attribute name. The
 * constructor registers one attribute per name in the table, and getAttributeValue() and
 * setAttributeValue() compare those names to reach the record. Reads give out addresses, while
 * writes go through the record's setters. apply() fits the record to the device size before
 * applying it. Without a record, these three calls change nothing on the camera or device.
 */
#include "SceneCamera.h"

#include "Camera.h"
#include "GraphicsDevice.h"
#include "SceneGraph.h"

#include <cstdio>
#include "Printable.h"

namespace Vantorel {

namespace {
// A name added here also needs a branch in both accessors, and one in valueKindOf() unless its
// value is a single float.
const char* const cameraAttributes[] = {"position", "position.x", "position.y", "position.z", "lookat", "lookat.x",
                                        "lookat.y", "lookat.z", "clipping near", "clipping far", "fov", "ortho",
                                        "left", "right", "bottom", "top"};

int valueKindOf(const Str& name) {
    if (name == "position" || name == "lookat")
        return SceneAttribute::ThreeFloats;
    if (name == "ortho")
        return SceneAttribute::Flag;
    return SceneAttribute::OneFloat;
}

// 0, 1, 2 for a ".x", ".y" or ".z" name after the prefix, -1 otherwise.
int componentOf(const Str& name, const char* prefix) {
    const Str text = Str(prefix) + ".";
    for (int i = 0; i < 3; ++i) {
        // Relies on x, y and z having consecutive character codes: "position.y" gives 1, plain
        // "position" gives -1.
        const char suffix[2] = {char('x' + i), 0};
        if (name == text + suffix)
            return i;
    }
    return -1;
}

// Returns a reference, so callers can take its address or assign through it. Any index but 0 and 1
// means z, so callers rule out -1 first.
float& component(Vector3D& v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}
} // namespace

SceneCamera::SceneCamera(const Str& name, SceneNode* parent, Camera* camera)
    : SceneNode(name, parent, CameraNode), record(camera) {
    for (const char* attributeName : cameraAttributes)
        attributeList->add(new SceneAttribute(attributeName, "", SceneAttribute::CameraParameter,
                                              valueKindOf(attributeName), -1, this));
    // A camera made while the current graph has none becomes its camera; later ones leave that
    // choice alone.
    if (SceneGraph* graph = SceneGraph::current())
        if (!graph->currentCamera())
            graph->setCurrentCamera(this);
}

SceneCamera::~SceneCamera() {
    // Goes through the live graphs, not just the current one, because several may have chosen this
    // camera and would keep a dangling pointer.
    for (SceneGraph* graph : SceneGraph::liveGraphs())
        if (graph->currentCamera() == this)
            graph->setCurrentCamera(nullptr);
}

void SceneCamera::apply() {
    if (!record)
        return;
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    const int width = device->getWidth();
    const int height = device->getHeight();
    // When the device size changes, say from 800 x 600 to 1024 x 768, the existing fov is passed
    // along unchanged.
    if (width != record->width || height != record->height)
        record->setSizeAndFieldOfView(width, height, record->fov);
    record->setSize(width, height);
    record->apply();
}

bool SceneCamera::getAttributeValue(SceneAttribute& attribute, void*& out) {
    out = nullptr;
    if (!record)
        return false;
    const Str& n = attribute.name;
    // These are addresses of the record's live fields: they last only as long as the record, and a
    // write through them bypasses its setters.
    if (n == "position")
        out = &record->eye;
    else if (n == "lookat")
        out = &record->target;
    else if (int i = componentOf(n, "position"); i >= 0)
        out = &component(record->eye, i);
    else if (int j = componentOf(n, "lookat"); j >= 0)
        out = &component(record->target, j);
    else if (n == "clipping near")
        out = &record->nearPlane;
    else if (n == "clipping far")
        out = &record->farPlane;
    else if (n == "fov")
        out = &record->fov;
    else if (n == "ortho") {
        // isOrthographic() returns a value, so the node keeps a byte to point at. The next such
        // read overwrites it, and writing to it does not reach the camera.
        orthographicByte = record->isOrthographic() ? 1 : 0;
        out = &orthographicByte;
    } else if (n == "left")
        out = record->left();
    else if (n == "right")
        out = record->right();
    else if (n == "bottom")
        out = record->bottom();
    else if (n == "top")
        out = record->top();
    if (out)
        return true;
    char text[256];
    std::snprintf(text, sizeof text, "SceneCamera::getAttributeValue unkown attribute named '%s'\n", printable(n));
    message = text;
    return false;
}

bool SceneCamera::setAttributeValue(SceneAttribute& attribute, const void* value) {
    if (!record || !value)
        return false;
    const Str& n = attribute.name;
    // Read only by the float branches: "ortho" carries one byte.
    auto number = [value] { return *static_cast<const float*>(value); };
    if (n == "position") {
        record->setPosition(*static_cast<const Vector3D*>(value));
    } else if (n == "lookat") {
        record->setLookAt(*static_cast<const Vector3D*>(value));
    } else if (int i = componentOf(n, "position"); i >= 0) {
        // Changes one component in a copy and sends the whole vector, so the setter still runs.
        Vector3D eye = record->eye;
        component(eye, i) = number();
        record->setPosition(eye);
    } else if (int j = componentOf(n, "lookat"); j >= 0) {
        Vector3D target = record->target;
        component(target, j) = number();
        record->setLookAt(target);
    } else if (n == "clipping near") {
        // The setter takes both planes, so the one not being changed is passed back as it is.
        record->setClippingPlanes(number(), record->farPlane);
    } else if (n == "clipping far") {
        record->setClippingPlanes(record->nearPlane, number());
    } else if (n == "fov") {
        record->setFieldOfView(number());
    } else if (n == "ortho") {
        record->setOrthographic(*static_cast<const std::uint8_t*>(value) != 0);
    } else if (n == "left") {
        record->setLeft(number());
    } else if (n == "right") {
        record->setRight(number());
    } else if (n == "bottom") {
        record->setBottom(number());
    } else if (n == "top") {
        record->setTop(number());
    } else {
        char text[256];
        std::snprintf(text, sizeof text, "SceneCamera::setAttributeValue unkown attribute named '%s'\n", printable(n));
        message = text;
        return false;
    }
    return true;
}

} // namespace Vantorel
