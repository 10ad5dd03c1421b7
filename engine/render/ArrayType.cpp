/*
 * Picks the narrowest index type for a mesh's index list and issues the draw call that matches it.
 * The type code links the two: it selects both the element size and the device call, so a new
 * width needs a case in each switch.
 */
#include "ArrayType.h"

#include "GraphicsDevice.h"

#include <algorithm>

namespace Vantorel {

int ArrayType::elementSize() const {
    switch (typeCode()) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    default: return 0;
    }
}

void ArrayType::drawBound(RasterPipeline primitive) const {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    switch (typeCode()) {
    case 1: device->drawIndexedUByte(primitive, count()); break;
    case 2: device->drawIndexedUShort(primitive, count()); break;
    case 3: device->drawIndexedUInt(primitive, count()); break;
    default: break;
    }
}

template <class T, int Code> void TypedIndexArray<T, Code>::draw(RasterPipeline primitive) {
    if (GraphicsDevice* device = GraphicsDevice::current())
        device->drawElements(primitive, values);
}

// The draw body is defined in this file, so these instantiations supply it to other files that use
// the three types.
template class TypedIndexArray<std::uint8_t, 1>;
template class TypedIndexArray<std::uint16_t, 2>;
template class TypedIndexArray<std::uint32_t, 3>;

ArrayType* makeTypedIndices(const Array<int>& indices) {
    std::int64_t largest = 0;
    // Indices compare as unsigned: -1 becomes 4294967295 and forces 32 bits. A largest index of
    // 255 still fits bytes, while 256 moves to 16 bits.
    for (int k = 0; k < indices.getNumElements(); ++k)
        largest = std::max<std::int64_t>(largest, std::uint32_t(indices.getData()[k]));
    if (largest < 256)
        return new ArrayUnsignedByte(indices);
    if (largest < 65536)
        return new ArrayUnsignedShort(indices);
    return new ArrayUnsignedInt(indices);
}

} // namespace Vantorel
