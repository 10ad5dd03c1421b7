/*
 * Renders plain and indexed geometry on a device that records its calls, and compares their names,
 * arguments and order with what is expected. addStreams supplies the position, normal and
 * texture-coordinate streams, and setIndices decides between an array draw and an indexed draw and
 * picks the index width. The recorded list keeps growing, so tests clear it between cases or after
 * a set-up whose calls don't matter.
 */
#include "ArrayType.h"
#include "Geometry.h"
#include "GeometryIndexed.h"
#include "LogCapture.h"
#include "Material.h"
#include "RecordingDevice.h"
#include "Vertex.h"
#include "VertexAttribute.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class GeometryTest : public CurrentDeviceTest<> {
protected:
    // Position, normal and texture-coordinate streams over the vertex array.
    void addStreams(Geometry& geometry) {
        // The order of adding fixes the numbers the tests use later: attribute 0 is the position,
        // 1 the normal and 2 the texture coordinates. Each stream starts at its field's offset in
        // the first vertex and steps by the 80-byte record.
        auto* base = reinterpret_cast<const char*>(vertices);
        geometry.addAttribute(new VertexAttribute("Position", "Vertex Position Data", 0, 0, 3, 2, 80,
                                                  base + offsetof(Vertex, position), 0));
        geometry.addAttribute(new VertexAttribute("Normal", "Vertex Normal Data", 0, 1, 3, 2, 80,
                                                  base + offsetof(Vertex, normal), 0));
        geometry.addAttribute(new VertexAttribute("TextureLayer 0", "Vertex Texture Coordinates", 0, 2, 2, 2, 80,
                                                  base + offsetof(Vertex, uv), 0));
    }

    static Array<int> indexArray(std::initializer_list<int> values) {
        Array<int> result;
        for (int v : values)
            result.append(v);
        return result;
    }

    // The streams keep raw pointers into this array. As a fixture member it outlives the
    // geometries, which are locals of the test bodies.
    Vertex vertices[8];
};

} // namespace

TEST_F(GeometryTest, VertexRecordLayoutAndColourPacking) {
    Vertex v;
    // The stream pointers and the stride of 80 depend on this layout. The four colour bytes at 76
    // close the record, so moving or resizing a field breaks every draw that uses it.
    EXPECT_EQ(offsetof(Vertex, normal), 12u);
    EXPECT_EQ(offsetof(Vertex, tangent), 24u);
    EXPECT_EQ(offsetof(Vertex, binormal), 36u);
    EXPECT_EQ(offsetof(Vertex, uv), 48u);
    EXPECT_EQ(offsetof(Vertex, color), 76u);
    // A new vertex is opaque black, with alpha in the highest byte.
    EXPECT_EQ(v.color, 0xff000000u);
    // Channels are cut off, not rounded: 0.5 × 255 = 127.5 gives 127 and 0.999 × 255 = 254.7 gives
    // 254, where rounding would give 128 and 255.
    v.setColor(1.0f, 0.5f, 0.0f, 0.999f);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&v.color);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 127);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 254);
}

TEST_F(GeometryTest, PlainRenderEnablesEveryStreamThenTheMaterialAndDrawsTheCount) {
    Geometry geometry(5, RasterMode{1, 0});
    addStreams(geometry);
    Material material("plain");
    geometry.setMaterial(&material);
    geometry.setCount(6);
    geometry.render();
    // In the plain draw all streams, texture coordinates included, are enabled before the
    // material, and they are disabled before it too. The indexed draw further down starts with the
    // material instead.
    expectCalls(device->calls, {{"enableVertexArray", {0, 3, 80, 0}},
                                {"enableNormalArray", {1, 3, 80, 0}},
                                {"enableTextureArray", {2, 2, 80, 0}},
                                {"enable(Material)", {}},
                                {"drawArrays", {5, 0, 6}},
                                {"disableVertexArray", {}},
                                {"disableNormalArray", {}},
                                {"disableTextureArray", {0}},
                                {"disable(Material)", {}}});
    // The device format is asked from the device at creation (it echoes the type code).
    EXPECT_EQ(geometry.attribute(0)->deviceFormat, 2);
    // An index past the three streams gives null.
    EXPECT_EQ(geometry.attribute(7), nullptr);
}

