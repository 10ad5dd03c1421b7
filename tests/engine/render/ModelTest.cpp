/*
 * Exercises the base Model, QuadModel and Grid against a device that only records, so expectations
 * are about call names and arguments rather than pixels. The fixture fills models with predictable
 * vertices, which compile, createBuffers and render turn into attributes, uploads and draws. Tests
 * that count uploads, draws or lines clear the recorded calls just before the step they measure.
 * Bounding boxes, blend shapes, hit tests and OBJ text are read straight from the models.
 */
#include "Collision.h"
#include "FreshProcess.h"
#include "Geometry.h"
#include "GeometryIndexed.h"
#include "Grid.h"
#include "IndexBuffer.h"
#include "LoaderSupport.h"
#include "Material.h"
#include "Model.h"
#include "ModelTestSupport.h"
#include "QuadModel.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class ModelTest : public SceneDeviceTest {
protected:
    // Gives vertex i the position (i, i % 7, 0), so a test can work out any vertex: number 1 is
    // (1, 1, 0) and number 9 is (9, 2, 0). The elements come from append, not from resize:
    // fill(model, 10) has to end with ten vertices, as the compile test checks.
    static void fill(Model& model, int n) {
        Array<Vertex>& vertices = model.vertexArray();
        vertices.resize(n);
        for (int i = 0; i < n; ++i) {
            Vertex v;
            v.position = Vector3D(float(i), float(i % 7), 0);
            v.normal = Vector3D(0, 0, 1);
            vertices.append(v);
        }
    }
};

// True only where no Model was made earlier in the process, because the ids come from a counter
// that all models share.
bool theFirstModelsAreNumbered1000And1001() {
    Model first(0, "a");
    Model second(0, "b");
    return first.id() == 1000 && second.id() == 1001;
}

TEST_F(ModelTest, IdsStartAt1000InAFreshProcess) {
    EXPECT_IN_A_FRESH_PROCESS(theFirstModelsAreNumbered1000And1001());
    // Here, whatever ran before: one model after the other.
    Model first(0, "a");
    Model second(0, "b");
    EXPECT_EQ(second.id(), first.id() + 1);
}

// The model is made with kind 12, which has no name of its own, so kindName has to fall back to
// "Undefined" instead of reading past its names.
TEST_F(ModelTest, BoundingBoxKindNamesAndNeutralBase) {
    Model model(12, "box");
    Array<Vertex>& v = model.vertexArray();
    for (Vector3D p : {Vector3D(-1, -1, 0), Vector3D(1, -1, 0), Vector3D(-1, 1, 0), Vector3D(1, 1, 0)}) {
        Vertex vertex;
        vertex.position = p;
        v.append(vertex);
    }
    // The box is worked out on request, so the vertices must be in place first. Corners from (-1,
    // -1, 0) to (1, 1, 0) give size (2, 2, 0) and centre (0, 0, 0).
    model.computeBoundingBox();
    EXPECT_EQ(model.size(), Vector3D(2, 2, 0));
    EXPECT_EQ(model.center(), Vector3D(0, 0, 0));
    EXPECT_STREQ(Model::kindName(12), "Undefined");
    EXPECT_STREQ(Model::kindName(5), "Obj");
    EXPECT_STREQ(Model::kindName(2), "Quad");

    // The log has to exist before renderShadow runs, since the base class reports the missing
    // override there. Load reports through errorText instead.
    ErrorLog log;
    EXPECT_FALSE(model.Load());
    EXPECT_EQ(std::string(model.errorText().c_str()), "Load not implemented for base Model");
    model.renderShadow(Vector3D(), Color());
    EXPECT_TRUE(log.contains("Model::renderShadow not overloaded"));
    EXPECT_EQ(model.edgeArray().getNumElements(), 0);
    // An unknown shape name is an ordinary answer: index -1 and weight 0.
    EXPECT_EQ(model.blendShapeIndex("none"), -1);
    EXPECT_EQ(model.blendShapeWeight("none"), 0.0f);
}

