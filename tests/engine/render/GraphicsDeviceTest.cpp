/*
 * Pins down what the plain GraphicsDevice does when no backend overrides it: its calls return
 * neutral results, and most of them record a fixed text that is also sent to the log. The fixture
 * routes warnings and infos into two lists, which the tests compare as a whole, so an extra or
 * reordered message fails as well. Other tests cover the current device, a static that the first
 * constructed device claims and that is emptied when that device is destroyed. Since this static
 * outlives a test, the fixture resets it before and after each one.
 */
#include "GraphicsDevice.h"
#include "FrameBuffer.h"
#include "ShaderProgram.h"
#include "Texture.h"
#include "Camera.h"
#include "Log.h"
#include "Matrix4D.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Vantorel;

namespace {

// The log takes plain functions as callbacks, which can carry no state, so the lists they fill
// live at file scope. The fixture clears them before each test.
std::vector<std::string> warnings;
std::vector<std::string> infos;

void onWarning(Str message) {
    // A message may hold a null pointer. Building a std::string from null is undefined, so it is
    // stored as an empty text.
    warnings.emplace_back(message.c_str() ? message.c_str() : "");
}

void onInfo(Str message) {
    infos.emplace_back(message.c_str() ? message.c_str() : "");
}

class GraphicsDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        // The current device is dropped and the lists are emptied before the callbacks go in, so
        // nothing logged during this reset reaches a test's list. With none current, the first
        // device a test builds becomes the current one.
        GraphicsDevice::setCurrent(nullptr);
        warnings.clear();
        infos.clear();
        Log::registerCallback(onWarning, Log::Warning);
        Log::registerCallback(onInfo, Log::Info);
    }
    void TearDown() override {
        // Both callbacks are taken out before the current device is reset, so the lists record
        // nothing between tests.
        Log::registerCallback(nullptr, Log::Warning);
        Log::registerCallback(nullptr, Log::Info);
        GraphicsDevice::setCurrent(nullptr);
    }
};

} // namespace

TEST_F(GraphicsDeviceTest, BaseOperationsWarnThatTheyAreNotOverloaded) {
    GraphicsDevice device(0, "GD-base", 640, 480);
    Matrix4D out = Matrix4D::identity();
    // The 7 sets the matrix apart from an identity. If getMatrixStack() wrote an identity into it,
    // the comparison at the end would catch that.
    out.m[3] = 7.0f;
    const Matrix4D before = out;
    // The calls capture the device and the matrix by reference and run later in the loop, so both
    // have to outlive the table.
    struct Case {
        std::function<void()> call;
        const char* text;
    };
    const std::vector<Case> cases = {
        {[&] { device.setViewport(0, 0, 10, 10); }, "GraphicsDevice::setViewport() not overloaded\n"},
        {[&] { device.loadIdentity(); }, "GraphicsDevice::loadIdentity not overloaded\n"},
        {[&] { device.multMatrix(Matrix4D()); }, "GraphicsDevice::multMatrix not overloaded\n"},
        {[&] { device.multPerspective(45, 1, 1, 100); },
         "GraphicsDevice::multPerspective() not overloaded\n"},
        {[&] { device.ortho(0, 1, 0, 1, -1, 1); }, "GraphicsDevice::ortho() not overloaded\n"},
        {[&] { device.multPickMatrix(1, 2, 3, 4); }, "GraphicsDevice::multPickMatrix not overloaded\n"},
        {[&] { device.getMatrixStack(0, out); }, "GraphicsDevice::getMatrixStack() not overloaded\n"},
        {[&] { device.setCurrentMatrix(2); }, "GraphicsDevice::setCurrentMatrix() not overloaded\n"},
    };
    for (const Case& c : cases) {
        // Clearing before each call lets the check demand a list of exactly one entry: a call that
        // warns twice fails just like one that stays silent.
        warnings.clear();
        c.call();
        EXPECT_EQ(std::string(device.getError().c_str()), c.text);
        EXPECT_EQ(warnings, std::vector<std::string>{c.text});
    }
    // The neutral result: the out matrix is left as it was.
    EXPECT_EQ(out, before);
}

TEST_F(GraphicsDeviceTest, SizeIsReportedWithoutWarning) {
    GraphicsDevice device(0, "GD-base", 640, 480);
    EXPECT_EQ(device.getWidth(), 640);
    EXPECT_EQ(device.getHeight(), 480);
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(device.getError().isNullOrEmpty());
}

