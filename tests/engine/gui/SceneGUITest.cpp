// The scene node that hosts an engine GUI in 3D: hits on the widgets' plane, presses, drags
// and keys routed to the widget hit.
#include "Collision.h"
#include "GUIInput.h"
#include "GUIProxy.h"
#include "GuiTestSupport.h"
#include "KeyboardDevice.h"
#include "SceneFrame.h"
#include "SceneGUI.h"
#include "SceneTime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

// One record serves presses, moves and keys. A key puts its code in button and leaves the
// coordinates at 0.
struct Event {
    std::string kind;
    int button;
    float x, y, deltaX, deltaY;
};

// A widget that keeps what reaches it.
class ProbeWidget : public GUI {
public:
    ProbeWidget(const char* name, float x, float y, float w, float h) : GUI(name, 0) {
        setPosition(x, y);
        setSize(w, h);
    }
    // Nothing is passed on to GUI, so the events list is the whole effect of an input on this
    // widget.
    void mousePressed(GUIMouseInput& e) override { events.push_back({"press", e.button, e.x, e.y, 0, 0}); }
    void mouseMovement(GUIMouseInput& e) override {
        events.push_back({"move", e.button, e.x, e.y, e.deltaX, e.deltaY});
    }
    void keyPressed(GUIKeyInput& e) override { events.push_back({"key", int(e.keyCode), 0, 0, 0, 0}); }

    std::vector<Event> events;
};

// A ray along -z through (x, y), from z 10 to z -10.
Collision rayAt(float x, float y) {
    // The ray crosses the widgets' plane, z = 0, at the given x and y, so with no scaling above
    // the host these are also the hit's coordinates.
    return Collision(Vector3D(x, y, 10), Vector3D(x, y, -10));
}

class SceneGUITest : public testing::Test {
protected:
    void SetUp() override { GraphicsDevice::setCurrent(&device); }
    // The device is a member of the fixture, so the current pointer must be cleared before the
    // fixture is destroyed.
    void TearDown() override { GraphicsDevice::setCurrent(nullptr); }

    // A host of the given widgets, owned by the host's proxy.
    std::unique_ptr<SceneGUI> host(std::initializer_list<GUI*> widgets) {
        auto* proxy = new GUIProxy("proxy");
        // The proxy's size bounds what counts as a hit: x or y beyond 100 misses the host
        // altogether.
        proxy->setSize(100, 100);
        for (GUI* w : widgets)
            proxy->addChild(w);
        // The null parent means that no frame above the host scales its rays.
        return std::make_unique<SceneGUI>("gui", nullptr, proxy);
    }

    GuiRecordingDevice device{640, 480};
};

} // namespace

TEST_F(SceneGUITest, AHitLandsInTheWidgetsOwnCoordinatesAndTheLastChildWins) {
    auto* under = new ProbeWidget("under", 10, 5, 20, 20);
    auto* over = new ProbeWidget("over", 11, 6, 20, 20);
    auto* aside = new ProbeWidget("aside", 60, 60, 10, 10);
    auto gui = host({under, over, aside});
    // (12, 7) lies in both under, which starts at (10, 5), and over, which starts at (11, 6). A
    // hitX of 12 - 11 = 1 names over; under would give 2.
    Collision hit = rayAt(12, 7);
    EXPECT_EQ(gui->intersect(hit.position, hit.target, hit), gui.get());
    EXPECT_FLOAT_EQ(gui->hitX, 1) << "the child added last is tested first";
    gui->mouseSelect(hit, 1);
    EXPECT_EQ(gui->pressedWidget(), over);
    ASSERT_EQ(over->events.size(), 1u);
    EXPECT_TRUE(under->events.empty());
    // The press writes the point it found back into the caller's collision.
    EXPECT_FLOAT_EQ(hit.hitPoint.z, 0);

    auto* only = new ProbeWidget("only", 10, 5, 20, 20);
    auto single = host({only});
    Collision at = rayAt(12, 7);
    single->mouseSelect(at, 1);
    ASSERT_EQ(only->events.size(), 1u);
    EXPECT_FLOAT_EQ(only->events[0].x, 2);
    EXPECT_FLOAT_EQ(only->events[0].y, 2) << "(12, 7) on a widget at (10, 5) is (2, 2)";

    // This point is inside the proxy but outside its one widget, which spans x 10 to 30 and y 5 to
    // 25.
    Collision miss = rayAt(95, 2);
    single->mouseSelect(miss, 1);
    EXPECT_EQ(single->pressedWidget(), nullptr) << "a miss clears the pressed widget";
}

