// The 3D viewport: its camera entries, the hot spot, the scene pass and the message protocol.
#include "Camera.h"
#include "GUIProxy.h"
#include "GUISceneView.h"
#include "GuiTestSupport.h"
#include "LogCapture.h"
#include "SceneFrame.h"
#include "SceneCamera.h"
#include "SceneGUI.h"
#include "SceneGraph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class SceneViewTest : public GuiTest {
protected:
    std::vector<std::string> entryNames(GUISceneView& view) {
        std::vector<std::string> names;
        // Names are collected by index, so comparing the result checks the order of the entries as
        // well as their presence.
        for (int i = 0; i < view.cameraEntries().getCount(); ++i)
            names.push_back(str(view.cameraEntries().at(i)->name));
        return names;
    }
};

TEST_F(SceneViewTest, StartsWithFiveEntriesAndThePerspectiveCameraCurrentWhateverTheStyle) {
    // The style passed in is "front", yet the perspective entry is the current one after
    // construction.
    GUISceneView view("view", 600, 0, 0, 800, nullptr, "front");
    EXPECT_EQ(entryNames(view), (std::vector<std::string>{"front", "top", "left", "right", "perspective"}));
    ASSERT_NE(view.currentEntry(), nullptr);
    EXPECT_EQ(str(view.currentEntry()->name), "perspective");
    // The first four entries carry no camera, so code that takes an entry's camera has to expect
    // null. Only index 4, perspective, has one.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(view.cameraEntries().at(i)->camera, nullptr) << i;
    ASSERT_NE(view.currentEntry()->camera, nullptr);
    EXPECT_FLOAT_EQ(view.currentEntry()->camera->eye.x, -13.0f);
}

TEST_F(SceneViewTest, SetCameraFollowsNamesAndLeavesNoEntryForAnUnknownOne) {
    GUISceneView view("view", 600, 0, 0, 800, nullptr, "perspective");
    view.setCamera("front");
    ASSERT_NE(view.currentEntry(), nullptr);
    EXPECT_EQ(str(view.currentEntry()->name), "front");
    view.render(); // no camera: the pass only clears
    // An unknown name is kept as the style but leaves no current entry, and render() has to cope
    // with that null.
    view.setCamera("uv");
    EXPECT_EQ(view.currentEntry(), nullptr);
    EXPECT_EQ(str(view.style()), "uv");
    view.render();
    view.setCamera("perspective");
    ASSERT_NE(view.currentEntry(), nullptr);
    EXPECT_NE(view.currentEntry()->camera, nullptr);
}

TEST_F(SceneViewTest, SetCameraViewMovesANamedCameraAndReportsOnesWithout) {
    LogCapture log({Log::Error});
    GUISceneView view("view", 600, 0, 0, 800, nullptr, "perspective");
    // The current entry is now top, while the call below names perspective: the camera is looked
    // up by name, not taken from the current entry.
    view.setCamera("top");
    view.setCameraView("perspective", Vector3D(1, 2, 3), Vector3D(0, 0, 0));
    // Index 4 is the perspective entry, the last of the five.
    Camera* camera = view.cameraEntries().at(4)->camera;
    EXPECT_FLOAT_EQ(camera->eye.z, 3.0f);
    EXPECT_FALSE(log.contains("not found"));
    // The top entry exists but has no camera, and that is reported in the same way as a name that
    // is not in the list.
    view.setCameraView("top", Vector3D(1, 2, 3), Vector3D(0, 0, 0));
    EXPECT_TRUE(log.contains("GUISceneView::setCameraView() : camera named top not found"));
    view.setClippingPlanes("nothing", 1, 2);
    EXPECT_TRUE(log.contains("GUISceneView::setClippingPlanes() : camera named nothing not found"));
}

TEST_F(SceneViewTest, WithoutAPanelIconTheHotSpotIsTheTitleBand) {
    GUISceneView view("view", 600, 0, 0, 800, nullptr, "perspective");
    view.setTitleHeight(20);
    view.setSize(800, 600);
    EXPECT_FLOAT_EQ(view.hotSpot()[0].x, 10);
    // With a height of 600 and a title of 20 the band runs from y 580 to 600; the spot keeps 5
    // units clear on both sides, from 585 to 595.
    EXPECT_FLOAT_EQ(view.hotSpot()[0].y, 585);
    EXPECT_FLOAT_EQ(view.hotSpot()[1].x, 260);
    EXPECT_FLOAT_EQ(view.hotSpot()[1].y, 595);
    EXPECT_FLOAT_EQ(view.hotSpot()[1].z, 0.5f);
}

TEST_F(SceneViewTest, TheScenePassClearsAndRestoresTheMatricesAndFeedsTheViewport) {
    // The scene is used by the view, so the inner block ends the view's life before the scene is
    // deleted.
    SceneGraph* scene = createDefaultScene();
    {
        GUISceneView view("view", 512, 0, 0, 512, scene, "perspective");
        view.setViewCamera(scene->currentCamera()->camera());
        view.setPosition(10, 20);
        view.setSize(300, 200);
        // Resizing the view also passes its width on to the scene.
        EXPECT_EQ(scene->viewWidth, 300);
        // Drops the calls made during setup, so the first setViewport found below comes from
        // render().
        device->calls.clear();
        view.render();
        const auto viewports = device->named("setViewport");
        ASSERT_FALSE(viewports.empty());
        EXPECT_EQ(viewports.front().args, (std::vector<double>{10, 20, 300, 200}));
        EXPECT_EQ(SceneGraph::current(), scene);
    }
    delete scene;
}

TEST_F(SceneViewTest, MessagesHandChildrenBackToTheHostedGuiAndShowANamedOne) {
    SceneGraph scene("scene");
    auto* proxy = new GUIProxy("proxy");
    auto* panel = new Probe("panel");
    proxy->addChild(panel);
    // The pointer is not kept: the node is reached through the scene it is given as parent.
    new SceneGUI("gui-3D", &scene, proxy);
    GUISceneView view("view", 400, 0, 0, 400, &scene, "perspective");
    view.setSize(400, 400);

    // No hosted child has this name, so nothing is moved into the view.
    view.messageEvent("GUI:other");
    EXPECT_EQ(view.childCount(), 0);
    EXPECT_EQ(view.insetWidget(), nullptr);

    view.messageEvent("GUI:panel");
    ASSERT_EQ(view.childCount(), 1);
    // The view shows the very widget taken from the proxy, not a copy, so it has to go back later.
    EXPECT_EQ(view.insetWidget(), panel);
    EXPECT_TRUE(panel->isVisible());

    view.messageEvent("Camera"); // no colon: only the hand-back
    EXPECT_EQ(view.childCount(), 0);
    // The panel is a child of the proxy again and hidden, so a later message can find it there.
    EXPECT_EQ(proxy->childCount(), 1);
    EXPECT_FALSE(panel->isVisible());
    ASSERT_NE(view.currentEntry(), nullptr);

    // The starting value is read rather than assumed; the message has to flip it either way.
    const bool pose = view.cameraPoseShown();
    view.messageEvent("HUD:toggle");
    EXPECT_NE(view.cameraPoseShown(), pose);
    // The part before the colon selects the action and the rest names the camera entry.
    view.messageEvent("Camera:top");
    EXPECT_EQ(str(view.currentEntry()->name), "top");
}

} // namespace
