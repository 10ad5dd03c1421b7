// The binary records of vertex attributes and geometries inside the model file. Readers
// bound every count by the bytes left in the file; the model checks the ranges against its
// vertex block once all records are in.
#include "BinaryRecord.h"
#include "Geometry.h"
#include "GeometryIndexed.h"
#include "GraphicsDevice.h"
#include "Log.h"
#include "VertexAttribute.h"

#include <cstdint>

namespace Vantorel {

namespace {

// name and description lengths, flag, semantic, components, type, stride, tag, layer,
// reserved, device format.
constexpr std::int64_t smallestAttributeRecord = 4 + 4 + 1 + 4 * 4 + 8 + 4 * 3;

bool readBody(File& file, Geometry& geometry, std::int32_t& firstCount, Array<int>& indices) {
    std::int32_t primitive = 0, front = 1, attributes = 0, indexCount = 0;
    if (!record::read(file, primitive) || !record::read(file, firstCount) || !record::read(file, front)
        || !record::read(file, attributes) || !record::fits(file, attributes, smallestAttributeRecord))
        return false;
    geometry.clearAttributes();
    geometry.setPrimitive(RasterPipeline(primitive));
    RasterMode mode = geometry.rasterMode();
    mode.front = front;
    geometry.setRasterMode(mode);
    for (int i = 0; i < attributes; ++i) {
        VertexAttribute* attribute = new VertexAttribute("", "", 0, 0, 3, 2, 0, nullptr, 0);
        geometry.addAttribute(attribute);
        if (!attribute->loadBin(file))
            return false;
    }
    if (!record::read(file, indexCount) || !record::fits(file, indexCount, 4))
        return false;
    indices.resize(indexCount);
    if (indexCount > 0 && !record::readBytes(file, indices.getData(), size_t(indexCount) * 4))
        return false;
    indices.setNumElements(indexCount);
    return true;
}

bool writeBody(File& file, const Geometry& geometry, const Array<int>* indices) {
    const std::int32_t head[4] = {geometry.primitive().code, geometry.count(), geometry.rasterMode().front,
                                  geometry.attributes().getCount()};
    if (!record::writeBytes(file, head, sizeof(head)))
        return false;
    for (VertexAttribute* attribute : geometry.attributes())
        if (!attribute->saveBin(file))
            return false;
    const std::int32_t n = indices ? indices->getNumElements() : 0;
    return record::write(file, n) && (n == 0 || record::writeBytes(file, indices->getData(), size_t(n) * 4));
}

} // namespace

bool VertexAttribute::saveBin(File& file) {
    // The tag is the plain byte offset in the vertex array being written (base tag 0).
    const std::uint32_t low = std::uint32_t(std::uintptr_t(data) - std::uintptr_t(record::vertexBlockBase));
    const std::int64_t tag = std::int64_t(std::int32_t(low));
    const std::uint8_t flagByte = flag;
    return record::writeString(file, name) && record::writeString(file, description)
        && record::write(file, flagByte) && record::write(file, std::int32_t(semantic))
        && record::write(file, std::int32_t(components)) && record::write(file, std::int32_t(type))
        && record::write(file, std::int32_t(stride)) && record::write(file, tag)
        && record::write(file, std::int32_t(layer)) && record::write(file, std::int32_t(reserved))
        && record::write(file, std::int32_t(deviceFormat));
}

bool VertexAttribute::loadBin(File& file) {
    std::int32_t fields[4] = {0, 0, 0, 0}, tail[3] = {0, 0, 0};
    std::int64_t tag = 0;
    if (!record::readString(file, name) || !record::readString(file, description) || !record::read(file, flag)
        || !record::readBytes(file, fields, sizeof(fields)) || !record::read(file, tag)
        || !record::readBytes(file, tail, sizeof(tail)))
        return false;
    semantic = fields[0];
    components = fields[1];
    type = fields[2];
    stride = fields[3];
    layer = tail[0];
    reserved = tail[1];
    // The draw hands this code to the graphics API as the element type, so it comes from the
    // device for the type read rather than from the file.
    GraphicsDevice* device = GraphicsDevice::current();
    deviceFormat = device ? int(device->deviceFormat(type)) : 0;
    // Until the model rebases it, data holds the tag's low half.
    data = reinterpret_cast<const void*>(std::uintptr_t(std::uint32_t(std::uint64_t(tag))));
    chooseOperations();
    return true;
}

bool Geometry::saveBin(File& file) {
    return writeBody(file, *this, nullptr);
}

bool Geometry::loadBin(File& file) {
    std::int32_t first = 0;
    Array<int> dropped;
    if (!readBody(file, *this, first, dropped))
        return false;
    countValue = first;
    return true;
}

bool GeometryIndexed::saveBin(File& file) {
    return writeBody(file, *this, &indexList);
}

bool GeometryIndexed::loadBin(File& file) {
    std::int32_t first = 0;
    Array<int> read;
    if (!readBody(file, *this, first, read))
        return false;
    setIndices(read);
    countValue = read.getNumElements();
    return true;
}

Geometry* GeometryIndexed::readRecord(File& file) {
    std::int32_t first = 0;
    Array<int> read;
    GeometryIndexed* indexed = new GeometryIndexed(RasterPipeline(0), false);
    if (!readBody(file, *indexed, first, read)) {
        delete indexed;
        return nullptr;
    }
    if (read.getNumElements() > 0) {
        indexed->setIndices(read);
        indexed->countValue = read.getNumElements();
        return indexed;
    }
    // Written from a plain geometry: it draws its first count from vertex 0.
    Geometry* plain = new Geometry(indexed->primitive(), indexed->rasterMode());
    for (VertexAttribute* attribute : indexed->attributeList)
        plain->addAttribute(attribute);
    indexed->attributeList.clear();
    plain->setCount(first);
    delete indexed;
    return plain;
}

} // namespace Vantorel
