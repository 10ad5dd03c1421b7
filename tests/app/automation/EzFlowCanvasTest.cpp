// The editor driven like a user, on the X display when there is one (Xvfb in the suite).
#include "ConnectionGraphicsObject.h"
#include "ConnectionStyle.h"
#include "DataFlowGraphModel.h"
#include "DataFlowGraphicsScene.h"
#include "EzFlowDocument.h"
#include "EzFlowPanel.h"
#include "EzFlowWidget.h"
#include "GraphicsView.h"
#include "NodeGraphicsObject.h"
#include "nodes/MediaWidgets.h"

#include "ScriptedPrompts.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsProxyWidget>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <memory>

using namespace brantel;
using namespace brantel::automation;
using namespace brantel::nodegraph;

namespace {

// A QApplication on the display the suite provides, offscreen without one.
class CanvasApplication {
public:
    CanvasApplication() {
        // Qt picks its platform plugin while the QApplication is being constructed, so the
        // variable has to be set before that. An empty DISPLAY counts the same as an unset one.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication takes argc by reference and keeps using argv for as long as it lives, so
        // all three are static and outlive the constructor. The name is a writable array because
        // argv needs char*, and the list ends with a null pointer.
        static int argc = 1;
        static char name[] = "brantel_app_automation_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }

private:
    std::unique_ptr<QApplication> app;
};

// The helpers send input to the viewport and read the effect back from the graph model, so a test
// covers the whole way from mouse or key event to data.
class EzFlowCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The window size has to leave room on the canvas for the fixed viewport points the tests
        // use, such as {700, 180} and {600, 400}. A fatal failure here makes gtest skip the test
        // body.
        panel.resize(1200, 800);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }

    GraphicsView* view() { return panel.flowWidget()->view(); }
    QWidget* viewport() { return view()->viewport(); }
    DataFlowGraphModel& graph() { return *panel.flowWidget()->graphModel(); }
    DataFlowGraphicsScene& scene() { return *panel.flowWidget()->scene(); }
    NodeGraphicsObject* item(NodeId id) { return scene().nodeGraphicsObject(id); }
    // Ports are placed in scene coordinates while drag() takes viewport coordinates. The result
    // holds only for the current scroll, zoom and node position, so ask again after changing one
    // of them. The node must exist, as its item is dereferenced.
    QPoint portPoint(NodeId id, PortType type, PortIndex index) {
        return view()->mapFromScene(item(id)->portScenePosition(type, index));
    }