TEST_F(GeometryTest, OnlyTheExactNameNodrawHidesTheGeometry) {
    struct Case {
        const char* name;
        bool drawn;
    };
    // The comparison is exact, so a different case or a trailing space is enough for the geometry
    // to be drawn.
    for (const Case& c : {Case{"NODRAW", false}, Case{"nodraw", true}, Case{"NODRAW ", true}}) {
        device->calls.clear();
        Geometry geometry(5, RasterMode{1, 0});
        Material material(c.name);
        geometry.setMaterial(&material);
        geometry.setCount(3);
        geometry.render();
        EXPECT_EQ(geometry.drawable(), c.drawn) << c.name;
        // Hidden geometry doesn't touch the device at all: even the material stays off.
        EXPECT_EQ(!device->calls.empty(), c.drawn) << c.name;
    }
}

TEST_F(GeometryTest, RenderAttributeDrawsOneStreamWithoutTheMaterial) {
    Geometry geometry(2, RasterMode{1, 0});
    addStreams(geometry);
    Material material("plain");
    geometry.setMaterial(&material);
    geometry.setCount(4);
    geometry.renderAttribute(0);
    // The material is set, yet no material call appears, and neither do the other two streams.
    expectCalls(device->calls, {{"enableVertexArray", {0, 3, 80, 0}}, {"drawArrays", {2, 0, 4}}, {"disableVertexArray", {}}});

    GeometryIndexed indexed(2, false);
    addStreams(indexed);
    indexed.setIndices(indexArray({3, 1, 2}));
    device->calls.clear();
    indexed.renderAttribute(0);
    // The indexed version still goes through the index list: 3, 1, 2 is not a rising run, and its
    // largest value fits into 8 bits.
    expectCalls(device->calls, {{"enableVertexArray", {0, 3, 80, 0}}, {"drawElements", {8, 2, 3}}, {"disableVertexArray", {}}});
}

TEST_F(GeometryTest, SequentialIndicesDrawAsAnArrayFromTheFirstIndex) {
    struct Case {
        std::initializer_list<int> indices;
        double first;
        double count;
    };
    // Consecutive indices need no index list. The run may start anywhere: 5, 6, 7 becomes an array
    // draw from 5 with a count of 3, and a single index counts as a run of one.
    for (const Case& c : {Case{{0, 1, 2, 3}, 0, 4}, Case{{5, 6, 7}, 5, 3}, Case{{9}, 9, 1}}) {
        device->calls.clear();
        GeometryIndexed geometry(5, false);
        geometry.setIndices(indexArray(c.indices));
        EXPECT_TRUE(geometry.isSequential());
        geometry.render();
        expectCalls(device->calls, {{"drawArrays", {5, c.first, c.count}}});
    }
}

TEST_F(GeometryTest, IndexWidthIsTheNarrowestThatHoldsTheLargestIndex) {
    struct Case {
        int largest;
        int typeCode;
        double bits;
    };
    // The cases stand on both sides of each limit: 255 still fits into a byte and 256 doesn't, and
    // 65535 and 65536 do the same for 16 bits. In the first case the list's maximum is the 8 among
    // the fixed values, not the trailing 0.
    for (const Case& c : {Case{0, 1, 8}, Case{255, 1, 8}, Case{256, 2, 16}, Case{1000, 2, 16}, Case{65535, 2, 16},
                          Case{65536, 3, 32}}) {
        device->calls.clear();
        GeometryIndexed geometry(5, false);
        // Ten values, not sequential, the largest last.
        geometry.setIndices(indexArray({0, 2, 1, 3, 5, 4, 6, 8, 7, c.largest}));
        ASSERT_NE(geometry.typedIndices(), nullptr);
        EXPECT_EQ(geometry.typedIndices()->typeCode(), c.typeCode) << c.largest;
        EXPECT_EQ(geometry.typedIndices()->count(), 10);
        EXPECT_EQ(geometry.indexCount(), 10);
        geometry.render();
        expectCalls(device->calls, {{"drawElements", {c.bits, 5, 10}}});
    }
    // The narrow copies keep the low bits of each value.
    ArrayUnsignedByte bytes(indexArray({0x1ff, 7}));
    EXPECT_EQ(bytes.elements().getData()[0], 0xff);
    // The conversion doesn't check the range, so the width must be chosen from the largest index
    // beforehand: 0x12345 silently becomes 0x2345.
    ArrayUnsignedShort shorts(indexArray({0x12345, 7}));
    EXPECT_EQ(shorts.elements().getData()[0], 0x2345);
}

