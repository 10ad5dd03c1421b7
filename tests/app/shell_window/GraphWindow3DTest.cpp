// The stand-alone 3D graph window over a fixture graph under Xvfb: it animates without GL errors,
// shows the graph, flies the camera to the history's near end at 100 s, and open/close cycles
// leave no windows, scenes or top-level widgets behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

#include "Camera.h"
#include "EntryWindow.h"
#include "Corvane.h"
#include "GLWidget.h"
#include "GUIGraph.h"
#include "GUIProxy.h"
#include "GitMainWindow.h"
#include "GitRuntimeContext.h"
#include "GraphWindow3D.h"
#include "GuiEvents.h"
#include "ProcessEnd.h"
#include "RepoBuilder.h"
#include "RevisionGraph.h"
#include "SceneCamera.h"
#include "SceneGraph.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TestPaths.h"
#include "TimeUnit.h"

namespace {

using brantel::graph::GraphWindow3D;

// Unbound GL errors, drained; the context must be current.
int drainGLErrors()
{
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    if (!gl)
        return 0;
    int errors = 0;
    for (int i = 0; i < 64 && gl->functions()->glGetError() != 0; ++i)
        ++errors;
    return errors;
}

// Processes events until the window has drawn at least count frames (bounded by steps).
void runFrames(GraphWindow3D& window, int count)
{
    for (int i = 0; i < 3000 && window.proxy() && window.proxy()->framesDrawn() < count; ++i) {
        brantel::processGuiEvents();
        Vantorel::TimeUnit::sleep(5000);
    }
}

void closeAndSettle(GraphWindow3D* window)
{
    window->widget()->close();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        brantel::processGuiEvents();
    }
}

TEST(GraphWindow3D, FliesOverTheFixtureGraphAndLeavesNothingBehind)
{
    brantel::test::ScriptedPrompts prompts;
    brantel::setProcessEndHook([](int) {});
    GitMainWindow::Intervals intervals;
    intervals.deferredConfiguration = 3600 * 1000;
    GitMainWindow::setIntervalsForTesting(intervals);
    brantel::loadSettingsStores();

    QTemporaryDir dir;
    const QString repo = dir.filePath(QStringLiteral("flown"));
    brantel::test::RepoBuilder builder(repo);
    for (int i = 0; i < 6; ++i)
        builder.file("a.txt", QByteArray::number(i) + "\n").commitAll(QStringLiteral("Commit %1").arg(i));

    const brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1200, 800));
    auto* runtime = entry.runtime;
    auto* main = entry.window;
    QString error;
    ASSERT_TRUE(runtime->openProjectRoot(repo, &error)) << error.toStdString();
    brantel::test::settleRefresh();
    const std::shared_ptr<brantel::graph::GUIGraph> graph = brantel::graph::shownGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_FALSE(graph->commits.empty());

    const size_t scenesBefore = Vantorel::SceneGraph::liveGraphs().size();
    const int topLevelsBefore = int(QApplication::topLevelWidgets().size());

    GraphWindow3D* window = GraphWindow3D::open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->widget()->isValid());
    ASSERT_NE(window->proxy(), nullptr);
    window->widget()->makeCurrent();
    drainGLErrors();
    int errors = 0;
    for (int frame = 1; frame <= 50; ++frame) {
        runFrames(*window, frame);
        window->widget()->makeCurrent();
        errors += drainGLErrors();
    }
    EXPECT_GE(window->proxy()->framesDrawn(), 50);
    EXPECT_EQ(errors, 0);

    // Half-way through the flight the camera is over the history, looking along it.
    window->proxy()->clockOffset = 60000;
    runFrames(*window, 55);
    const QImage image = window->widget()->grabFramebuffer();
    ASSERT_FALSE(image.isNull());
    const QString folder = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
    QDir().mkpath(folder);
    image.save(folder + "/graph-window-3d.png");
    // The lane ribbon's blue and the labels' bright text, neither of them in the background.
    int ribbon = 0, lit = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - 0) <= 40 && std::abs(c.green() - 178) <= 40 && std::abs(c.blue() - 255) <= 40)
                ++ribbon;
            if (qGray(c.rgb()) > 160)
                ++lit;
        }
    EXPECT_GT(ribbon, 20) << "the lane ribbon is drawn";
    EXPECT_GT(lit, 50) << "the graph is drawn in the window; eye z "
                       << window->scene()->currentCamera()->camera()->eye.z << ", F " << window->farExtent();

    // The near end of the history: E from the first and last records.
    const float a = 2 * std::min(graph->commits.front().y, graph->commits.back().y);
    EXPECT_FLOAT_EQ(window->nearExtent(), a - 2000);
    window->proxy()->advanceScene(100000);
    Vantorel::Camera* camera = window->scene()->currentCamera()->camera();
    EXPECT_NEAR(camera->eye.z, -window->nearExtent(), 0.5f);
    EXPECT_NEAR(camera->eye.x, 300, 0.01f);
    window->proxy()->advanceScene(105000);
    EXPECT_NEAR(camera->eye.z, -250, 0.5f);

    closeAndSettle(window);
    EXPECT_EQ(GraphWindow3D::liveCount(), 0);
    EXPECT_EQ(graph.use_count(), 2) << "the window let go of its share";

    // The explorer's slot opens one; repeated cycles free everything they made.
    runtime->explorer()->newGraphWindow();
    EXPECT_EQ(GraphWindow3D::liveCount(), 1);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* host = qobject_cast<GLWidget*>(w); host && host->findChild<GraphWindow3D*>())
            host->close();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        brantel::processGuiEvents();
    }
    EXPECT_EQ(GraphWindow3D::liveCount(), 0);
    for (int cycle = 0; cycle < 20; ++cycle) {
        GraphWindow3D* again = GraphWindow3D::open();
        ASSERT_NE(again, nullptr);
        runFrames(*again, 2);
        closeAndSettle(again);
    }
    EXPECT_EQ(GraphWindow3D::liveCount(), 0);
    EXPECT_EQ(Vantorel::SceneGraph::liveGraphs().size(), scenesBefore);
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), topLevelsBefore);

    delete main;
    delete runtime;
}

} // namespace
