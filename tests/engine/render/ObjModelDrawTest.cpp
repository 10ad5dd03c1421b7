// OBJ models drawn by the OpenGL device into the test's frame buffer, read back pixel by pixel.
#include "CorePipeline.h"
#include "FileTestSupport.h"
#include "GLTestSupport.h"
#include "ImageFiles.h"
#include "ObjModel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class ObjModelDrawTest : public GLDeviceTest {
protected:
    void SetUp() override {
        GLDeviceTest::SetUp();
        pipeline = buildCorePipeline();
    }
    // Mirrors SetUp: the pipeline goes first, while the device it was built after still exists.
    void TearDown() override {
        pipeline.reset();
        GLDeviceTest::TearDown();
    }

    // World x, y in [-extent, extent] fill the 64 x 64 target; z from 10 (near) to -10.
    void orthoView(float extent) {
        // loadIdentity and ortho act on whichever matrix is current, so the projection has to be
        // selected first. The function leaves the model-view matrix current, ready for drawing.
        device->setCurrentMatrix(GraphicsDevice::Projection);
        device->loadIdentity();
        device->ortho(-extent, extent, -extent, extent, -10, 10);
        device->setCurrentMatrix(GraphicsDevice::ModelView);
        device->loadIdentity();
    }
    // The pixel that world x, y land on.
    static int pixel(float world, float extent) { return int((world + extent) / (2 * extent) * side); }

    // Returns the full path, while the files refer to each other by bare name; that works because
    // they all land in the same folder.
    std::string write(const std::string& name, const std::string& text) {
        filetest::writeBytes(folder / name, text);
        return folder / name;
    }

    filetest::TempFolder folder;
    std::unique_ptr<AssetPipeline> pipeline;
};

TEST_F(ObjModelDrawTest, EachQuadrantOfTheTextureLandsWhereItsCoordinatesPutIt) {
    // 16 x 16, as an image is seen: red top left, green top right, blue bottom left, white
    // bottom right.
    PngImage image;
    image.width = image.height = 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Red is on at top left and bottom right, green at top right and bottom right, and
            // blue in the whole bottom half. Bottom right therefore has all three and is white.
            // Samples go in row by row from the top, three per pixel.
            const bool top = y < 8, left = x < 8;
            const int rgb[3] = {top && left ? 255 : (!top && !left ? 255 : 0), top && !left ? 255 : (!top && !left ? 255 : 0),
                                !top ? 255 : 0};
            for (int c : rgb)
                image.samples.push_back(std::uint16_t(c));
        }
    const std::vector<unsigned char> png = encodePng(image);
    write("four.png", std::string(png.begin(), png.end()));
    // A white diffuse colour leaves the texture's own colours unchanged, so the probes can compare
    // with pure red, green, blue and white.
    write("quad.mtl", "newmtl paint\nillum 0\nKd 1 1 1\nKa 1 1 1\nmap_Kd four.png\n");
    ObjModel model(Str(write("quad.obj", "mtllib quad.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl paint\nf 1/1 2/2 3/3 4/4\n")
                           .c_str()));
    ASSERT_TRUE(model.Load()) << model.errorText().c_str();
    // With an extent of 1 the quad from -1 to 1 fills the whole target.
    orthoView(1);
    // Grey matches none of the four expected colours, so a quad that was never drawn cannot pass.
    device->clear(Color(0.5f, 0.5f, 0.5f, 1));
    device->disableLighting();
    model.render();
    // Texture coordinate (0, 0) is the image's bottom-left corner.
    struct Probe {
        int x, y;
        Color colour;
        const char* what;
    };
    // Probes sit in the middle of each 32-pixel quadrant. Their y counts from the bottom, so y =
    // 48 is the upper half of the picture.
    const Probe probes[] = {{16, 48, Color(1, 0, 0, 1), "top left red"},
                            {48, 48, Color(0, 1, 0, 1), "top right green"},
                            {16, 16, Color(0, 0, 1, 1), "bottom left blue"},
                            {48, 16, Color(1, 1, 1, 1), "bottom right white"}};
    for (const Probe& p : probes)
        expectColour(probe(p.x, p.y), p.colour, p.what, 8.0f / 255.0f);
}

