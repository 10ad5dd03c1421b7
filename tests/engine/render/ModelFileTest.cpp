/*
 * Checks the binary model file from both ends: what saveBin writes and which bytes loadBin
 * accepts. Some tests save real models and load them again; others build a file with ModelBytes,
 * whose chained calls append fields in file order, so a single count, tag or index can be made
 * wrong. A refused file must leave the model without vertices or geometries. The fixture supplies
 * a temporary root folder and the helpers that load a file and turn attribute pointers into byte
 * offsets.
 */
#include "File.h"
#include "Geometry.h"
#include "GeometryIndexed.h"
#include "LoaderSupport.h"
#include "Material.h"
#include "Model.h"
#include "ModelTestSupport.h"
#include "ProgramFolder.h"
#include "QuadModel.h"
#include "Shader.h"
#include "ShaderProgram.h"
#include "TempHome.h"
#include "VertexAttribute.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class ModelFileTest : public SceneDeviceTest {
protected:
    void SetUp() override {
        SceneDeviceTest::SetUp();
        root = home.path().toStdString() + "/";
    }
    void TearDown() override {
        // The program folder is global, so a test that set it must not pass it on to the next one.
        setProgramFolder("");
        SceneDeviceTest::TearDown();
    }
    // Returns an empty vector when the file can't be opened. Inside this fixture it hides the
    // bytesOf that takes texture data.
    std::vector<unsigned char> bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    static std::int32_t wordAt(const std::vector<unsigned char>& b, size_t at) {
        std::int32_t v = 0;
        // Copying the four bytes avoids an unaligned read. The caller has to make sure that at + 4
        // stays within the vector.
        std::memcpy(&v, &b[at], 4);
        return v;
    }
    bool load(Model& model, const std::string& path) {
        File file(path.c_str());
        return model.loadBin(file);
    }
    // One geometry over four vertices: position, normal and texture coordinates at bytes 0,
    // 12 and 48 from the base tag given.
    ModelBytes fourVertexFile(std::int32_t version, std::uint32_t base, std::int64_t tagOffset = 0) {
        ModelBytes b;
        b.header(version, 4, base, 1).material(version, "m");
        // Primitive code 6 over 4 vertices, with the last value announcing the three attributes
        // that follow. The zero after them is the index count.
        b.i32(6).i32(4).i32(1).i32(3);
        // The sum wraps in 32 bits and is then widened with its sign. For base 0xFFFFFFF0 the tags
        // become -16, -4 and, for offset 48, 32.
        b.attribute(0, 3, 2, std::int64_t(std::int32_t(base + 0)) + tagOffset);
        b.attribute(1, 3, 2, std::int64_t(std::int32_t(base + 12)));
        b.attribute(2, 2, 2, std::int64_t(std::int32_t(base + 48)));
        b.i32(0);
        return b;
    }
    static long offsetOf(Model& model, int k) {
        const Geometry* g = model.geometries().get(0);
        // Loaded attributes point into the model's own vertex array, so the distance from its
        // start is the offset that the tag stood for. Geometry 0 and attribute k must exist.
        return long(static_cast<const char*>(g->attributes().get(k)->getData())
                    - reinterpret_cast<const char*>(model.vertexArray().getData()));
    }
    static void expectEmpty(Model& model) {
        EXPECT_EQ(model.vertexArray().getNumElements(), 0);
        EXPECT_EQ(model.geometries().getCount(), 0);
    }

    brantel::test::TempHome home;
    std::string root;
};

TEST_F(ModelFileTest, FourVertexModelWritesTheLumpTableAndTheDefaultMaterial) {
    QuadModel quad(Vector2D(0, 0), Vector2D(1, 1), Vector2D(1, 1), nullptr);
    quad.clearMaterialGroups();
    // Saving does not create folders, so this one is made first. It is separate from root so that
    // the listing at the end shows only what this save left.
    std::filesystem::create_directories(root + "out");
    const std::string path = root + "out/quad.kmb";
    File file(path.c_str());
    ASSERT_TRUE(quad.saveBin(file));
    const std::vector<unsigned char> b = bytesOf(path);
    EXPECT_EQ(std::uint32_t(wordAt(b, 0)), 0x4B4F4D42u);
    EXPECT_EQ(wordAt(b, 4), 2);
    EXPECT_EQ(wordAt(b, 8), 3);
    // 320 is four vertices of 80 bytes, and 328 is 8 + 320.
    const std::int32_t lumps[6] = {8, 320, 328, 0, 328, 1};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(wordAt(b, 12 + 4 * size_t(k)), lumps[k]) << k;
    // The vertex count sits at byte 36 and the vertices start at 40, so each position after them
    // is written as its place plus 320.
    EXPECT_EQ(wordAt(b, 36), 4);
    EXPECT_EQ(wordAt(b, 40 + 320), 0) << "base tag";
    EXPECT_EQ(wordAt(b, 44 + 320), 1) << "geometry count";
    // The material record of a geometry without material is named "default".
    EXPECT_EQ(wordAt(b, 48 + 320), 8);
    // The length of 8 counts the closing zero byte, which is why the name can be read as a C
    // string here.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[52 + 320])), "default");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // A search limited to position 0 is a starts-with test, so a leftover working file under an
    // unrelated name would be caught.
    for (const auto& entry : std::filesystem::directory_iterator(root + "out"))
        EXPECT_EQ(entry.path().filename().string().rfind("quad.kmb", 0), 0u) << entry.path();
}

