// The viewport's keys, hot-spot menu, camera navigation and tool modes.
#include "Camera.h"
#include "Frame.h"
#include "GUIPopupMenu.h"
#include "GUISceneView.h"
#include "GuiTestSupport.h"
#include "LogCapture.h"
#include "QuadModel.h"
#include "SceneFrame.h"
#include "SceneModel.h"
#include "SceneGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

// Each test gets its own scene, and a view built on a raw pointer to that scene. Members are
// destroyed in reverse order of declaration, so `view` must stay declared after `scene` to go
// first.
class ViewportInteractionTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        scene = std::make_unique<SceneGraph>("Graph");
        view = std::make_unique<GUISceneView>("view", 600, 0, 0, 800, scene.get(), "perspective");
        view->setTitleHeight(20);
        view->setSize(800, 600);
        view->addListener(&listener);
        // This start pose is the baseline for the expected numbers below: the eye sits 100 units
        // from the look-at point, on the z axis.
        camera()->setPosition(Vector3D(0, 0, 100));
        camera()->setLookAt(Vector3D(0, 0, 0));
        // The active tool is static and so outlives each view. Without this reset, a tool left by
        // another test would change what a drag does here.
        GUISceneView::activeTool = nullptr;
    }
    Camera* camera() { return view->currentEntry()->camera; }
    // Puts the position before the button, unlike the GUIMouseInput constructor, so that a plain
    // hover needs only two arguments.
    static GUIMouseInput at(float x, float y, int button = 0, float dx = 0, float dy = 0, float wheel = 0) {
        return GUIMouseInput(button, x, y, dx, dy, 0, wheel, 0);
    }
    // The first argument stays 0 for every key, so only the text tells these key presses apart.
    static GUIKeyInput key(const char* name) { return GUIKeyInput(0, name, name, TimeUnit()); }
    static float distance(const Vector3D& a, const Vector3D& b) {
        const Vector3D d = a - b;
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }

    std::unique_ptr<SceneGraph> scene;
    std::unique_ptr<GUISceneView> view;
    Probe listener{"listener"};
};

} // namespace