// The segment from a floor point to the light meets the box: the point lies in its shadow.
bool shadowed(const Vector3D& point, const Vector3D& light, float half) {
    // Clips the segment against the three pairs of box planes, with t = 0 at the point and t = 1
    // at the light; what is left of [t0, t1] lies inside the box. For the floor point (0, 0, -1.5)
    // and the light (-1.2, 0.6, 5), x leaves 0 to 0.417, y changes nothing and z narrows it to
    // 0.154 to 0.308, so the point is in shadow.
    float t0 = 0.0f, t1 = 1.0f;
    const float p[3] = {point.x, point.y, point.z}, l[3] = {light.x, light.y, light.z};
    for (int axis = 0; axis < 3; ++axis) {
        const float d = l[axis] - p[axis];
        // The segment runs parallel to this pair of planes. Dividing by d would give infinities or
        // NaN, so the point's own coordinate decides.
        if (std::fabs(d) < 1e-9f) {
            if (p[axis] < -half || p[axis] > half)
                return false;
            continue;
        }
        float a = (-half - p[axis]) / d, b = (half - p[axis]) / d;
        // A negative direction meets the far plane first; t0 and t1 need entry before exit.
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return false;
    }
    return true;
}

TEST_F(ObjModelDrawTest, ACubesStencilShadowDarkensTheFloorInsideItsOutlineOnly) {
    ObjModel cube(Str("cube.obj"));
    {
        std::string text =
            "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\n"
            "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
            "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 3 4 8 7\nf 2 3 7 6\nf 1 5 8 4\n";
        // The copy includes the terminating zero, but the size given to FileData leaves it out.
        char* copy = static_cast<char*>(std::malloc(text.size() + 1));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        FileData data(Str("cube.obj"), int(text.size()), copy, true);
        ASSERT_TRUE(cube.readOBJ(data));
    }
    const float extent = 2.0f, floorZ = -1.5f;
    // The light stands to one side, so the shadow slides out from under the cube. Seen from here
    // the top corner at x = 0.5 lands near x = 1.26 on the floor, well outside the cube's outline
    // and inside the view of 2.
    const Vector3D light(-1.2f, 0.6f, 5.0f);
    orthoView(extent);
    device->clear(Color(1, 1, 1, 1));
    // Depth testing and writing must be on before the floor and cube are drawn, because the shadow
    // passes are decided against the depth they leave.
    device->enableDepthTest();
    device->enableDepthBuffer();
    // The floor, then the cube in grey: both write depth.
    device->setColor(Color(1, 1, 1, 1));
    device->geometryBegin(RasterPipeline(8));
    for (const Vector3D& v : {Vector3D(-3, -3, floorZ), Vector3D(3, -3, floorZ), Vector3D(3, 3, floorZ),
                              Vector3D(-3, 3, floorZ)})
        device->geometryVertex(v);
    device->geometryEnd();
    device->setColor(Color(0.3f, 0.3f, 0.8f, 1));
    device->geometryBegin(RasterPipeline(8));
    for (const Face& face : cube.faceList())
        for (int k = 0; k < 4; ++k)
            device->geometryVertex(cube.positions().get(face.vertexIndices.get(k)));
    device->geometryEnd();

    // The silhouette must be found first and for the same light, as the shadow volume is built
    // from it.
    cube.computeSilhouette(light, Matrix4D());
    cube.renderShadow(light, Color(0, 0, 0, 1));

    int dark = 0, lit = 0;
    const float pixelSize = 2 * extent / side;
    // Looks at every fourth pixel in both directions, 16 x 16 samples of the 64 x 64 target.
    for (int py = 2; py < side; py += 4)
        for (int px = 2; px < side; px += 4) {
            // The half moves to the pixel's centre: px = 2 gives x = -2 + 2.5 * 0.0625 = -1.84375.
            const float x = -extent + (px + 0.5f) * pixelSize, y = -extent + (py + 0.5f) * pixelSize;
            // The cube itself covers these; the floor is seen elsewhere.
            if (std::fabs(x) < 0.5f + pixelSize && std::fabs(y) < 0.5f + pixelSize)
                continue;
            const bool inside = shadowed(Vector3D(x, y, floorZ), light, 0.5f);
            // Pixels on the outline may go either way.
            bool edge = false;
            // Four points 1.5 pixels away diagonally are tested too; if one of them disagrees with
            // the centre, the outline is too near for a definite answer.
            for (float dx : {-1.5f, 1.5f})
                for (float dy : {-1.5f, 1.5f})
                    edge = edge || shadowed(Vector3D(x + dx * pixelSize, y + dy * pixelSize, floorZ), light, 0.5f) != inside;
            if (edge)
                continue;
            const Color seen = probe(px, py);
            // Shadow halves the white floor, even though the shadow colour passed in is opaque
            // black.
            const Color expected = inside ? Color(0.5f, 0.5f, 0.5f, 1) : Color(1, 1, 1, 1);
            expectColour(seen, expected, "pixel " + std::to_string(px) + "," + std::to_string(py), 6.0f / 255.0f);
            (inside ? dark : lit) += 1;
        }
    // Without these counts, a run in which every pixel was skipped would pass.
    EXPECT_GT(dark, 10) << "the shadow covers part of the floor";
    EXPECT_GT(lit, 10);
}

} // namespace
