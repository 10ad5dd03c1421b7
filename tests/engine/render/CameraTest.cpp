/*
 * Checks the view that Camera builds from eye, target and up, and the device calls with which it
 * loads viewport, projection and view. Setting a size updates width, height and aspect, sends the
 * three to the device and reads both matrix stacks back into modelView and projection, which
 * project and unproject then work from. A pick goes the same way but skips the reading back. The
 * recording device lists its calls and keeps the matrix stacks, so tests can compare both the
 * order of calls and the resulting matrices. The last test covers the double-precision matrix
 * inversion on its own.
 */
#include "Camera.h"
#include "GraphicsDevice.h"
#include "RecordingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

using namespace Vantorel;
using Vantorel::Testing::DeviceCall;
using Vantorel::Testing::expectCalls;
using Vantorel::Testing::RecordingDevice;

namespace {

// Compares each component with an absolute tolerance. A tolerance of 0 demands equal values, with
// -0 still equal to 0.
void expectNear(const Vector3D& actual, const Vector3D& expected, float tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what << " (x)";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what << " (y)";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what << " (z)";
}

// Widens the 16 floats to doubles in storage order, the form in which recorded call arguments are
// compared.
std::vector<double> args(const Matrix4D& m) {
    return std::vector<double>(m.m, m.m + 16);
}

class CameraTest : public testing::Test {
protected:
    void SetUp() override { GraphicsDevice::setCurrent(&device); }
    // The device is a member and is destroyed after TearDown, so the current pointer is cleared
    // while it still points at a live object.
    void TearDown() override { GraphicsDevice::setCurrent(nullptr); }