TEST_F(GraphicsDeviceTest, FirstDeviceBecomesCurrent) {
    EXPECT_EQ(GraphicsDevice::current(), nullptr);
    GraphicsDevice first(0, "GD-first", 1, 1);
    EXPECT_EQ(GraphicsDevice::current(), &first);
    // Taking over as the current device is announced once. The second device finds the place
    // taken, so it neither replaces the first nor logs anything.
    EXPECT_EQ(infos, std::vector<std::string>{"Setting current graphics to 'GD-first'\n"});

    infos.clear();
    GraphicsDevice second(0, "GD-second", 1, 1);
    EXPECT_EQ(GraphicsDevice::current(), &first);
    EXPECT_TRUE(infos.empty());

    // Only an explicit setCurrent() moves the role to a device built later.
    GraphicsDevice::setCurrent(&second);
    EXPECT_EQ(GraphicsDevice::current(), &second);
}

TEST_F(GraphicsDeviceTest, DestroyingTheCurrentDeviceLeavesNoneCurrent) {
    // This device is on the heap so that it can be destroyed in the middle of the test, with
    // checks still to follow.
    auto* current = new GraphicsDevice(0, "GD-current", 1, 1);
    {
        // It is built and destroyed within the block while the other device is current. Its
        // destructor must therefore compare before clearing the current device.
        GraphicsDevice other(0, "GD-other", 1, 1);
    }
    EXPECT_EQ(GraphicsDevice::current(), current) << "another device's end changes nothing";
    delete current;
    EXPECT_EQ(GraphicsDevice::current(), nullptr);
    // What asks for the device afterwards finds none instead of freed memory.
    FrameBuffer buffer(4, 4, 0);
    EXPECT_FALSE(buffer.create());
    EXPECT_EQ(std::string(buffer.errorText.c_str()), "FrameBuffer::create() : GraphicsDevice is NULL\n");
}

