/*
 * Draws a run of vertices by enabling the attribute streams, then the material, issuing one array
 * draw on the current device and disabling both in that same order. Streams are deleted on
 * clearing or with the geometry, so each must belong to one geometry only.
 */
#include "Geometry.h"

#include "GraphicsDevice.h"
#include "Material.h"
#include "VertexAttribute.h"

namespace Vantorel {

Geometry::Geometry(RasterPipeline primitive, RasterMode rasterMode)
    : primitiveValue(primitive), rasterModeValue(rasterMode) {}

Geometry::~Geometry() {
    for (VertexAttribute* attribute : attributeList)
        delete attribute;
}

void Geometry::addAttribute(VertexAttribute* attribute) {
    attributeList.append(attribute);
}

// The first match wins, and null entries are skipped.
VertexAttribute* Geometry::attribute(int semantic) const {
    for (VertexAttribute* attribute : attributeList)
        if (attribute && attribute->semantic == semantic)
            return attribute;
    return nullptr;
}

void Geometry::clearAttributes() {
    for (VertexAttribute* attribute : attributeList)
        delete attribute;
    attributeList.clear();
    materialValue = nullptr;
    countValue = 0;
}

void Geometry::setMaterial(Material* material) {
    materialValue = material;
    // Passing null makes the geometry drawable again.
    drawableValue = !(material && material->name() == "NODRAW");
}

void Geometry::enableMaterial() {
    if (materialValue)
        materialValue->enable();
}

void Geometry::disableMaterial() {
    if (materialValue)
        materialValue->disable();
}

void Geometry::render() {
    if (!drawableValue)
        return;
    for (VertexAttribute* attribute : attributeList)
        if (attribute)
            attribute->enable();
    enableMaterial();
    // Without a device only the draw is skipped; the enables above still get their matching
    // disables.
    if (GraphicsDevice* device = GraphicsDevice::current())
        device->drawArrays(primitiveValue, countValue);
    for (VertexAttribute* attribute : attributeList)
        if (attribute)
            attribute->disable();
    disableMaterial();
}

// Draws with a single stream, leaving out the material and ignoring the drawable flag.
void Geometry::renderAttribute(int semantic) {
    VertexAttribute* chosen = attribute(semantic);
    if (!chosen)
        return;
    chosen->enable();
    if (GraphicsDevice* device = GraphicsDevice::current())
        device->drawArrays(primitiveValue, countValue);
    chosen->disable();
}

} // namespace Vantorel
