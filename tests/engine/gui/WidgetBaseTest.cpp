/*
 * Checks how a plain widget picks, focuses, owns and draws its children, and how a context routes
 * input to a menu, a modal widget or the root. Probes stand in for real widgets and record the
 * events, keys and messages that reach them, in the receiver's own coordinates. The hovered
 * widget, the current context and the trace level are shared across tests, so the tests that
 * change them also put them back or check that they are cleared. Children made with new belong to
 * their parent; listeners, menus and roots stay with the test.
 */
#include "GUIContext.h"
#include "GUIPopupMenu.h"
#include "GuiTestSupport.h"
#include "LogCapture.h"
#include "Trace.h"

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class WidgetBaseTest : public GuiTest {};

TEST_F(WidgetBaseTest, DispatchMouseTakesTheGreatestDepthThenTheLaterChild) {
    struct Case {
        const char* what;
        float firstDepth, secondDepth;
        const char* expected;
    };
    const Case cases[] = {
        {"deeper first child wins", 2, 1, "first"},
        {"deeper second child wins", 1, 2, "second"},
        {"equal depths: the later one", 1, 1, "second"},
    };
    for (const Case& c : cases) {
        // A new root per case, since child order and recorded events would otherwise carry over.
        GUI root("root", 0);
        root.setSize(400, 400);
        auto* first = static_cast<Probe*>(root.addChild(new Probe("first")));
        auto* second = static_cast<Probe*>(root.addChild(new Probe("second")));
        first->setPosition(Vector3D(10, 10, c.firstDepth));
        second->setPosition(Vector3D(50, 50, c.secondDepth));
        // The point (70, 80) has to lie inside both probes, at (10, 10) and (50, 50), or depth
        // would not decide the winner.
        GUIMouseInput press(1, 70, 80, 0, 0, 0, 0, 0);
        GUI* taken = root.dispatchMouse(press, nullptr);
        ASSERT_NE(taken, nullptr) << c.what;
        EXPECT_EQ(str(taken->name()), c.expected) << c.what;
        root.mousePressed(press);
        Probe* hit = taken == first ? first : second;
        // Exactly one event: dispatchMouse only finds the receiver, and the delivery comes from
        // mousePressed.
        ASSERT_EQ(hit->events.size(), 1u) << c.what;
        // The receiver sees the point relative to its own corner: (60, 70) for the first probe,
        // (20, 30) for the second.
        EXPECT_FLOAT_EQ(hit->events[0].x, 70 - hit->x()) << c.what;
        EXPECT_FLOAT_EQ(hit->events[0].y, 80 - hit->y()) << c.what;
        EXPECT_TRUE((hit == first ? second : first)->events.empty()) << c.what;
    }
}

TEST_F(WidgetBaseTest, HitTestingAndContainment) {
    GUI leaf("leaf", 0);
    leaf.setSize(50, 20);
    EXPECT_EQ(leaf.findAt(10, 10), &leaf);
    EXPECT_EQ(leaf.findAt(-1, 10), nullptr);
    EXPECT_EQ(leaf.findAt(51, 10), nullptr);
    leaf.setScale(0);
    // The point lies far outside the 50 by 20 size, so only the zero scale can explain the hit.
    // Negative coordinates are still refused.
    EXPECT_EQ(leaf.contains(1e6f, 1e6f), &leaf) << "scale 0 accepts every non-negative point";
    EXPECT_EQ(leaf.contains(-1, 0), nullptr);
    // Scale 1 again, so that the miss below is due to the disabled state alone.
    leaf.setScale(1);
    leaf.setEnabled(false);
    EXPECT_EQ(leaf.findAt(10, 10), nullptr);

    GUI parent("parent", 0);
    parent.setSize(200, 200);
    GUI* child = parent.addChild(new GUI("child", 0));
    child->setPosition(100, 100);
    child->setSize(50, 50);
    // (120, 120) lies in both widgets and the child wins; (20, 20) misses the child and falls back
    // to the parent.
    EXPECT_EQ(parent.findAt(120, 120), child);
    EXPECT_EQ(parent.findAt(20, 20), &parent);
    EXPECT_EQ(parent.findByName("child"), child);
    EXPECT_EQ(parent.findByName("parent"), nullptr) << "the widget itself is not tested";
}

