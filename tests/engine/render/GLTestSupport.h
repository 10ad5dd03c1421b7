#pragma once

#include "Color.h"
#include "GraphicsDeviceOpenGL.h"
#include "Texture.h"
#include "TextureData.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLFramebufferObject>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace Vantorel::Testing {

// The context every device test draws in: depth 24, stencil 8, a compatibility profile.
inline QSurfaceFormat compatibilityFormat() {
    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    return format;
}

inline void ensureApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "brantel_engine_render_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

// A fresh context, surface and OpenGL device per test, drawing a 64 x 64 target. The target is a
// frame buffer object of the test's own, as under the program's host widget: a hidden
// window's pixels cannot be read back.
class GLDeviceTest : public testing::Test {
protected:
    static constexpr int side = 64;

    // The target's width and height; fixtures that draw more than a few shapes ask for more.
    virtual int targetSide() const { return side; }

    void SetUp() override {
        ensureApplication();
        context = std::make_unique<QOpenGLContext>();
        context->setFormat(compatibilityFormat());
        ASSERT_TRUE(context->create());
        surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(context->format());
        surface->create();
        ASSERT_TRUE(context->makeCurrent(surface.get()));
        const int n = targetSide();
        target = std::make_unique<QOpenGLFramebufferObject>(n, n, QOpenGLFramebufferObject::CombinedDepthStencil);
        ASSERT_TRUE(target->bind());
        GraphicsDevice::setCurrent(nullptr);
        device.reset(createGraphicsDeviceOpenGL(n, n));
        ASSERT_TRUE(device);
        const unsigned window = target->handle();
        device->setDefaultTarget([window] { return window; });
        device->setSize(n, n);
        device->initialize();
    }

    void TearDown() override {
        device.reset();
        target.reset();
        GraphicsDevice::setCurrent(nullptr);
        if (context)
            context->doneCurrent();
    }

    // The target's pixel as bytes, read back through the device.
    Color probe(int x, int y) {
        std::unique_ptr<Texture> copy(device->copyPixels(x, y, x + 1, y + 1, 2));
        const unsigned char* p = copy->data()->pixel(0, 0);
        return Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
    }

    static void expectColour(const Color& actual, const Color& expected, const std::string& what,
                             float tolerance = 3.5f / 255.0f) {
        EXPECT_NEAR(actual.r, expected.r, tolerance) << what << " red";
        EXPECT_NEAR(actual.g, expected.g, tolerance) << what << " green";
        EXPECT_NEAR(actual.b, expected.b, tolerance) << what << " blue";
    }

    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLFramebufferObject> target;
    std::unique_ptr<GraphicsDeviceOpenGL> device;
};

// Pixel data with nearest filtering and no mipmaps, for exact texel read-backs.
inline TextureData* nearestTexture(int width, int height, int channels, const std::vector<unsigned char>& bytes) {
    TextureData* data = new TextureData(width, height, channels, 0u);
    std::copy(bytes.begin(), bytes.end(), data->pixels());
    data->setLinearFilter(false);
    data->setMipmaps(false);
    return data;
}

} // namespace Vantorel::Testing
