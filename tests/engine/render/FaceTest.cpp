/*
 * Checks the geometry of faces, edges and triangles, and the binary records in which faces, groups
 * and arrays are saved. The record tests write through File into a temporary folder, look at the
 * raw bytes where the layout matters, and read the result back into fresh objects. Each writer
 * sits in a block of its own, so it is destroyed before the same path is opened for reading. The
 * remaining tests work in memory and check results, defaults and copies.
 */
#include "BinaryRecord.h"
#include "Collision.h"
#include "Face.h"
#include "FaceGroup.h"
#include "File.h"
#include "Material.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using namespace Vantorel;

namespace {

// GoogleTest builds a new fixture for each test, so the tests get separate folders and can't see
// each other's files.
class FaceRecordTest : public testing::Test {
protected:
    std::string path(const char* name) const { return home.path().toStdString() + "/" + name; }
    std::vector<unsigned char> bytes(const std::string& file) const {
        // Binary mode and the stream buffer iterator keep newlines and blanks as they are. A file
        // that can't be opened gives an empty vector, which then fails the size checks.
        std::ifstream in(file, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    brantel::test::TempHome home;
};

TEST(FaceGeometry, SegmentCrossesThePlane) {
    Face face;
    face.setPlane(0, 0, 1, 0);
    struct Case {
        Vector3D from, to;
        bool hit;
        Vector3D at;
    } cases[] = {
        {{0, 0, 1}, {0, 0, -1}, true, {0, 0, 0}},
        {{1, 2, 3}, {1, 2, -1}, true, {1, 2, 0}},
        // In the plane, and from 0 to -1 along the normal: both values below 0.0001.
        {{0, 0, 0}, {1, 0, 0}, false, {}},
        {{0, 0, 0}, {0, 0, -1}, false, {}},
        {{0, 0, 2}, {0, 0, 1}, false, {}},
    };
    for (const Case& c : cases) {
        // No expected hit is at 9, 9, 9, so a hit that leaves the output untouched fails. After a
        // miss the output is not looked at.
        Vector3D out(9, 9, 9);
        EXPECT_EQ(face.intersectSegment(out, c.from, c.to), c.hit);
        if (c.hit) {
            EXPECT_NEAR(out.x, c.at.x, 1e-6);
            EXPECT_NEAR(out.y, c.at.y, 1e-6);
            EXPECT_NEAR(out.z, c.at.z, 1e-6);
        }
    }
}

TEST(FaceGeometry, InTriangleCornersInsideDegenerateNever) {
    const Vector3D a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    EXPECT_TRUE(inTriangle(a, b, c, a));
    EXPECT_TRUE(inTriangle(a, b, c, b));
    EXPECT_TRUE(inTriangle(a, b, c, c));
    // Inside means x + y up to 1 here: 0.25 + 0.25 = 0.5 is in, 0.75 + 0.75 = 1.5 lies beyond the
    // long side.
    EXPECT_TRUE(inTriangle(a, b, c, {0.25f, 0.25f, 0}));
    EXPECT_FALSE(inTriangle(a, b, c, {0.75f, 0.75f, 0}));
    // The point lies on the side from a to c, yet a triangle with two equal corners contains
    // nothing.
    EXPECT_FALSE(inTriangle(a, a, c, {0, 0.5f, 0}));
    // Nearly equal corners count as degenerate too: 0.005 apart is still too close.
    EXPECT_FALSE(inTriangle(a, {0.005f, 0, 0}, c, {0, 0.5f, 0}));
}

TEST(FaceGeometry, EdgeSidesAndDefaults) {
    Edge e(0, 1, 3, -1);
    EXPECT_EQ(e.side(3), 0);
    EXPECT_EQ(e.side(4), -1);
    // -1 marks an empty face slot and is also the answer for a face not found. Asking for side -1
    // therefore finds the free slot, here 1.
    EXPECT_EQ(e.side(-1), 1);
    EXPECT_EQ(e.nextEdge(0), -1);
    EXPECT_EQ(e.nextEdge(1), -1);
    EXPECT_EQ(e.flag, 0);
    Edge d;
    EXPECT_EQ(d.vertex(0), -1);
    EXPECT_EQ(d.face(1), -1);
    // nextEdge returns a reference, so the assignment writes straight into nextEdges.
    e.nextEdge(1) = 7;
    EXPECT_EQ(e.nextEdges[1], 7);
}

TEST(FaceGeometry, AssignmentCopiesAllFiveListsAndTheMaterial) {
    Material m("stone");
    Face source;
    for (int i = 0; i < 3; ++i) {
        source.vertexIndices.append(i);
        source.extraIndices.append(10 + i);
    }
    source.setMaterial(&m);
    source.setLit(1);
    source.setPlane(1, 2, 3, 4);
    Face target;
    // The target starts with an element the source lacks. Assignment has to replace the list,
    // taking its count from 1 to 0, and not append to it.
    target.texCoordIndices.append(5);
    target = source;
    EXPECT_EQ(target.vertexIndices.getNumElements(), 3);
    EXPECT_EQ(target.texCoordIndices.getNumElements(), 0);
    ASSERT_EQ(target.extraIndices.getNumElements(), 3);
    EXPECT_EQ(target.extraIndices.get(2), 12);
    // The material is shared by address, not cloned, so it has to outlive both faces.
    EXPECT_EQ(target.material(), &m);
    EXPECT_EQ(target.lit(), 1);
    EXPECT_EQ(target.plane()[3], 4.0f);
}

TEST_F(FaceRecordTest, FaceWithoutMaterialWritesAnEmptyNameAndReadsBack) {
    Face face;
    face.vertexIndices.append(0);
    face.vertexIndices.append(1);
    face.vertexIndices.append(2);
    face.setNormal({0, 0, 1});
    face.setPlane(0, 0, 1, 0.5f);
    face.setLit(1);
    const std::string file = path("face.bin");
    {
        File out(File::create(file.c_str()));
        ASSERT_TRUE(face.saveBin(out));
    }
    // A filled array has a 12-byte header before its elements, an empty one just its 4-byte count.
    // The whole record comes to 73 bytes.
    const std::vector<unsigned char> b = bytes(file);
    // 3 ints with header, three empty arrays, normal, reserved, plane, name 0, lit.
    ASSERT_EQ(b.size(), size_t(12 + 12 + 4 * 3 + 12 + 4 + 16 + 4 + 1));
    std::int32_t name = -1;
    // The name length is followed by the single lit byte alone, so it starts at 73 - 5 = 68.
    // Copying with memcpy avoids reading an int through an unaligned pointer.
    std::memcpy(&name, &b[b.size() - 5], 4);
    EXPECT_EQ(name, 0);

    Face back;
    File in(File::openRead(file.c_str()));
    ASSERT_TRUE(back.loadBin(in));
    EXPECT_EQ(back.vertexIndices.getNumElements(), 3);
    EXPECT_EQ(back.vertexIndices.get(2), 2);
    EXPECT_EQ(back.plane()[3], 0.5f);
    EXPECT_EQ(back.lit(), 1);
}

TEST_F(FaceRecordTest, GroupRecordAndEdgeArrayWithZeroPadding) {
    FaceGroup group("walls", 2, 9, 1, nullptr);
    group.min = {-1, -2, -3};
    group.max = {1, 2, 3};
    Array<Edge> edges;
    Edge e(0, 1, 0, 1);
    e.setFlag(1);
    edges.append(e);
    // A default edge follows the filled one, so the padding is checked in two different records.
    edges.append(Edge());
    const std::string file = path("group.bin");
    {
        File out(File::create(file.c_str()));
        ASSERT_TRUE(group.saveBin(out));
        ASSERT_TRUE(record::writeArray(out, edges));
    }
    const std::vector<unsigned char> b = bytes(file);
    // The name takes a 4-byte length and 6 bytes, one more than the letters of "walls"; 24 bytes
    // are the six floats of min and max. The sum is 43.
    const size_t groupBytes = 4 + 6 + 4 + 4 + 1 + 24;
    ASSERT_EQ(b.size(), groupBytes + 12 + 2 * 28);
    // An edge takes 28 bytes, with three padding bytes at 17 to 19. They must be written as zeros,
    // or equal edges could give different files. For the second edge the first such byte is 43 +
    // 12 + 28 + 17 = 100.
    for (int k = 0; k < 2; ++k)
        for (int p = 17; p < 20; ++p)
            EXPECT_EQ(b[groupBytes + 12 + size_t(k) * 28 + size_t(p)], 0) << "edge " << k << " byte " << p;

    FaceGroup back;
    Array<Edge> edgesBack;
    File in(File::openRead(file.c_str()));
    // Both reads advance the same file, so they must follow the order of the writes.
    ASSERT_TRUE(back.loadBin(in));
    ASSERT_TRUE(record::readArray(in, edgesBack));
    EXPECT_EQ(std::string(back.name().c_str()), "walls");
    EXPECT_EQ(back.start(), 2);
    EXPECT_EQ(back.end(), 9);
    EXPECT_EQ(back.maskFlag(), 1);
    EXPECT_EQ(back.max, Vector3D(1, 2, 3));
    ASSERT_EQ(edgesBack.getNumElements(), 2);
    EXPECT_EQ(edgesBack.get(0).faces[1], 1);
    EXPECT_EQ(edgesBack.get(0).flag, 1);
}

TEST_F(FaceRecordTest, HandMadeCountsBeyondTheFileFail) {
    const std::string file = path("counts.bin");
    // The first word is the element count. Zero or less means an empty array with no further
    // header; otherwise two more words come before the elements. A count of 3 fails with two
    // elements left, while a huge second word does no harm when the one counted element is there.
    struct Case {
        std::vector<std::int32_t> words;
        bool ok;
    } cases[] = {
        {{0}, true},
        {{-5}, true},
        {{2, 2, 0, 7, 8}, true},
        {{3, 3, 0, 7, 8}, false},
        {{0x7fffffff, 0x7fffffff, 0}, false},
        {{1, 0x7fffffff, 0, 4}, true},
        {{1}, false},
    };
    for (const Case& c : cases) {
        {
            // Truncating removes the tail of a longer earlier case, which could otherwise supply
            // the missing bytes.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.words.data()), long(c.words.size() * 4));
        }
        File in(File::openRead(file.c_str()));
        Array<int> array;
        EXPECT_EQ(record::readArray(in, array), c.ok) << c.words[0];
        if (!c.ok) {
            // A failed read must not leave a partly filled array behind.
            EXPECT_EQ(array.getNumElements(), 0);
        }
    }
    // A string length beyond the file.
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // The length claims 1073741824 bytes, but three follow.
        const std::int32_t n = 1 << 30;
        out.write(reinterpret_cast<const char*>(&n), 4);
        out.write("abc", 3);
    }
    File in(File::openRead(file.c_str()));
    Str text;
    EXPECT_FALSE(record::readString(in, text));
}

TEST(MaterialGroupTest, LightingFollowsTheMaterial) {
    Material m("lit");
    MaterialGroup none("a", 0, 1), with("b", 0, 1, &m);
    EXPECT_FALSE(none.isLighted());
    EXPECT_TRUE(with.isLighted());
    // The group asks its material at each call and keeps no copy of the flag, so a later change
    // shows through.
    m.setLighted(false);
    EXPECT_FALSE(with.isLighted());
    EXPECT_EQ(with.material(), &m);
}

TEST(CollisionRecord, ConstructorsSetTheQueryAndNeutralResults) {
    Collision ray({1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(ray.origin, Vector3D(1, 2, 3));
    EXPECT_EQ(ray.position, Vector3D(1, 2, 3));
    EXPECT_EQ(ray.target, Vector3D(4, 5, 6));
    // Index 0 is a valid face, so -1 stands for no hit.
    EXPECT_EQ(ray.faceIndex, -1);
    EXPECT_EQ(ray.faceGroupIndex, -1);
    // With the largest float as the start, any nearer hit wins a plain less-than comparison.
    EXPECT_EQ(ray.distance, FLT_MAX);
    EXPECT_EQ(ray.model, nullptr);
    EXPECT_EQ(ray.material, nullptr);
    EXPECT_EQ(ray.kind, 0);
    EXPECT_EQ(ray.hitCount, 0);
    EXPECT_EQ(ray.plane.normal, Vector3D(0, 0, 1));
    // Axis 2 is z, which matches the default normal 0, 0, 1.
    EXPECT_EQ(ray.plane.dominantAxis, 2);
    Collision point({7, 8, 9});
    EXPECT_EQ(point.position, Vector3D(7, 8, 9));
    EXPECT_EQ(point.target, Vector3D());
}

} // namespace
