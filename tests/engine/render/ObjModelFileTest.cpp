/*
 * Saves OBJ models to the engine's binary form, loads them back and compares the two field by
 * field and byte by byte. Models come from text or from small OBJ, MTL and PNG files in the
 * fixture's folder; saveBin and loadBin then carry them through a binary file there. The later
 * tests change that file, or its sources, before loading, and expect either a usable model or a
 * failure with an error text. A binary file that fails to load must also leave its model empty.
 */
#include "GeometryIndexed.h"
#include "ImageFiles.h"
#include "LogCapture.h"
#include "Material.h"
#include "ObjTestSupport.h"
#include "Texture.h"
#include "VertexAttribute.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class ObjModelFileTest : public ObjFixture {
protected:
    // A textured, grouped model: two materials, a masked group, quads and triangles.
    std::unique_ptr<ObjModel> texturedModel() {
        // Twelve samples are 2 x 2 pixels of three channels. The image and the material file have
        // to be on disk before the model is loaded, since the OBJ text names the one through the
        // other.
        PngImage image;
        image.width = 2;
        image.height = 2;
        image.samples.assign(12, 90);
        const std::vector<unsigned char> png = encodePng(image);
        write("t.png", std::string(png.begin(), png.end()));
        write("m.mtl", "newmtl red\nKd 1 0 0\nmap_Kd t.png\nnewmtl blue\nKd 0 0 1\n");
        // The cube's six quads and the two triangles after them make the eight faces that the
        // round trip expects. Materials change in the middle of the text, so there is more than
        // one material group.
        return load(write("m.obj", "mtllib m.mtl\n" + cubeObj("vt 0 0\nvt 1 0\nvt 1 1\n")
                                       + "usemtl blue\ng mask_me\nf 1/1 2/2 3/3\nusemtl red\nf 4/1 5/2 6/3\n"));
    }
};

void expectSameFaces(ObjModel& a, ObjModel& b) {
    // An ASSERT in a helper leaves only the helper, so the calling test goes on after a mismatch.
    // Here it stops the loop from reading faces that the second model lacks.
    ASSERT_EQ(a.faceList().getCount(), b.faceList().getCount());
    for (int f = 0; f < a.faceList().getCount(); ++f) {
        const Face& x = a.faceList().get(f);
        const Face& y = b.faceList().get(f);
        EXPECT_EQ(values(x.vertexIndices), values(y.vertexIndices)) << "face " << f;
        EXPECT_EQ(values(x.edgeIndices), values(y.edgeIndices)) << "face " << f;
        EXPECT_EQ(values(x.texCoordIndices), values(y.texCoordIndices)) << "face " << f;
        // The plane is four floats compared as 16 raw bytes: it has to come back bit for bit, not
        // just nearly equal.
        EXPECT_EQ(0, std::memcmp(x.plane(), y.plane(), 16)) << "face " << f;
    }
}

