#pragma once

#include "Array.h"
#include "Geometry.h"

namespace Vantorel {

class ArrayType;

// An indexed draw: the index list as given, its narrowest typed copy and, for draws from
// device memory, the vertex and index buffer names.
class GeometryIndexed : public Geometry {
public:
    GeometryIndexed(RasterPipeline primitive, bool withBuffers);
    ~GeometryIndexed() override;

    void render() override;
    void renderAttribute(int semantic) override;
    bool saveBin(File& file) override;
    bool loadBin(File& file) override;
    int indexCount() const override { return indexList.getNumElements(); }
    bool isIndexed() const override { return true; }

    virtual BufferPair* bufferIds() { return buffers; }
    virtual bool hasBuffers() const { return buffers != nullptr; }
    // Uploads the typed copy into the index buffer, in its own width.
    virtual void createBufferIndex();
    virtual BufferPair* ensureBufferIds();

    void setIndices(const Array<int>& indices);
    // Takes the list over instead of copying it.
    void setIndices(Array<int>&& indices);
    void setIndices(const List<int>& indices);
    const Array<int>& indices() const { return indexList; }
    // Reads one geometry record: a GeometryIndexed when it has indices, else the plain
    // Geometry it was written from. Null when the record is damaged or cut short.
    static Geometry* readRecord(File& file);
    const ArrayType* typedIndices() const { return typed; }
    bool isSequential() const { return sequential; }

protected:
    // Draws from client memory: a sequential list as a plain array draw, else the typed copy.
    void drawUnbuffered();
    bool takesPart(const VertexAttribute* attribute, bool hasTextures) const;

    Array<int> indexList;
    ArrayType* typed = nullptr;
    bool sequential = true;
    BufferPair* buffers = nullptr;
    // Set when createBufferIndex named the index buffer itself, so the name is ours to free.
    bool ownsIndexBuffer = false;
};

} // namespace Vantorel