    // Places a node through the canvas menu at a point of the viewport.
    NodeId place(const QString& key, QPoint at) {
        // sendEvent delivers synchronously and the popup is looked up right after it, so this
        // relies on the menu opening without a nested event loop.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
        QApplication::sendEvent(viewport(), &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The ASSERT macros return void and cannot be used in a function that returns a NodeId, so
        // failures are recorded with EXPECT and followed by an explicit return.
        EXPECT_NE(menu, nullptr);
        if (!menu)
            return InvalidNodeId;
        auto* filter = menu->findChild<QLineEdit*>(QStringLiteral("nodeFilter"));
        auto* tree = menu->findChild<QTreeWidget*>(QStringLiteral("nodeTree"));
        QTest::keyClicks(filter, key);
        // The recursive flag reaches keys nested below other tree items, and the exact match keeps
        // a key from also finding longer ones that contain it.
        const auto found = tree->findItems(key, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << key.toStdString();
        if (found.isEmpty())
            return InvalidNodeId;
        const std::vector<NodeId> before = graph().allNodeIds();
        // visualItemRect is given in the coordinates of the tree's viewport, so the click goes
        // there and not to the tree itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.first()).center());
        const std::vector<NodeId> after = graph().allNodeIds();
        EXPECT_EQ(after.size(), before.size() + 1);
        // The last id is taken as the new node's, which relies on allNodeIds listing the newest
        // node last. If the click added nothing, the sizes are equal and the caller gets
        // InvalidNodeId.
        return after.size() > before.size() ? after.back() : InvalidNodeId;
    }

    // Press, a few moves with the button held, release: a user's drag.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
        // Qt separates the button that caused an event from the buttons held during it. A move is
        // caused by none but has the left one held; a release is caused by the left one and leaves
        // none held.
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(at), viewport()->mapToGlobal(QPointF(at)), button, held, modifiers);
            QApplication::sendEvent(viewport(), &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // Multiplying before dividing makes the last move land exactly on the target. A drag from
        // (0, 0) to (100, 50) goes through (20, 10), (40, 20), (60, 30) and (80, 40) to (100, 50).
        for (int step = 1; step <= 5; ++step)
            send(QEvent::MouseMove, from + (to - from) * step / 5, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }

    // The sign gives the direction and the magnitude the number of separate events; zero sends
    // none.
    void wheel(int notches) {
        const QPoint at = viewport()->rect().center();
        for (int i = 0; i < std::abs(notches); ++i) {
            // Qt counts wheel angles in eighths of a degree, so 120 is one 15 degree step of an
            // ordinary mouse wheel. The pixel delta stays empty, as it does for such a mouse.
            QWheelEvent event(QPointF(at), viewport()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                              Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport(), &event);
        }
    }

    // The marker for a missing label differs from an empty text, so a check that a display was
    // cleared cannot pass because the node has no label at all.
    QString labelText(NodeId id) {
        auto* label = qobject_cast<QLabel*>(graph().embeddedWidget(id));
        return label ? label->text() : QStringLiteral("<none>");
    }

    // Selecting everything first makes the typed text replace the old value instead of extending
    // it. The ASSERT leaves only this helper; the calling test goes on.
    void type(NodeId id, const QString& text) {
        auto* editor = qobject_cast<QLineEdit*>(graph().embeddedWidget(id));
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }

    // Order matters: widgets need a living QApplication, so it is declared first and, as members
    // are destroyed in reverse, goes last. The prompts likewise exist before the panel and outlive
    // it.
    CanvasApplication app;
    test::ScriptedPrompts prompts;
    EzFlowPanel panel;
};

TEST_F(EzFlowCanvasTest, AUserBuildsASumAndTakesItApart) {
    const NodeId first = place(QStringLiteral("NumberSource"), {100, 100});
    const NodeId second = place(QStringLiteral("NumberSource"), {100, 300});
    const NodeId addition = place(QStringLiteral("Addition"), {400, 180});
    const NodeId display = place(QStringLiteral("DecimalDisplay"), {700, 180});
    ASSERT_NE(display, InvalidNodeId);
    // The node must appear at the scene point under the cursor where the menu was opened.
    EXPECT_EQ(graph().nodePosition(addition), view()->mapToScene(QPoint(400, 180)));
    QApplication::processEvents();

    // Dragging from an output to an input joins them; a drop on a port of another type does not.
    drag(portPoint(first, PortType::Out, 0), portPoint(addition, PortType::In, 0));
    drag(portPoint(second, PortType::Out, 0), portPoint(addition, PortType::In, 1));
    drag(portPoint(addition, PortType::Out, 0), portPoint(display, PortType::In, 0)); // the flow port
    EXPECT_TRUE(graph().allConnectionIds(display).empty());
    drag(portPoint(addition, PortType::Out, 0), portPoint(display, PortType::In, 1));
    // Two connections come in from the number nodes and one goes out to the display.
    EXPECT_EQ(graph().allConnectionIds(addition).size(), 3u);

    type(first, QStringLiteral("3"));
    type(second, QStringLiteral("2"));
    // The connections were made before the typing, so both values have to travel through the
    // addition to the display: 3 + 2, shown with six decimals.
    EXPECT_EQ(labelText(display), QStringLiteral("5.000000"));
    EXPECT_TRUE(panel.flowWidget()->document()->isModified());

    // The picture: the connection's pixels in its colour, the nodes' apart from the canvas.
    QApplication::processEvents();
    const QImage shot = panel.grab().toImage();
    ASSERT_TRUE(shot.save(test::binaryDir() + QStringLiteral("/ezflow-panel.png")));
    const ConnectionId link{addition, 0, display, 1};
    ConnectionGraphicsObject* curve = scene().connectionGraphicsObject(link);
    ASSERT_NE(curve, nullptr);
    const QPointF middle = (curve->outEnd() + curve->inEnd()) / 2; // the curve is symmetric about it
    // The picture covers the whole panel, so the point goes from scene to viewport and then from
    // viewport to panel.
    const QPoint onLine = viewport()->mapTo(&panel, view()->mapFromScene(middle));
    const QColor expected = ConnectionStyle::style().normalColorFor(QStringLiteral("decimal"));
    // The image is indexed in physical pixels while widget points are logical ones. With a device
    // pixel ratio of 2, point (10, 20) is read at (20, 40).
    const QColor seen = shot.pixelColor(onLine * shot.devicePixelRatio());
    // The three channel differences are added up, so a pixel that is off by 8 in each of red,
    // green and blue just passes. This leaves room for smoothing at the edges of the line.
    EXPECT_LE(std::abs(seen.red() - expected.red()) + std::abs(seen.green() - expected.green()) +
                  std::abs(seen.blue() - expected.blue()),
              24)
        << seen.name().toStdString() << " vs " << expected.name().toStdString();
    // The viewport's top left corner is the sample of bare canvas, since the nodes were placed at
    // 100 pixels or more from it.
    const QColor canvas = shot.pixelColor(viewport()->mapTo(&panel, QPoint(5, 5)) * shot.devicePixelRatio());
    for (NodeId id : {first, second, addition, display}) {
        const QPoint inside = viewport()->mapTo(&panel, view()->mapFromScene(item(id)->mapToScene(QPointF(8, 4))));
        EXPECT_NE(shot.pixelColor(inside * shot.devicePixelRatio()), canvas) << id;
    }

    // A node dragged by its body moves by the drag divided by the zoom.
    view()->scaleUp();
    QApplication::processEvents();
    const double zoom = view()->currentScale();
    const QPointF before = graph().nodePosition(display);
    // The grip is half way along the node, 4 units below its top edge. It is computed after the
    // zoom, because scaling moves the node within the viewport.
    const QPoint grip = view()->mapFromScene(item(display)->mapToScene(QPointF(item(display)->size().width() / 2, 4)));
    drag(grip, grip + QPoint(120, 60));
    const QPointF moved = graph().nodePosition(display) - before;
    // Viewport pixels become scene units on division by the scale: at a zoom of 1.2 the drag of
    // 120 by 60 pixels moves the node by 100 by 50. The tolerance covers rounding to whole pixels.
    EXPECT_NEAR(moved.x(), 120 / zoom, 1.0);
    EXPECT_NEAR(moved.y(), 60 / zoom, 1.0);
    const QJsonArray saved = graph().save().value(QStringLiteral("nodes")).toArray();
    // Without this flag the loop would pass silently if the saved array did not hold the node.
    bool found = false;
    for (const QJsonValue& node : saved)
        if (node.toObject().value(QStringLiteral("id")).toInt() == int(display)) {
            found = true;
            EXPECT_NEAR(node.toObject().value(QStringLiteral("position")).toObject().value(QStringLiteral("x")).toDouble(),
                        before.x() + 120 / zoom, 1.0);
        }
    EXPECT_TRUE(found);

    // A rubber band around the addition alone, then Delete: it goes with its connections.
    const QRectF box = item(addition)->mapRectToScene(QRectF(QPointF(), item(addition)->size()));
    // The drag starts 20 scene units outside the node, so the press lands on empty canvas and
    // opens a selection band; a press on the node would move it.
    drag(view()->mapFromScene(box.topLeft() - QPointF(20, 20)), view()->mapFromScene(box.bottomRight() + QPointF(20, 20)));
    EXPECT_EQ(scene().selectedNodes(), std::vector<NodeId>{addition});
    QTest::keyClick(viewport(), Qt::Key_Delete);
    EXPECT_FALSE(graph().nodeExists(addition));
    EXPECT_TRUE(graph().allConnectionIds(first).empty());
    EXPECT_TRUE(graph().allConnectionIds(display).empty());
    EXPECT_EQ(graph().nodeCount(), 3u);
    // With its input gone the display must drop the old 5.000000 and show an empty text.
    EXPECT_EQ(labelText(display), QString());

    // The wheel zooms within its limits.
    wheel(40);
    EXPECT_DOUBLE_EQ(view()->currentScale(), view()->maximumScale());
    // The way down starts at the maximum, so it gets twice as many notches as the way up. Both
    // counts only need to be large enough to run into the limit.
    wheel(-80);
    EXPECT_DOUBLE_EQ(view()->currentScale(), view()->minimumScale());
}

TEST_F(EzFlowCanvasTest, DraggingAConnectionsInputEndAwayRemovesIt) {
    const NodeId source = place(QStringLiteral("NumberSource"), {100, 100});
    const NodeId result = place(QStringLiteral("Result"), {400, 100});
    drag(portPoint(source, PortType::Out, 0), portPoint(result, PortType::In, 0));
    ASSERT_EQ(graph().allConnectionIds(result).size(), 1u);
    type(source, QStringLiteral("4"));
    EXPECT_EQ(labelText(result), QStringLiteral("4.000000"));
    // The drag starts on the connected input and ends where no port is, so the loose end finds
    // nothing to join.
    drag(portPoint(result, PortType::In, 0), QPoint(600, 400));
    EXPECT_TRUE(graph().allConnectionIds(result).empty());
    EXPECT_EQ(labelText(result), QString());
    // Ctrl-click adds to the selection.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, view()->mapFromScene(item(source)->mapToScene(QPointF(8, 4))));
    // The plain click before this one selects the source; the modifier must keep it selected,
    // which gives two nodes.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view()->mapFromScene(item(result)->mapToScene(QPointF(8, 4))));
    EXPECT_EQ(scene().selectedNodes().size(), 2u);
}

TEST_F(EzFlowCanvasTest, TheMiddleButtonPansAndAResizableNodeGrowsByItsHandle) {
    const NodeId loader = place(QStringLiteral("Image Loader"), {200, 150});
    ASSERT_NE(loader, InvalidNodeId);
    QApplication::processEvents();
    // The fixture's drag() is tied to the left button, so the middle button needs its own sender.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), viewport()->mapToGlobal(QPointF(at)), button, held, {});
        QApplication::sendEvent(viewport(), &event);
    };
    const QPointF centre = view()->mapToScene(viewport()->rect().center());
    send(QEvent::MouseButtonPress, {600, 400}, Qt::MiddleButton, Qt::MiddleButton);
    send(QEvent::MouseMove, {500, 350}, Qt::NoButton, Qt::MiddleButton);
    send(QEvent::MouseButtonRelease, {500, 350}, Qt::MiddleButton, Qt::NoButton);
    const QPointF panned = view()->mapToScene(viewport()->rect().center()) - centre;
    // The canvas follows the hand: dragging 100 pixels left and 50 up brings scene points further
    // right and down to the centre, so both differences are positive.
    EXPECT_NEAR(panned.x(), 100 / view()->currentScale(), 2.0);
    EXPECT_NEAR(panned.y(), 50 / view()->currentScale(), 2.0);

    NodeGraphicsObject* node = item(loader);
    const QSizeF before = node->widgetProxy()->size();
    // The handle is grabbed 4 units inside the node's bottom right corner.
    const QPoint handle = view()->mapFromScene(node->mapToScene(QPointF(node->size().width() - 4, node->size().height() - 4)));
    const QPointF position = graph().nodePosition(loader);
    drag(handle, handle + QPoint(60, 40));
    // The embedded widget grows by the drag in scene units, so at a scale of 1 it gains 60 in
    // width and 40 in height.
    EXPECT_NEAR(node->widgetProxy()->size().width(), before.width() + 60 / view()->currentScale(), 2.0);
    EXPECT_NEAR(node->widgetProxy()->size().height(), before.height() + 40 / view()->currentScale(), 2.0);
    EXPECT_EQ(graph().nodePosition(loader), position) << "the handle resizes, it does not move";
}

TEST_F(EzFlowCanvasTest, TheViewerNodeShowsTheCubeAndTurnsWithADrag) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display for OpenGL";
    const NodeId viewerNode = place(QStringLiteral("3D Viewer"), {300, 200});
    auto* viewer = graph().embeddedWidget(viewerNode)->findChild<nodes::Model3DViewerWidget*>();
    ASSERT_NE(viewer, nullptr);
    QApplication::processEvents();
    // Each call fetches a new frame from the widget, so the same lambda can be used before and
    // after the turn.
    auto centre = [&] {
        const QImage frame = viewer->grabFramebuffer();
        return frame.pixelColor(frame.width() / 2, frame.height() / 2);
    };
    EXPECT_EQ(centre(), QColor(255, 0, 0));
    QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(10, 10));
    // The move is built by hand so that it states the left button as held. Only x changes, from 10
    // to 190, which makes the drag purely horizontal; afterwards the centre pixel must have gone
    // from red to magenta.
    QMouseEvent move(QEvent::MouseMove, QPointF(190, 10), viewer->mapToGlobal(QPointF(190, 10)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(viewer, &move);
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(190, 10));
    EXPECT_EQ(centre(), QColor(255, 0, 255));
}

} // namespace