TEST_F(ObjModelFileTest, ARoundTripKeepsEveryFieldAndASecondSaveTheSameBytes) {
    auto model = texturedModel();
    ASSERT_EQ(model->faceList().getCount(), 8) << errorOf(*model);
    const std::string first = folder / "first.bin", second = folder / "second.bin";
    ASSERT_TRUE(model->saveBin(Str(first.c_str())));
    ObjModel back;
    ASSERT_TRUE(back.loadBin(Str(first.c_str()))) << errorOf(back);

    // The qualified call picks the base class's accessor, the one with the finished 80-byte
    // vertices, rather than anything ObjModel has under the same name.
    Array<Vertex>& va = model->Model::vertexArray();
    Array<Vertex>& vb = back.Model::vertexArray();
    ASSERT_EQ(va.getNumElements(), vb.getNumElements());
    EXPECT_EQ(0, std::memcmp(va.getData(), vb.getData(), size_t(va.getNumElements()) * 80));
    ASSERT_EQ(model->geometries().getCount(), back.geometries().getCount());
    for (int g = 0; g < model->geometries().getCount(); ++g) {
        Geometry* x = model->geometries().get(g);
        Geometry* y = back.geometries().get(g);
        EXPECT_EQ(x->primitive().code, y->primitive().code);
        EXPECT_EQ(x->indexCount(), y->indexCount());
        ASSERT_TRUE(y->material());
        EXPECT_EQ(std::string(x->material()->name().c_str()), y->material()->name().c_str());
        EXPECT_EQ(x->material()->textureCount(), y->material()->textureCount());
        // Attribute pointers mean nothing once written to a file, so loading has to aim them at
        // the new model's array. Each must start within the first vertex, that is, less than 80
        // bytes from the base.
        for (VertexAttribute* attribute : y->attributes()) {
            const char* p = static_cast<const char*>(attribute->getData());
            const char* base = reinterpret_cast<const char*>(vb.getData());
            EXPECT_GE(p, base) << "attributes point into the vertices read";
            EXPECT_LT(p, base + 80);
        }
    }
    expectSameFaces(*model, back);
    ASSERT_EQ(back.faceGroupList().getCount(), model->faceGroupList().getCount());
    // Group 1 is the one named "mask_me" in the text; its flag has to survive the file.
    EXPECT_TRUE(back.faceGroupList().get(1).maskFlag());
    ASSERT_EQ(back.materialGroups().getNumElements(), model->materialGroups().getNumElements());
    for (int i = 0; i < back.materialGroups().getNumElements(); ++i) {
        EXPECT_EQ(back.materialGroups().get(i)->start(), model->materialGroups().get(i)->start());
        EXPECT_EQ(back.materialGroups().get(i)->end(), model->materialGroups().get(i)->end());
        ASSERT_TRUE(back.materialGroups().get(i)->material());
        EXPECT_EQ(std::string(back.materialGroups().get(i)->material()->name().c_str()),
                  model->materialGroups().get(i)->material()->name().c_str());
    }
    ASSERT_EQ(back.positions().getNumElements(), 8);
    // Eight positions of three floats, 12 bytes each.
    EXPECT_EQ(0, std::memcmp(back.positions().getData(), model->positions().getData(), 8 * 12));
    ASSERT_EQ(back.edgeArray().getNumElements(), model->edgeArray().getNumElements());
    EXPECT_EQ(0, std::memcmp(back.edgeArray().getData(), model->edgeArray().getData(),
                             size_t(back.edgeArray().getNumElements()) * sizeof(Edge)));
    EXPECT_EQ(values(back.vertexIndexTable()), values(model->vertexIndexTable()));
    EXPECT_EQ(back.texelList().getCount(), 3);
    EXPECT_EQ(back.normals().getCount(), 0) << "normals are not stored";
    EXPECT_EQ(back.min(), model->min());

    // Saving the loaded model must reproduce the first file exactly. An address or an
    // uninitialised byte written to the file would probably differ between the two models and show
    // up here.
    ASSERT_TRUE(back.saveBin(Str(second.c_str())));
    EXPECT_EQ(filetest::readBytes(first), filetest::readBytes(second));
}

// A grid of side x side quads, each two triangles, with normals: big enough (20,000
// triangles) that its faces, index blocks and vertex array take the large-block path.
std::string gridObj(int side) {
    std::string text;
    char line[96];
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            // The height varies with x and y, so neighbouring triangles do not all share one
            // plane.
            std::snprintf(line, sizeof(line), "v %d %d %d\n", x, y, (x * 7 + y * 3) % 11);
            text += line;
        }
    text += "vn 0 0 1\n";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // OBJ indices start at 1. For side = 100 the first quad has a = 1, b = 2, c = 102 and
            // d = 103, because a row holds side + 1 points. The first triangle names a normal and
            // the second does not, which exercises both forms of a face corner.
            const int a = y * (side + 1) + x + 1, b = a + 1, c = a + side + 1, d = c + 1;
            std::snprintf(line, sizeof(line), "f %d//1 %d//1 %d//1\nf %d %d %d\n", a, b, d, a, d, c);
            text += line;
        }
    return text;
}

