/*
 * Drives the OpenGL device against a live context and checks what comes back: pixels, counters,
 * matrices, selection hits and error texts. The fixture adds a 2D camera and one known clear
 * colour to its base, so a probe can tell painted pixels from untouched ones. One test stands
 * apart: it starts this same executable again with a variable set, and the second process takes
 * the other branch of that test under a driver that reports OpenGL 1.1. Several tests end by
 * reading glGetError(), which catches an error left by an earlier step of the same test.
 */
#include "GLEntryPoints.h"
#include "GLTestSupport.h"
#include "LoaderSupport.h"
#include "FrameBuffer.h"
#include "Material.h"
#include "Matrix4D.h"
#include "ShaderProgram.h"
#include "OpenGLInfo.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

// The three colour channels differ, so a swapped or dropped channel shows in a probe. None of them
// is 0 or 1, so blending can move each one up or down.
const Color background(0.2f, 0.6f, 0.4f, 1.0f);

class OpenGLDeviceTest : public GLDeviceTest {
protected:
    // The base SetUp() has to run first, because the next two lines already use the device. Tests
    // derived from this fixture can draw in 2D coordinates straight away, on a target filled with
    // the background colour.
    void SetUp() override {
        GLDeviceTest::SetUp();
        device->CameraView2D();
        device->clear(background);
    }
};

} // namespace

