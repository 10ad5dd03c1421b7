#pragma once

#include "GraphicsTypes.h"
#include "List.h"

namespace Vantorel {

class File;
class Material;
class VertexAttribute;

// One draw: a primitive kind, a vertex count, a material it does not own and the attribute
// streams it owns, which point into a vertex array owned by the model.
class Geometry {
public:
    Geometry(RasterPipeline primitive, RasterMode rasterMode);
    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;
    virtual ~Geometry();

    virtual void render();
    virtual void renderAttribute(int semantic);
    virtual bool saveBin(File& file);
    virtual bool loadBin(File& file);
    virtual int indexCount() const { return 0; }
    virtual bool isIndexed() const { return false; }

    void addAttribute(VertexAttribute* attribute);
    VertexAttribute* attribute(int semantic) const;
    const List<VertexAttribute*>& attributes() const { return attributeList; }
    void clearAttributes();
    // The material named exactly "NODRAW" hides the geometry.
    void setMaterial(Material* material);
    Material* material() const { return materialValue; }
    void setCount(int n) { countValue = n; }
    int count() const { return countValue; }
    RasterPipeline primitive() const { return primitiveValue; }
    void setPrimitive(RasterPipeline primitive) { primitiveValue = primitive; }
    RasterMode rasterMode() const { return rasterModeValue; }
    void setRasterMode(RasterMode mode) { rasterModeValue = mode; }
    bool drawable() const { return drawableValue; }

protected:
    void enableMaterial();
    void disableMaterial();

    List<VertexAttribute*> attributeList;
    Material* materialValue = nullptr;
    RasterPipeline primitiveValue;
    int countValue = 0;
    RasterMode rasterModeValue;
    bool drawableValue = true;
};

} // namespace Vantorel