TEST_F(WidgetBaseTest, FocusRaisesChildrenAndNeverOutlivesThem) {
    GUI root("root", 0);
    root.setSize(300, 300);
    auto* a = static_cast<Probe*>(root.addChild(new Probe("a")));
    auto* b = static_cast<Probe*>(root.addChild(new Probe("b")));
    GUI stranger("stranger", 0);
    // Only a child can take the focus; a widget from elsewhere leaves it null.
    root.setFocus(&stranger);
    EXPECT_EQ(root.focus(), nullptr);
    root.setFocus(a);
    EXPECT_EQ(root.focus(), a);
    // Focus changes the child order: `a` was added first and now has the last index. Indices kept
    // from before a focus change may point to another child.
    EXPECT_EQ(root.child(root.childCount() - 1), a) << "raised to be drawn last";

    // focusAt over a grandchild focuses the child that holds it.
    b->setPosition(150, 150);
    GUI* grandchild = b->addChild(new GUI("grandchild", 0));
    // In the grandchild's parent the point (155, 155) is (5, 5), so the 10 by 10 size is enough to
    // be hit.
    grandchild->setSize(10, 10);
    EXPECT_EQ(root.focusAt(155, 155), b);
    EXPECT_EQ(root.focus(), b);

    GUIKeyInput key(117, "A", "A", TimeUnit());
    root.keyPressed(key);
    EXPECT_EQ(b->keys.size(), 1u);
    EXPECT_EQ(root.removeChild(&stranger), nullptr);
    EXPECT_EQ(root.childCount(), 2);
    // Removing a child hands it back to the caller, which is why the test deletes `b` itself
    // further down.
    EXPECT_EQ(root.removeChild(b), b);
    EXPECT_EQ(root.focus(), nullptr) << "a removed child keeps no focus";
    // The count for `b` must stay at 1: with the focus gone, the key reaches nobody.
    root.keyPressed(key);
    EXPECT_EQ(b->keys.size(), 1u);
    delete b;

    root.setFocus(a);
    root.clear();
    EXPECT_EQ(root.focus(), nullptr) << "a deleted child keeps no focus";
    // Has to run after clear(): a focus pointer still held would now refer to a deleted widget.
    root.keyPressed(key);
}

TEST_F(WidgetBaseTest, ClearDeletesChildrenButNotListeners) {
    Probe listener("listener");
    {
        GUI root("root", 0);
        root.addChild(new GUI("child", 0));
        root.addListener(&listener);
        root.broadcastMessage("hello");
        // Besides deleting the child, this detaches the listener: "after" is sent while both root
        // and listener are alive, yet it never arrives. The listener is a local, so deleting it
        // here would be an error.
        root.clear();
        EXPECT_EQ(root.childCount(), 0);
        root.broadcastMessage("after");
    }
    EXPECT_EQ(listener.messages, std::vector<std::string>{"hello"});
}

TEST_F(WidgetBaseTest, ADestroyedWidgetIsNoLongerHovered) {
    GUI* widget = new GUI("hovered", 0);
    // The hovered widget is a static raw pointer, so the destructor has to clear it or it would
    // dangle.
    GUI::setHoveredWidget(widget);
    delete widget;
    EXPECT_EQ(GUI::hoveredWidget(), nullptr);
}

TEST_F(WidgetBaseTest, ScissorTracePrintsOnlyWithPerFrameTraces) {
    GUI root("clipped", 0);
    root.setPosition(Vector3D(3, 4, 0));
    root.setScissor(true);
    testing::internal::CaptureStdout();
    root.render();
    const std::string quiet = testing::internal::GetCapturedStdout();
    EXPECT_EQ(quiet.find("scissor for"), std::string::npos);
    setTraceLevel(TraceLevel::Frames);
    testing::internal::CaptureStdout();
    root.render();
    const std::string loud = testing::internal::GetCapturedStdout();
    // The level is global, so it goes back before the checks. Clipping does not depend on it: both
    // renders switch the scissor on and off, hence the counts of 2.
    setTraceLevel(TraceLevel::Events);
    EXPECT_NE(loud.find("scissor for clipped"), std::string::npos);
    EXPECT_EQ(device->count("enableScissor"), 2);
    EXPECT_EQ(device->count("disableScissor"), 2);
}