// A model read again (after a good or a failed read) holds and saves exactly what a fresh one
// does, and faces and edges added after reading join those read into its blocks.
TEST_F(ObjModelFileTest, AModelReadAgainSavesTheBytesOfAFreshOneAndTakesAdditions) {
    const std::string grid = gridObj(100);
    // A five-cornered face with texture coordinates, then a triangle without any.
    const std::string pentagon = "v 0 0 0\nv 1 0 0\nv 1.5 1 0\nv 0.5 2 0\nv -0.5 1 0\nvt 0 0\nvt 1 1\n"
                                 "f 1/1 2/2 3/1 4/2 5/1\nf 1 2 3\n";
    // The face asks for three positions where there is one, so this read fails.
    const std::string broken = "v 0 0 0\nf 1 2 3\n";
    struct Case {
        const char* name;
        std::string first;
        std::string second;
    };
    // The order matters: a large model before a small one leaves storage to shrink or reuse, and
    // the other way round makes it grow.
    const Case cases[] = {{"grid then cube", grid, cubeObj()},
                          {"cube then grid", cubeObj(), grid},
                          {"grid twice", grid, grid},
                          {"failed read then pentagon", broken, pentagon}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjModel reused(Str("m.obj"));
        // The result is ignored on purpose, as the last case is meant to fail here. The second
        // read is the one that must succeed.
        readObjText(reused, c.first, "m.obj");
        ASSERT_TRUE(readObjText(reused, c.second, "m.obj")) << errorOf(reused);
        auto fresh = objFromText(c.second, "m.obj");
        const std::string reusedFile = folder / "reused.bin", freshFile = folder / "fresh.bin";
        ASSERT_TRUE(reused.saveBin(Str(reusedFile.c_str())));
        ASSERT_TRUE(fresh->saveBin(Str(freshFile.c_str())));
        // Compared inside EXPECT_TRUE so that a mismatch does not print two large binary files.
        EXPECT_TRUE(filetest::readBytes(reusedFile) == filetest::readBytes(freshFile));

        // Sizes are taken from the fresh model, which stays unchanged, so they still describe the
        // state before the additions.
        const int faceCount = fresh->faceList().getCount();
        const int edgeCount = fresh->edgeArray().getNumElements();
        const int vertexCount = fresh->Model::vertexArray().getNumElements();
        Face& added = reused.faceList().appendEmpty();
        for (int v : {0, 2, 1})
            added.vertexIndices.append(v);
        // faceCount is the index of the face just appended, so the new edge refers to a face that
        // exists.
        reused.edgeArray().append(Edge(0, 1, faceCount, -1));
        ASSERT_EQ(reused.edgeArray().getNumElements(), edgeCount + 1);
        // The added edge must follow those read without disturbing them.
        EXPECT_EQ(0, std::memcmp(reused.edgeArray().getData(), fresh->edgeArray().getData(), size_t(edgeCount) * sizeof(Edge)));
        ASSERT_EQ(reused.faceList().getCount(), faceCount + 1);
        EXPECT_EQ(values(reused.faceList().get(faceCount).vertexIndices), (std::vector<int>{0, 2, 1}));
        EXPECT_EQ(values(reused.faceList().get(0).vertexIndices), values(fresh->faceList().get(0).vertexIndices));

        // Edges are rebuilt before the vertex array. The added triangle, which had none, now has
        // to have three.
        reused.buildEdges();
        EXPECT_EQ(reused.faceList().get(faceCount).edgeIndices.getNumElements(), 3);
        ASSERT_TRUE(reused.createVertexArray(false));
        // The added triangle brings three new vertices of its own.
        ASSERT_EQ(reused.Model::vertexArray().getNumElements(), vertexCount + 3);
        // The added face lies outside every material group: the groups' vertices come first.
        EXPECT_EQ(0, std::memcmp(reused.Model::vertexArray().getData(), fresh->Model::vertexArray().getData(),
                                 size_t(vertexCount) * sizeof(Vertex)));
    }
}

TEST_F(ObjModelFileTest, UnknownMaterialNamesAndOtherMagicsAreTolerated) {
    auto model = texturedModel();
    const std::string path = folder / "m.bin";
    ASSERT_TRUE(model->saveBin(Str(path.c_str())));
    std::string bytes = filetest::readBytes(path);
    // The first byte belongs to the magic number; a different one must not stop the load.
    bytes[0] = 'X';
    // The material-group records name "blue" and "red"; renaming one leaves it unmatched.
    // The last "red" names the group, the one before it the group's material.
    const std::string record("\4\0\0\0red\0", 8);
    const size_t groupName = bytes.rfind(record);
    ASSERT_NE(groupName, std::string::npos);
    // Searching backwards from just before the last match finds the one before it; adding 4 skips
    // the length and lands on the 'r'.
    const size_t red = bytes.rfind(record, groupName - 1) + 4;
    // If nothing was found, the addition above has wrapped round, so the comparison value has the
    // same 4 added.
    ASSERT_NE(red, std::string::npos + 4);
    // One letter is swapped for another, so the length and all later positions in the file stay
    // right.
    bytes[red] = 'x';
    filetest::writeBytes(path, bytes);
    ErrorLog warnings;
    ObjModel back;
    ASSERT_TRUE(back.loadBin(Str(path.c_str()))) << errorOf(back);
    EXPECT_TRUE(warnings.contains("WARNING material group has invalid material 'xed'"));
    int without = 0;
    for (int i = 0; i < back.materialGroups().getNumElements(); ++i)
        without += back.materialGroups().get(i)->material() == nullptr;
    // Only the renamed reference is lost: the group stays in the list without a material and the
    // others keep theirs.
    EXPECT_EQ(without, 1);
}

