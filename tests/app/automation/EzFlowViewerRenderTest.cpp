/*
 * Draws the 3D viewer on a real X display and judges it by pixel colours, first as a window of its
 * own and then as a node inside a flow scene. Each test reads the centre pixel, drags sideways
 * with the left button and expects red to become magenta. The fixture builds a QApplication for
 * each test, after the platform variable and the context sharing attribute are set.
 */
#include "DataFlowGraphModel.h"
#include "DataFlowGraphicsScene.h"
#include "EzFlowWidget.h"
#include "GraphicsView.h"
#include "NodeGraphicsObject.h"
#include "nodes/MediaNodeModels.h"
#include "nodes/MediaWidgets.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QMouseEvent>
#include <QTest>

#include <memory>

using namespace brantel::automation;
using namespace brantel::automation::nodes;

namespace {

// The viewer draws through OpenGL, which the offscreen platform lacks: these tests use the
// suite's X display (Xvfb with Mesa).
class ViewerRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display";
        // Qt reads the platform variable while QApplication is constructed, and the sharing
        // attribute must be set before that too, so both come first.
        platform = std::make_unique<brantel::test::EnvGuard>("QT_QPA_PLATFORM", "xcb");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // QApplication keeps references to argc and argv, so they are static and outlive it.
        static int argc = 1;
        static char name[] = "brantel_app_automation_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }

    static void drag(QWidget* target, QPoint from, QPoint to) {
        QTest::mousePress(target, Qt::LeftButton, {}, from);
        // The move names no changed button but lists the left one as held, which is how a widget
        // tells a drag from hovering.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), target->mapToGlobal(QPointF(to)), Qt::NoButton,
            Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &move);
        QTest::mouseRelease(target, Qt::LeftButton, {}, to);
    }

    // Members are destroyed in reverse order: the application goes first, while the guard still
    // holds.
    std::unique_ptr<brantel::test::EnvGuard> platform;
    std::unique_ptr<QApplication> app;
};

TEST_F(ViewerRenderTest, TheFrontFaceIsRedAndAQuarterTurnShowsTheMagentaFace) {
    Model3DViewerWidget viewer;
    viewer.resize(240, 180);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    const QPoint centre(120, 90);
    QImage frame = viewer.grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2), QColor(255, 0, 0));
    // The corner stays the clear colour.
    EXPECT_EQ(frame.pixelColor(2, 2), QColor(26, 26, 26));
    EXPECT_FLOAT_EQ(viewer.aspect(), float(frame.width()) / float(frame.height()));

    // 180 pixels make a quarter turn, half a degree per pixel. The end point, x = 300, lies
    // outside the 240 pixel wide widget.
    drag(&viewer, centre, centre + QPoint(180, 0));
    frame = viewer.grabFramebuffer();
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2), QColor(255, 0, 255));
}

TEST_F(ViewerRenderTest, TheViewerNodeInASceneTurnsUnderTheMouse) {
    EzFlowWidget flow;
    flow.resize(900, 700);
    const auto id = flow.graphModel()->addNode(QStringLiteral("3D Viewer"));
    auto* node = dynamic_cast<ModelViewerNodeModel*>(flow.graphModel()->delegateModel(id));
    ASSERT_NE(node, nullptr);
    flow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&flow));
    // Without scaling, 180 viewport pixels are also 180 viewer pixels, so the drag gives the same
    // quarter turn.
    flow.view()->resetTransform();
    flow.view()->centerOn(flow.scene()->nodeGraphicsObject(id));
    QApplication::processEvents();

    Model3DViewerWidget* viewer = node->viewerWidget();
    QGraphicsProxyWidget* proxy = flow.scene()->nodeGraphicsObject(id)->widgetProxy();
    ASSERT_NE(proxy, nullptr);
    // The viewer's centre goes through the proxy's widget and the scene to a viewport pixel.
    const QPointF inContainer = viewer->mapTo(proxy->widget(), QPointF(viewer->rect().center()));
    const QPoint centre = flow.view()->mapFromScene(proxy->mapToScene(inContainer));
    const auto centrePixel = [&] {
        QApplication::processEvents();
        const QImage shot = flow.view()->viewport()->grab().toImage();
        return shot.pixelColor(centre);
    };
    EXPECT_EQ(centrePixel(), QColor(255, 0, 0));

    drag(flow.view()->viewport(), centre, centre + QPoint(180, 0));
    EXPECT_NEAR(viewer->cameraPosition().x(), -5.0f, 1e-4);
    EXPECT_EQ(centrePixel(), QColor(255, 0, 255));
}

} // namespace