TEST_F(OpenGLDeviceTest, ReportsTheCompatibilityProfileAndHoldsWhatItUses) {
    OpenGLInfo info;
    EXPECT_NE(std::string(info.version.c_str()).find("4.5 (Compatibility Profile)"), std::string::npos)
        << info.version.c_str();
    EXPECT_NE(std::string(info.version.c_str()).find("Mesa"), std::string::npos);
    EXPECT_EQ(info.major, 4);
    EXPECT_EQ(info.minor, 5);
    EXPECT_GE(info.shadingMajor, 1);
    // Each row keeps the GL name beside the result of its null check, so a failure in the loop
    // below names the entry point that was not fetched.
    const std::vector<std::pair<const char*, bool>> used = {
        {"glGenFramebuffersEXT", gl::genFramebuffersEXT != nullptr},
        {"glRenderbufferStorageMultisampleEXT", gl::renderbufferStorageMultisampleEXT != nullptr},
        {"glBlitFramebufferEXT", gl::blitFramebufferEXT != nullptr},
        {"glActiveTexture", gl::activeTexture != nullptr},
        {"glClientActiveTextureARB", gl::clientActiveTextureARB != nullptr},
        {"glTexImage3D", gl::texImage3D != nullptr},
        {"glGenBuffers", gl::genBuffers != nullptr},
        {"glCreateShader", gl::createShader != nullptr},
        {"glShaderSourceARB", gl::shaderSourceARB != nullptr},
        {"glUseProgram", gl::useProgram != nullptr},
        {"glUniform3fARB", gl::uniform3fARB != nullptr},
    };
    for (const auto& [name, held] : used)
        EXPECT_TRUE(held) << name;
    // The driver offers no NV programs: their names get no pointer although GLX answers them.
    EXPECT_EQ(gl::keptWithSuffix("NV"), 0);
    EXPECT_GT(gl::keptWithSuffix("ARB"), 0);
    EXPECT_GT(device->multitextureUnits(), 1);

    // The error flag is read after each of the two calls, so a failure points to initialize() or
    // to printStates() and not to the pair.
    device->initialize();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    device->printStates();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ErrorLog log;
    device->setCurrentMatrix(GraphicsDevice::ColorStack);
    // The 5 is a marker. Reading the colour stack has to leave the caller's matrix as it was and
    // raise no GL error, so the marker must still be there after the call.
    Matrix4D colour;
    colour.m[1] = 5;
    device->getMatrixStack(GraphicsDevice::ColorStack, colour);
    EXPECT_EQ(colour.m[1], 5.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Runs the legacy-driver checks in a child process whose driver claims OpenGL 1.1.
TEST(OpenGLLegacyDriverTest, NothingIsFetchedAndEveryExtensionCallFailsCleanly) {
    // The child process finds the variable set, runs the checks in this branch and returns.
    // Without the return it would go on to start a child of its own.
    if (qEnvironmentVariableIsSet("BRANTEL_LEGACY_CHILD")) {
        ensureApplication();
        // Context and surface are declared before the device, the frame buffer and the shader
        // program. Locals are destroyed in reverse order, so these objects go while the context
        // still exists.
        QOpenGLContext context;
        context.setFormat(compatibilityFormat());
        ASSERT_TRUE(context.create());
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        ASSERT_TRUE(context.makeCurrent(&surface));
        std::unique_ptr<GraphicsDeviceOpenGL> device(createGraphicsDeviceOpenGL(32, 32));
        ASSERT_TRUE(device);
        // These are ASSERTs because the rest of the branch means nothing unless the driver really
        // reports 1.1. If the override had no effect, the test stops here and the parent sees a
        // failed child.
        OpenGLInfo info;
        ASSERT_EQ(info.major, 1);
        ASSERT_EQ(info.minor, 1);
        EXPECT_EQ(gl::keptWithSuffix(""), 0);
        EXPECT_EQ(gl::genBuffers, nullptr);
        EXPECT_EQ(device->multitextureUnits(), 0);
        EXPECT_EQ(device->shaderVersion(), 0);
        EXPECT_EQ(device->createVertexArrayBuffer(16, "0123456789abcdef"), 0u);
        // The 7 is a marker: with no glGenBuffers the call must still write to the name and set it
        // to 0, so the caller never takes a stale number for a buffer.
        unsigned name = 7;
        device->genBufferObject(name);
        EXPECT_EQ(name, 0u);
        // This has no result to compare. Coming back from the call without a crash is the check,
        // together with the glGetError() at the end of the branch.
        device->drawIndexedUShort(5, 3);
        // A failed create() leaves the same text on the device and on the frame buffer, and the
        // buffer's name stays 0.
        FrameBuffer fb(8, 8, 0);
        EXPECT_FALSE(fb.create());
        EXPECT_STREQ(device->getError().c_str(), "FrameBuffer init OpenGL glGenFramebuffersEXT null\n");
        EXPECT_STREQ(fb.errorText.c_str(), "FrameBuffer init OpenGL glGenFramebuffersEXT null\n");
        EXPECT_EQ(fb.frameBufferName, 0u);
        // The program has source for both stages, so link() fails only for want of the entry point
        // that its error text names. enable() has to refuse a program that did not link.
        ShaderProgram program("p");
        program.vertexShader().setSource("void main() { gl_Position = ftransform(); }");
        program.fragmentShader().setSource("void main() { gl_FragColor = vec4(1.0); }");
        EXPECT_FALSE(program.link());
        EXPECT_STREQ(program.error().c_str(), "glCreateShader is null\n");
        EXPECT_FALSE(program.enable());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return;
    }
    QProcess child;
    // The child starts from a copy of the parent's environment, so it keeps settings such as the
    // display. Mesa takes the version to report from its override variable, which is why the check
    // needs a fresh process and cannot run in this one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("BRANTEL_LEGACY_CHILD", "1");
    environment.insert("MESA_GL_VERSION_OVERRIDE", "1.1");
    child.setProcessEnvironment(environment);
    // Standard error is folded into standard output, so the single readAll() below gives the
    // child's whole report for the failure messages.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Qt returns an empty path while no application object exists. In that case /proc/self/exe
    // names the running binary. The filter keeps the child to this one test.
    child.start(QCoreApplication::applicationFilePath().isEmpty() ? "/proc/self/exe"
                                                                   : QCoreApplication::applicationFilePath(),
                {"--gtest_filter=OpenGLLegacyDriverTest.*"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough, since gtest also exits with 0 when the filter matches no
    // test. The text proves that exactly one test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(OpenGLDeviceTest, BlendModesMixSourceAndBackground) {
    struct Row {
        int mode;
        Color result;
    };
    const Color source(0.4f, 0.2f, 0.8f, 0.5f);
    // Worked for red, with source 0.4, background 0.2 and alpha 0.5. Mode 1 keeps the source, 0.4.
    // Mode 2 mixes by alpha, 0.5 * 0.4 + 0.5 * 0.2 = 0.3. Mode 3 adds, 0.6, and its blue 0.8 + 0.4
    // is clamped to 1. Mode 4 scales the background by one minus the source, 0.6 * 0.2 = 0.12.
    // Mode 5 adds half the background to the source, 0.4 + 0.1 = 0.5.
    const std::vector<Row> table = {
        {1, {0.4f, 0.2f, 0.8f, 1}},
        {2, {0.3f, 0.4f, 0.6f, 1}},
        {3, {0.6f, 0.8f, 1.0f, 1}},
        {4, {0.12f, 0.48f, 0.08f, 1}},
        {5, {0.5f, 0.5f, 1.0f, 1}},
    };
    for (const Row& row : table) {
        // Blending reads what is already in the target, so each row needs a fresh background.
        // Without the clear, mode 2 would mix with the result of mode 1.
        device->clear(background);
        device->setBlendMode(row.mode);
        EXPECT_EQ(device->currentBlendMode().code, row.mode);
        device->DrawScreenQuad({0, 0}, {1, 1}, source);
        expectColour(probe(32, 32), row.result, "blend mode " + std::to_string(row.mode));
    }
    // The loop ended in mode 5. Reading 1 after these calls shows that neither the old mode nor
    // the codes 0 and 6, just outside the table, are left standing.
    device->disableBlend();
    device->setBlendMode(0);
    device->setBlendMode(6);
    EXPECT_EQ(device->currentBlendMode().code, 1);
}

TEST_F(OpenGLDeviceTest, PrimitivesCoverTheirRegionsOnly) {
    const Color red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
    device->DrawLine({4, 56, 0}, {60, 56, 0}, red, 3);
    device->DrawCube({8, 8, -8}, {16, 16, 16}, {1, 1, 1}, green);
    device->setColor(blue);
    device->DrawSphere({44, 20, 0}, 10, 16, storeIntPair(1, 1));
    const Color white(1, 1, 1, 1), yellow(1, 1, 0, 1);
    device->DrawCubeCentered({52, 44, 0}, 8, white);
    device->DrawCubeCentered({52, 44, 0}, 8, white);
    device->DrawCube({28, 2, 0}, {6, 6, 0}, {1, 1}, {1, 1}, yellow);
    struct Region {
        int x, y;
        Color colour;
        const char* what;
    };
    // Each shape is paired with a probe just past its edge. The green cube spans 8 to 24, so 26 is
    // outside. The sphere ends at y = 20 + 10 = 30, so 33 is outside. The centred cube reaches 4
    // to each side of y = 44, down to 40; if 8 were taken as half its size it would cover 37 and
    // that probe would fail.
    const std::vector<Region> regions = {
        {32, 56, red, "on the line"},     {32, 50, background, "beside the line"},
        {16, 16, green, "inside the cube"}, {26, 26, background, "past the cube"},
        {44, 20, blue, "sphere centre"},  {44, 33, background, "above the sphere"},
        {32, 40, background, "open ground"},
        {52, 44, white, "centred cube"},  {52, 37, background, "below the centred cube"},
        {30, 4, yellow, "flat cube face"}, {36, 4, background, "beside the flat cube"},
    };
    for (const Region& r : regions)
        expectColour(probe(r.x, r.y), r.colour, r.what);
    const GraphicStats& stats = device->statistics();
    EXPECT_EQ(stats.objects, 5u);
    // The sums are split by shape: 6 quads and 24 vertices for a cube, 128 and 272 for the sphere,
    // and 2 vertices for the line. Together they hold three cubes, 18 quads and 72 vertices, while
    // four cube calls were made. A change in how cubes are counted or batched shows up here.
    EXPECT_EQ(stats.quads, 6u + 128u + 12u);
    EXPECT_EQ(stats.vertices, 2u + 24u + 272u + 48u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OpenGLDeviceTest, TexturedQuadShowsEachTexel) {
    struct Image {
        int width, height;
        std::vector<unsigned char> bytes;
    };
    // Three bytes a pixel give rows of 6, 12 and 3 bytes. With GL's default row alignment of 4,
    // the rows of the first and last image would be read from shifted places, so these sizes show
    // whether tightly packed rows are uploaded correctly.
    const std::vector<Image> images = {
        {2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}},
        {4, 1, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}},
        {1, 4, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}},
    };
    for (const Image& image : images) {
        device->clear(background);
        Texture texture(nearestTexture(image.width, image.height, 3, image.bytes), false);
        device->DrawQuad(Vector2D{0, 0}, Vector2D{side, side}, Vector2D{0, 0}, Vector2D{1, 1}, Color(1, 1, 1, 1),
                         &texture);
        // Nothing here uploads the texture by hand. The draw itself has to do that, and a non-zero
        // id shows that it did.
        ASSERT_NE(texture.data()->deviceTextureId(), 0u);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const unsigned char* t = texture.data()->pixel(x, y);
                // This is the middle of the texel on the target: for a width of 4 and x = 1 it is
                // 3/8 of the side. Staying off the texel borders keeps rounding out of the result.
                const int px = (2 * x + 1) * side / (2 * image.width);
                const int py = (2 * y + 1) * side / (2 * image.height);
                expectColour(probe(px, py), Color(t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, 1),
                             std::to_string(image.width) + "x" + std::to_string(image.height) + " texel " +
                                 std::to_string(x) + "," + std::to_string(y));
            }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OpenGLDeviceTest, SelectionPicksTheNearerOfTwoOverlappingQuads) {
    for (bool nearerFirst : {false, true}) {
        device->beginSelection();
        device->setCurrentMatrix(GraphicsDevice::Projection);
        device->loadIdentity();
        // The pick matrix goes on before ortho(). GL multiplies on the right, so it then acts on
        // the projected result and narrows the view to the 4 by 4 region around (32, 32). In the
        // other order it would not select that region.
        device->multPickMatrix(32, 32, 4, 4);
        device->ortho(0, side, 0, side, -1024, 1024);
        device->setCurrentMatrix(GraphicsDevice::ModelView);
        device->loadIdentity();
        // With this projection a larger z is nearer to the viewer. Name 7 goes with depth 10 and
        // name 3 with -10 in both rounds, and only the drawing order changes. The answer must
        // therefore come from depth and not from which quad was drawn first or last.
        const float depths[2] = {nearerFirst ? 10.0f : -10.0f, nearerFirst ? -10.0f : 10.0f};
        const int names[2] = {nearerFirst ? 7 : 3, nearerFirst ? 3 : 7};
        for (int k = 0; k < 2; ++k) {
            // A name counts for what is drawn while it is on the stack, so the quad sits between
            // push and pop. Popping leaves one name for each hit.
            device->pushName(names[k]);
            device->DrawQuad(Vector3D{0, 0, depths[k]}, Vector3D{side, side, depths[k]}, Color(1, 1, 1, 1), nullptr,
                             storeIntPair(1, 1));
            device->popName();
        }
        EXPECT_EQ(device->endSelection(), 7u) << "nearer first " << nearerFirst;
        EXPECT_EQ(device->getHitCount(), 2);
        EXPECT_FALSE(device->isSelecting());
    }
    // Nothing is drawn this time, so the result is 0 and the hit count must drop from the 2 of the
    // last round.
    device->beginSelection();
    EXPECT_EQ(device->endSelection(), 0u);
    EXPECT_EQ(device->getHitCount(), 0);
}

TEST_F(OpenGLDeviceTest, ClipPlanesAndMatrixScratch) {
    EXPECT_EQ(device->pushClipPlane({1, 0, 0, 0}), 0);
    EXPECT_EQ(device->pushClipPlane({0, 1, 0, 0}), 1);
    EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE1));
    // The log is opened after the pushes, so it sees the pops alone. Two planes were pushed, so
    // the third pop finds none: it must write one line and leave the count at 0, not below.
    ErrorLog log;
    device->popClipPlane();
    device->popClipPlane();
    device->popClipPlane();
    EXPECT_EQ(device->getClipPlaneCount(), 0);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    EXPECT_EQ(log.lines().size(), 1u);

    Matrix4D m;
    device->ScaleMatrix(m, {2, 3, 4});
    EXPECT_EQ(m.m[0], 2.0f);
    EXPECT_EQ(m.m[5], 3.0f);
    EXPECT_EQ(m.m[10], 4.0f);
    device->setCurrentMatrix(GraphicsDevice::Projection);
    device->loadIdentity();
    // A field of view of 90 gives a factor of 1 / tan(45) = 1. Then m[0] = 1 / 2, m[5] = 1, m[10]
    // = (3 + 1) / (1 - 3) = -2 and m[14] = 2 * 3 * 1 / (1 - 3) = -3, in GL's column order.
    device->multPerspective(90, 2, 1, 3);
    Matrix4D p;
    device->getMatrixStack(GraphicsDevice::Projection, p);
    EXPECT_NEAR(p.m[0], 0.5f, 1e-5);
    EXPECT_NEAR(p.m[5], 1.0f, 1e-5);
    EXPECT_NEAR(p.m[10], -2.0f, 1e-5);
    EXPECT_NEAR(p.m[14], -3.0f, 1e-5);
    EXPECT_EQ(p.m[11], -1.0f);
}

