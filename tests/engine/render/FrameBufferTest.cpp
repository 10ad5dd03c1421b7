/*
 * Draws into off-screen frame buffers and checks the binding, the device size and the resulting
 * pixels. enable binds a buffer and gives the device its size; disable brings back the binding and
 * size from before, so the tests close nested passes in reverse order. The image is then shown by
 * drawing the buffer's texture over the test's target and probing pixels. A last group of checks
 * runs a pass inside a Qt widget, which draws into a frame buffer of its own, and uses a buffer
 * that was never created.
 */
#include "FrameBuffer.h"
#include "GLEntryPoints.h"
#include "GLTestSupport.h"
#include "LogCapture.h"
#include "Texture.h"
#include "TextureData.h"

#include <QImage>
#include <QOpenGLWidget>

#include <gtest/gtest.h>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class FrameBufferTest : public GLDeviceTest {
protected:
    // Draws the frame buffer's image over the whole target.
    void showThrough(FrameBuffer& fb) {
        device->CameraView2D();
        device->clear(Color(0, 0, 0, 1));
        // The quad below passes a null texture, so the buffer's own has to be selected first.
        device->render(fb);
        device->DrawQuad(Vector2D{0, 0}, Vector2D{side, side}, Vector2D{0, 0}, Vector2D{1, 1}, Color(1, 1, 1, 1),
                         nullptr);
        // Leaves texturing off, so that later plain quads are not drawn with this image.
        device->disableTexture();
    }
};

GLint boundFrameBuffer() {
    // No frame buffer has the name -1, so a query that writes nothing can't match by chance.
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    return bound;
}

} // namespace

