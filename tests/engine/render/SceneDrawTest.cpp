// Scenes drawn by the OpenGL device into the test's frame buffer: the default scene's grid
// and light, selection-buffer picking and stencil shadows.
#include "Camera.h"
#include "GLEntryPoints.h"
#include "GLTestSupport.h"
#include "Light.h"
#include "ObjTestSupport.h"
#include "SceneCamera.h"
#include "SceneFrame.h"
#include "SceneGraph.h"
#include "SceneLight.h"
#include "SceneModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

// Draws into a square of 128 by 128 pixels and reads it back. The window points used below, such
// as the centre at 64, 64, and the cameras' 128 by 128 size depend on targetSide.
class SceneDrawTest : public GLDeviceTest {
protected:
    int targetSide() const override { return 128; }

    void SetUp() override {
        GLDeviceTest::SetUp();
        // The current graph is global, so one left by an earlier test must not be current while
        // this test builds its own.
        SceneGraph::setCurrent(nullptr);
    }
    void TearDown() override {
        SceneGraph::setCurrent(nullptr);
        GLDeviceTest::TearDown();
    }

    // One frame as the viewport runs it.
    // The frames' world matrices follow their local ones one frame later, so tests draw twice.
    void frame(SceneGraph& graph, const Color& background = Color(0, 0, 0, 1)) {
        // The order matters: the frame is set before anything is drawn, preRender turns the lights
        // on, render draws under them and postRender turns them off again.
        device->clear(background);
        graph.setFrame(0);
        graph.preRender();
        graph.render();
        graph.postRender();
    }