TEST_F(GeometryTest, EmptyIndexListDrawsNothingAndGivesAnEmptyByteCopy) {
    GeometryIndexed geometry(5, false);
    addStreams(geometry);
    // An empty list still produces a typed copy, of the narrowest type, so code that reads
    // typedIndices() after setIndices gets no null here.
    geometry.setIndices(Array<int>());
    ASSERT_NE(geometry.typedIndices(), nullptr);
    EXPECT_EQ(geometry.typedIndices()->typeCode(), 1);
    geometry.render();
    for (const DeviceCall& call : device->calls)
        EXPECT_NE(call.name.rfind("draw", 0), 0u) << call.name;

    // Rendering before any setIndices call, with neither streams nor a material, must leave the
    // device alone.
    GeometryIndexed never(5, false);
    device->calls.clear();
    never.render();
    EXPECT_TRUE(device->calls.empty());
}

TEST_F(GeometryTest, IndexedDrawLeavesTextureStreamsOutWithoutTextureLayers) {
    GeometryIndexed geometry(5, false);
    addStreams(geometry);
    Material material("untextured");
    geometry.setMaterial(&material);
    geometry.setIndices(indexArray({0, 2, 1}));
    geometry.render();
    // The material has no texture layers, so the texture stream is neither enabled nor disabled,
    // although the geometry has one. Enabling and disabling must agree on which streams to skip.
    expectCalls(device->calls, {{"enable(Material)", {}},
                                {"enableVertexArray", {0, 3, 80, 0}},
                                {"enableNormalArray", {1, 3, 80, 0}},
                                {"drawElements", {8, 5, 3}},
                                {"disableVertexArray", {}},
                                {"disableNormalArray", {}},
                                {"disable(Material)", {}}});
}

TEST_F(GeometryTest, ListIndicesAndNullAttributes) {
    GeometryIndexed geometry(5, false);
    // A null attribute is accepted here and only noticed at render time, where it is logged and
    // the draw goes on.
    geometry.addAttribute(nullptr);
    List<int> list;
    for (int v : {4, 2, 0})
        list.append(v);
    // The list overload keeps the order of the values. 4, 2, 0 falls, so it isn't sequential and
    // is drawn with 8-bit indices.
    geometry.setIndices(list);
    EXPECT_EQ(geometry.indices().getNumElements(), 3);
    EXPECT_EQ(geometry.indices().getData()[0], 4);
    EXPECT_FALSE(geometry.isSequential());
    LogCapture debug({Log::Debug});
    geometry.render();
    EXPECT_TRUE(debug.contains("vatt is null"));
    expectCalls(device->calls, {{"drawElements", {8, 5, 3}}});
}

TEST_F(GeometryTest, UnknownSemanticOnlyLogs) {
    LogCapture log({Log::Warning, Log::Error});
    // Semantic 9 lies outside the known 0 to 6. The constructor only logs it, and the object stays
    // usable: enable and disable log an error in place of a device call.
    VertexAttribute attribute("Odd", "", 0, 9, 3, 2, 80, vertices, 0);
    EXPECT_TRUE(log.contains("VertexAttribute::VertexAttribute : unkown type 9"));
    attribute.enable();
    attribute.disable();
    EXPECT_TRUE(log.contains("VertexAttribute::enableNull() : an error in vertex attribute function pointer"));
    EXPECT_TRUE(log.contains("VertexAttribute::disableNull() : an error in vertex attribute function pointer"));
    EXPECT_TRUE(device->calls.empty());
}