TEST_F(OpenGLDeviceTest, TextureUploadsCountOnceAndWarnOnlyForOddHeights) {
    struct Upload {
        int width, height;
        bool mipmaps;
        bool warns;
    };
    // A width of 300 passes without a warning, while a height of 300, not a power of two, is
    // warned about. The last row repeats the first size without mipmaps.
    const std::vector<Upload> uploads = {
        {300, 256, true, false},
        {256, 300, true, true},
        {300, 256, false, false},
    };
    std::uint32_t bytes = 0;
    for (const Upload& u : uploads) {
        SCOPED_TRACE(std::to_string(u.width) + "x" + std::to_string(u.height));
        // A new log for each size keeps the warning of the second row from being seen in the
        // third.
        ErrorLog log;
        TextureData* data = new TextureData(u.width, u.height, 3, 0u);
        std::fill(data->pixels(), data->pixels() + data->getSize(), 128);
        data->setMipmaps(u.mipmaps);
        Texture texture(data, false);
        const std::uint32_t uploadsBefore = device->statistics().textureUploads;
        ASSERT_TRUE(device->upload(texture));
        const unsigned id = data->deviceTextureId();
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(device->upload(texture));
        EXPECT_EQ(data->deviceTextureId(), id);
        EXPECT_EQ(device->statistics().textureUploads, uploadsBefore + 1) << "a named texture uploads once";
        EXPECT_EQ(log.contains("with non standard resolution"), u.warns);
        // Two enables for each of the three textures make the 6 binds checked after the loop. The
        // byte total grows once for each texture, 300 * 256 * 3 = 230400 each time.
        texture.enable(0);
        texture.enable(0);
        texture.disable(0);
        bytes += std::uint32_t(u.width * u.height * 3);
        auto* record = dynamic_cast<GDTextureDataGL*>(data->deviceTextureData());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->mipmapResult, 0);
        EXPECT_EQ(record->wrap, GLenum(GL_MIRRORED_REPEAT));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    EXPECT_EQ(device->statistics().textureBinds, 6u);
    EXPECT_EQ(device->statistics().textureBytes, bytes) << "only first binds count their bytes";

    // A raw upload succeeds although an earlier call left an error unread.
    glEnable(0xFFFF);
    const unsigned char rgba[16] = {255};
    const unsigned name = device->upload(rgba, 2, 2, 2, false);
    EXPECT_NE(name, 0u);
    EXPECT_NE(name, 0xFFFFFFFFu);
    device->deleteTexture(name);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