TEST_F(SceneGUITest, AnEmptyHostedGUIIsHitOnlyWhereItFindsItself) {
    auto gui = host({});
    // With no children the proxy itself is the target: x 50 is within its width of 100, x 150
    // below is not.
    Collision inside = rayAt(50, 50);
    EXPECT_EQ(gui->intersect(inside.position, inside.target, inside), gui.get());
    Collision outside = rayAt(150, 50);
    EXPECT_EQ(gui->intersect(outside.position, outside.target, outside), nullptr);
}

TEST_F(SceneGUITest, ButtonCodesReachTheWidgetSwappedAndDragsCarryTheDelta) {
    auto* widget = new ProbeWidget("w", 0, 0, 50, 50);
    auto gui = host({widget});
    // Codes 1, 2 and 3 arrive as buttons 1, 3 and 2. Code 4 still marks the widget as pressed but
    // delivers no event.
    for (int code : {1, 2, 3, 4}) {
        Collision hit = rayAt(5, 5);
        gui->mouseSelect(hit, code);
        EXPECT_EQ(gui->pressedWidget(), widget) << code;
    }
    ASSERT_EQ(widget->events.size(), 3u) << "code 4 sends nothing";
    EXPECT_EQ(widget->events[0].button, 1);
    EXPECT_EQ(widget->events[1].button, 3);
    EXPECT_EQ(widget->events[2].button, 2);

    widget->events.clear();
    // After a press the hosted GUI spreads its children over depths 0..100; one child stays at 0.
    Collision from = rayAt(5, 5), to = rayAt(8, 9);
    // The drag goes to the widget left pressed by the loop above. The delta is the end minus the
    // start, 8 - 5 = 3 and 9 - 5 = 4, and the button code is swapped here too.
    gui->mouseMotion(from, to, 2);
    ASSERT_EQ(widget->events.size(), 1u);
    const Event& move = widget->events[0];
    EXPECT_EQ(move.kind, "move");
    EXPECT_EQ(move.button, 3);
    EXPECT_FLOAT_EQ(move.x, 8);
    EXPECT_FLOAT_EQ(move.y, 9);
    EXPECT_FLOAT_EQ(move.deltaX, 3);
    EXPECT_FLOAT_EQ(move.deltaY, 4);
}