    // The eye sits 5 units up the z axis and looks at the origin, with a field of view of 60
    // degrees and clip planes at 1 and 100. These numbers return in the expected multPerspective
    // calls.
    Camera makeCamera(int width = 640, int height = 480) {
        return Camera({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, width, height, 60, 1, 100, false);
    }

    // The size differs from the default camera size of 640 x 480, so a test can tell whether a
    // value came from the device or from the camera.
    RecordingDevice device{1024, 768};
};

} // namespace

TEST_F(CameraTest, LookAtBuildsAnOrthonormalViewOfTheTarget) {
    const Camera camera = makeCamera();
    expectNear(camera.direction, {0, 0, -1}, 1e-6f, "direction");
    expectNear(camera.side, {1, 0, 0}, 1e-6f, "side");
    expectNear(camera.trueUp, {0, 1, 0}, 1e-6f, "trueUp");
    // View space looks down the negative z axis, so a target 5 units ahead of the eye lands at z =
    // -5.
    expectNear(camera.view.transformPoint({0, 0, 0}), {0, 0, -5}, 1e-6f, "origin in view space");
    EXPECT_FALSE(camera.changed);

    struct Case {
        Vector3D eye, target, up;
    };
    // The up vectors are not of unit length, and the first is not perpendicular to the line of
    // sight either: (0, 3, 0) against (-2, -6, -5) gives a dot product of -18. The camera has to
    // straighten and normalise them.
    const std::vector<Case> cases = {
        {{3, 4, 5}, {1, -2, 0}, {0, 3, 0}},
        {{-10, 2, 0}, {0, 2, 0}, {0, 1, 1}},
        {{0, 8, 0.5f}, {0, 0, 0}, {0, 0, -2}},
    };
    for (const Case& c : cases) {
        const Camera cam(c.eye, c.target, c.up, 100, 100, 45, 1, 100, true);
        const std::string what = "eye (" + std::to_string(c.eye.x) + ", " + std::to_string(c.eye.y) + ", " +
                                 std::to_string(c.eye.z) + ")";
        EXPECT_EQ(cam.up, c.up) << what << ": up is kept as given";
        EXPECT_NEAR(cam.side.length(), 1.0f, 1e-5f) << what;
        EXPECT_NEAR(cam.trueUp.length(), 1.0f, 1e-5f) << what;
        EXPECT_NEAR(cam.side.dot(cam.trueUp), 0.0f, 1e-5f) << what;
        EXPECT_NEAR(cam.side.dot(cam.direction), 0.0f, 1e-5f) << what;
        const float distance = (c.target - c.eye).length();
        // The four points eye, target, eye + side and eye + trueUp do not lie in one plane, so
        // together they fix the whole view transform, both rotation and translation.
        expectNear(cam.view.transformPoint(c.eye), {0, 0, 0}, 1e-4f, what + ": eye");
        expectNear(cam.view.transformPoint(c.target), {0, 0, -distance}, 1e-4f, what + ": target");
        expectNear(cam.view.transformPoint(c.eye + cam.side), {1, 0, 0}, 1e-4f, what + ": side");
        expectNear(cam.view.transformPoint(c.eye + cam.trueUp), {0, 1, 0}, 1e-4f, what + ": up");
        EXPECT_GT(cam.trueUp.dot(c.up), 0.0f) << what << ": trueUp leans towards up";
    }
}

TEST_F(CameraTest, ConstructionStateAndDefaults) {
    const Camera camera = makeCamera(640, 480);
    // Construction builds the view but loads nothing into a device, so the two matrices that are
    // read back from it are still the identity.
    EXPECT_EQ(camera.modelView, Matrix4D());
    EXPECT_EQ(camera.projection, Matrix4D());
    EXPECT_FALSE(camera.orthographic);
    EXPECT_FALSE(camera.pixelOrtho);
    EXPECT_FALSE(camera.secondOption);
    EXPECT_EQ(camera.boxLeft, -540.0f);
    EXPECT_EQ(camera.boxRight, 540.0f);
    EXPECT_EQ(camera.boxTop, 960.0f);
    EXPECT_EQ(camera.boxBottom, -960.0f);

    const Camera blank;
    // A default Matrix4D is the identity, so clearing the diagonal entries 0, 5, 10 and 15 leaves
    // the zero matrix.
    const Matrix4D zero = [] {
        Matrix4D m;
        m.m[0] = m.m[5] = m.m[10] = m.m[15] = 0.0f;
        return m;
    }();
    EXPECT_EQ(blank.view, zero);
    EXPECT_EQ(blank.modelView, zero);
    EXPECT_EQ(blank.projection, zero);
    EXPECT_EQ(blank.eye, Vector3D());
    EXPECT_EQ(blank.width, 0);
    EXPECT_EQ(blank.fov, 0.0f);
    // No view has been built for a blank camera, so it starts out marked as changed. The full
    // constructor builds the view and leaves the mark off.
    EXPECT_TRUE(blank.changed);
    EXPECT_EQ(blank.boxLeft, -540.0f);
    EXPECT_EQ(blank.boxTop, 960.0f);

    Camera copy(camera);
    EXPECT_EQ(copy.view, camera.view);
    EXPECT_EQ(copy.side, camera.side);
    EXPECT_EQ(copy.aspect, camera.aspect);
}

TEST_F(CameraTest, AspectCountsAHeightBelowOneAsOne) {
    struct Case {
        int width, height;
        float aspect;
    };
    // A height of 0 or -5 is taken as 1, so 640 / 1 gives 640. The sign of the width is dropped:
    // -640 x 480 gives the same 1.333 as 640 x 480.
    const std::vector<Case> cases = {
        {640, 480, 640.0f / 480.0f},  {640, 0, 640}, {640, -5, 640},
        {-640, 480, 640.0f / 480.0f}, {300, 1, 300},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(makeCamera(c.width, c.height).aspect, c.aspect) << c.width << " x " << c.height;
        // Starting from 10 x 10 gives an aspect of 1, which no case expects, so a value left over
        // from construction cannot pass.
        Camera camera = makeCamera(10, 10);
        camera.setViewport(c.width, c.height);
        EXPECT_FLOAT_EQ(camera.aspect, c.aspect) << "setViewport " << c.width << " x " << c.height;
    }
}

TEST_F(CameraTest, SetViewportLoadsProjectionAndViewAndReadsThemBack) {
    Camera camera = makeCamera(640, 480);
    camera.setViewport(800, 600);
    EXPECT_EQ(camera.width, 800);
    EXPECT_EQ(camera.height, 600);
    const double aspect = 800.0 / 600.0;
    // Matrix 2 is the projection stack and 0 the model-view stack. Each gets loadIdentity before
    // its multiplication; without that, repeated calls would pile up on the old contents. The view
    // comes second, which leaves the model-view stack selected for drawing, and the read-back
    // follows once both are complete.
    expectCalls(device.calls, {
                                  {"setViewport", {0, 0, 800, 600}},
                                  {"setCurrentMatrix", {2}},
                                  {"loadIdentity", {}},
                                  {"multPerspective", {60, aspect, 1, 100}},
                                  {"setCurrentMatrix", {0}},
                                  {"loadIdentity", {}},
                                  {"multMatrix", args(camera.view)},
                                  {"getMatrixStack", {0}},
                                  {"getMatrixStack", {2}},
                              });
    EXPECT_EQ(camera.modelView, camera.view);
    EXPECT_EQ(camera.projection, device.stacks[GraphicsDevice::Projection]);
    // This is the cotangent of half the field of view: 1 / tan(30 degrees) = 1.732. The y scale
    // m[5] equals it, and the x scale m[0] is 1.732 / 1.333 = 1.299. The -1 in m[11] carries -z
    // into w for the perspective divide.
    const float f = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);
    EXPECT_NEAR(camera.projection.m[0], f / aspect, 1e-5);
    EXPECT_NEAR(camera.projection.m[5], f, 1e-5);
    EXPECT_NEAR(camera.projection.m[11], -1.0f, 1e-6);

