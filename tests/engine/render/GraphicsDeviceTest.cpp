#include "GraphicsDevice.h"
#include "Camera.h"
#include "Log.h"
#include "Matrix4D.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Vantorel;

namespace {

std::vector<std::string> warnings;
std::vector<std::string> infos;

void onWarning(Str message) {
    warnings.emplace_back(message.c_str() ? message.c_str() : "");
}

void onInfo(Str message) {
    infos.emplace_back(message.c_str() ? message.c_str() : "");
}

class GraphicsDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        GraphicsDevice::setCurrent(nullptr);
        warnings.clear();
        infos.clear();
        Log::registerCallback(onWarning, Log::Warning);
        Log::registerCallback(onInfo, Log::Info);
    }
    void TearDown() override {
        Log::registerCallback(nullptr, Log::Warning);
        Log::registerCallback(nullptr, Log::Info);
        GraphicsDevice::setCurrent(nullptr);
    }
};

} // namespace

TEST_F(GraphicsDeviceTest, BaseOperationsWarnThatTheyAreNotOverloaded) {
    GraphicsDevice device(0, "GD-base", 640, 480);
    Matrix4D out = Matrix4D::identity();
    out.m[3] = 7.0f;
    const Matrix4D before = out;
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
    EXPECT_EQ(infos, std::vector<std::string>{"Setting current graphics to 'GD-first'\n"});

    infos.clear();
    GraphicsDevice second(0, "GD-second", 1, 1);
    EXPECT_EQ(GraphicsDevice::current(), &first);
    EXPECT_TRUE(infos.empty());

    GraphicsDevice::setCurrent(&second);
    EXPECT_EQ(GraphicsDevice::current(), &second);
}

// A camera driven through a plain device: every call it makes warns, in the camera's
// order, and its read-back matrices stay as they were.
TEST_F(GraphicsDeviceTest, CameraOnThePlainDeviceWarnsForEachCall) {
    GraphicsDevice device(0, "GD-base", 320, 200);
    Camera camera({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 320, 200, 45, 1, 100, false);
    camera.modelView.m[1] = 3.0f;
    const Matrix4D modelView = camera.modelView;
    const Matrix4D projection = camera.projection;
    camera.apply();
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
