#pragma once

#include "Str.h"

namespace Vantorel {

class File;

// One named stream of per-vertex data, pointing into a vertex array it does not own.
// Semantic: 0 position, 1 normal, 2 texture coordinates (also tangents and binormals, as
// extra texture units), 3 colour, 4 edge flag, 5 and 6 position from the attribute's
// device buffer.
class VertexAttribute {
public:
    VertexAttribute(const Str& name, const Str& description, unsigned char flag, int semantic, int components,
                    int type, int stride, const void* data, int layer);
    virtual ~VertexAttribute() = default;

    virtual void enable();
    virtual void disable();
    virtual bool saveBin(File& file);
    virtual bool loadBin(File& file);

    // Picks enable and disable from the semantic; a read record calls it again.
    void chooseOperations();

    const void* getData() const { return data; }
    void setData(const void* pointer) { data = pointer; }
    int getSemantic() const { return semantic; }
    int getComponents() const { return components; }
    int getStride() const { return stride; }
    int getLayer() const { return layer; }
    int getDeviceFormat() const { return deviceFormat; }
    unsigned getBufferId() const { return bufferId; }
    void setBufferId(unsigned id) { bufferId = id; }
    int getDataSize() const { return dataSize; }
    void setDataSize(int bytes) { dataSize = bytes; }
    int getBufferOffset() const { return bufferOffset; }
    void setBufferOffset(int offset) { bufferOffset = offset; }

    Str name;
    Str description;
    unsigned char flag = 0;
    int semantic = 0;
    int components = 3;
    // Device data-type code: 2 is 32-bit float, 4 unsigned byte.
    int type = 2;
    int stride = 0;
    const void* data = nullptr;
    int layer = 0;
    int reserved = 0;
    // The device's own code for type; 0 when no device existed at creation.
    int deviceFormat = 0;
    unsigned bufferId = 0;
    int dataSize = 0;
    int bufferOffset = 0;

private:
    void enablePosition();
    void enableNormal();
    void enableTexture();
    void enableColor();
    void enableEdgeFlag();
    void enableBuffer();
    void enableNull();
    void disablePosition();
    void disableNormal();
    void disableTexture();
    void disableColor();
    void disableEdgeFlag();
    void disableBuffer();
    void disableNull();

    void (VertexAttribute::*enableOperation)() = &VertexAttribute::enableNull;
    void (VertexAttribute::*disableOperation)() = &VertexAttribute::disableNull;
};

} // namespace Vantorel
