#pragma once

#include "Color.h"
#include "GraphicsDevice.h"
#include "Str.h"

namespace Vantorel {

// How a surface is shaded: the colours, shininess and lighting switch the device applies.
class Material {
public:
    explicit Material(const Str& name) : name(name) {}
    virtual ~Material() = default;

    bool isLighted() const { return lighted; }

    virtual void enable() {
        if (GraphicsDevice* device = GraphicsDevice::current())
            device->enable(*this);
    }
    virtual void disable() {
        if (GraphicsDevice* device = GraphicsDevice::current())
            device->disable(*this);
    }
    int textureCount() const { return 0; }

    Str name;
    Color ambient{0.2f, 0.2f, 0.2f, 1.0f};
    Color diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    Color specular{0.0f, 0.0f, 0.0f, 1.0f};
    Color emission{0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 0.0f;
    bool lighted = true;
};

} // namespace Vantorel