    std::vector<unsigned char> image() {
        const int n = targetSide();
        // Four bytes per pixel, 65536 in all. OpenGL returns the bottom row first, which matches
        // window coordinates with y going up, so no row is flipped.
        std::vector<unsigned char> pixels(size_t(n * n * 4));
        glReadPixels(0, 0, n, n, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Red of the pixel under a window point, 0..255.
    int redAt(const std::vector<unsigned char>& pixels, const Vector3D& window) {
        const int n = targetSide();
        // Cuts to whole pixels and clamps, so a point off the image reads an edge pixel and not
        // memory past the end. The point (64.7, 10.2) reads byte (10 × 128 + 64) × 4 = 5376.
        const int x = std::clamp(int(window.x), 0, n - 1), y = std::clamp(int(window.y), 0, n - 1);
        return pixels[size_t((y * n + x) * 4)];
    }

    // The brightest red around a window point: lines one pixel wide may land beside it.
    int brightestAround(const std::vector<unsigned char>& pixels, const Vector3D& window) {
        int best = 0;
        // Looks at the point and its eight neighbours.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                best = std::max(best, redAt(pixels, window + Vector3D(float(dx), float(dy), 0)));
        return best;
    }
};

} // namespace

TEST_F(SceneDrawTest, DefaultSceneDrawsTheGridAndLightsItsLightBetweenPasses) {
    std::unique_ptr<SceneGraph> graph(createDefaultScene());
    frame(*graph);
    const std::vector<unsigned char> pixels = image();
    // The same camera the frame was drawn with, so its projected points can be looked up directly
    // in the image.
    Camera& camera = *graph->currentCamera()->camera();
    for (int k = -3; k <= 3; ++k) {
        const std::string at = std::to_string(k);
        // A point with z 5.5 touches only the line x = k, as it lies halfway between two cross
        // lines. In the same way (k + 0.5, 5) touches only the line z = 5, and (k + 0.5, 5.5) is
        // the middle of a cell and must stay dark.
        EXPECT_GT(brightestAround(pixels, camera.project(Vector3D(float(k), 0, 5.5f))), 25) << "line x = " << at;
        EXPECT_GT(brightestAround(pixels, camera.project(Vector3D(k + 0.5f, 0, 5))), 25) << "line z = 5 at " << at;
        EXPECT_LT(redAt(pixels, camera.project(Vector3D(k + 0.5f, 0, 5.5f))), 8) << "between lines at " << at;
        EXPECT_LT(redAt(pixels, camera.project(Vector3D(k + 0.5f, 0, 3.5f))), 8) << "between lines at " << at;
    }

    // The passes are run by hand here, because the light can only be looked at while it is on,
    // between preRender and postRender.
    graph->preRender();
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    GLfloat position[4] = {0, 0, 0, 0};
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    // OpenGL stores a light's position in eye space, so the world position has to go through the
    // view matrix before comparing.
    const Vector3D expected = camera.view.transformPoint(Vector3D(10, 50, 3000));
    EXPECT_NEAR(position[0], expected.x, 0.05f);
    EXPECT_NEAR(position[1], expected.y, 0.05f);
    EXPECT_NEAR(position[2], expected.z, 0.05f);
    EXPECT_FLOAT_EQ(position[3], 1.0f);
    graph->render();
    graph->postRender();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

TEST_F(SceneDrawTest, SelectionBufferPicksTheNearerOfOverlappingQuads) {
    std::unique_ptr<ObjModel> quad(objFromText("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n"));
    // Both orders of children are tried, so a pick that just took the first or last quad drawn
    // would fail one round.
    for (const bool nearFirst : {true, false}) {
        SceneGraph graph("g");
        Camera record({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 128, 128, 45, 1, 100, true);
        new SceneCamera("cam", &graph, &record);
        auto* nearFrame = new SceneFrame("near frame", nullptr);
        // The quads are two units wide, so they cover x -0.7 to 1.3 and -1.3 to 0.7. Both lie
        // under the centre of the view, and only depth can decide between them.
        nearFrame->setPosition(0.3f, 0, 2);
        auto* farFrame = new SceneFrame("far frame", nullptr);
        farFrame->setPosition(-0.3f, 0, -2);
        for (SceneFrame* f : nearFirst ? std::vector<SceneFrame*>{nearFrame, farFrame}
                                       : std::vector<SceneFrame*>{farFrame, nearFrame})
            graph.addChild(f);
        auto* nearNode = new SceneModel("near", nearFrame, quad.get(), false);
        auto* farNode = new SceneModel("far", farFrame, quad.get(), false);
        nearNode->setSelectable(true);
        farNode->setSelectable(true);
        // The second frame is needed before picking: after the first one the world matrices do not
        // yet hold the positions set above.
        frame(graph);
        frame(graph);
        EXPECT_EQ(graph.select(64, 64, 4, 4, &record), nearNode) << (nearFirst ? "near first" : "far first");
        EXPECT_EQ(graph.select(2, 2, 2, 2, &record), nullptr) << "nothing in the corner";
        // Selecting and switching materials off are global states; if either stayed on, later
        // drawing would be affected.
        EXPECT_FALSE(SceneNode::selecting());
        EXPECT_FALSE(Material::materialsOff());
    }
}

namespace {

// A floor at y 0, a cube above it and a light over both, all under one frame moved by offset;
// the camera moved by the same offset.
struct ShadowScene {
    // The offset is added to the camera's eye and its target alike, so the direction of view stays
    // the same and the image should not depend on the offset.
    ShadowScene(ObjModel* floor, ObjModel* cube, const Vector3D& offset, int flag)
        : graph("shadow"), record(Vector3D(0, 12, 12) + offset, offset, {0, 1, 0}, 128, 128, 45, 1, 100, true) {
        new SceneCamera("cam", &graph, &record);
        auto* world = new SceneFrame("world", &graph);
        // The floor, the cube and the light all hang below this frame, so one position moves the
        // whole scene.
        world->setPosition(offset);
        // The floor comes first: a frame's modelview stays loaded for the siblings after it.
        new SceneModel("floor", world, floor, false);
        auto* lift = new SceneFrame("lift", world);
        // Puts the cube between y 1.5 and 2.5, clear of the floor. The light's height of 20 below
        // and this top face give the shadow size the test works out.
        lift->setPosition(0, 2, 0);
        auto* node = new SceneModel("cube", lift, cube, false);
        // Picks the kind of shadow to draw; only the cube gets the flag, not the floor.
        node->renderFlags().setBit(flag);
        auto* lightFrame = new SceneFrame("light frame", world);
        lightFrame->setPosition(0, 20, 0);
        new SceneLight("lamp", lightFrame, new Light(0, Color(1, 1, 1, 1), Color(1, 1, 1, 1), Color()));
    }

    SceneGraph graph;
    Camera record;
};

} // namespace

TEST_F(SceneDrawTest, StencilShadowsFallInsideTheOutlineAndMoveWithTheScene) {
    // The pipeline and the folder must both be there before the models load their files and must
    // outlive those loads.
    auto pipeline = buildCorePipeline();
    filetest::TempFolder folder;
    // The floor is white, so its red channel is high where it is lit and drops in the shadow,
    // which is all redAt looks at.
    filetest::writeBytes(folder / "paint.mtl", "newmtl white\nillum 0\nKd 1 1 1\nKa 1 1 1\n"
                                               "newmtl red\nillum 0\nKd 1 0 0\nKa 1 0 0\n");
    filetest::writeBytes(folder / "floor.obj", "mtllib paint.mtl\nusemtl white\n"
                                               "v -5 0 5\nv 5 0 5\nv 5 0 -5\nv -5 0 -5\nf 1 2 3 4\n");
    filetest::writeBytes(folder / "cube.obj", cubeObj("mtllib paint.mtl\nusemtl red\n"));
    ObjModel floorModel(Str((folder / "floor.obj").c_str()));
    ObjModel cubeModel(Str((folder / "cube.obj").c_str()));
    ASSERT_TRUE(floorModel.Load());
    ASSERT_TRUE(cubeModel.Load());
    ObjModel* floor = &floorModel;
    ObjModel* cube = &cubeModel;
    // With lighting off the lit floor keeps its plain colour, and the thresholds below need not
    // allow for shading by angle.
    device->disableLighting();
    device->enableDepthTest();
    const Color grey(0.3f, 0.3f, 0.3f, 1);
    // Both shadow kinds must give the same image after a move, but only the silhouette kind is
    // also checked point by point.
    for (const int flag : {int(SceneModel::Silhouette), int(SceneModel::ShadowVolume)}) {
        const std::string what = "flag " + std::to_string(flag);
        std::vector<unsigned char> still;
        {
            ShadowScene scene(floor, cube, Vector3D(), flag);
            // The device is shared by all the scenes here, so the colour is set again before each
            // one.
            device->setColor(Color(1, 1, 1, 1));
            frame(scene.graph, grey);
            frame(scene.graph, grey);
            still = image();
            if (flag == SceneModel::Silhouette) {
                // The top face at y 2.5 under a light at y 20 throws a square of half-size
                // 0.5 × 20 / 17.5 on the floor.
                const float half = 0.5f * 20.0f / 17.5f;
                // The half-size is about 0.571, so x of -0.4, 0 and 0.4 with z 0.2 or 0.4 are in
                // shadow and the other fifteen points are lit. All have z above 0 so the cube does
                // not hide them: the camera's line to (0, 0, 0.2) is at z 1.675 or more where it
                // passes the cube's height, in front of the face at z 0.5.
                for (float x : {-1.5f, -1.0f, -0.4f, 0.0f, 0.4f, 1.0f, 1.5f})
                    for (float z : {0.2f, 0.4f, 1.0f}) {
                        const bool inside = std::abs(x) < half && z < half;
                        const int red = redAt(still, scene.record.project(Vector3D(x, 0, z)));
                        const std::string where = "(" + std::to_string(x) + ", " + std::to_string(z) + ")";
                        if (inside)
                            EXPECT_LT(red, 170) << "shadowed " << where;
                        else
                            EXPECT_GT(red, 220) << "lit floor " << where;
                    }
            }
        }
        // The camera moves along, so a shadow worked out without the world frame would land
        // elsewhere in the picture and show up as differing bytes.
        ShadowScene moved(floor, cube, Vector3D(3, 0, -2), flag);
        device->setColor(Color(1, 1, 1, 1));
        frame(moved.graph, grey);
        frame(moved.graph, grey);
        const std::vector<unsigned char> shifted = image();
        int differing = 0;
        // Counts colour bytes, not pixels, that are more than 8 levels apart. The limit of 8 bytes
        // out of 65536 leaves room for two whole pixels of rounding at the edges.
        for (size_t i = 0; i < still.size(); ++i)
            differing += std::abs(int(still[i]) - int(shifted[i])) > 8 ? 1 : 0;
        EXPECT_LE(differing, 8) << what << ": the same image after one frame translation";
    }
}
