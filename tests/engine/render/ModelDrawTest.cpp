/*
 * Draws models through a GL device and judges the resulting pixels. One test renders a shape,
 * saves and loads it, and compares the two images; the other renders a quad's shadow over white
 * and probes single pixels. Both check glGetError after drawing, so a rejected GL call fails the
 * test even if the picture looks right.
 */
#include "File.h"
#include "GLTestSupport.h"
#include "GeometryIndexed.h"
#include "Material.h"
#include "Model.h"
#include "QuadModel.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class ModelDrawTest : public GLDeviceTest {
protected:
    // The red channel of the whole target after drawing the model on black.
    std::vector<unsigned char> drawAndRead(Model& model) {
        // View, clear colour, texturing and lighting are set anew on each call, so two images
        // differ only if the models draw differently.
        device->CameraView2D();
        device->clear(Color(0, 0, 0, 1));
        device->disableTexture();
        device->disableLighting();
        model.render();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::unique_ptr<Texture> copy(device->copyPixels(0, 0, side, side));
        const unsigned char* p = copy->data()->pixels();
        std::vector<unsigned char> red;
        // Steps by the channel count and keeps the first byte: with 4 channels, pixel 10 is read
        // at byte 40.
        for (int k = 0; k < side * side; ++k)
            red.push_back(p[k * copy->data()->channels()]);
        return red;
    }
    brantel::test::TempHome home;
};

TEST_F(ModelDrawTest, PlainAndIndexedGeometryDrawTheSameImageAfterARoundTrip) {
    for (bool indexed : {false, true}) {
        Model model(0, "shape");
        const Vector3D corners[4] = {{8, 8, 0}, {56, 12, 0}, {10, 50, 0}, {40, 40, 0}};
        for (const Vector3D& p : corners) {
            Vertex v;
            v.position = p;
            model.vertexArray().append(v);
        }
        Material red("red");
        red.setLighted(false);
        red.setDiffuse(1, 0, 0, 1);
        model.setMaterial(&red, false);
        model.compile(RasterPipeline(6), indexed, 1);
        const std::vector<unsigned char> before = drawAndRead(model);
        int lit = 0;
        // The background is 0 and the material pure red, so this counts covered pixels. Without
        // the minimum, two blank images would pass the comparison below.
        for (unsigned char r : before)
            lit += r == 255;
        EXPECT_GT(lit, 500) << indexed;

        const std::string path = home.path().toStdString() + "/shape.kmb";
        File out(path.c_str());
        ASSERT_TRUE(model.saveBin(out));
        Model back(0, "back");
        File in(path.c_str());
        ASSERT_TRUE(back.loadBin(in)) << back.errorText().c_str();
        ASSERT_EQ(back.geometries().getCount(), 1);
        EXPECT_EQ(back.geometries().get(0)->isIndexed(), indexed);
        back.geometries().get(0)->material()->setLighted(false);
        // Whole images are compared, so a lost vertex, a wrong attribute offset or a changed
        // colour all show up.
        EXPECT_EQ(drawAndRead(back), before) << "indexed " << indexed;
    }
}

TEST_F(ModelDrawTest, QuadShadowLeavesAWhiteClearWhite) {
    Material plain("plain");
    QuadModel quad(Vector2D(0, 0), Vector2D(1, 1), Vector2D(1, 1), &plain);
    device->CameraView2D();
    device->clear(Color(1, 1, 1, 1));
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    quad.computeSilhouette(Matrix4D());
    quad.renderShadow(Vector3D(0, 0, 10), Color(0, 0, 0, 0.5f));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Half-transparent black blended over white would leave grey, so a sample that is still white
    // had no shadow blended on it. The points lie near the edges and towards the middle.
    for (int y : {1, 20, 40, 62})
        for (int x : {1, 31, 62})
            expectColour(probe(x, y), Color(1, 1, 1, 1), "pixel " + std::to_string(x) + "," + std::to_string(y));
}

} // namespace
