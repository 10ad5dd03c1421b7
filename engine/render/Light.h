#pragma once

#include "Color.h"
#include "Vector4D.h"

namespace Vantorel {

// A light's own number, position (w last) and colours as the device uploads them.
class Light {
public:
    Light(int number, const Color& ambient, const Color& diffuse, const Color& specular)
        : number(number), ambient(ambient), diffuse(diffuse), specular(specular) {}
    virtual ~Light() = default;

    // Switch the light on or off on the current device as GL light `index`, which is the
    // light node's number in its graph, not the light's own number.
    virtual void enable(int index);
    virtual void disable(int index);

    void setPosition(float x, float y, float z, float w) { position = {x, y, z, w}; }
    void setDiffuse(float r, float g, float b, float a) { diffuse = {r, g, b, a}; }
    void setSpecular(float r, float g, float b, float a) { specular = {r, g, b, a}; }

    int number;
    Vector4D position;
    Color ambient;
    Color diffuse;
    Color specular;
    float reserved = 2.0f;
};

} // namespace Vantorel
