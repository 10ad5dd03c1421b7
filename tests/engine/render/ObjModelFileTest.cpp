#include "GeometryIndexed.h"
#include "ImageFiles.h"
#include "LogCapture.h"
#include "Material.h"
#include "ObjTestSupport.h"
#include "Texture.h"
#include "VertexAttribute.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class ObjModelFileTest : public ObjFixture {
protected:
    // A textured, grouped model: two materials, a masked group, quads and triangles.
    std::unique_ptr<ObjModel> texturedModel() {
        PngImage image;
        image.width = 2;
        image.height = 2;
        image.samples.assign(12, 90);
        const std::vector<unsigned char> png = encodePng(image);
        write("t.png", std::string(png.begin(), png.end()));
        write("m.mtl", "newmtl red\nKd 1 0 0\nmap_Kd t.png\nnewmtl blue\nKd 0 0 1\n");
        return load(write("m.obj", "mtllib m.mtl\n" + cubeObj("vt 0 0\nvt 1 0\nvt 1 1\n")
                                       + "usemtl blue\ng mask_me\nf 1/1 2/2 3/3\nusemtl red\nf 4/1 5/2 6/3\n"));
    }
};

void expectSameFaces(ObjModel& a, ObjModel& b) {
    ASSERT_EQ(a.faceList().getCount(), b.faceList().getCount());
    for (int f = 0; f < a.faceList().getCount(); ++f) {
        const Face& x = a.faceList().get(f);
        const Face& y = b.faceList().get(f);
        EXPECT_EQ(values(x.vertexIndices), values(y.vertexIndices)) << "face " << f;
        EXPECT_EQ(values(x.edgeIndices), values(y.edgeIndices)) << "face " << f;
        EXPECT_EQ(values(x.texCoordIndices), values(y.texCoordIndices)) << "face " << f;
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
        for (VertexAttribute* attribute : y->attributes()) {
            const char* p = static_cast<const char*>(attribute->getData());
            const char* base = reinterpret_cast<const char*>(vb.getData());
            EXPECT_GE(p, base) << "attributes point into the vertices read";
            EXPECT_LT(p, base + 80);
        }
    }
    expectSameFaces(*model, back);
    ASSERT_EQ(back.faceGroupList().getCount(), model->faceGroupList().getCount());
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
    EXPECT_EQ(0, std::memcmp(back.positions().getData(), model->positions().getData(), 8 * 12));
    ASSERT_EQ(back.edgeArray().getNumElements(), model->edgeArray().getNumElements());
    EXPECT_EQ(0, std::memcmp(back.edgeArray().getData(), model->edgeArray().getData(),
                             size_t(back.edgeArray().getNumElements()) * sizeof(Edge)));
    EXPECT_EQ(values(back.vertexIndexTable()), values(model->vertexIndexTable()));
    EXPECT_EQ(back.texelList().getCount(), 3);
    EXPECT_EQ(back.normals().getCount(), 0) << "normals are not stored";
    EXPECT_EQ(back.min(), model->min());

    ASSERT_TRUE(back.saveBin(Str(second.c_str())));
    EXPECT_EQ(filetest::readBytes(first), filetest::readBytes(second));
}

TEST_F(ObjModelFileTest, UnknownMaterialNamesAndOtherMagicsAreTolerated) {
    auto model = texturedModel();
    const std::string path = folder / "m.bin";
    ASSERT_TRUE(model->saveBin(Str(path.c_str())));
    std::string bytes = filetest::readBytes(path);
    bytes[0] = 'X';
    // The material-group records name "blue" and "red"; renaming one leaves it unmatched.
    // The last "red" names the group, the one before it the group's material.
    const std::string record("\4\0\0\0red\0", 8);
    const size_t groupName = bytes.rfind(record);
    ASSERT_NE(groupName, std::string::npos);
    const size_t red = bytes.rfind(record, groupName - 1) + 4;
    ASSERT_NE(red, std::string::npos + 4);
    bytes[red] = 'x';
    filetest::writeBytes(path, bytes);
    ErrorLog warnings;
    ObjModel back;
    ASSERT_TRUE(back.loadBin(Str(path.c_str()))) << errorOf(back);
    EXPECT_TRUE(warnings.contains("WARNING material group has invalid material 'xed'"));
    int without = 0;
    for (int i = 0; i < back.materialGroups().getNumElements(); ++i)
        without += back.materialGroups().get(i)->material() == nullptr;
    EXPECT_EQ(without, 1);
}

TEST_F(ObjModelFileTest, ADamagedCountOrIndexFailsNamingTheRecordAndLeavesTheModelEmpty) {
    auto model = objFromText(cubeObj());
    const std::string path = folder / "m.bin";
    ASSERT_TRUE(model->saveBin(Str(path.c_str())));
    const std::string good = filetest::readBytes(path);
    const size_t vertexCount = 4 + 4 + 4 + 24;
    struct Case {
        const char* name;
        size_t at;
        std::int32_t value;
        const char* record;
    };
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
    const std::int32_t corners[4] = {0, 3, 2, 1};
    const size_t firstFace = std::string(bytes).find(std::string(reinterpret_cast<const char*>(corners), 16));
    ASSERT_NE(firstFace, std::string::npos);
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
    std::mt19937 random(22);
    int failures = 0, loads = 0;
    for (const auto& source : sources) {
        const std::string& name = source[0];
        const std::string& good = source[1];
        std::vector<std::string> damaged;
        const size_t step = good.size() > 600 ? good.size() / 300 : 1;
        for (size_t cut = 0; cut < good.size(); cut += step)
            damaged.push_back(good.substr(0, cut));
        for (int k = 0; k < 300; ++k) {
            std::string flipped = good;
            flipped[random() % flipped.size()] ^= char(1 << (random() % 8));
            damaged.push_back(flipped);
        }
        for (const std::string& bytes : damaged) {
            write(name, bytes);
            ObjModel back(Str((folder / "m.obj").c_str()));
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
        write(name, good);
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(loads, 0);
}

} // namespace