    device.calls.clear();
    camera.setViewportRect(10, 20, 300, 200);
    ASSERT_FALSE(device.calls.empty());
    expectCalls({device.calls[0]}, {{"setViewport", {10, 20, 300, 200}}});
    // Nine calls are the seven that load viewport, projection and view plus the two that read the
    // matrices back.
    EXPECT_EQ(device.calls.size(), 9u);
    EXPECT_NEAR(camera.aspect, 1.5f, 1e-6f);
}

TEST_F(CameraTest, SameSizeAppliesAgainWithoutRebuildingTheView) {
    Camera camera = makeCamera(640, 480);
    // Moving the eye without marking the camera changed: only a size change rebuilds.
    camera.eye = {0, 0, 10};
    // The camera stores direction as a field of its own, so the test moves it along with the eye
    // to keep the two consistent.
    camera.direction = camera.target - camera.eye;
    camera.setViewport(800, 600);
    expectNear(camera.view.transformPoint({0, 0, 0}), {0, 0, -10}, 1e-5f, "rebuilt for the new size");
    EXPECT_EQ(device.calls.size(), 9u);

    camera.eye = {0, 0, 20};
    camera.direction = camera.target - camera.eye;
    device.calls.clear();
    camera.setViewport(800, 600);
    // The eye is at z = 20 by now, so a rebuilt view would give -20. The -10 shows that the view
    // from the last size change is still in use.
    expectNear(camera.view.transformPoint({0, 0, 0}), {0, 0, -10}, 1e-5f, "kept for the same size");
    EXPECT_EQ(device.calls.size(), 9u) << "viewport, projection and view are applied again";
    EXPECT_EQ(device.calls.front().name, "setViewport");
    EXPECT_EQ(device.calls.back().name, "getMatrixStack");
}

TEST_F(CameraTest, ApplyUsesTheDeviceSize) {
    Camera camera = makeCamera(640, 480);
    // apply takes no size: it replaces the camera's 640 x 480 with that of the current device.
    camera.apply();
    EXPECT_EQ(camera.width, 1024);
    EXPECT_EQ(camera.height, 768);
    EXPECT_NEAR(camera.aspect, 1024.0f / 768.0f, 1e-6f);
    ASSERT_FALSE(device.calls.empty());
    expectCalls({device.calls[0]}, {{"setViewport", {0, 0, 1024, 768}}});
}