TEST_F(ModelFileTest, BaseTagsAreRelativeModulo2To32) {
    struct Case {
        std::uint32_t base;
    } cases[] = {{0}, {1u << 28}, {0xFFFFFFF0u}};
    for (const Case& c : cases) {
        ModelBytes b = fourVertexFile(2, c.base);
        b.save(root + "tags.kmb");
        Model model(0, "t");
        ASSERT_TRUE(load(model, root + "tags.kmb")) << c.base << " " << model.errorText().c_str();
        ASSERT_EQ(model.geometries().getCount(), 1);
        EXPECT_EQ(offsetOf(model, 0), 0) << c.base;
        EXPECT_EQ(offsetOf(model, 1), 12) << c.base;
        EXPECT_EQ(offsetOf(model, 2), 48) << c.base;
    }
    // 2^32 - 16 and a tag whose low half is 32: offset 48.
    ModelBytes b;
    b.header(2, 4, 0xFFFFFFF0u, 1).material(2, "m");
    // As a signed number this tag lies above the base, and as an unsigned one far below it. Only
    // the difference modulo 2^32, 32 + 16, gives 48.
    b.i32(6).i32(4).i32(1).i32(1).attribute(2, 2, 2, 32).i32(0);
    b.save(root + "wrap.kmb");
    Model model(0, "w");
    ASSERT_TRUE(load(model, root + "wrap.kmb"));
    EXPECT_EQ(offsetOf(model, 0), 48);
}

TEST_F(ModelFileTest, VersionOneHasNoShaderFieldsAndZeroIndicesReadBackPlain) {
    ModelBytes b = fourVertexFile(1, 0);
    b.save(root + "v1.kmb");
    Model model(0, "v1");
    ASSERT_TRUE(load(model, root + "v1.kmb")) << model.errorText().c_str();
    ASSERT_EQ(model.geometries().getCount(), 1);
    const Geometry* g = model.geometries().get(0);
    // An index count of 0 in the file means plain geometry, not indexed geometry with nothing to
    // draw.
    EXPECT_FALSE(g->isIndexed());
    EXPECT_EQ(g->count(), 4);
    EXPECT_EQ(g->primitive().code, 6);
    EXPECT_EQ(std::string(g->material()->name().c_str()), "m");
}

TEST_F(ModelFileTest, PlainAndIndexedGeometryRoundTrip) {
    Model model(0, "round");
    Array<Vertex>& v = model.vertexArray();
    for (int k = 0; k < 6; ++k) {
        Vertex vertex;
        // The square makes each position unlike its neighbours; vertex 5 is (5, 25, 1), which is
        // checked after loading.
        vertex.position = Vector3D(float(k), float(k * k), 1);
        v.append(vertex);
    }
    Material red("red");
    red.setDiffuse(1, 0, 0, 1);
    model.setMaterial(&red, false);
    model.compile(RasterPipeline(5), false, 1 | 2);
    Geometry* indexed = new GeometryIndexed(RasterPipeline(4), false);
    // The data starts one 80-byte vertex into the array, so the offset to restore is not zero, and
    // index 4 reaches vertex 5, the last. The pointer goes into the array's storage, so v must not
    // grow after this.
    indexed->addAttribute(new VertexAttribute("Position", "Vertex Position Data", 0, 0, 3, 2, 80,
                                              reinterpret_cast<const char*>(v.getData()) + 80, 0));
    Array<int> indices;
    for (int k : {0, 2, 4})
        indices.append(k);
    static_cast<GeometryIndexed*>(indexed)->setIndices(indices);
    model.addGeometry(indexed);

    File out((root + "round.kmb").c_str());
    // out is still in scope when the file is loaded below, so saveBin itself has to leave a
    // complete file behind.
    ASSERT_TRUE(model.saveBin(out));
    Model back(0, "back");
    ASSERT_TRUE(load(back, root + "round.kmb")) << back.errorText().c_str();
    ASSERT_EQ(back.vertexArray().getNumElements(), 6);
    EXPECT_EQ(back.vertexArray().getData()[5].position, Vector3D(5, 25, 1));
    ASSERT_EQ(back.geometries().getCount(), 2);
    const Geometry* plain = back.geometries().get(0);
    EXPECT_FALSE(plain->isIndexed());
    EXPECT_EQ(plain->count(), 6);
    EXPECT_EQ(plain->attributes().getCount(), 2);
    EXPECT_EQ(plain->material()->diffuse(), Color(1, 0, 0, 1));
    const Geometry* again = back.geometries().get(1);
    ASSERT_TRUE(again->isIndexed());
    EXPECT_EQ(again->indexCount(), 3);
    // No material was set on this geometry, so it comes back with the one written by default.
    EXPECT_EQ(std::string(again->material()->name().c_str()), "default");
    // Compares addresses: the attribute must point 80 bytes into the loaded model's array, not
    // into the one it was saved from.
    EXPECT_EQ(static_cast<const char*>(again->attributes().get(0)->getData()),
              reinterpret_cast<const char*>(back.vertexArray().getData()) + 80);
}

