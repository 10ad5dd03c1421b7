// Rays, blend shapes, edges and silhouettes of OBJ models.
#include "Collision.h"
#include "LogCapture.h"
#include "Material.h"
#include "ModelTestSupport.h"
#include "ObjTestSupport.h"
#include "Quaternion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

using ObjCollisionTest = ObjFixture;

// The ray runs along z from 5 to -5 at (0.1, 0.2) and pierces the cube at z 0.5 and z -0.5. The
// nearest hit is the upper one, at distance 5 - 0.5 = 4.5, and the query object carries back the
// face, model, group and material together with the point.
TEST_F(ObjCollisionTest, ARayGivesTheNearestFacePointAndDistance) {
    auto cube = objFromText(cubeObj());
    Collision query(Vector3D(0.1f, 0.2f, 5), Vector3D(0.1f, 0.2f, -5));
    ASSERT_TRUE(cube->intersectCollision(query));
    EXPECT_EQ(query.faceIndex, 1);
    EXPECT_EQ(query.model, cube.get());
    EXPECT_NEAR(query.hitPoint.z, 0.5f, 1e-5f);
    EXPECT_NEAR(query.hitPoint.x, 0.1f, 1e-5f);
    EXPECT_NEAR(query.distance, 4.5f, 1e-5f);
    EXPECT_EQ(query.hitNormal, Vector3D(0, 0, 1));
    EXPECT_EQ(query.faceGroupIndex, 0);
    ASSERT_TRUE(query.faceGroup);
    EXPECT_EQ(std::string(query.faceGroup->name().c_str()), "default");
    ASSERT_TRUE(query.material);
    // The plain segment query stops at the first face in order, the far one here.
    Vector3D hit;
    ASSERT_TRUE(cube->intersect(Vector3D(0.1f, 0.2f, 5), Vector3D(0.1f, 0.2f, -5), hit));
    EXPECT_NEAR(hit.z, -0.5f, 1e-5f);
    Collision miss(Vector3D(3, 3, 5), Vector3D(3, 3, -5));
    EXPECT_FALSE(cube->intersectCollision(miss));
    EXPECT_EQ(miss.faceIndex, -1);
}