TEST_F(CameraTest, OrthographicProjectionFitsTheBoxIntoTheWindow) {
    struct Case {
        const char* name;
        bool pixelOrtho;
        int width, height;
        float box[4]; // left, right, top, bottom
        // The expected values follow the argument order of ortho, with bottom before top, while
        // the box above lists top before bottom.
        double left, right, bottom, top;
    };
    const float defaultBox[4] = {-540, 540, 960, -960};
    // The box is widened about its centre along one axis until it has the window's aspect, so
    // nothing in it is cut off. The default box is 1080 x 1920: a 1920 x 1080 window keeps the
    // height and needs a width of 1920 * 1.7778 = 3413.33, or 1706.67 to each side. The box from 0
    // to 100 in a 100 x 400 window keeps its width and grows to a height of 400 about 50, from
    // -150 to 250.
    const std::vector<Case> cases = {
        {"wide window", false, 1920, 1080, {}, -1706.6667, 1706.6667, -960, 960},
        {"tall window", false, 540, 1920, {}, -540, 540, -1920, 1920},
        {"same aspect", false, 1080, 1920, {}, -540, 540, -960, 960},
        {"square window", false, 1000, 1000, {}, -960, 960, -960, 960},
        {"own box", false, 200, 100, {0, 100, 100, 0}, -50, 150, 0, 100},
        {"own box, tall window", false, 100, 400, {0, 100, 100, 0}, 0, 100, -150, 250},
        {"window pixels", true, 800, 600, {}, 0, 800, 0, 600},
    };
    for (const Case& c : cases) {
        // Near and far lie evenly about 0, so the corner points at z = 0 checked below come out at
        // depth 0.
        Camera camera({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, c.width, c.height, 60, -10, 10, false);
        camera.orthographic = true;
        // With pixelOrtho the box is ignored and one unit is one window pixel: 800 x 600 gives 0
        // to 800 and 0 to 600.
        camera.pixelOrtho = c.pixelOrtho;
        // An empty initialiser leaves the box all zero. Left and right both 0 therefore mean that
        // the case uses the default box.
        const float* box = c.box[0] == 0 && c.box[1] == 0 ? defaultBox : c.box;
        camera.boxLeft = box[0];
        camera.boxRight = box[1];
        camera.boxTop = box[2];
        camera.boxBottom = box[3];
        device.calls.clear();
        camera.setViewport(c.width, c.height);
        SCOPED_TRACE(c.name);
        expectCalls(device.calls,
                    {
                        {"setViewport", {0, 0, double(c.width), double(c.height)}},
                        {"setCurrentMatrix", {2}},
                        {"loadIdentity", {}},
                        {"ortho", {c.left, c.right, c.bottom, c.top, -10, 10}},
                        {"setCurrentMatrix", {0}},
                        {"loadIdentity", {}},
                        {"multMatrix", {}},
                        {"getMatrixStack", {0}},
                        {"getMatrixStack", {2}},
                    },
                    1e-3);
        // The read-back projection takes the corners of the fitted region to the window's.
        expectNear(camera.projection.transformPoint({float(c.left), float(c.bottom), 0}), {-1, -1, 0}, 1e-5f,
                   "lower left");
        expectNear(camera.projection.transformPoint({float(c.right), float(c.top), 0}), {1, 1, 0}, 1e-5f,
                   "upper right");
    }
}

TEST_F(CameraTest, PickLoadsThePickRegionWithoutReadingBack) {
    Camera camera = makeCamera(640, 480);
    camera.setViewport(640, 480);
    // Kept for comparison, since a pick must not disturb the matrices that project and unproject
    // use.
    const Matrix4D modelView = camera.modelView;
    const Matrix4D projection = camera.projection;

    device.calls.clear();
    camera.applyPick(100, 200, 5, 6);
    EXPECT_EQ(camera.pickX, 100.0f);
    EXPECT_EQ(camera.pickY, 200.0f);
    EXPECT_EQ(camera.pickWidth, 5.0f);
    EXPECT_EQ(camera.pickHeight, 6.0f);
    EXPECT_EQ(camera.width, 1024);
    EXPECT_EQ(camera.height, 768);
    // The pick matrix goes in after the identity and before the projection. Each multiplication is
    // applied on the right, so in this order the pick region acts on coordinates that are already
    // projected. The two getMatrixStack calls are absent, although the camera does take over the
    // device size.
    expectCalls(device.calls, {
                                  {"setViewport", {0, 0, 1024, 768}},
                                  {"setCurrentMatrix", {2}},
                                  {"loadIdentity", {}},
                                  {"multPickMatrix", {100, 200, 5, 6}},
                                  {"multPerspective", {60, 1024.0 / 768.0, 1, 100}},
                                  {"setCurrentMatrix", {0}},
                                  {"loadIdentity", {}},
                                  {"multMatrix", args(camera.view)},
                              });
    EXPECT_EQ(camera.modelView, modelView);
    EXPECT_EQ(camera.projection, projection);

    camera.orthographic = true;
    device.calls.clear();
    camera.applyPick(1, 2, 3, 4);
    const std::vector<std::string> names = device.names();
    // Seven loading calls plus the pick matrix make eight. The check also guards the indexing
    // below.
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[3], "multPickMatrix");
    EXPECT_EQ(names[4], "ortho");
}

