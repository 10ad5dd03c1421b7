/*
 * Tests the vertex and index buffers in two ways. With a GL device it draws through them and reads
 * back pixels, statistics and GL errors; with a recording device it compares the exact list of
 * calls. A buffer is created once, which uploads its data, then bound, drawn and unbound, and its
 * destructor releases the device name.
 */
#include "GLTestSupport.h"
#include "IndexBuffer.h"
#include "RecordingDevice.h"
#include "VertexBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

// The model vertex layout: position at 0, normal at 12, texture coordinates at 48, 80 bytes.
struct ModelVertex {
    float position[3];
    float normal[3];
    // Tangent and binormal fill bytes 24 to 47. The buffer sets no pointer for them, but they keep
    // uv at offset 48.
    float tangent[3];
    float binormal[3];
    float uv[2];
    unsigned char reserved[20];
    unsigned colour;
};
// The floats take 14 * 4 = 56 bytes, the reserved bytes 20 and the colour 4, which makes 80. The
// tests pass 80 as a literal stride, so any padding has to stop the build.
static_assert(sizeof(ModelVertex) == 80);

class DeviceBuffersTest : public GLDeviceTest {};

} // namespace

// 65,000 vertices and 390,000 16-bit indices: more indices than a 16-bit count holds, drawn
// row by row from the bottom, so a cut count leaves the top of the target bare.
TEST_F(DeviceBuffersTest, ManyShortIndicesFromDeviceBuffersCoverTheTarget) {
    // 250 * 260 = 65,000 vertices, so the highest index is 64,999 and still fits into 16 bits.
    const int columns = 250, rows = 260;
    std::vector<ModelVertex> vertices(size_t(columns * rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            ModelVertex& v = vertices[size_t(r * columns + c)];
            std::memset(&v, 0, sizeof v);
            // Dividing by columns - 1 puts the last column exactly on the far edge, so the grid
            // spans the whole target.
            v.position[0] = c * float(side) / (columns - 1);
            v.position[1] = r * float(side) / (rows - 1);
            v.normal[2] = 1;
        }
    std::vector<unsigned short> indices;
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            // Each cell becomes two triangles that share the diagonal from a to e. The first cell
            // gives 0, 1, 251 and 0, 251, 250.
            const unsigned short a = static_cast<unsigned short>(r * columns + c);
            const unsigned short b = static_cast<unsigned short>(a + 1);
            const unsigned short d = static_cast<unsigned short>(a + columns);
            const unsigned short e = static_cast<unsigned short>(d + 1);
            indices.insert(indices.end(), {a, b, e, a, e, d});
        }
    // The 249 * 259 cells give 386,946 indices. The 3,054 zeros added here form triangles with
    // three equal corners, which cover no pixel but still count in the statistics.
    indices.resize(390000, 0);
    ASSERT_EQ(vertices.size(), 65000u);

    VertexBuffer vertexBuffer;
    ASSERT_TRUE(vertexBuffer.create(80, 65000, vertices.data()));
    const unsigned vertexName = vertexBuffer.name;
    EXPECT_TRUE(vertexBuffer.create(80, 65000, vertices.data()));
    EXPECT_EQ(vertexBuffer.name, vertexName) << "a second create uploads nothing";
    IndexBuffer indexBuffer;
    // The last argument is kept as the buffer's pipeline and handed to draw16 below.
    ASSERT_TRUE(indexBuffer.create16(80, unsigned(indices.size()), indices.data(), 5));
    // A count cut to 16 bits would read 62,320 here.
    EXPECT_EQ(indexBuffer.count16, 390000u);

    device->CameraView2D();
    device->clear(Color(0, 0, 0, 1));
    device->setColor(Color(0, 1, 0, 1));
    vertexBuffer.bind();
    indexBuffer.bind();
    indexBuffer.draw16(indexBuffer.pipeline, int(indexBuffer.count16));
    indexBuffer.unbind();
    vertexBuffer.unbind();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    std::unique_ptr<Texture> copy(device->copyPixels(0, 0, side, side));
    // The target was cleared to black and drawn in green, so a pixel whose green channel is not
    // 255 was missed by the triangles.
    int bare = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (copy->data()->pixel(x, y)[1] != 255)
                ++bare;
    EXPECT_EQ(bare, 0);
    // 390,000 / 3 = 130,000, the padding triangles included.
    EXPECT_EQ(device->statistics().triangles, 130000u);
    EXPECT_EQ(device->statistics().bufferElementDraws, 1u);
}

