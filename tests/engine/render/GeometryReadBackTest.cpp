/*
 * Draws the same two triangles from client memory and from buffer objects, and requires identical
 * pixels for each index width. Every draw goes through drawAndRead, which sets up the state,
 * renders and returns the green channel. The vertex attributes hold raw pointers into the vertex
 * vector, so that vector has to outlive both geometries.
 */
#include "GLTestSupport.h"
#include "GeometryIndexed.h"
#include "Vertex.h"
#include "VertexAttribute.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class GeometryReadBackTest : public GLDeviceTest {
protected:
    // Two triangles whose corners sit at vertex 0, the middle and the largest index, so every
    // index width is needed.
    static std::vector<Vertex> spreadVertices(int largest) {
        // Only four vertices get a position here; the others just fill the array up so that the
        // largest index is valid. For 255 the corners are vertices 0, 127, 255 and 1.
        std::vector<Vertex> vertices(size_t(largest) + 1);
        const int middle = largest / 2;
        vertices[0].position = Vector3D(4, 4, 0);
        vertices[size_t(middle)].position = Vector3D(60, 8, 0);
        vertices[size_t(largest)].position = Vector3D(20, 56, 0);
        vertices[1].position = Vector3D(40, 40, 0);
        return vertices;
    }

    static Array<int> triangleIndices(int largest) {
        Array<int> indices;
        // The order is deliberately not a rising run: GeometryIndexed draws consecutive indices as
        // a plain array, and no index width would be tested.
        for (int v : {0, largest / 2, largest, largest / 2, 1, largest})
            indices.append(v);
        return indices;
    }

    // The green channel of the whole target.
    std::vector<unsigned char> drawAndRead(GeometryIndexed& geometry) {
        device->CameraView2D();
        device->clear(Color(0, 0, 0, 1));
        device->disableTexture();
        device->setColor(Color(0, 1, 0, 1));
        geometry.render();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::unique_ptr<Texture> copy(device->copyPixels(0, 0, side, side));
        const unsigned char* p = copy->data()->pixels();
        std::vector<unsigned char> green;
        // Steps by the copy's channel count, with + 1 picking green, so it works for three or four
        // channels.
        for (int k = 0; k < side * side; ++k)
            green.push_back(p[k * copy->data()->channels() + 1]);
        return green;
    }
};

} // namespace

TEST_F(GeometryReadBackTest, BufferedAndClientArrayDrawsMatchInEveryIndexWidth) {
    // 255 is the last index that fits into a byte, 256 needs 16 bits and 65536 needs 32.
    for (int largest : {255, 256, 65536}) {
        std::vector<Vertex> vertices = spreadVertices(largest);
        const auto* base = reinterpret_cast<const char*>(vertices.data());

        GeometryIndexed client(5, false);
        client.addAttribute(new VertexAttribute("Position", "Vertex Position Data", 0, 0, 3, 2, 80,
                                                base + offsetof(Vertex, position), 0));
        client.setIndices(triangleIndices(largest));
        const std::vector<unsigned char> expected = drawAndRead(client);

        GeometryIndexed buffered(5, true);
        buffered.addAttribute(new VertexAttribute("Position", "Vertex Position Data", 0, 0, 3, 2, 80,
                                                  base + offsetof(Vertex, position), 0));
        const unsigned vertexBuffer =
            device->createVertexArrayBuffer(int(vertices.size() * sizeof(Vertex)), vertices.data());
        ASSERT_NE(vertexBuffer, 0u);
        buffered.bufferIds()->vertexBuffer = vertexBuffer;
        buffered.setIndices(triangleIndices(largest));
        const std::vector<unsigned char> actual = drawAndRead(buffered);
        // The test created this buffer and deletes it itself, after the pixels have been read.
        device->deleteBufferObject(vertexBuffer);

        int lit = 0;
        for (unsigned char g : expected)
            lit += g == 255;
        // Two blank images would also be equal, so the shape has to be there. The triangles cover
        // 1424 + 160 = 1584 square units, well above the limit.
        EXPECT_GT(lit, 1000) << "largest index " << largest;
        EXPECT_EQ(actual, expected) << "largest index " << largest;
    }
}