TEST_F(WidgetBaseTest, UnsupportedOperationsWarn) {
    ErrorLog log;
    GUI widget("w", 0);
    widget.setScroll(1);
    widget.scrollBy(1);
    // The fallback still returns a usable 0 besides logging its warning.
    EXPECT_EQ(widget.scrollLength(), 0);
    EXPECT_TRUE(log.contains("GUI::setScroll not implemented for class"));
    EXPECT_TRUE(log.contains("GUI::scrollBy not implemented for class"));
    EXPECT_TRUE(log.contains("GUI::scrollLength not implemented for class"));
    widget.setSize(10, 10);
    widget.addChild(new GUI("a", 0));
    widget.addChild(new GUI("b", 0));
    widget.spreadDepth(0, 10);
    // Two children share the range 0 to 10 in steps of 10 / 2, so the second sits at 5 and not at
    // the far end.
    EXPECT_FLOAT_EQ(widget.child(1)->z(), 5);
}

// Context routing: popup first, then modal, then root, in the receiver's space.
class ContextTest : public GuiTest {};

TEST_F(ContextTest, RoutesPressesToTheRootInItsSpace) {
    struct Case {
        float scale;
        float x, y;
        float expectedX, expectedY;
    };
    // The root's position is subtracted first, then the scale divides: (30 - 10) / 2 = 10 and (40
    // - 20) / 2 = 10. Scale 0 gives (0, 0) instead of a division by zero.
    const Case cases[] = {{2, 30, 40, 10, 10}, {0, 30, 40, 0, 0}, {1, 30, 40, 20, 20}};
    for (const Case& c : cases) {
        Probe root("root", 1000, 1000);
        root.setPosition(Vector3D(10, 20, 0));
        root.setScale(c.scale);
        GUIContext context(&root);
        GUIMouseInput press(1, c.x, c.y, 0, 0, 0, 0, 0);
        context.mousePressed(press);
        ASSERT_EQ(root.events.size(), 1u);
        EXPECT_FLOAT_EQ(root.events[0].x, c.expectedX) << "scale " << c.scale;
        EXPECT_FLOAT_EQ(root.events[0].y, c.expectedY) << "scale " << c.scale;
        // The context keeps the pointer in its own space, untouched by the root's position and
        // scale.
        EXPECT_FLOAT_EQ(context.pointer()[0], c.x);
    }
}

TEST_F(ContextTest, ScrollReachesTheRootWithItsButtonAndNoWheel) {
    Probe root("root");
    GUIContext context(&root);
    GUIMouseInput wheel(5, 5, 5, 0, 0, 0, 3.0f, 0);
    context.mouseScroll(wheel);
    ASSERT_EQ(root.events.size(), 1u);
    EXPECT_EQ(root.events[0].kind, "scroll");
    EXPECT_EQ(root.events[0].button, 5);
    // The button passes through unchanged, but the wheel amount of 3 arrives as 0.
    EXPECT_EQ(root.events[0].wheel, 0);
}

TEST_F(ContextTest, AnOpenMenuTakesPointerEventsAndAModalWidgetTakesThemAll) {
    Probe root("root", 1000, 1000);
    Probe target("target");
    GUIContext context(&root);
    // popup() takes no context, so the menu opens in the current one.
    GUIContext::setCurrent(&context);
    GUIPopupMenu menu;
    menu.addItem("First", "0", "first-message", &target, 0, "", nullptr);
    menu.addItem("Second", "1", "second-message", &target, 42, "", nullptr);
    GUIMouseInput move(0, 200, 300, 0, 0, 0, 0, 0);
    context.mouseMovement(move);
    menu.popup();
    EXPECT_EQ(context.popupMenu(), &menu);
    // The menu opens 5 units right of and above the last pointer position in y: 200 + 5 and 300 +
    // 5. The move must therefore come before popup().
    EXPECT_FLOAT_EQ(menu.x(), 205);
    EXPECT_FLOAT_EQ(menu.y(), 305);
    // The move above reached the root because no menu was open yet.
    root.events.clear();

    // A release over the second item (menu space y in (-32, -16]) chooses it.
    GUIMouseInput release(1, 210, 305 - 20, 0, 0, 0, 0, 0);
    context.mouseReleased(release);
    EXPECT_TRUE(root.events.empty());
    EXPECT_EQ(target.messages, (std::vector<std::string>{"second-message", "second-message+data"}));
    EXPECT_EQ(target.lastData, reinterpret_cast<void*>(42));
    EXPECT_FALSE(menu.isVisible());

    // A press outside an open menu hides it and reaches nobody.
    menu.setVisible(true);
    GUIMouseInput outside(1, 10, 10, 0, 0, 0, 0, 0);
    context.mousePressed(outside);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(root.events.empty());

    Probe modal("modal");
    context.modal = &modal;
    menu.setVisible(true);
    // The same press hid the menu a moment ago. With a modal widget set, it goes there alone and
    // the menu stays open.
    context.mousePressed(outside);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(root.events.empty());
    EXPECT_EQ(modal.events.size(), 1u);
    // Forgets earlier drawing, so the last quad found is from this render.
    device->calls.clear();
    context.render();
    const auto quads = device->named("DrawQuad3D");
    ASSERT_FALSE(quads.empty());
    EXPECT_NEAR(quads.back().args[2], 800, 1e-3) << "the backdrop covers the device";
    EXPECT_NEAR(quads.back().args[7], 0.25, 1e-6);
    // The modal probe is a local destroyed before the context, so the pointer is cleared while it
    // is still valid.
    context.modal = nullptr;
    GUIContext::setCurrent(nullptr);
}