TEST_F(ModelTest, CompileBuildsAttributesAndIndexedCounts) {
    Model model(0, "m");
    fill(model, 10);
    // Three flag bits are set and three attributes are expected, one for each bit.
    Geometry* g = model.compile(RasterPipeline(5), true, 1 | 2 | 0x20);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->isIndexed());
    const Array<int>& indices = static_cast<GeometryIndexed*>(g)->indices();
    ASSERT_EQ(indices.getNumElements(), 10);
    EXPECT_EQ(indices.get(9), 9);
    EXPECT_EQ(g->count(), 2);
    ASSERT_EQ(g->attributes().getCount(), 3);
    // The attribute points into the model's own vertex array, 76 bytes into the first 80-byte
    // vertex, and holds no copy. Anything that moves the array's storage therefore leaves compiled
    // geometry with stale pointers. The 3 is not a list position, as the list has just three
    // entries.
    EXPECT_EQ(g->attribute(3)->getData(), reinterpret_cast<const char*>(model.vertexArray().getData()) + 76);

    Model grouped(0, "g");
    fill(grouped, 10);
    Material nodraw("NODRAW");
    // The group's end is exclusive: start 2 and end 6 cover vertices 2 to 5, so the geometry
    // counts 4 and its data begins two vertices into the array.
    grouped.materialGroups().append(new MaterialGroup("a", 2, 6, &nodraw));
    Geometry* plain = grouped.compile(RasterPipeline(5), false, 1);
    EXPECT_EQ(plain->count(), 4);
    EXPECT_FALSE(plain->drawable());
    EXPECT_EQ(plain->attribute(0)->getData(), grouped.vertexArray().getData() + 2);
}

TEST_F(ModelTest, BlendWeightsMoveVerticesOnceAndShapeZeroRestores) {
    Model model(0, "base"), shape0(0, "rest"), shape1(0, "a"), shape2(0, "smile");
    for (Model* m : {&model, &shape0, &shape1, &shape2})
        fill(*m, 3);
    // A shape's positions act as offsets that are scaled by the weight and added to the model, so
    // every vertex of "smile" pushes by (2, 0, 0).
    for (int i = 0; i < 3; ++i)
        shape2.vertexArray().getData()[i].position = Vector3D(2, 0, 0);
    for (Model* m : {&shape0, &shape1, &shape2})
        model.blendShapes().append(m);
    model.setBlendShapeWeight(2, 0.5f);
    // Setting the same weight again, this time by name, must not add the offset twice. Vertex 1
    // goes from (1, 1, 0) to (1, 1, 0) + 0.5 * (2, 0, 0) = (2, 1, 0); a second application would
    // give (3, 1, 0).
    model.setBlendShapeWeight("smile", 0.5f);
    EXPECT_EQ(model.vertexArray().getData()[1].position, Vector3D(2, 1, 0));
    EXPECT_EQ(model.blendShapeWeight(2), 0.5f);
    // Shape 0 is the rest shape: choosing it puts the vertices back and resets the weights of the
    // others.
    model.setBlendShapeWeight(0, 1.0f);
    EXPECT_EQ(model.vertexArray().getData()[1].position, Vector3D(1, 1, 0));
    EXPECT_EQ(model.blendShapeWeight("smile"), 0.0f);
    // There are three shapes, so indices 7 and 9 are out of range. The setter has to ignore the
    // one and the name lookup answers the other with an empty string, whose c_str() may be null.
    model.setBlendShapeWeight(7, 1.0f);
    EXPECT_EQ(std::string(model.blendShapeName(9).c_str() ? model.blendShapeName(9).c_str() : ""), "");
}

TEST_F(ModelTest, CreateBuffersPicksTheIndexWidthByVertexCountAndKeeps32BitCounts) {
    struct Case {
        int vertices;
        int indices;
        // The two cases sit on either side of the limit. With 65535 vertices the highest index is
        // 65534 and 16 bits are enough; one vertex more selects 32 bits. The first case also has
        // 70000 indices, a count that would be cut short if it were kept in 16 bits itself.
        const char* draw;
    } cases[] = {{65535, 70000, "drawIndexedUShort"}, {65536, 10, "drawIndexedUInt"}};
    for (const Case& c : cases) {
        Model model(0, "big");
        fill(model, c.vertices);
        GeometryIndexed* g = new GeometryIndexed(RasterPipeline(5), false);
        Array<int> indices;
        // The multiplier scatters the indices over the vertices. The largest product, 69999 *
        // 7919, is about 554 million and still fits an int.
        for (int i = 0; i < c.indices; ++i)
            indices.append((i * 7919) % c.vertices);
        g->setIndices(indices);
        model.addGeometry(g);
        device->calls.clear();
        ASSERT_TRUE(model.createBuffers());
        ASSERT_EQ(model.indexBuffers().getCount(), 1);
        const std::vector<DeviceCall> uploads = device->named("uploadIndexBuffer");
        ASSERT_EQ(uploads.size(), 1u);
        // The upload size is in bytes: 70000 * 2 = 140000 for the first case and 10 * 4 = 40 for
        // the second.
        EXPECT_EQ(uploads[0].args[0], double(c.indices) * (c.vertices > 65535 ? 4 : 2));
        device->calls.clear();
        model.render();
        const std::vector<DeviceCall> draws = device->named(c.draw);
        ASSERT_EQ(draws.size(), 1u) << c.vertices;
        EXPECT_EQ(draws[0].args[1], c.indices);
    }
}