TEST_F(DeviceBuffersTest, ArraysDrawTheirCountAndBuffersReleaseTheirNames) {
    Array<Vector3D> points;
    // resize makes room for 64 points without counting them as used, so the two appended points
    // come first and the array's count is 2. Drawing has to go by that count.
    points.resize(64);
    points.append({10, 10, 0});
    points.append({20, 20, 0});
    device->CameraView2D();
    device->clear(Color(0, 0, 0, 1));
    device->setColor(Color(1, 1, 1, 1));
    // Larger points cover the neighbouring pixels too, so the probe at (10, 10) does not depend on
    // how a single pixel is rounded.
    device->setPointSize(3);
    device->drawArray(1, points);
    // The 62 unused slots would all land on the origin.
    EXPECT_EQ(probe(0, 0).r, 0.0f);
    EXPECT_EQ(probe(10, 10).r, 1.0f);

    BufferPair pair;
    device->genBufferPair(pair);
    EXPECT_NE(pair.vertexBuffer, 0u);
    EXPECT_NE(pair.indexBuffer, pair.vertexBuffer);
    // Deleting also sets both names back to 0, so the pair no longer refers to released buffers.
    device->deleteBufferPair(pair);
    EXPECT_EQ(pair.vertexBuffer, 0u);
    EXPECT_EQ(pair.indexBuffer, 0u);

    device->drawArrays(7, 6);
    EXPECT_EQ(device->statistics().triangles, 5u);
    EXPECT_EQ(device->statistics().polygons, 5u);
    EXPECT_EQ(device->statistics().arrayDraws, 1u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(DeviceBuffersCallsTest, BuffersMakeTheirDeviceCallsInOrder) {
    RecordingDevice device;
    GraphicsDevice::setCurrent(&device);
    {
        IndexBuffer unused;
    }
    EXPECT_TRUE(device.calls.empty()) << "a buffer without a name makes no call";
    {
        const unsigned short indices[3] = {0, 1, 2};
        VertexBuffer vertices;
        ASSERT_TRUE(vertices.create(80, 3, indices));
        EXPECT_TRUE(vertices.create(80, 3, indices));
        // Declared after the vertex buffer and therefore destroyed before it, which is why name 2
        // is deleted before name 1 in the list below. The block ends before the comparison so that
        // both deletions are recorded.
        IndexBuffer triangles;
        ASSERT_TRUE(triangles.create16(80, 3, indices, 5));
        vertices.bind();
        triangles.bind();
        triangles.draw16(triangles.pipeline, int(triangles.count16));
        triangles.unbind();
        vertices.unbind();
    }
    // The uploads are 80 * 3 = 240 bytes and 3 * 2 = 6 bytes, once each although the vertex
    // buffer's create ran twice. The vertex buffer is bound before its pointers are set, because
    // the offsets 0, 12 and 48 count from the start of the bound buffer. unbind undoes these steps
    // in reverse.
    expectCalls(device.calls, {
                                  {"genBufferObject", {1}},
                                  {"bindVertexBuffer", {1}},
                                  {"uploadVertexBuffer", {240}},
                                  {"bindVertexBuffer", {0}},
                                  {"genBufferObject", {2}},
                                  {"bindIndexBuffer", {2}},
                                  {"uploadIndexBuffer", {6}},
                                  {"bindIndexBuffer", {0}},
                                  {"bindVertexBuffer", {1}},
                                  {"enableVertexPointer", {80, 0}},
                                  {"enableNormalPointer", {80, 12}},
                                  {"enableTexCoordPointer", {0, 80, 48}},
                                  {"bindIndexBuffer", {2}},
                                  {"drawIndexedUShort", {5, 3}},
                                  {"bindIndexBuffer", {0}},
                                  {"disableTexCoordPointer", {0}},
                                  {"disableNormalPointer", {}},
                                  {"disableVertexPointer", {}},
                                  {"bindVertexBuffer", {0}},
                                  {"deleteBufferObject", {2}},
                                  {"deleteBufferObject", {1}},
                              });
    // The device is local to this test, so the current pointer must not outlive it.
    GraphicsDevice::setCurrent(nullptr);
}