// A camera driven through a plain device: every call it makes warns, in the camera's
// order, and its read-back matrices stay as they were.
TEST_F(GraphicsDeviceTest, CameraOnThePlainDeviceWarnsForEachCall) {
    // The camera is handed no device. It reaches this one as the current device, a role it took on
    // construction because the fixture had left none.
    GraphicsDevice device(0, "GD-base", 320, 200);
    Camera camera({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 320, 200, 45, 1, 100, false);
    // The marker makes the matrix differ from what the camera would compute, so a read-back that
    // overwrote it would show.
    camera.modelView.m[1] = 3.0f;
    const Matrix4D modelView = camera.modelView;
    const Matrix4D projection = camera.projection;
    camera.apply();
    // The order is viewport first, then the projection (select, reset, perspective), then the
    // model view (select, reset, multiply), and last the two read-backs. The read-backs have to
    // come last, since they fetch what the steps before them have set up.
    const std::vector<std::string> expected = {
        "GraphicsDevice::setViewport() not overloaded\n",
        "GraphicsDevice::setCurrentMatrix() not overloaded\n",
        "GraphicsDevice::loadIdentity not overloaded\n",
        "GraphicsDevice::multPerspective() not overloaded\n",
        "GraphicsDevice::setCurrentMatrix() not overloaded\n",
        "GraphicsDevice::loadIdentity not overloaded\n",
        "GraphicsDevice::multMatrix not overloaded\n",
        "GraphicsDevice::getMatrixStack() not overloaded\n",
        "GraphicsDevice::getMatrixStack() not overloaded\n",
    };
    EXPECT_EQ(warnings, expected);
    EXPECT_EQ(camera.modelView, modelView);
    EXPECT_EQ(camera.projection, projection);
}

TEST_F(GraphicsDeviceTest, WholeInterfaceGivesNeutralResultsAndItsTexts) {
    GraphicsDevice device(0, "GD-base", 640, 480);
    FrameBuffer fb(4, 4, 0);
    ShaderProgram program("p");
    VertexShader shader("v", "v.vert");
    Texture texture("t", "", false, false);
    // Each call returns whether its own result was the neutral one, so results of different types
    // fit one table. A void call returns true, and its text alone is checked.
    struct Case {
        std::function<bool()> call;
        // Empty: the call is silent.
        const char* text;
    };
    // Neutral does not mean the same everywhere: initialize() and the fog calls report true,
    // compile() and createBuffer() report false, and the calls that give an id report 0.
    // genBufferObject() leaves the caller's 9 alone, whereas the OpenGL device on a 1.1 driver
    // sets the name to 0.
    const std::vector<Case> cases = {
        {[&] { return device.initialize(); }, "GraphicsDevice::initialize() not overloaded\n"},
        {[&] { return device.enableFog(Color(), 1, 0, 1); }, "GraphicsDevice::enableFog() not overloaded\n"},
        {[&] { return device.disableFog(); }, "GraphicsDevice::disableFog() not overloaded\n"},
        {[&] { return !device.compile(shader); }, "GraphicsDevice::compile() not overloaded\n"},
        {[&] { return !device.createBuffer(fb); }, "GraphicsDevice::createBuffer(FrameBuffer) not overloaded\n"},
        {[&] { return !device.enable(program); }, "GraphicsDevice::enable() not overloaded\n"},
        {[&] { return !device.disable(program); }, "GraphicsDevice::disable() not overloaded\n"},
        {[&] { return device.upload(nullptr, 1, 1, 1, false) == 0; }, "GraphicsDevice::upload() not overloaded\n"},
        {[&] { return device.endSelection() == 0; }, "GraphicsDevice::endSelection() not overloaded\n"},
        {[&] { return device.pushClipPlane({}) == 0; }, "GraphicsDevice::pushClipPlane() not overloaded\n"},
        {[&] { device.disableTexture(3); return true; }, "GraphicsDevice::disableTexture(layer = 3) not overloaded\n"},
        {[&] { device.enableTexture(); return true; }, "GraphicsDevice::enableTexture() not overloaded\n"},
        {[&] { device.enable(texture, 0); return true; }, "GraphicsDevice::enable (Texture) not overloaded\n"},
        {[&] { device.setStencilWrap(); return true; }, "GraphicsDevice::disableBlend() not overloaded\n"},
        {[&] { device.enableStencilTwoPass(); return true; }, "GraphicsDevice::enableStencilTwoPass() not overloaded\n"},
        {[&] { device.CameraView2D(2, 0, 0); return true; },
         "GraphicsDevice::CameraView2D(float zoom, float panX, float panY) not overloaded\n"},
        {[&] { device.renderBBox({}, {}); return true; }, "GraphicsDevice::renderBBox(Model) not overloaded\n"},
        {[&] { device.setColor(Color()); return true; }, "GraphicsDevice::setColor(Color &) not overloaded\n"},
        {[&] { return device.copyPixels(0, 0, 4, 4) == nullptr; }, ""},
        {[&] { return device.createVertexArrayBuffer(4, "abc") == 0; }, ""},
        {[&] { unsigned n = 9; device.genBufferObject(n); return n == 9; }, ""},
        {[&] { device.DrawCubeCentered({}, 1, Color()); return true; }, ""},
    };
    for (const Case& c : cases) {
        // The trace adds the expected text to a failure, which would otherwise show only the
        // shared line in this loop.
        SCOPED_TRACE(c.text);
        warnings.clear();
        device.setPointSize(1);
        const Str before = device.getError();
        EXPECT_TRUE(c.call());
        // A silent case is judged by the warning list alone; getError() is not compared for it.
        if (*c.text) {
            EXPECT_STREQ(device.getError().c_str(), c.text);
            EXPECT_EQ(warnings, std::vector<std::string>{c.text});
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
    warnings.clear();
    // The list is cleared once for both calls, so it must hold the two texts in the order of the
    // calls.
    EXPECT_FALSE(device.upload(texture));
    EXPECT_EQ(device.createGDFace(), nullptr);
    EXPECT_EQ(warnings, (std::vector<std::string>{"GraphicsDevice::upload(Texture) not overloaded\n",
                                                  "GraphicsDevice::createGDFace() not overloaded\n"}));

    // 379 is 256 + 64 + 32 + 16 + 8 + 2 + 1, so bit 4 is clear and bit 8 is set, as the next two
    // checks spell out.
    EXPECT_EQ(device.capabilities(), 379);
    EXPECT_FALSE(device.capabilities() & 4) << "no tangents";
    EXPECT_TRUE(device.capabilities() & 8) << "binormals";
    EXPECT_STREQ(device.graphicPlatform().name.c_str(), "Linux");
    EXPECT_EQ(device.getMultisample(), 2);
    EXPECT_TRUE(device.isReady());
    device.setAuxMode(5);
    device.setPointSize(3);
    EXPECT_EQ(device.getAuxMode(), 5);
    EXPECT_EQ(device.getPointSize(), 3.0f);
    warnings.clear();
    // A size of zero is accepted and stored. The single warning shows that setSize() passes on to
    // setViewport(), which the plain device does not implement.
    device.setSize(0, 0);
    EXPECT_EQ(device.getWidth(), 0);
    EXPECT_EQ(warnings, std::vector<std::string>{"GraphicsDevice::setViewport() not overloaded\n"});
}

TEST(GraphicsTypesTest, PixelFormatChannelsAndRasterModes) {
    // The index is the format code. Codes 1 and 3 have three channels, 2 and 4 have four, and 5 to
    // 12 have one. The codes at both ends, 0 and 13, give 0 channels.
    const int expected[14] = {0, 3, 4, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    for (int code = 0; code < 14; ++code)
        EXPECT_EQ(pixelFormatChannels(code), expected[code]) << code;
    // Two different values are used so that front and back cannot be swapped unnoticed.
    const RasterMode mode = storeIntPair(0, 2);
    EXPECT_EQ(mode.front, 0);
    EXPECT_EQ(mode.back, 2);
    // 10 is accepted and 11 refused, which pins the upper end of the range.
    EXPECT_FALSE(RasterPipeline(11).valid());
    EXPECT_TRUE(RasterPipeline(10).valid());
}