TEST_F(ContextTest, CurrentContextAndDestroyedMenus) {
    GUIContext::setCurrent(nullptr);
    auto first = std::make_unique<GUIContext>(nullptr);
    GUIContext second(nullptr);
    // The first context created while none is current becomes current; creating the second does
    // not replace it.
    EXPECT_EQ(GUIContext::current(), first.get());
    {
        GUIPopupMenu menu;
        first->setPopupMenu(&menu);
        // Both contexts share one menu, so its destructor has to clear the pointer in each, not
        // just in the current context.
        second.setPopupMenu(&menu);
    }
    EXPECT_EQ(first->popupMenu(), nullptr) << "a destroyed menu leaves every context";
    EXPECT_EQ(second.popupMenu(), nullptr);
    GUIMouseInput press(1, 1, 1, 0, 0, 0, 0, 0);
    // With no root and no menu there is no receiver; the call just has to return.
    second.mousePressed(press);
    first.reset();
    // Destroying the current context leaves none, even though `second` is still alive.
    EXPECT_EQ(GUIContext::current(), nullptr);
}

TEST_F(ContextTest, MenuMetricsWithoutAFont) {
    LogCapture log({Log::Warning, Log::Debug});
    GUIPopupMenu menu;
    ASSERT_EQ(menu.font(), nullptr);
    Probe target("target");
    menu.addItem("Longest label", "0", "a", &target, 0, "", nullptr);
    menu.addItem("B", "1", "b", &target, 0, "", nullptr);
    menu.addItem("C", "2", "c", &target, 0, "", nullptr);
    // Three rows of 16 plus 5 make 53. The width is 10 plus 8 for each of the 13 characters in the
    // longest label, 114.
    EXPECT_FLOAT_EQ(menu.height(), 53);
    EXPECT_FLOAT_EQ(menu.width(), 10 + 8 * 13);
    EXPECT_TRUE(log.contains("GUIPopupMenu::addItem: using fallback metrics for B because menu font is missing"));
    struct Case {
        float x, y;
        int item;
    };
    // Rows run downwards from y = 0 into negative values, and a boundary belongs to the lower row:
    // -15.9 is item 0, -16 is item 1. Points beyond the 53 by 114 box give -1.
    const Case cases[] = {{5, 0, 0}, {5, -15.9f, 0}, {5, -16, 1}, {5, -47, 2}, {5, -53.5f, -1}, {5, 0.5f, -1},
                          {-1, -5, -1}, {115, -5, -1}};
    for (const Case& c : cases) {
        GUIMouseInput at(1, c.x, c.y, 0, 0, 0, 0, 0);
        EXPECT_EQ(menu.itemAt(at), c.item) << c.x << ", " << c.y;
    }
    const float width = menu.width();
    menu.addItem("X", "3", "x", &target, 0, "", nullptr);
    EXPECT_FLOAT_EQ(menu.width(), width) << "the menu never narrows";

    GUIMouseInput over(0, 5, -20, 0, 0, 0, 0, 0);
    menu.mouseMovement(over);
    EXPECT_EQ(menu.highlighted(), 1);
    GUIMouseInput away(0, 500, -20, 0, 0, 0, 0, 0);
    menu.mouseMovement(away);
    EXPECT_EQ(menu.highlighted(), 1) << "moving out keeps the highlight";
    GUIMouseInput missed(1, 5, 10, 0, 0, 0, 0, 0);
    // Item 1 is still highlighted, but the release goes by its own position, above the menu, and
    // so chooses nothing.
    menu.mouseReleased(missed);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(target.messages.empty());
}

} // namespace
