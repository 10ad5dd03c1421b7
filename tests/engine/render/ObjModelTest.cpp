/*
 * Loads small OBJ and MTL texts and compares the resulting faces, groups, materials, edges and
 * geometry with values worked out by hand. Text goes in through objFromText, or through write and
 * load where a model needs a library or textures beside it. Materials are resolved by the
 * MaterialManager of the fixture's pipeline, which outlives the single model, so equal or unknown
 * names can be compared across two models. Where messages matter, the log capture is created
 * before the load, because they are logged while the text is being read.
 */
#include "GeometryIndexed.h"
#include "ImageFiles.h"
#include "LogCapture.h"
#include "Material.h"
#include "MaterialManager.h"
#include "ModelTestSupport.h"
#include "ObjTestSupport.h"
#include "Texture.h"
#include "VertexAttribute.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class ObjModelTest : public ObjFixture {
protected:
    std::string writePng(const std::string& name) {
        PngImage image;
        image.width = 2;
        image.height = 2;
        // Two by two pixels with three samples each make 12.
        image.samples.assign(12, 200);
        const std::vector<unsigned char> bytes = encodePng(image);
        return write(name, std::string(bytes.begin(), bytes.end()));
    }
};

// The three normals are equal but listed separately, so normal indices 1 to 3 are all valid. Each
// "v" line takes 8 characters with its line break, so the first 24 characters are exactly the
// three positions.
const std::string triangleHead = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n";