TEST_F(FrameBufferTest, PlainAndMultisampledBuffersShowTheirDrawingThroughRender) {
    for (int samples : {0, 4}) {
        SCOPED_TRACE(samples);
        FrameBuffer fb(32, 32, 0);
        // Must be set before create, which decides from it whether a resolve buffer is needed. A
        // multisampled image can't be read as an ordinary 2D texture, so it is first resolved into
        // a second buffer.
        fb.samples = std::uint16_t(samples);
        fb.name = "offscreen";
        ASSERT_TRUE(fb.create());
        // Creating a buffer has to bind it for a while; the test's target must be back afterwards.
        EXPECT_EQ(boundFrameBuffer(), GLint(target->handle()));
        EXPECT_EQ(samples != 0, fb.resolveFrameBufferName != 0);
        fb.enable();
        EXPECT_EQ(device->getWidth(), 32);
        device->CameraView2D();
        device->clear(Color(0, 0, 0, 1));
        device->DrawScreenQuad({0, 0}, {1, 0.5f}, Color(1, 0, 0, 1));
        // The pass has to end before the image is shown, as OpenGL leaves sampling a texture that
        // is being drawn into undefined.
        fb.disable();
        EXPECT_EQ(device->getWidth(), side);
        EXPECT_EQ(boundFrameBuffer(), GLint(target->handle()));
        showThrough(fb);
        // The screen quad's origin is the top left, the texture's the bottom left.
        expectColour(probe(32, 48), Color(1, 0, 0, 1), "drawn half");
        expectColour(probe(32, 16), Color(0, 0, 0, 1), "cleared half");
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(FrameBufferTest, NestedPassesReturnToTheTargetBoundBefore) {
    FrameBuffer outer(16, 16, 0), inner(8, 8, 0);
    ASSERT_TRUE(outer.create());
    ASSERT_TRUE(inner.create());
    outer.enable();
    inner.enable();
    EXPECT_EQ(boundFrameBuffer(), GLint(inner.frameBufferName));
    inner.disable();
    // Ending the inner pass must lead back to the outer buffer, not to the test's target.
    EXPECT_EQ(boundFrameBuffer(), GLint(outer.frameBufferName));
    EXPECT_EQ(device->getWidth(), 16);
    outer.disable();
    EXPECT_EQ(boundFrameBuffer(), GLint(target->handle()));
    EXPECT_EQ(device->getWidth(), side);

    ASSERT_NE(outer.textureObject, nullptr);
    // Kept because the field is set to null below, after which the test alone holds the texture
    // and must delete it.
    Texture* texture = outer.textureObject;
    const unsigned colour = outer.colorTextureName;
    // While a texture object is attached, deleteBuffer releases the frame and depth buffers but
    // leaves the colour texture name. Once the field is null, the second call clears that name
    // too.
    device->deleteBuffer(outer);
    EXPECT_EQ(outer.frameBufferName, 0u);
    EXPECT_EQ(outer.depthBufferName, 0u);
    EXPECT_EQ(outer.colorTextureName, colour) << "left to the texture that holds it";
    outer.textureObject = nullptr;
    device->deleteBuffer(outer);
    EXPECT_EQ(outer.colorTextureName, 0u);
    delete texture;
}

TEST_F(FrameBufferTest, NestedEnablesRestoreIdsAndSizes) {
    FrameBuffer a(16, 16, 0), b(8, 4, 0);
    ASSERT_TRUE(a.create());
    ASSERT_TRUE(b.create());
    // 0 means that no FrameBuffer is enabled, whatever target the device draws to.
    ASSERT_EQ(FrameBuffer::currentId(), 0u);
    a.enable();
    EXPECT_EQ(FrameBuffer::currentId(), a.frameBufferName);
    b.enable();
    EXPECT_EQ(FrameBuffer::currentId(), b.frameBufferName);
    EXPECT_EQ(device->getWidth(), 8);
    // Width and height differ in this buffer, so swapping them would show.
    EXPECT_EQ(device->getHeight(), 4);
    b.disable();
    EXPECT_EQ(FrameBuffer::currentId(), a.frameBufferName);
    EXPECT_EQ(device->getWidth(), 16);
    a.disable();
    EXPECT_EQ(FrameBuffer::currentId(), 0u);
    EXPECT_EQ(device->getWidth(), side);
    EXPECT_EQ(device->getHeight(), side);

    // The sized form draws at the size asked for and returns to the size before it.
    a.enable(10, 12);
    EXPECT_EQ(device->getWidth(), 10);
    EXPECT_EQ(device->getHeight(), 12);
    a.disable();
    EXPECT_EQ(device->getWidth(), side);
}

TEST_F(FrameBufferTest, CreateKeepsItsObjectsAndWrapsTheColourTexture) {
    FrameBuffer fb(24, 12, 0);
    ASSERT_TRUE(fb.create());
    const unsigned name = fb.frameBufferName;
    ASSERT_NE(fb.textureObject, nullptr);
    EXPECT_STREQ(fb.textureObject->name().c_str(), "FrameBuffer");
    EXPECT_STREQ(fb.textureObject->kind().c_str(), "Frame buffer texture");
    // The texture object wraps the buffer's own colour texture under the same name; there is no
    // second image.
    EXPECT_EQ(fb.textureObject->data()->deviceTextureId(), fb.colorTextureName);
    EXPECT_EQ(fb.textureObject->width(), 24);
    EXPECT_EQ(fb.textureObject->height(), 12);
    Texture* texture = fb.textureObject;
    // A second create succeeds without making new objects, so pointers and names taken earlier
    // stay valid.
    EXPECT_TRUE(fb.create());
    EXPECT_EQ(fb.frameBufferName, name) << "created once";
    EXPECT_EQ(fb.textureObject, texture);
}

namespace {

// A host widget as the program has one: it draws into its own frame buffer object.
class HostWidget : public QOpenGLWidget {
protected:
    void initializeGL() override {
        GraphicsDevice::setCurrent(nullptr);
        device.reset(createGraphicsDeviceOpenGL(width(), height()));
        // A function and not a fixed number, because Qt may recreate the widget's frame buffer,
        // for instance on a resize, under another name.
        device->setDefaultTarget([this] { return unsigned(defaultFramebufferObject()); });
        offscreen = std::make_unique<FrameBuffer>(16, 16, 0);
        // Stored for the test to assert, since an ASSERT here would return from this method alone.
        created = offscreen->create();
    }
    void paintGL() override {
        device->setSize(width(), height());
        device->clear(Color(0, 0, 1, 1));
        // An off-screen pass in the middle of the frame, as a 3D preview makes one.
        offscreen->enable();
        device->clear(Color(1, 0, 0, 1));
        // Must return to the widget's own buffer. If 0 were bound instead, the green quad below
        // would miss the widget's image.
        offscreen->disable();
        device->CameraView2D();
        device->DrawScreenQuad({0, 0}, {0.5f, 1}, Color(0, 1, 0, 1));
    }

public:
    ~HostWidget() override {
        // Releasing OpenGL objects needs their context to be current. The frame buffer goes before
        // the device, and the current device is then cleared so that no pointer to the deleted one
        // remains.
        makeCurrent();
        offscreen.reset();
        device.reset();
        GraphicsDevice::setCurrent(nullptr);
        doneCurrent();
    }
    std::unique_ptr<GraphicsDeviceOpenGL> device;
    std::unique_ptr<FrameBuffer> offscreen;
    bool created = false;
};

} // namespace

TEST(HostWidgetFrameBufferTest, OffscreenPassLeavesTheWidgetsImageIntact) {
    ensureApplication();
    // Qt uses the default format when the widget makes its context, so it is set before the widget
    // exists.
    QSurfaceFormat::setDefaultFormat(compatibilityFormat());
    HostWidget widget;
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(64, 64);
    widget.show();
    const QImage image = widget.grabFramebuffer();
    ASSERT_TRUE(widget.created);
    ASSERT_FALSE(image.isNull());
    // The green quad covers the left half, x below 32, and the first clear's blue remains on the
    // right. Red in either place would mean that the off-screen clear had hit the widget.
    EXPECT_EQ(image.pixelColor(16, 32), QColor(0, 255, 0)) << "drawn after the pass";
    EXPECT_EQ(image.pixelColor(48, 32), QColor(0, 0, 255)) << "cleared before the pass";
}

TEST_F(FrameBufferTest, ABufferNeverCreatedIsWarnedAboutAndLeavesTheTarget) {
    FrameBuffer fb(8, 8, 0);
    LogCapture log({Log::Warning, Log::Error});
    fb.enable();
    fb.disable();
    // Each call warns once and changes nothing else: binding, size and current id stay as they
    // were.
    EXPECT_EQ(log.warnings(), (std::vector<std::string>{"FrameBuffer enable object null\n",
                                                        "FrameBuffer disable object null\n"}));
    EXPECT_EQ(boundFrameBuffer(), GLint(target->handle()));
    EXPECT_EQ(device->getWidth(), side);
    EXPECT_EQ(FrameBuffer::currentId(), 0u);
}
