#pragma once

#include "Array.h"
#include "GraphicsTypes.h"

#include <cstdint>

namespace Vantorel {

// A compact typed copy of an index list. Type codes: 0 none, 1 uint8, 2 uint16, 3 uint32.
class ArrayType {
public:
    virtual ~ArrayType() = default;
    virtual int typeCode() const { return 0; }
    // Draws from client memory through the current device.
    virtual void draw(RasterPipeline) {}
    virtual int count() const { return 0; }
    virtual const void* data() const { return nullptr; }

    // Bytes per element: 1, 2 or 4; 0 for the untyped base.
    int elementSize() const;
    // Draws from the bound index buffer at offset 0 in this copy's width.
    void drawBound(RasterPipeline primitive) const;
};

template <class T, int Code> class TypedIndexArray : public ArrayType {
public:
    // Keeps the low bits of each value that fit the element type.
    explicit TypedIndexArray(const Array<int>& indices) {
        const int n = indices.getNumElements();
        values.resize(n);
        for (int k = 0; k < n; ++k)
            values.append(T(std::uint32_t(indices.getData()[k])));
    }
    int typeCode() const override { return Code; }
    void draw(RasterPipeline primitive) override;
    int count() const override { return values.getNumElements(); }
    const void* data() const override { return values.getData(); }
    const Array<T>& elements() const { return values; }

private:
    Array<T> values;
};

using ArrayUnsignedByte = TypedIndexArray<std::uint8_t, 1>;
using ArrayUnsignedShort = TypedIndexArray<std::uint16_t, 2>;
using ArrayUnsignedInt = TypedIndexArray<std::uint32_t, 3>;

// The narrowest copy that holds every index: largest below 256 gives 8 bits, below 65,536
// 16 bits, else 32; an empty list gives an empty byte array.
ArrayType* makeTypedIndices(const Array<int>& indices);

} // namespace Vantorel