TEST_F(ObjModelFileTest, ADamagedCountOrIndexFailsNamingTheRecordAndLeavesTheModelEmpty) {
    auto model = objFromText(cubeObj());
    const std::string path = folder / "m.bin";
    ASSERT_TRUE(model->saveBin(Str(path.c_str())));
    const std::string good = filetest::readBytes(path);
    // The vertex count follows three int32 values and 24 bytes of lump data, so it starts at byte
    // 36.
    const size_t vertexCount = 4 + 4 + 4 + 24;
    struct Case {
        const char* name;
        size_t at;
        std::int32_t value;
        const char* record;
    };
    // The geometry count lies behind the vertex count, the cube's 24 vertices (six faces with four
    // corners) of 80 bytes and 8 more bytes: 36 + 4 + 1920 + 8 = 1968. The huge values must be
    // refused before they are used as a size, and the negative one must not pass as a small
    // number.
    const Case cases[] = {{"huge vertex count", vertexCount, 0x7fffffff, "vertex count"},
                          {"negative vertex count", vertexCount, -5, "vertex count"},
                          {"geometry count", vertexCount + 4 + 24 * 80 + 8, 1 << 30, "geometry count"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        std::memcpy(&bytes[c.at], &c.value, 4);
        filetest::writeBytes(path, bytes);
        ObjModel back;
        EXPECT_FALSE(back.loadBin(Str(path.c_str())));
        EXPECT_NE(errorOf(back).find(c.record), std::string::npos) << errorOf(back);
        expectEmpty(back);
    }
    // A face corner past the positions: the last int32 of the first face's vertex array.
    std::string bytes = good;
    std::int32_t big = 400;
    // The cube's first face is "1 4 3 2" in the text and becomes 0, 3, 2, 1 once counted from
    // zero. Those 16 bytes are searched for to find the face.
    const std::int32_t corners[4] = {0, 3, 2, 1};
    const size_t firstFace = std::string(bytes).find(std::string(reinterpret_cast<const char*>(corners), 16));
    ASSERT_NE(firstFace, std::string::npos);
    // Turns the corners into 0, 400, 2, 1, although the cube has just eight positions.
    std::memcpy(&bytes[firstFace + 4], &big, 4);
    filetest::writeBytes(path, bytes);
    ObjModel back;
    EXPECT_FALSE(back.loadBin(Str(path.c_str())));
    EXPECT_NE(errorOf(back).find("face 0"), std::string::npos) << errorOf(back);
    expectEmpty(back);
}

// Every cut and many flipped bits of each kind of file either load or fail with a text;
// the sanitizer build runs the same cases.
TEST_F(ObjModelFileTest, TruncatedAndBitFlippedFilesLoadOrFailWithAText) {
    auto model = texturedModel();
    const std::string bin = folder / "m.bin";
    ASSERT_TRUE(model->saveBin(Str(bin.c_str())));
    const std::string sources[3][2] = {{"m.obj", filetest::readBytes(folder / "m.obj")},
                                       {"m.mtl", filetest::readBytes(folder / "m.mtl")},
                                       {"m.bin", filetest::readBytes(bin)}};
    // A fixed seed makes every run damage the same bits, so a failure can be repeated.
    std::mt19937 random(22);
    int failures = 0, loads = 0;
    for (const auto& source : sources) {
        const std::string& name = source[0];
        const std::string& good = source[1];
        std::vector<std::string> damaged;
        // Files up to 600 bytes are cut at every length. Larger ones get about 300 cuts: 6000
        // bytes give a step of 20. The first cut leaves an empty file.
        const size_t step = good.size() > 600 ? good.size() / 300 : 1;
        for (size_t cut = 0; cut < good.size(); cut += step)
            damaged.push_back(good.substr(0, cut));
        for (int k = 0; k < 300; ++k) {
            std::string flipped = good;
            // Flips a single bit of one byte. Every copy starts from the good bytes, so damage
            // never adds up.
            flipped[random() % flipped.size()] ^= char(1 << (random() % 8));
            damaged.push_back(flipped);
        }
        for (const std::string& bytes : damaged) {
            write(name, bytes);
            ObjModel back(Str((folder / "m.obj").c_str()));
            // Damage to the material file is reached through Load on the intact m.obj, which names
            // it. Only the binary goes through loadBin.
            const bool ok = name == "m.bin" ? back.loadBin(Str(bin.c_str())) : back.Load();
            if (ok) {
                ++loads;
                continue;
            }
            ++failures;
            EXPECT_FALSE(errorOf(back).empty()) << name << " failed without a text";
            if (name == "m.bin")
                expectEmpty(back);
        }
        // Puts the good file back, so that the next round has one damaged file and not two.
        write(name, good);
    }
    // Both outcomes have to occur, or the loop would prove nothing about one of them.
    EXPECT_GT(failures, 0);
    EXPECT_GT(loads, 0);
}

} // namespace