TEST_F(ModelTest, QuadVerticesHitTestAndColour) {
    Material m("panel");
    QuadModel quad(Vector2D(0, 0), Vector2D(2, 1), Vector2D(1, 1), &m);
    // Vertices run row by row, not round the outline: bottom left, bottom right, top left, top
    // right. The two faces share the diagonal from vertex 1 to vertex 2.
    const Vertex* v = quad.vertexArray().getData();
    ASSERT_EQ(quad.vertexArray().getNumElements(), 4);
    EXPECT_EQ(v[0].position, Vector3D(0, 0, 0));
    EXPECT_EQ(v[1].position, Vector3D(2, 0, 0));
    EXPECT_EQ(v[2].position, Vector3D(0, 1, 0));
    EXPECT_EQ(v[3].position, Vector3D(2, 1, 0));
    EXPECT_EQ(quad.center(), Vector3D(1, 0.5f, 0));
    EXPECT_EQ(quad.kind(), 2);
    EXPECT_EQ(quad.faceList().getCount(), 2);
    ASSERT_EQ(quad.geometries().getCount(), 1);
    EXPECT_EQ(quad.geometries().get(0)->attributes().getCount(), 4);

    // The segment goes from z = 1 to z = -1 and meets the quad at z = 0. The distance is a length
    // from the start, 1.0, and not the fraction 0.5 of the segment.
    Collision hit({0.5f, 0.5f, 1}, {0.5f, 0.5f, -1});
    ASSERT_TRUE(quad.intersectCollision(hit));
    EXPECT_EQ(hit.hitPoint, Vector3D(0.5f, 0.5f, 0));
    EXPECT_FLOAT_EQ(hit.distance, 1.0f);
    EXPECT_EQ(hit.model, &quad);
    EXPECT_EQ(hit.material, &m);
    Vector3D at;
    EXPECT_FALSE(quad.intersect({3, 3, 1}, {3, 3, -1}, at));
    // This point lies beyond the diagonal (1.5 / 2 + 0.9 is more than 1), so only the second
    // triangle can be hit. The first ray, at (0.5, 0.5), met the first triangle.
    EXPECT_TRUE(quad.intersect({1.5f, 0.9f, 1}, {1.5f, 0.9f, -1}, at));

    quad.setColor(Color(1, 0, 0, 1));
    // Colours are stored as four bytes in the order red, green, blue, alpha. Checking the last
    // vertex shows that setColor reaches beyond the first.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&quad.vertexArray().getData()[3].color);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 255);

    quad.setSize(Vector2D(4, 4));
    EXPECT_EQ(quad.vertexArray().getData()[3].position, Vector3D(4, 4, 0));
}

TEST_F(ModelTest, QuadShadowUsesTheStencilOrderAndEmitsNoVolume) {
    Material m("panel");
    QuadModel quad(Vector2D(0, 0), Vector2D(1, 1), Vector2D(1, 1), &m);
    quad.renderShadow(Vector3D(0, 0, 5), Color(0, 0, 0, 0.5f));
    std::vector<std::string> names;
    for (const DeviceCall& call : device->calls)
        names.push_back(call.name);
    // The whole sequence is compared, so one more, one fewer or one moved state call fails the
    // test. Two volume passes come first, counting up with one winding and down with the other;
    // the screen quad then darkens what the stencil marked, and the remaining calls put the state
    // back.
    const std::vector<std::string> expected = {
        "enableBlend", "clearStencilBuffer", "pushShadowAttrib", "setColorMask", "disableLighting",
        "disableDepthBuffer", "enableCulling", "enableStencil", "setPolygonCCW", "setStencilIncr", "setColor",
        "geometryBegin", "geometryEnd", "setPolygonCW", "setStencilDecr", "setColor", "geometryBegin",
        "geometryEnd", "setPolygonCCW", "setColorMask", "enableBlendAlpha", "setStencilReplace", "setPolygonCCW",
        "DrawScreenQuad", "enableDepthBuffer", "enableCulling", "disableStencil", "popShadowAttrib",
        "disableBlend"};
    EXPECT_EQ(names, expected);
    // Both passes open and close their geometry, yet no vertex is sent for a quad.
    EXPECT_TRUE(device->named("geometryVertex").empty());
    EXPECT_FALSE(Material::materialsOff());
}