TEST_F(CameraTest, WithoutACurrentDeviceOnlyTheSizeChanges) {
    // Without a device, setViewport still stores the size and aspect, apply has no size to ask for
    // and leaves them alone, and the matrices keep their values.
    GraphicsDevice::setCurrent(nullptr);
    Camera camera = makeCamera(640, 480);
    const Matrix4D projection = camera.projection;
    camera.setViewport(300, 200);
    camera.apply();
    camera.applyPick(1, 1, 2, 2);
    camera.applyOrtho(300, 200);
    EXPECT_EQ(camera.width, 300);
    EXPECT_EQ(camera.height, 200);
    EXPECT_NEAR(camera.aspect, 1.5f, 1e-6f);
    EXPECT_EQ(camera.projection, projection);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(CameraTest, RotationIsTheQuaternionOfTheViewBasis) {
    // Rows direction (0, 0, -1), side (1, 0, 0) and trueUp (0, 1, 0).
    const Quaternion q = makeCamera().getRotation();
    // The signs are part of the check: q and -q describe the same rotation, but a method that
    // negates all four components would fail here.
    EXPECT_NEAR(q.x, 0.5, 1e-6);
    EXPECT_NEAR(q.y, 0.5, 1e-6);
    EXPECT_NEAR(q.z, -0.5, 1e-6);
    EXPECT_NEAR(q.w, -0.5, 1e-6);
}

using Vantorel::Testing::orthoMatrix;
using Vantorel::Testing::perspectiveMatrix;

TEST_F(CameraTest, OrbitTurnsTheEyeAboutTheTargetAndSettersRebuildTheView) {
    Camera camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 640, 480, 45, 1, 100, true);
    // Entries 12 to 14 hold the translation, so the eye's distance of 10 appears as -10 in z.
    expectNear(Vector3D(camera.view.m[12], camera.view.m[13], camera.view.m[14]), {0, 0, -10}, 1e-6f,
               "view translation");
    camera.orbit(90, 0, false);
    // A yaw of 90 degrees carries the eye from (0, 0, 10) to (-10, 0, 0); its distance of 10 from
    // the target is kept.
    expectNear(camera.eye, {-10, 0, 0}, 1e-4f, "eye after yaw 90");
    expectNear(camera.target, {0, 0, 0}, 0, "target stays");
    expectNear(camera.up, {0, 1, 0}, 0, "up becomes the yaw axis");
    expectNear(camera.direction, {1, 0, 0}, 1e-5f, "looks at the target again");

    camera.translate({1, 2, 3});
    // Eye and target move by the same offset, (-10, 0, 0) + (1, 2, 3) = (-9, 2, 3), so the viewing
    // direction stays as it was.
    expectNear(camera.eye, {-9, 2, 3}, 1e-4f, "pan moves the eye");
    expectNear(camera.target, {1, 2, 3}, 1e-6f, "and the target");

    // The field of view belongs to the projection, so changing it must neither rebuild the view
    // nor mark the camera as changed.
    const Matrix4D before = camera.view;
    camera.setFieldOfView(70);
    EXPECT_EQ(camera.fov, 70);
    EXPECT_EQ(camera.view, before) << "the field of view alone leaves the view";
    EXPECT_FALSE(camera.changed);

    camera.up = {1, 1, 0};
    camera.setLookAt({0, 0, 0});
    expectNear(camera.up, {0, 1, 0}, 0, "setLookAt resets a tilted up");

    camera.setSize(200, 0);
    EXPECT_EQ(camera.aspect, 200.0f) << "a height of 0 counts as 1";
}