TEST_F(ObjCollisionTest, WhichFacesCanBeHit) {
    struct Case {
        const char* name;
        std::string obj;
        float x, y;
        bool hit;
    };
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
    // The quad is split along its diagonal from (0, 0) to (1, 1), so (0.8, 0.2) and (0.2, 0.8)
    // land in different triangles. The point (0.001, 0.2) does lie inside its narrow triangle, as
    // 0.001 / 0.005 + 0.2 = 0.4 is below 1, yet an edge of length 0.005 rules the face out. The
    // pentagon gives no hit either, although (0.5, 0.5) is inside its outline.
    const Case cases[] = {{"quad, first triangle", quad, 0.8f, 0.2f, true},
                          {"quad, second triangle", quad, 0.2f, 0.8f, true},
                          {"outside the quad", quad, 1.2f, 0.5f, false},
                          {"short edge", "v 0 0 0\nv 0.005 0 0\nv 0 1 0\nf 1 2 3\n", 0.001f, 0.2f, false},
                          {"pentagon", "v 0 0 0\nv 1 0 0\nv 1.5 1 0\nv 0.5 2 0\nv -0.5 1 0\nf 1 2 3 4 5\n", 0.5f,
                           0.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture debug({Log::Debug});
        auto model = objFromText(c.obj);
        Collision query(Vector3D(c.x, c.y, 1), Vector3D(c.x, c.y, -1));
        EXPECT_EQ(model->intersectCollision(query), c.hit);
        if (std::string(c.name) == "pentagon") {
            EXPECT_TRUE(debug.contains("Collision failed on invalid face with 5 vertices"));
        }
    }
}

TEST_F(ObjCollisionTest, MaskGroupsAndCollisionMaterialsLetRaysThrough) {
    // Two parallel unit quads: face 0 at z 1, in the group whose name replaces %s, and face 1 at z
    // 0. The ray comes from above and meets face 0 first, so an answer of face 1 means that face 0
    // was let through.
    const std::string text = "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                             "g %s\nusemtl glass\nf 1 2 3 4\ng floor\nusemtl stone\nf 5 6 7 8\n";
    write("m.mtl", "newmtl glass\nnewmtl stone\n");
    auto build = [&](const char* top) {
        std::string obj = "mtllib m.mtl\n" + text;
        obj.replace(obj.find("%s"), 2, top);
        return load(write(std::string(top) + ".obj", obj));
    };
    const Vector3D from(0.5f, 0.5f, 5), to(0.5f, 0.5f, -5);
    {
        auto masked = build("top_mask");
        Collision nearest(from, to), limited(from, to);
        ASSERT_TRUE(masked->intersectCollision(nearest));
        EXPECT_EQ(nearest.faceIndex, 1);
        ASSERT_TRUE(masked->collide(limited, Vector3D(9, 9, 9)));
        EXPECT_EQ(limited.faceIndex, 1);
        Vector3D hit;
        ASSERT_TRUE(masked->intersect(from, to, hit));
        EXPECT_NEAR(hit.z, 0.0f, 1e-5f);
    }
    auto glass = build("top");
    ASSERT_TRUE(glass->materialForFace(0));
    // The flag set next belongs to a material, so the two faces need different ones; with a shared
    // material the floor would be let through as well.
    ASSERT_NE(glass->materialForFace(0), glass->materialForFace(1));
    glass->materialForFace(0)->setCollisionFlag(true);
    Collision nearest(from, to), limited(from, to), below(from, to);
    ASSERT_TRUE(glass->intersectCollision(nearest));
    EXPECT_EQ(nearest.faceIndex, 1) << "collision materials are transparent to the nearest hit";
    ASSERT_TRUE(glass->collide(limited, Vector3D(9, 9, 9)));
    EXPECT_EQ(limited.faceIndex, 0) << "but not to the limited query";
    // With the limit at 9 both quads count and the nearer one wins. At 0.5 the top hit, at z 1,
    // drops out and the floor hit, at z 0, remains.
    ASSERT_TRUE(glass->collide(below, Vector3D(9, 9, 0.5f)));
    EXPECT_EQ(below.faceIndex, 1) << "hits above the limit do not count";
}

// A sphere of radius 0.5 moves its centre from z 2 to z 0.2. It touches the floor when the centre
// is at z 0.5, which lies on that path. The second sweep ends at z 1, where the lowest point of
// the sphere is still 0.5 above the floor.
TEST_F(ObjCollisionTest, ASweptEllipsoidTouchesTheFirstFaceInItsWay) {
    auto floor = objFromText("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n");
    Collision sweep(Vector3D(0, 0, 2));
    sweep.target = Vector3D(0, 0, 0.2f);
    sweep.radii = Vector3D(0.5f, 0.5f, 0.5f);
    sweep.kind = 2;
    ASSERT_TRUE(floor->intersectEllipsoid(sweep));
    EXPECT_EQ(sweep.hitCount, 1);
    EXPECT_NEAR(sweep.contact.z, 0.0f, 1e-5f);
    Collision away(Vector3D(0, 0, 2));
    away.target = Vector3D(0, 0, 1);
    away.radii = Vector3D(0.5f, 0.5f, 0.5f);
    EXPECT_FALSE(floor->intersectEllipsoid(away));
}

class ObjBlendShapeTest : public ObjFixture {
protected:
    // The cube with every position moved by offset; its mtime set delta seconds from now.
    std::string shapeFile(const std::string& name, const Vector3D& offset, int delta = -100) {
        std::string text;
        // The corners have to come in cubeObj's vertex order, because shapes are compared with the
        // base vertex by vertex. In another order even a zero offset would produce changed
        // vertices.
        const float corners[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                     {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                     {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}};
        char line[128];
        for (const auto& c : corners) {
            // Seven decimals carry the smallest offset used here, 4e-6, into the text: -0.5 is
            // written as -0.4999960.
            std::snprintf(line, sizeof(line), "v %.7f %.7f %.7f\n", c[0] + offset.x, c[1] + offset.y, c[2] + offset.z);
            text += line;
        }
        text += cubeObj().substr(cubeObj().find("f "));
        const std::string path = write(name, text);
        age(path, delta);
        return path;
    }
    static void age(const std::string& path, int seconds) {
        // Setting the time directly decides which of two files is newer without waiting and
        // without depending on the resolution of file times.
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(seconds));
    }
};

// Slot 0 is the "Neutral" shape, so the first loaded shape gets index 1. Its offset of 1 at weight
// 0.5 lifts each vertex by 0.5, which takes the top face from z 0.5 to z 1.0.
TEST_F(ObjBlendShapeTest, AWeightMovesVerticesAndRaysFollow) {
    auto base = objFromText(cubeObj());
    ASSERT_TRUE(base->loadBlendShape(Str(shapeFile("up.obj", Vector3D(0, 0, 1)).c_str()), Str("up")));
    ASSERT_EQ(base->blendShapeCount(), 2);
    EXPECT_EQ(std::string(base->blendShapeName(0).c_str()), "Neutral");
    auto* up = static_cast<ObjModel*>(base->blendShapes().get(1));
    EXPECT_EQ(up->changedVertices().getNumElements(), 8);
    EXPECT_NEAR(up->shapeDeltas().get(0).z, 1.0f, 1e-6f);

    base->setBlendShapeWeight(1, 0.5f);
    const Array<Vertex>& v = base->Model::vertexArray();
    for (int i = 0; i < v.getNumElements(); ++i)
        EXPECT_NEAR(v.get(i).position.z - base->restVertices().get(i).position.z, 0.5f, 1e-5f);
    // A weight change marks the model as needing an update and the collision query clears the
    // mark, so a ray sees the new positions without a separate update call before it.
    EXPECT_TRUE(base->needsUpdate());
    Collision query(Vector3D(0, 0, 5), Vector3D(0, 0, -5));
    ASSERT_TRUE(base->intersectCollision(query));
    EXPECT_NEAR(query.hitPoint.z, 1.0f, 1e-5f) << "the ray sees the moved top face";
    EXPECT_FALSE(base->needsUpdate());

    // Shape 1 is not set back to 0 here; full weight on the neutral shape is enough to return the
    // top face to z 0.5.
    base->setBlendShapeWeight(0, 1.0f);
    Collision again(Vector3D(0, 0, 5), Vector3D(0, 0, -5));
    ASSERT_TRUE(base->intersectCollision(again));
    EXPECT_NEAR(again.hitPoint.z, 0.5f, 1e-5f) << "the neutral shape restores the base";
}

TEST_F(ObjBlendShapeTest, ChangedPositionsAndTexelLists) {
    auto base = objFromText(cubeObj());
    ASSERT_TRUE(base->loadBlendShape(Str(shapeFile("same.obj", Vector3D()).c_str()), Str("same")));
    // A move of 4e-6 is too small to count as a change, so the list of changed vertices stays
    // empty, as it does for the identical shape.
    ASSERT_TRUE(base->loadBlendShape(Str(shapeFile("tiny.obj", Vector3D(4e-6f, 0, 0)).c_str()), Str("tiny")));
    ASSERT_EQ(base->blendShapeCount(), 3);
    for (int k = 1; k < 3; ++k)
        EXPECT_EQ(static_cast<ObjModel*>(base->blendShapes().get(k))->changedVertices().getNumElements(), 0);
    EXPECT_EQ(static_cast<ObjModel*>(base->blendShapes().get(1))->shapeDeltas().get(3), Vector3D());
    ErrorLog errors;
    // With three shapes the valid indices are 0 to 2. An index outside them logs an error and
    // falls back to the base list; comparing addresses shows that it is the very same list, while
    // shape 1 has its own.
    EXPECT_EQ(&base->texelList(-1), &base->texelList());
    EXPECT_TRUE(errors.contains("texelList(shapeIndex -1) is out of range max val = 2"));
    EXPECT_NE(&base->texelList(1), &base->texelList());
}

TEST_F(ObjBlendShapeTest, TheCacheIsReadWhenFreshAndRebuiltWhenStaleOrDamaged) {
    auto base = objFromText(cubeObj());
    // The shape file is dated 100 seconds back, so the cache written by the first load is newer
    // and counts as fresh at the second.
    const std::string obj = shapeFile("up.obj", Vector3D(0, 0, 1));
    const std::string cache = folder / "up.bin";
    LogCapture log({Log::Info, Log::Warning, Log::Error});
    ASSERT_TRUE(base->loadBlendShape(Str(obj.c_str()), Str("a")));
    EXPECT_TRUE(log.contains("saving blenshape bin file " + cache));
    ASSERT_TRUE(std::filesystem::exists(cache));

    // The captured lines are emptied before each further load; otherwise a message such as
    // "saving" from an earlier step would satisfy a later check.
    LogCapture::lines().clear();
    ASSERT_TRUE(base->loadBlendShape(Str(obj.c_str()), Str("b")));
    EXPECT_TRUE(log.contains("loading blenshape bin file " + cache));
    EXPECT_FALSE(log.contains("loading blenshape obj file"));
    EXPECT_NEAR(static_cast<ObjModel*>(base->blendShapes().get(2))->shapeDeltas().get(0).z, 1.0f, 1e-6f);

    // A touched shape file: the cache is older and is rebuilt from the new shape.
    shapeFile("up.obj", Vector3D(0, 0, 2), 100);
    LogCapture::lines().clear();
    ASSERT_TRUE(base->loadBlendShape(Str(obj.c_str()), Str("c")));
    EXPECT_TRUE(log.contains("stale blendshape bin file"));
    EXPECT_TRUE(log.contains("saving blenshape bin file"));
    EXPECT_NEAR(static_cast<ObjModel*>(base->blendShapes().get(3))->shapeDeltas().get(0).z, 2.0f, 1e-6f);

    // A damaged cache newer than its shape: reported and replaced.
    filetest::writeBytes(cache, "KOMB broken");
    // The shape is stamped 100 seconds ahead, so the cache needs a later time still, here 200, to
    // pass the age check and be turned down for its content.
    age(cache, 200);
    LogCapture::lines().clear();
    ASSERT_TRUE(base->loadBlendShape(Str(obj.c_str()), Str("d")));
    EXPECT_TRUE(log.contains("invalid bin file " + cache));
    ObjModel reread;
    EXPECT_TRUE(reread.loadBin(Str(cache.c_str()))) << "the cache was rebuilt";

    LogCapture::lines().clear();
    EXPECT_FALSE(base->loadBlendShape(Str((folder / "none.obj").c_str()), Str("e")));
    EXPECT_NE(errorOf(*base).find("Unable to load object"), std::string::npos);
    // Neutral, a, b, c and d make five; the failed load of e adds no entry.
    EXPECT_EQ(base->blendShapeCount(), 5);
}

class ObjEdgeTest : public CurrentDeviceTest<SceneRecordingDevice> {};

// The lit truth from the moved model's own corners: the light in front of the face.
bool litTruth(ObjModel& model, const Face& face, const Matrix4D& m, const Vector3D& light) {
    const Vector3D* p = model.positions().getData();
    const Vector3D a = m.transformPoint(p[face.vertexIndices.get(0)]);
    const Vector3D b = m.transformPoint(p[face.vertexIndices.get(1)]);
    const Vector3D c = m.transformPoint(p[face.vertexIndices.get(2)]);
    Vector3D n = (b - a).cross(c - a);
    n.normalize();
    // The corners are moved by m before the normal is taken, so no separate transform of normals
    // is needed. With n at unit length the dot product is the light's distance from the face's
    // plane: for a light at (5, 0, 0) the face at x 0.5 gives 4.5 and is lit, the face at y 0.5
    // gives -0.5 and is not.
    return n.dot(light - a) > 0.01f;
}

TEST_F(ObjEdgeTest, SilhouettesMatchTheLitFacesForAxisLightsAndAMovedTiltedCube) {
    auto cube = objFromText(cubeObj());
    Matrix4D tilted;
    Quaternion::fromAxisAngle(Vector3D(1, 1, 0.3f), 35.0).toMatrix(tilted);
    tilted.m[12] = 3;
    tilted.m[13] = 1;
    tilted.m[14] = -2;
    struct Case {
        Vector3D light;
        Matrix4D matrix;
        int silhouetteEdges;
    };
    // A light on an axis reaches one face, whose 4 edges form the silhouette. From (4, 4, 4) three
    // faces are lit; they have 9 edges, 3 of them between two lit faces, which leaves 6. A count
    // of -1 means that no number is fixed and the edges are checked against litTruth alone.
    const Case cases[] = {{{5, 0, 0}, Matrix4D(), 4},  {{0, -5, 0}, Matrix4D(), 4}, {{0, 0, 5}, Matrix4D(), 4},
                          {{4, 4, 4}, Matrix4D(), 6},  {{6, 4, 5}, tilted, -1},     {{3, 1, -6}, tilted, -1},
                          {{-2, 5, -2}, tilted, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.light.x << " " << c.light.y << " " << c.light.z);
        cube->computeSilhouette(c.light, c.matrix);
        std::vector<bool> truth;
        for (const Face& face : cube->faceList()) {
            truth.push_back(litTruth(*cube, face, c.matrix, c.light));
            EXPECT_EQ(face.lit() != 0, truth.back());
        }
        int silhouette = 0;
        for (int e = 0; e < cube->edgeArray().getNumElements(); ++e) {
            const Edge& edge = cube->edgeArray().get(e);
            // An edge belongs to the silhouette when one neighbour is lit and the other is not.
            // Indexing with faces[1] relies on the cube being closed, since a border edge holds -1
            // there.
            const bool expected = truth[size_t(edge.faces[0])] != truth[size_t(edge.faces[1])];
            EXPECT_EQ(edge.flag, expected ? 1 : 255);
            silhouette += expected;
        }
        if (c.silhouetteEdges >= 0) {
            EXPECT_EQ(silhouette, c.silhouetteEdges);
        }
        device->calls.clear();
        // No light is passed here: the lines follow the edge flags left by computeSilhouette,
        // which therefore has to run first.
        cube->renderSilhouette(Color(1, 0, 0, 1));
        EXPECT_EQ(int(device->named("DrawLine").size()), silhouette);
        device->calls.clear();
        cube->renderShadowVolume(c.light, Color(0, 0, 0, 1));
        // Each silhouette edge is extruded into a side of four vertices, so 4 edges give 16.
        EXPECT_EQ(int(device->named("geometryVertex").size()), 4 * silhouette);
    }
}

TEST_F(ObjEdgeTest, OpenBordersAndEdgesSharedByThreeFaces) {
    auto quad = objFromText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    ASSERT_EQ(quad->edgeArray().getNumElements(), 4);
    for (int e = 0; e < 4; ++e)
        EXPECT_EQ(quad->edgeArray().get(e).faces[1], -1);
    quad->renderOpenEdges();
    EXPECT_EQ(device->named("DrawLine").size(), 4u);
    // The face is lit and its four edges have no neighbour, yet such borders add no sides to the
    // shadow volume.
    quad->computeSilhouette(Vector3D(0, 0, 5), Matrix4D());
    device->calls.clear();
    quad->renderShadowVolume(Vector3D(0, 0, 5), Color(0, 0, 0, 1));
    EXPECT_TRUE(device->named("geometryVertex").empty());

    ErrorLog warnings;
    // The three triangles share the edge between vertices 1 and 2, and all run along it in the
    // same direction. An edge has room for two faces, so one of the three is lost from it, and the
    // direction is reported while loading.
    auto fin = objFromText("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nv 0 -1 0\nf 1 2 3\nf 1 2 4\nf 1 2 5\n");
    const Edge& shared = fin->edgeArray().get(fin->faceList().get(0).edgeIndices.get(0));
    EXPECT_EQ(shared.faces[0], 0);
    EXPECT_EQ(shared.faces[1], 2) << "the last face replaces the second";
    EXPECT_TRUE(warnings.contains("invalid direction (-1) for edgeIndex 1 for face 1"));
}

TEST_F(ObjEdgeTest, TheStencilShadowRunsItsPassesInOrder) {
    auto cube = objFromText(cubeObj());
    cube->computeSilhouette(Vector3D(0, 0, 5), Matrix4D());
    device->calls.clear();
    cube->renderShadow(Vector3D(0, 0, 5), Color(0, 0, 0, 1));
    std::vector<std::string> names;
    for (const std::string& name : device->names())
        if (name != "geometryVertex" && name != "setColor")
            names.push_back(name);
    // The volume is drawn once per winding, incrementing and then decrementing the stencil,
    // between two changes of the colour mask; the screen quad follows, so it can use the finished
    // counts. The comparison covers names and their order, not arguments.
    const std::vector<std::string> expected = {
        "clearStencilBuffer", "pushShadowAttrib", "setColorMask", "disableLighting", "disableDepthBuffer",
        "enableCulling", "enableStencil", "setPolygonCCW", "setStencilIncr", "geometryBegin", "geometryEnd",
        "setPolygonCW", "setStencilDecr", "geometryBegin", "geometryEnd", "setPolygonCCW", "setColorMask",
        "enableBlendAlpha", "setStencilReplace", "setPolygonCCW", "DrawScreenQuad", "enableDepthBuffer",
        "enableCulling", "disableStencil", "popShadowAttrib"};
    EXPECT_EQ(names, expected);
}

} // namespace