TEST_F(SceneGUITest, HidingOrLosingThePressedWidgetStopsDelivery) {
    auto* widget = new ProbeWidget("w", 0, 0, 50, 50);
    auto gui = host({widget});
    Collision hit = rayAt(5, 5);
    gui->mouseSelect(hit, 1);
    ASSERT_EQ(gui->pressedWidget(), widget);
    gui->setVisible(false);
    Collision a = rayAt(5, 5), b = rayAt(6, 6);
    // The pressed widget is dropped when the next motion finds the host hidden.
    gui->mouseMotion(a, b, 1);
    EXPECT_EQ(gui->pressedWidget(), nullptr) << "hiding clears the pressed widget";
    gui->setVisible(true);
    // Pressed again while visible, so that the hidden press below has something to clear.
    gui->mouseSelect(hit, 1);
    gui->setVisible(false);
    gui->mouseSelect(hit, 1);
    EXPECT_EQ(gui->pressedWidget(), nullptr) << "a hidden host's press clears it too";
    gui->setVisible(true);

    // Taken out of the tree between press and drag: never called again.
    gui->mouseSelect(hit, 1);
    widget->events.clear();
    // removeChild() hands the widget back to the caller. Holding it here keeps it alive, so its
    // events can still be read after the drag.
    std::unique_ptr<GUI> kept(gui->gui()->removeChild(widget));
    gui->mouseMotion(a, b, 1);
    EXPECT_TRUE(widget->events.empty());
    EXPECT_EQ(gui->pressedWidget(), nullptr);

    // Deleted between press and drag: the host must not touch it (AddressSanitizer watches).
    auto* doomed = new ProbeWidget("doomed", 0, 0, 50, 50);
    gui->gui()->addChild(doomed);
    gui->mouseSelect(hit, 1);
    ASSERT_EQ(gui->pressedWidget(), doomed);
    // No event list is left to inspect this time; the check is that motion and update both run
    // without using the deleted widget and leave no pressed widget behind.
    delete gui->gui()->removeChild(doomed);
    gui->mouseMotion(a, b, 1);
    SceneTime now;
    gui->update(now);
    EXPECT_EQ(gui->pressedWidget(), nullptr);
}

TEST_F(SceneGUITest, KeysPressedThisFrameGoToThePressedWidget) {
    auto* widget = new ProbeWidget("w", 0, 0, 50, 50);
    auto gui = host({widget});
    Collision hit = rayAt(5, 5);
    gui->mouseSelect(hit, 1);
    widget->events.clear();

    KeyEntry& key = KeyboardDevice::entryAt(40);
    // The key table is shared by the whole process, so the entry is saved before it is faked.
    const KeyEntry saved = key;
    key.state.state = 1;
    // The press time equals the frame's time below, which is what makes it a press of this frame.
    key.state.currentTime = TimeUnit(1234);
    key.repeated = false;
    SceneTime frame;
    frame.time = TimeUnit(1234);
    frame.value = 1234;
    gui->update(frame);
    SceneTime later;
    later.time = TimeUnit(2000);
    // The key is still down, but its press time of 1234 no longer matches the frame's 2000, so
    // nothing more is sent.
    gui->update(later);
    // Restored before the assertions, because a failing ASSERT returns at once and would leave the
    // key down for other tests.
    key = saved;
    ASSERT_EQ(widget->events.size(), 1u) << "only in the frame of the press";
    EXPECT_EQ(widget->events[0].kind, "key");
    EXPECT_EQ(widget->events[0].button, key.code);
}

TEST_F(SceneGUITest, FramesAboveScaleTheRaysAndTheHost) {
    SceneNode root("root", nullptr, SceneNode::NodeKind);
    auto* frame = new SceneFrame("scaled", &root);
    frame->setScale(2, 2, 1);
    auto* widget = new ProbeWidget("w", 0, 0, 100, 100);
    auto* proxy = new GUIProxy("proxy");
    // Large enough for the scaled hit to stay inside the proxy.
    proxy->setSize(200, 200);
    proxy->addChild(widget);
    auto* gui = new SceneGUI("gui", frame, proxy);
    // Cast to GUI first, because a void pointer compares equal only if it was made from the same
    // base subobject.
    EXPECT_EQ(gui->getReferencedNode(), static_cast<void*>(static_cast<GUI*>(proxy)));
    Collision hit = rayAt(3, 4);
    gui->mouseSelect(hit, 1);
    ASSERT_EQ(widget->events.size(), 1u);
    // The press scales the ray by s (to (6, 8)), the hit point by s² again.
    EXPECT_FLOAT_EQ(widget->events[0].x, 24);
    // With s = 2, y goes from 4 to 8 and then to 32, and x from 3 to 6 and then to 24: eight times
    // the ray's own coordinates.
    EXPECT_FLOAT_EQ(widget->events[0].y, 32);
}