TEST_F(GeometryTest, SemanticsPickTheirDeviceOperations) {
    struct Case {
        int semantic;
        const char* enable;
        const char* disable;
    };
    // Semantics 5 and 6 share the generic attribute calls; the others have a pair of their own.
    for (const Case& c : {Case{0, "enableVertexArray", "disableVertexArray"},
                          Case{1, "enableNormalArray", "disableNormalArray"},
                          Case{2, "enableTextureArray", "disableTextureArray"},
                          Case{3, "enableColorArray", "disableColorArray"},
                          Case{4, "enableEdgeFlagArray", "disableEdgeFlagArray"},
                          Case{5, "enableAttributeBuffer", "disableAttributeBuffer"},
                          Case{6, "enableAttributeBuffer", "disableAttributeBuffer"}}) {
        device->calls.clear();
        VertexAttribute attribute("a", "", 0, c.semantic, 3, 2, 80, vertices, 1);
        attribute.enable();
        attribute.disable();
        // Stops the test here if the number of calls is wrong, since the next lines index into the
        // list.
        ASSERT_EQ(device->calls.size(), 2u) << c.semantic;
        EXPECT_EQ(device->calls[0].name, c.enable);
        EXPECT_EQ(device->calls[1].name, c.disable);
    }
}

TEST_F(GeometryTest, BufferedDrawUsesTheBoundIndexBufferInTheTypedWidth) {
    struct Case {
        int largest;
        const char* draw;
        double bytesPerIndex;
    };
    for (const Case& c : {Case{255, "drawIndexedUByte", 1}, Case{256, "drawIndexedUShort", 2},
                          Case{65536, "drawIndexedUInt", 4}}) {
        device->calls.clear();
        // Restarts the recorder's buffer names, so the index buffer is called 1 in every pass.
        device->lastBufferName = 0;
        GeometryIndexed geometry(5, true);
        addStreams(geometry);
        // Normals begin 12 bytes into the vertex record, and inside a vertex buffer the stream is
        // found by that offset instead of a client address.
        geometry.attribute(1)->bufferOffset = 12;
        // A name the recorder didn't hand out, so the vertex buffer can't be confused with index
        // buffer 1 in the calls below.
        geometry.bufferIds()->vertexBuffer = 40;
        LogCapture debug({Log::Debug});
        // With buffering on, setIndices uploads at once: three indices take 3, 6 or 12 bytes
        // depending on the width. The index binding is back at 0 afterwards, so later draws don't
        // pick it up by accident.
        geometry.setIndices(indexArray({2, 1, c.largest}));
        // The index list goes up once, in the copy's own width; the per-index lines only to debug.
        expectCalls(device->calls, {{"genBufferObject", {1}},
                                    {"bindIndexBuffer", {1}},
                                    {"uploadIndexBuffer", {3 * c.bytesPerIndex}},
                                    {"bindIndexBuffer", {0}}});
        EXPECT_EQ(debug.count(" index["), 3);
        device->calls.clear();
        geometry.render();
        // The vertex buffer must be bound before the arrays are enabled, because OpenGL reads an
        // array pointer as an offset into the buffer bound at that moment. The index buffer is
        // bound only around the draw, and both bindings are back at 0 at the end. Without a
        // material the texture stream stays out.
        expectCalls(device->calls, {{"bindVertexBuffer", {40}},
                                    {"enableVertexArray", {0, 3, 80, 0}},
                                    {"enableNormalArray", {1, 3, 80, 0}},
                                    {"bindIndexBuffer", {1}},
                                    {c.draw, {5, 3}},
                                    {"bindIndexBuffer", {0}},
                                    {"bindVertexBuffer", {0}},
                                    {"disableVertexArray", {}},
                                    {"disableNormalArray", {}}});
        // The client pointers survive the offset draw.
        EXPECT_EQ(geometry.attribute(0)->data, reinterpret_cast<const char*>(vertices));
    }
}

TEST_F(GeometryTest, ClearAttributesDropsMaterialAndCount) {
    Geometry geometry(5, RasterMode{1, 0});
    addStreams(geometry);
    Material material("m");
    geometry.setMaterial(&material);
    geometry.setCount(3);
    // Clearing removes more than the streams: the material pointer and the vertex count go as
    // well, so both must be set again before the next draw. The material itself is a local of the
    // test and is only let go.
    geometry.clearAttributes();
    EXPECT_EQ(geometry.attributes().getCount(), 0);
    EXPECT_EQ(geometry.material(), nullptr);
    EXPECT_EQ(geometry.count(), 0);
    EXPECT_EQ(geometry.indexCount(), 0);
    EXPECT_FALSE(geometry.isIndexed());
}