TEST_F(ModelTest, GridLinesRunFromMinusHalfToHalfByIndex) {
    struct Case {
        float size;
        int divisions;
        size_t lines;
        // Ten divisions need eleven lines in each direction, both borders included. Zero or
        // negative divisions leave a single line at minus half the size.
        float first, last;
    } cases[] = {{1, 10, 11, -0.5f, 0.5f}, {10, 10, 11, -5, 5}, {3, 3, 4, -1.5f, 1.5f},
                 {2, 0, 1, -1, -1},        {2, -4, 1, -1, -1},  {1, 49, 50, -0.5f, 0.5f}};
    for (const Case& c : cases) {
        Grid grid(c.size, c.size, c.divisions, c.divisions);
        device->calls.clear();
        grid.render();
        const std::vector<DeviceCall> lines = device->named("DrawLine");
        ASSERT_EQ(lines.size(), 2 * c.lines) << c.size << " / " << c.divisions;
        EXPECT_FLOAT_EQ(float(lines.front().args[0]), c.first);
        EXPECT_FLOAT_EQ(float(lines[c.lines - 1].args[0]), c.last);
        // With 49 divisions a step added up in floats would drift; taking each position from its
        // index keeps the last line on the border.
        EXPECT_NEAR(lines[c.lines - 1].args[0], c.last, 1e-5);
        // The first half of the lines steps along x and the second half along z, hence args[2]
        // here. Entries 9 and 10 are the colour's alpha and the line width.
        EXPECT_FLOAT_EQ(float(lines.back().args[2]), c.last);
        EXPECT_DOUBLE_EQ(lines.front().args[9], 0.5);
        EXPECT_DOUBLE_EQ(lines.front().args[10], 0.5);
    }
}

TEST_F(ModelTest, QuadWritesObjAndMtlAndReportsAnUnwritableFolder) {
    brantel::test::TempHome home;
    Material m("panel");
    m.setDiffuse(1, 0.5f, 0.25f, 1);
    QuadModel quad(Vector2D(0, 0), Vector2D(2, 1), Vector2D(1, 1), &m);
    const std::string path = home.path().toStdString() + "/quad.obj";
    ASSERT_TRUE(quad.writeOBJ(path.c_str()));
    std::stringstream obj, mtl;
    obj << std::ifstream(path).rdbuf();
    mtl << std::ifstream(home.path().toStdString() + "/quad.mtl").rdbuf();
    EXPECT_EQ(obj.str(), "mtllib quad.mtl\n#verts 4\n#faces 2\n"
                         "v 0.000000 0.000000 0.000000\nv 2.000000 0.000000 0.000000\n"
                         "v 0.000000 1.000000 0.000000\nv 2.000000 1.000000 0.000000\n"
                         "vt 0.000000 0.000000\nvt 1.000000 0.000000\nvt 0.000000 1.000000\nvt 1.000000 1.000000\n"
                         "vn 0.000000 0.000000 1.000000\nvn 0.000000 0.000000 1.000000\n"
                         "vn 0.000000 0.000000 1.000000\nvn 0.000000 0.000000 1.000000\n"
                         "usemtl panel\nf 1/1/1 2/2/2 3/3/3\nf 2/2/2 3/3/3 4/4/4\n");
    // The Ka values were never set here, so they are the material's defaults. The alpha given to
    // setDiffuse does not reach the file.
    EXPECT_EQ(mtl.str(), "newmtl panel\nKd 1.000 0.500 0.250\nKa 0.200 0.200 0.200\n");

    // A regular file in place of the folder: no user, root included, can write below it.
    const std::string blocked = home.path().toStdString() + "/plain";
    std::ofstream(blocked) << "x";
    EXPECT_FALSE(quad.writeOBJ((blocked + "/quad.obj").c_str()));
    EXPECT_NE(std::string(quad.errorText().c_str()).find("plain/quad.obj"), std::string::npos);
}

} // namespace