TEST_F(CameraTest, ProjectAndUnprojectInvertEachOtherForBothProjections) {
    struct Case {
        const char* what;
        Matrix4D projection;
    };
    const std::vector<Case> cases = {
        {"perspective", perspectiveMatrix(45, 640.0f / 480.0f, 1, 100)},
        {"orthographic", orthoMatrix(-8, 8, -6, 6, 1, 100)},
    };
    // Seen from the eye at (2, 3, 10), these points lie about 8 to 30 units along the viewing
    // direction. That is between the clip planes at 1 and 100, which is why each window depth
    // falls strictly between 0 and 1.
    const std::vector<Vector3D> points = {{0, 0, 0}, {1.5f, -2, 3}, {-3, 1, -20}};
    for (const Case& c : cases) {
        Camera camera({2, 3, 10}, {0, 0, 0}, {0, 1, 0}, 640, 480, 45, 1, 100, true);
        // These two are otherwise filled by reading the device back. Setting them by hand lets one
        // loop test both projections without any device call.
        camera.modelView = camera.view;
        camera.projection = c.projection;
        for (const Vector3D& p : points) {
            const Vector3D window = camera.project(p);
            EXPECT_GT(window.z, 0.0f) << c.what;
            EXPECT_LT(window.z, 1.0f) << c.what;
            expectNear(camera.unproject(window.x, window.y, window.z), p, 2e-3f, c.what);
        }
        // The window centre at depths 0 and 1 lies on the viewing axis.
        const Vector3D nearPoint = camera.unproject(320, 240, 0);
        const Vector3D farPoint = camera.unproject(320, 240, 1);
        const Vector3D axis = farPoint - nearPoint;
        // The length of the cross product grows with the axis, so the tolerance is scaled by that
        // length and in effect limits the sine of the angle between the two.
        EXPECT_NEAR(axis.cross(camera.direction).length(), 0.0f, 1e-3f * axis.length()) << c.what;
        EXPECT_NEAR((nearPoint - camera.eye).dot(camera.direction), 1.0f, 1e-3f) << c.what << " near plane";
        // The tolerance is wider than for the near plane because perspective squeezes far
        // distances into a thin range of depths just below 1, where rounding costs more.
        EXPECT_NEAR((farPoint - camera.eye).dot(camera.direction), 100.0f, 0.05f) << c.what << " far plane";
    }

    Camera camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 640, 480, 45, 1, 100, true);
    camera.modelView = camera.view;
    camera.projection = perspectiveMatrix(45, 640.0f / 480.0f, 1, 100);
    // The point shares z = 10 with the eye, so its w is 0 and there is nothing to divide by.
    // project answers with the zero vector.
    expectNear(camera.project({3, 4, 10}), {0, 0, 0}, 0, "a point in the eye plane");
    std::fill(std::begin(camera.projection.m), std::end(camera.projection.m), 0.0f);
    // A projection of zeros makes the combined matrix impossible to invert, and unproject then
    // returns the zero vector.
    expectNear(camera.unproject(10, 10, 0.5f), {0, 0, 0}, 0, "a singular matrix");
}

TEST(Matrix4dTest, InversionPivotsAndRefusesSingularMatrices) {
    // A zero first pivot needs a row swap.
    Matrix4x4d m{{0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}};
    Matrix4x4d inverse{};
    ASSERT_TRUE(invertMatrix4d(m, inverse));
    const Matrix4x4d product = multiplyMatrix4d(m, inverse);
    // Indices 0, 5, 10 and 15 are the diagonal, the only multiples of 5 below 16, so this compares
    // the product with the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], (i % 5 == 0) ? 1.0 : 0.0, 1e-12) << i;
    // The second group of four is twice the first, so the matrix has no inverse.
    Matrix4x4d singular{{1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1}};
    Matrix4x4d untouched{};
    // The 7 is a marker: it must survive the failed call, which shows that the result is written
    // only on success.
    untouched.m[0] = 7;
    EXPECT_FALSE(invertMatrix4d(singular, untouched));
    EXPECT_EQ(untouched.m[0], 7);
}