TEST_F(ObjModelTest, TheFourTokenFormsGiveTheSameVerticesAndOnlyTheGivenArrays) {
    struct Case {
        const char* face;
        bool texels;
        bool normals;
    };
    const Case cases[] = {{"f 1 2 3", false, false},
                          {"f 1/1 2/2 3/3", true, false},
                          {"f 1/1/1 2/2/2 3/3/3", true, true},
                          {"f 1//1 2//2 3//3", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        auto model = objFromText(triangleHead + c.face + "\n");
        ASSERT_EQ(model->faceList().getCount(), 1);
        const Face& face = model->faceList().get(0);
        // OBJ counts from 1 and the stored indices from 0. An attribute missing from the tokens
        // leaves its index array empty instead of being filled with placeholders.
        EXPECT_EQ(values(face.vertexIndices), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(values(face.texCoordIndices), c.texels ? (std::vector<int>{0, 1, 2}) : std::vector<int>{});
        EXPECT_EQ(values(face.normalIndices), c.normals ? (std::vector<int>{0, 1, 2}) : std::vector<int>{});
        EXPECT_EQ(model->vertexArray().getNumElements(), 3);
    }
}

TEST_F(ObjModelTest, LinesWithTooFewNumbersAreIgnoredAndExtraNumbersDropped) {
    auto model = objFromText("v 1 2\nv 1 2 3 4\nvt 0.5\nvt 0.25 0.75 9\nvn 0 0\n# a note\n  # another\ns 1\nq x\n"
                             "v 0 0 0\nv 1 1 1\nf -1 -2 -3\n");
    // "v 1 2" is skipped and "v 1 2 3 4" becomes (1, 2, 3), which with the two later points makes
    // three positions. The unknown line "q x" does not stop the load.
    ASSERT_EQ(model->positions().getNumElements(), 3);
    EXPECT_EQ(model->positions().get(0), Vector3D(1, 2, 3));
    ASSERT_EQ(model->texelList().getCount(), 1);
    EXPECT_FLOAT_EQ(model->texelList().get(0).y, 0.75f);
    ASSERT_EQ(model->comments().getCount(), 2);
    EXPECT_EQ(std::string(model->comments().get(1).c_str()), "# another");
    ASSERT_EQ(model->faceList().getCount(), 1);
    EXPECT_EQ(model->faceList().get(0).vertexIndices.getNumElements(), 0) << "relative indices are dropped";
}

TEST_F(ObjModelTest, SixQuadsMakeOneQuadsGeometryTwelveSharedEdgesAndDiagonalNormals) {
    LogCapture errors({Log::Error});
    auto model = objFromText(cubeObj());
    ASSERT_EQ(model->faceList().getCount(), 6) << errorOf(*model);
    ASSERT_EQ(model->geometries().getCount(), 1);
    const Geometry* geometry = model->geometries().get(0);
    EXPECT_EQ(geometry->primitive().code, 8);
    EXPECT_EQ(geometry->indexCount(), 24);
    Array<Vertex>& vertices = model->Model::vertexArray();
    // The 8 corners become 24 vertices, four for each of the six faces, while the 24 face sides
    // pair up into 12 edges. Both neighbours being set on each edge shows that the cube is closed.
    ASSERT_EQ(vertices.getNumElements(), 24);

    Array<Edge>& edges = model->edgeArray();
    ASSERT_EQ(edges.getNumElements(), 12);
    for (int e = 0; e < 12; ++e) {
        EXPECT_GE(edges.get(e).faces[0], 0);
        EXPECT_GE(edges.get(e).faces[1], 0);
    }
    // Around each face its next edges come back to the start after four steps.
    int f = 0;
    // An edge stores one successor for each of its two faces, so side(f) has to be asked again at
    // every step; the wrong side would lead round the neighbouring face. The counter f follows the
    // iteration because edges refer to faces by index.
    for (const Face& face : model->faceList()) {
        int e = face.edgeIndices.get(0);
        for (int step = 0; step < 4; ++step) {
            Edge& edge = edges.get(e);
            const int side = edge.side(f);
            ASSERT_GE(side, 0);
            e = edge.nextEdges[side];
            if (step < 3) {
                EXPECT_NE(e, face.edgeIndices.get(0));
            }
        }
        EXPECT_EQ(e, face.edgeIndices.get(0)) << "face " << f;
        ++f;
    }
    // Smooth normals of a cube point along the diagonals.
    for (int i = 0; i < 24; ++i) {
        const Vertex& v = vertices.get(i);
        // Three faces with perpendicular normals meet at each corner. Their sum, such as (1, 1,
        // 1), has length sqrt(3), so each component is about 0.577 and takes the sign of the
        // position.
        const float k = 1.0f / std::sqrt(3.0f);
        EXPECT_NEAR(v.normal.x, v.position.x > 0 ? k : -k, 1e-5f);
        EXPECT_NEAR(v.normal.y, v.position.y > 0 ? k : -k, 1e-5f);
        EXPECT_NEAR(v.normal.z, v.position.z > 0 ? k : -k, 1e-5f);
    }
    EXPECT_EQ(model->min(), Vector3D(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(model->center(), Vector3D(0, 0, 0));
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::lines().front();
}

TEST_F(ObjModelTest, APentagonIsDrawnAsAFanOfFive) {
    LogCapture debug({Log::Debug});
    auto model = objFromText("v 0 0 0\nv 1 0 0\nv 1.5 1 0\nv 0.5 2 0\nv -0.5 1 0\nf 1 2 3 4 5\n");
    ASSERT_EQ(model->geometries().getCount(), 1);
    EXPECT_EQ(model->geometries().get(0)->primitive().code, 7);
    // A fan names each corner once, so five indices are enough; separate triangles would take
    // nine.
    EXPECT_EQ(model->geometries().get(0)->indexCount(), 5);
    EXPECT_TRUE(debug.contains("Creating fan for poly"));
}

TEST_F(ObjModelTest, ReverseWindingAndShortFaces) {
    auto model = objFromText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2\nf 1 2 3 4\n");
    // Building again with true reverses the corner order of the quad. The two-corner face
    // contributes no indices, and the single geometry afterwards shows that the earlier one was
    // replaced, not added to.
    ASSERT_TRUE(model->createVertexArray(true));
    EXPECT_EQ(values(model->vertexIndexTable()), (std::vector<int>{3, 2, 1, 0}));
    ASSERT_EQ(model->geometries().getCount(), 1);
    EXPECT_EQ(model->geometries().get(0)->primitive().code, 8);
}

TEST_F(ObjModelTest, FacesBeforeTheFirstGroupOrMaterialJoinADefaultGroup) {
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\ng top\nusemtl red\nf 1 2 4\n";
    auto model = objFromText(text);
    ASSERT_EQ(model->faceGroupList().getCount(), 2);
    EXPECT_EQ(std::string(model->faceGroupList().get(0).name().c_str()), "default");
    // The end of a group is inclusive: the default group covers face 0 alone, with start and end
    // both 0, and the next begins at 1.
    EXPECT_EQ(model->faceGroupList().get(0).end(), 0);
    EXPECT_EQ(model->faceGroupList().get(1).start(), 1);
    ASSERT_EQ(model->materialGroups().getNumElements(), 2);
    EXPECT_EQ(std::string(model->materialGroups().get(0)->name().c_str()), "default");
    EXPECT_EQ(model->materialGroups().get(0)->end(), 0);
    EXPECT_EQ(model->Model::vertexArray().getNumElements(), 6) << "both faces are drawn";
    Vector3D hit;
    // At (0.2, 0.2) the ray crosses the first face, in the plane z 0. The second face lies in the
    // plane y 0, parallel to the ray, so it cannot supply the hit.
    EXPECT_TRUE(model->intersect(Vector3D(0.2f, 0.2f, 1), Vector3D(0.2f, 0.2f, -1), hit)) << "the first face is hit";

    auto plain = objFromText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_EQ(plain->faceGroupList().getCount(), 1);
    EXPECT_EQ(std::string(plain->faceGroupList().get(0).name().c_str()), "default");
    ASSERT_EQ(plain->materialGroups().getNumElements(), 1);
    EXPECT_EQ(std::string(plain->materialGroups().get(0)->name().c_str()), "default");
}

TEST_F(ObjModelTest, EqualMaterialNamesInTwoModelsStayApart) {
    write("a/skin.mtl", "newmtl skin\nKd 1 0 0\n");
    // Were the second block to win, the colour would be green. Both OBJ files name the same
    // "skin.mtl", and each gets the one in its own folder.
    write("b/skin.mtl", "newmtl skin\nKd 0 0 1\nnewmtl skin\nKd 0 1 0\n");
    const std::string body = "mtllib skin.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl skin\nf 1 2 3\n";
    auto a = load(write("a/m.obj", body));
    auto b = load(write("b/m.obj", body));
    ASSERT_EQ(a->materialGroups().getNumElements(), 1) << errorOf(*a);
    ASSERT_EQ(b->materialGroups().getNumElements(), 1) << errorOf(*b);
    Material* ma = a->materialGroups().get(0)->material();
    Material* mb = b->materialGroups().get(0)->material();
    ASSERT_TRUE(ma && mb);
    EXPECT_NE(ma, mb);
    EXPECT_FLOAT_EQ(ma->diffuse().r, 1.0f);
    EXPECT_FLOAT_EQ(mb->diffuse().b, 1.0f) << "the second block of the same name is skipped";
    EXPECT_FLOAT_EQ(mb->diffuse().g, 0.0f);
}

TEST_F(ObjModelTest, UnknownMaterialsShareTheDefaultMaterial) {
    ErrorLog warnings;
    auto a = load(write("m.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl nowhere\nf 1 2 3\n"));
    auto b = load(write("n.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl elsewhere\nf 1 2 3\n"));
    ASSERT_TRUE(a->materialGroups().get(0)->material());
    // Both models point at one Material object, so a change made through one of them would show in
    // the other.
    EXPECT_EQ(a->materialGroups().get(0)->material(), b->materialGroups().get(0)->material());
    EXPECT_EQ(std::string(a->materialGroups().get(0)->material()->name().c_str()), "default");
    EXPECT_TRUE(warnings.contains("undefined material nowhere for face group (0 0)"));
}

TEST_F(ObjModelTest, TextureOptionsScaleOffsetAndUntitled) {
    writePng("tex/t.png");
    // Options work with a dash, as in "-s 2 2", and without, as in "s 3 4"; the missing third
    // component becomes 1 for scale and 0 for offset. "Untitled" stands for no texture. In
    // material c the map_Ka line supplies the one texture and the bump line adds none.
    write("m.mtl", "newmtl a\nKd 0 0 0\nmap_Kd -o 0.5 0.25 -s 2 2 tex/t.png\nnewmtl b\nmap_Kd Untitled\n"
                   "newmtl c\nillum 0\nmap_Ka s 3 4 tex/t.png\nbump tex/t.png\n");
    auto model = load(write("m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n"));
    ASSERT_EQ(model->faceList().getCount(), 1) << errorOf(*model);
    MaterialManager* materials = managerOf<MaterialManager>(*pipeline);
    Material* a = materials->find("a");
    Material* b = materials->find("b");
    Material* c = materials->find("c");
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(a->textureCount(), 1);
    EXPECT_EQ(a->texture(0)->scale(), Vector3D(2, 2, 1));
    EXPECT_EQ(a->texture(0)->offset(), Vector3D(0.5f, 0.25f, 0));
    EXPECT_FLOAT_EQ(a->diffuse().r, 1.0f) << "black becomes white under a diffuse map";
    EXPECT_EQ(b->textureCount(), 0);
    ASSERT_EQ(c->textureCount(), 1);
    EXPECT_EQ(c->texture(0)->scale(), Vector3D(3, 4, 1));
    EXPECT_FALSE(c->isLighted());
    // The model's geometry reads one texture layer for material a.
    int layers = 0;
    // The OBJ text has no "vt" line, yet the geometry gets one texture layer, matching the single
    // texture of material a.
    for (VertexAttribute* attribute : model->geometries().get(0)->attributes())
        layers += attribute->semantic == 2;
    EXPECT_EQ(layers, 1);
}

TEST_F(ObjModelTest, NamesOutsideTheModelsFolderCountAsMissing) {
    writePng("t.png");
    filetest::TempFolder outside;
    filetest::writeBytes(outside / "x.mtl", "newmtl x\nKd 1 1 1\n");
    filetest::writeBytes(outside / "x.png", "not read");
    write("sub/lib.mtl", "newmtl inside\nmap_Kd ../t.png\nmap_Kd " + (outside / "x.png") + "\n");
    struct Case {
        std::string library;
        bool loads;
    };
    const Case cases[] = {{"sub/lib.mtl", true}, {"../x.mtl", false}, {outside / "x.mtl", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        ErrorLog errors;
        auto model = load(write("m.obj", "mtllib " + c.library + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
        EXPECT_EQ(model->faceList().getCount(), c.loads ? 1 : 0) << errorOf(*model);
        if (!c.loads) {
            EXPECT_NE(errorOf(*model).find("line 1"), std::string::npos) << errorOf(*model);
            expectEmpty(*model);
        }
    }
    Material* inside = managerOf<MaterialManager>(*pipeline)->find("inside");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->textureCount(), 0) << "neither ../t.png nor an absolute name is loaded";
}

TEST_F(ObjModelTest, BadMtlLinesEndTheLibraryWithTheirLine) {
    struct Case {
        const char* mtl;
        const char* error;
    };
    const Case cases[] = {{"Kd 1 1 1\n", "expecting newmtl"},
                          {"newmtl a\nKd 1 x\n", "invlalid arguments for Kd line 2"},
                          {"newmtl a\nillum\n", "expecting argument for illum"},
                          {"newmtl a\n\nNs\n", "invlalid arguments for 'Ns' shine line 3"},
                          {"newmtl a\nfoo 1\n", "Unkown material key word foo line 2"},
                          {"newmtl a\nshader ../escape\n", "outside"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mtl);
        ErrorLog errors;
        write("m.mtl", c.mtl);
        auto model = load(write("m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
        EXPECT_EQ(model->faceList().getCount(), 0);
        EXPECT_TRUE(errors.contains(c.error)) << (errors.lines().empty() ? "" : errors.lines().back());
    }
}

TEST_F(ObjModelTest, IndicesPastWhatTheyIndexFailNamingTheLine) {
    struct Case {
        const char* face;
        const char* error;
    };
    // Errors quote the index as written, counted from 1. In the third case the second corner is
    // reported, because its normal 2 already exceeds the single normal given. 2147483648 is one
    // more than the largest 32-bit int; a null error marks the case that loads.
    const Case cases[] = {{"f 1 2 9", "line 9 : vertex index 9 past the 3 given"},
                          {"f 1/1 2/7 3/1", "line 9 : texel index 7 past the 3 given"},
                          {"f 1/1/1 2/2/2 3/3/99999999999", "line 9 : normal index 2 past the 1 given"},
                          {"f 1 2 3 2147483648", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        ErrorLog errors;
        auto model = objFromText("# x\n" + triangleHead.substr(0, 24) + "vt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n" + c.face + "\n");
        if (!c.error) {
            EXPECT_EQ(model->faceList().getCount(), 1) << "an index past int is dropped like a relative one";
            continue;
        }
        EXPECT_NE(errorOf(*model).find(c.error), std::string::npos) << errorOf(*model);
        expectEmpty(*model);
    }
}

TEST_F(ObjModelTest, WriteThenReadKeepsPositionsAndFacesAlsoUnderADecimalCommaLocale) {
    struct LocaleGuard {
        // The locale belongs to the whole process, so the destructor restores it even when an
        // ASSERT leaves the test early. The name is copied into a string because a later setlocale
        // call may overwrite the returned buffer.
        std::string previous = std::setlocale(LC_ALL, nullptr);
        ~LocaleGuard() { std::setlocale(LC_ALL, previous.c_str()); }
    } guard;
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << "run scripts/setup for de_DE.UTF-8";
        // The coordinates are exact both in binary and in six decimals, so they can be compared
        // for equality after the round trip. The three faces use different token forms, and each
        // has to be written back in its own form.
        auto model = objFromText("v 1.5 -2.25 0.125\nv 1 0 0\nv 0 1 0\nv 0 0 1\nvt 0.5 0.5\nvn 0 0 1\n"
                                 "f 1/1/1 2/1/1 3/1/1\nf 1//1 3//1 4//1\nf 1 2 4\n");
        EXPECT_EQ(model->positions().get(0), Vector3D(1.5f, -2.25f, 0.125f));
        const std::string path = folder / "out.obj";
        ASSERT_TRUE(model->writeOBJ(path.c_str()));
        const std::string written = filetest::readBytes(path);
        EXPECT_NE(written.find("v 1.500000 -2.250000 0.125000\n"), std::string::npos) << written;
        EXPECT_NE(written.find("f 1/1/1 2/1/1 3/1/1\nf 1//1 3//1 4//1\nf 1 2 4\n"), std::string::npos) << written;
        auto back = load(path);
        ASSERT_EQ(back->positions().getNumElements(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(back->positions().get(i), model->positions().get(i));
        ASSERT_EQ(back->faceList().getCount(), 3);
        int f = 0;
        for (const Face& face : back->faceList())
            EXPECT_EQ(values(face.vertexIndices), values(model->faceList().get(f++).vertexIndices));
    }
}

TEST_F(ObjModelTest, ResolutionWithoutManagerAndUnreadableFiles) {
    auto model = std::make_unique<ObjModel>(Str((folder / "missing.obj").c_str()));
    EXPECT_FALSE(model->Load());
    EXPECT_FALSE(errorOf(*model).empty());

    // Without a pipeline there is no material manager: the faces still load, but the material
    // group keeps a null material instead of the shared default, so callers have to allow for
    // null.
    pipeline.reset();
    ErrorLog errors;
    auto plain = objFromText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    EXPECT_EQ(plain->faceList().getCount(), 1);
    EXPECT_TRUE(errors.contains("undefined material asset manager"));
    EXPECT_EQ(plain->materialGroups().get(0)->material(), nullptr);
}

} // namespace