TEST_F(ViewportInteractionTest, NavigationCases) {
    struct Case {
        const char* what;
        GUIMouseInput event;
        bool scroll;
        float expectedDistance;
        Vector3D expectedTarget;
    };
    // Only the sign of the wheel counts: +6 and +0.5 both lengthen the distance from 100 to 102.5,
    // and -6 shortens it to 97.5. The target stays put in every case.
    const Case cases[] = {
        {"wheel +6 moves the eye away", at(400, 300, 0, 0, 0, 6), true, 102.5f, Vector3D(0, 0, 0)},
        {"wheel +0.5 moves it as far", at(400, 300, 0, 0, 0, 0.5f), true, 102.5f, Vector3D(0, 0, 0)},
        {"wheel -6 moves it closer", at(400, 300, 0, 0, 0, -6), true, 97.5f, Vector3D(0, 0, 0)},
        {"wheel 0 moves nothing", at(400, 300, 0, 0, 0, 0), true, 100.0f, Vector3D(0, 0, 0)},
        {"a move without a button moves nothing", at(400, 300, 0, 10, 0), false, 100.0f, Vector3D(0, 0, 0)},
        {"a middle drag without alt moves nothing", at(400, 300, 2, 10, 0), false, 100.0f, Vector3D(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset the steps would add up, and the second case would start from 102.5
        // instead of 100.
        camera()->setPosition(Vector3D(0, 0, 100));
        camera()->setLookAt(Vector3D(0, 0, 0));
        // The table is const, so the handlers get a modifiable copy of the event.
        GUIMouseInput event = c.event;
        if (c.scroll)
            view->mouseScroll(event);
        else
            view->mouseMovement(event);
        EXPECT_NEAR(distance(camera()->eye, camera()->target), c.expectedDistance, 1e-3);
        EXPECT_NEAR(distance(camera()->target, c.expectedTarget), 0, 1e-4);
    }
    // Calling back() on an empty vector is undefined, hence the ASSERT. Only the last message is
    // compared, so the number of messages per case stays open.
    ASSERT_FALSE(listener.messages.empty());
    EXPECT_EQ(listener.messages.back(), "Camera Moved perspective");
}

TEST_F(ViewportInteractionTest, ARightDragPansAndALeftDragOrbits) {
    // Read before the drag, because the expected shift is measured along the side vector the
    // camera had at that moment.
    const Vector3D side = camera()->side;
    auto pan = at(400, 300, 3, 10, 0);
    view->mouseMovement(pan);
    // Ten pixels to the right shift the camera by half a unit against its side vector, 0.05 per
    // pixel. Eye and target move together, which keeps their distance at 100.
    EXPECT_NEAR(camera()->target.x, -0.5f * side.x, 1e-4);
    EXPECT_NEAR(camera()->target.z, -0.5f * side.z, 1e-4);
    EXPECT_NEAR(camera()->eye.x - 0, -0.5f * side.x, 1e-4);
    EXPECT_NEAR(distance(camera()->eye, camera()->target), 100, 1e-3);
    // Drops what the pan reported, so the exact comparison at the end sees the orbit's single
    // message and nothing else.
    listener.messages.clear();

    camera()->setPosition(Vector3D(0, 0, 100));
    camera()->setLookAt(Vector3D(0, 0, 0));
    auto orbit = at(400, 300, 1, 10, 0);
    view->mouseMovement(orbit);
    // One degree about world Y around the look-at point.
    const float angle = std::atan2(camera()->eye.x, camera()->eye.z) * 180.0f / 3.14159265f;
    // The eye started on the z axis, at angle 0, so the angle measured now is the drag's own: ten
    // pixels give one degree, an x of about 1.745 at radius 100. The direction of the turn is left
    // open.
    EXPECT_NEAR(std::fabs(angle), 1.0f, 1e-3);
    EXPECT_NEAR(camera()->eye.y, 0, 1e-3);
    EXPECT_EQ(listener.messages, (std::vector<std::string>{"Camera Moved perspective"}));
}

// One running sequence: each step relies on the mode, tools and selection left by the steps before
// it, so the order matters.
TEST_F(ViewportInteractionTest, ToolKeysAndModes) {
    LogCapture log({Log::Error, Log::Info});
    auto y = key("y");
    view->keyPressed(y);
    EXPECT_EQ(str(scene->toolMode()), "Translate");
    // The mode changes even though the scene holds no tools. One key press looks up all three
    // frames and logs each miss, in this order.
    EXPECT_EQ(log.errors(), (std::vector<std::string>{"tool widget 'tran frame' not found\n",
                                                      "tool widget 'rot frame' not found\n",
                                                      "tool widget 'scale frame' not found\n"}));
    // With the tools in the scene: "e" shows the scale tool at the selected frame's position.
    auto* frame = new SceneFrame("holder", scene.get());
    // This position is used twice: the scale tool has to take it over, and the focus key at the
    // end has to look at it.
    frame->ownFrame()->setPosition(Vector3D(1, 2, 3));
    auto* tool = new SceneFrame("scale frame", scene.get());
    // Hidden first, so that the visibility check below proves the key press showed it.
    tool->setVisible(false);
    scene->selection().append(frame);
    auto e = key("e");
    view->keyPressed(e);
    EXPECT_EQ(str(scene->toolMode()), "Scale");
    ASSERT_EQ(scene->tools().getCount(), 1);
    EXPECT_EQ(scene->tools().at(0), tool);
    EXPECT_TRUE(tool->isVisible());
    EXPECT_FLOAT_EQ(tool->ownFrame()->position.z, 3);
    auto t = key("t");
    view->keyPressed(t);
    EXPECT_EQ(scene->tools().getCount(), 0) << "no translate tool in this scene";
    EXPECT_FALSE(tool->isVisible()) << "the previous tools are hidden";

    // "z" has to come last, because the checks after the loop need Ray-Trace mode.
    for (const auto& [name, mode] : std::vector<std::pair<const char*, const char*>>{{"s", "Select Mode"}, {"z", "Ray-Trace"}}) {
        auto k = key(name);
        view->keyPressed(k);
        EXPECT_EQ(str(scene->toolMode()), mode);
    }

    // Ray-Trace: a drag moves nothing and a release selects nothing.
    const Vector3D eye = camera()->eye;
    // The same kind of left drag that orbits the camera in the orbit test.
    auto drag = at(400, 300, 1, 10, 5);
    view->mouseMovement(drag);
    EXPECT_NEAR(distance(camera()->eye, eye), 0, 1e-5);
    // The ray-trace notice goes to standard output and not to the log, so LogCapture would not see
    // it.
    testing::internal::CaptureStdout();
    auto release = at(400, 300, 1);
    view->mouseReleased(release);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" ray Trace!\n"), std::string::npos);

    // Focus on a frame looks at its position plus offset and resets the up vector.
    auto f = key("f");
    view->keyPressed(f);
    EXPECT_NEAR(distance(camera()->target, Vector3D(1, 2, 3)), 0, 1e-4);
    EXPECT_NEAR(camera()->up.y, 1, 1e-5);
}