// Hand-made files the writer never makes: each must give false, an empty model and an error
// text naming the file and the record, without reading or allocating past the file.
TEST_F(ModelFileTest, HandMadeCountsAndRangesFail) {
    // Each case pairs a file with the name of the record its error must mention, so a failure in
    // the wrong place does not pass.
    struct Case {
        const char* what;
        ModelBytes bytes;
        const char* record;
    };
    std::vector<Case> cases;
    {
        ModelBytes b;
        b.u32(0).i32(2).i32(0).i32(0x7fffffff);
        cases.push_back({"huge V", b, "vertex block"});
    }
    {
        ModelBytes b;
        // 53687092 x 80 is 2^32 + 64, so a size worked out in 32 bits would come to 64 bytes and
        // look harmless.
        b.u32(0).i32(2).i32(0).i32(53687092);
        cases.push_back({"V x 80 past 2^32", b, "vertex block"});
    }
    {
        ModelBytes b;
        // A table of this many 8-byte entries takes 2^33 bytes, which is 0 in 32 bits.
        b.u32(0).i32(2).i32(0x40000000);
        cases.push_back({"huge lump count", b, "lump table"});
    }
    {
        ModelBytes b;
        b.header(2, 4, 0, 0x7fffffff);
        cases.push_back({"huge G", b, "geometry count"});
    }
    {
        ModelBytes b;
        b.header(2, 4, 0, 1).material(2, "m").i32(6).i32(4).i32(1).i32(0x7fffffff);
        cases.push_back({"huge A", b, "geometry 0"});
    }
    {
        ModelBytes b;
        // The material is spelled out field by field here so that its texture count can be set:
        // name, 16 colour values, shininess, reserved word, two flags, count.
        b.header(2, 4, 0, 1).str("m");
        for (int k = 0; k < 16; ++k)
            b.f32(1);
        b.f32(0).i32(0).u8(1).u8(0).i32(0x7fffffff);
        // The trailing bytes mean the file does not end right at the bad count, so there is data a
        // reader could wrongly go on to consume.
        b.raw(std::vector<unsigned char>(200).data(), 200);
        cases.push_back({"huge T", b, "material of geometry 0"});
    }
    {
        ModelBytes b;
        b.header(2, 4, 0, 1).i32(0x7ffffff0);
        b.raw(std::vector<unsigned char>(200).data(), 200);
        cases.push_back({"huge string n", b, "material of geometry 0"});
    }
    {
        ModelBytes b;
        b.header(2, 4, 0, 1).material(2, "m").i32(5).i32(3).i32(1).i32(1).attribute(0, 3, 2, 0);
        // The header announces 4 vertices, so 0 to 3 are valid and 4 is the first index past the
        // end.
        b.i32(3).i32(0).i32(1).i32(4);
        cases.push_back({"index = V", b, "geometry 0"});
    }
    {
        ModelBytes b;
        b.header(2, 4, 0, 1).material(2, "m").i32(5).i32(3).i32(1).i32(1).attribute(0, 3, 2, 0);
        // At four bytes an index this count needs 2^32 bytes, again 0 in 32 bits, while a single
        // index follows.
        b.i32(0x40000000).i32(1);
        cases.push_back({"huge index count", b, "geometry 0"});
    }
    {
        ModelBytes b;
        b.header(2, 4, 0, 1).material(2, "m").i32(5).i32(5).i32(1).i32(0).i32(0);
        cases.push_back({"count > V", b, "geometry 0"});
    }
    // The block is 320 bytes. 320 starts right behind it and -4 before it. 170 starts inside, but
    // its third vertex, two steps of 80 further on, would be at 330. The last tag is far beyond.
    for (std::int64_t tag : {std::int64_t(80 * 4), std::int64_t(170), std::int64_t(-4), std::int64_t(0x7fffff00)}) {
        ModelBytes b;
        b.header(2, 4, 0, 1).material(2, "m").i32(5).i32(3).i32(1).i32(1).attribute(0, 3, 2, tag).i32(0);
        cases.push_back({"tag outside the block", b, "vertex attribute of geometry 0"});
    }
    {
        ModelBytes b;
        // The offset is valid, so the component count is what must be refused; GL takes at most
        // four per attribute.
        b.header(2, 4, 0, 1).material(2, "m").i32(5).i32(3).i32(1).i32(1).attribute(0, 9, 2, 0).i32(0);
        cases.push_back({"nine components", b, "vertex attribute of geometry 0"});
    }
    for (Case& c : cases) {
        const std::string path = root + "bad.kmb";
        c.bytes.save(path);
        Model model(0, "bad");
        ErrorLog log;
        EXPECT_FALSE(load(model, path)) << c.what;
        expectEmpty(model);
        const std::string error = model.errorText().c_str() ? model.errorText().c_str() : "";
        EXPECT_NE(error.find(path), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.record), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(ModelFileTest, TruncationAtEveryBoundaryAndBitFlipsNeverReadPastTheFile) {
    ModelBytes good = fourVertexFile(2, 0);
    const std::string path = root + "cut.kmb";
    for (size_t cut : good.marks) {
        // The mark at the full length is the whole file, which does load, so it is not a cut.
        if (cut == good.bytes.size())
            continue;
        ModelBytes part;
        part.bytes.assign(good.bytes.begin(), good.bytes.begin() + long(cut));
        part.save(path);
        Model model(0, "cut");
        EXPECT_FALSE(load(model, path)) << "cut at " << cut;
        expectEmpty(model);
    }
    // Some flips still give a valid file, for instance in a vertex position, so loading may
    // succeed. What must hold is that a refused file leaves nothing behind. Bit 7 of a count's top
    // byte makes it negative.
    for (size_t at = 0; at < good.bytes.size(); ++at)
        for (int bit : {0, 3, 7}) {
            ModelBytes flipped = good;
            flipped.bytes[at] ^= std::uint8_t(1u << bit);
            flipped.save(path);
            Model model(0, "flip");
            if (!load(model, path))
                expectEmpty(model);
        }
}

TEST_F(ModelFileTest, EmbeddedProgramFromOutsideTheDataFolderLinksNothing) {
    class CompileCounter : public SceneRecordingDevice {
    public:
        bool compile(Shader&) override { return ++compiles, true; }
        int compiles = 0;
    };
    CompileCounter counter;
    // Replaces the fixture's device as the current one, so compiles during the loads are counted
    // here.
    GraphicsDevice::setCurrent(&counter);
    ShaderProgram program("glow");
    Material glow("glow");
    glow.setShader(&program);
    QuadModel quad(Vector2D(0, 0), Vector2D(1, 1), Vector2D(1, 1), &glow);
    setProgramFolder((root + "program").c_str());
    for (const char* folder : {"downloads/", "program/data/models/"})
        std::filesystem::create_directories(root + folder);
    // The same quad goes into both folders, so a different result can only come from where the
    // file lies.
    for (const char* folder : {"downloads/", "program/data/models/"}) {
        File out((root + folder + "q.kmb").c_str());
        ASSERT_TRUE(quad.saveBin(out));
    }
    Model outside(0, "o");
    ASSERT_TRUE(load(outside, root + "downloads/q.kmb"));
    EXPECT_EQ(outside.geometries().get(0)->material()->shader(), nullptr);
    EXPECT_EQ(counter.compiles, 0);
    Model shipped(0, "s");
    ASSERT_TRUE(load(shipped, root + "program/data/models/q.kmb"));
    EXPECT_NE(shipped.geometries().get(0)->material()->shader(), nullptr);
    // One compile each for the vertex and the fragment shader, all from the second load.
    EXPECT_EQ(counter.compiles, 2);
    // The counter is local to this test, so the fixture's device is made current again before it
    // goes away.
    GraphicsDevice::setCurrent(device.get());
}

TEST_F(ModelFileTest, SaveIntoAMissingFolderFailsAndLeavesNoFile) {
    QuadModel quad(Vector2D(0, 0), Vector2D(1, 1), Vector2D(1, 1), nullptr);
    File out((root + "missing/q.kmb").c_str());
    EXPECT_FALSE(quad.saveBin(out));
    // A failed save must not create the folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(root + "missing"));
    Model model(0, "none");
    File in((root + "nothing.kmb").c_str());
    // A file that does not exist is an ordinary failure: false and an empty model.
    EXPECT_FALSE(model.loadBin(in));
    expectEmpty(model);
}

} // namespace