TEST_F(ViewportInteractionTest, TheHotSpotMenuListsTheSceneAndIgnoresItsBorder) {
    new SceneFrame("Grid", scene.get());
    new SceneFrame("model", scene.get());
    const Vector3D* spot = view->hotSpot();
    // Exactly on the left or right edge but halfway up, so only the horizontal comparison can turn
    // the press down.
    auto border = at(spot[0].x, (spot[0].y + spot[1].y) / 2);
    view->mousePressed(border);
    EXPECT_EQ(view->popupMenu()->itemCount(), 5) << "the comparisons are strict: still the entries' menu";

    auto inside = at((spot[0].x + spot[1].x) / 2, (spot[0].y + spot[1].y) / 2);
    view->mousePressed(inside);
    GUIPopupMenu* menu = view->popupMenu();
    // An ASSERT, because the checks below index up to item 14. The two frames created above take
    // places 12 and 13, just before the closing separator.
    ASSERT_EQ(menu->itemCount(), 15);
    EXPECT_EQ(str(menu->label(0)), "perspective");
    EXPECT_EQ(str(menu->message(5)), "Camera:uv");
    EXPECT_EQ(str(menu->label(12)), "Grid");
    EXPECT_EQ(str(menu->message(13)), "SceneNode:model");
    EXPECT_EQ(str(menu->label(14)), "-----------");
    EXPECT_EQ(menu->target(13), view.get());
}

TEST_F(ViewportInteractionTest, APressOnNothingSelectsNothing) {
    LogCapture log({Log::Info});
    auto press = at(400, 300, 1);
    view->mousePressed(press);
    EXPECT_TRUE(log.contains("GUI scene viewport mouse press 400 300\n"));
    EXPECT_TRUE(log.contains("no hit\n"));
    EXPECT_EQ(scene->selection().getCount(), 0);
    EXPECT_EQ(GUISceneView::activeTool, nullptr);
    // These flags are static too; a press that hits nothing must leave all three axes unset.
    EXPECT_FALSE(GUISceneView::translateX || GUISceneView::translateY || GUISceneView::translateZ);
}

TEST_F(ViewportInteractionTest, ARotateDragTurnsTheSelectedFramesInsteadOfOrbiting) {
    auto* frame = new SceneFrame("holder", scene.get());
    auto* tool = new SceneFrame("rot frame", scene.get());
    scene->selection().append(frame);
    GUISceneView::activeTool = tool;
    // Tool and material are set by hand in place of a press on the tool's z handle.
    GUISceneView::pressedMaterial = "RotateZ";
    const Vector3D eye = camera()->eye;
    auto drag = at(400, 300, 1, 10, 0);
    view->mouseMovement(drag);
    // Ten pixels turn the frame by 0.2, so 0.02 per pixel.
    EXPECT_NEAR(frame->ownFrame()->rotation.z, 0.2f, 1e-5);
    EXPECT_NEAR(tool->ownFrame()->rotation.z, 0, 1e-5) << "only selected frames turn";
    EXPECT_NEAR(distance(camera()->eye, eye), 0, 1e-5) << "no orbit";
    GUISceneView::activeTool = nullptr;
    // SetUp resets only the active tool, so the material has to be put back here.
    GUISceneView::pressedMaterial = "";
}

TEST_F(ViewportInteractionTest, SelectModeSelectsTheVerticesInsideTheRectangle) {
    // A local, destroyed at the end of the test body and thus before the fixture's members. That
    // is why the test resets the view and the scene itself.
    QuadModel quad(Vector2D{0, 0}, Vector2D{10, 10}, Vector2D{1, 1}, nullptr);
    auto* node = new SceneModel("quad", scene.get(), &quad, false);
    auto* tool = new SceneFrame("tran frame", scene.get());
    // Placed away from the origin, so that the final check shows a real move to vertex 0.
    tool->ownFrame()->setPosition(Vector3D(5, 5, 5));
    scene->selection().append(node);
    scene->tools().append(tool);
    auto s = key("s");
    view->keyPressed(s);
    testing::internal::CaptureStdout();
    // Press and release span a 20 pixel square around (400, 300), while the camera looks at the
    // origin. Vertex 0 falls inside it; vertices 1 and 3 stay outside.
    auto press = at(390, 290, 1);
    view->mousePressed(press);
    auto release = at(410, 310, 1);
    view->mouseReleased(release);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Hit point at vertex 0\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Hit point at vertex 1\n"), std::string::npos);
    EXPECT_EQ(printed.find("Hit point at vertex 3\n"), std::string::npos);
    EXPECT_NEAR(distance(tool->ownFrame()->position, Vector3D(0, 0, 0)), 0, 1e-4) << "the tool moves to the selection";
    // The scene goes before the model it borrows.
    view.reset();
    scene.reset();
}
