// The stand-alone 3D graph window over a fixture graph under Xvfb: it animates without GL errors,
// shows the graph, flies the camera to the history's near end at 100 s, and open/close cycles
// leave no windows, scenes or top-level widgets behind. Its shipped splash rides in front of the
// camera, its sound fades out on close, and without a built graph it only logs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

#include "AppTestSupport.h"
#include "Camera.h"
#include "EntryWindow.h"
#include "Corvane.h"
#include "GLWidget.h"
#include "GUIGraph.h"
#include "GUIProxy.h"
#include "GameCore.h"
#include "GitMainWindow.h"
#include "GitRuntimeContext.h"
#include "GraphWindow3D.h"
#include "GuiEvents.h"
#include "ProcessEnd.h"
#include "RepoBuilder.h"
#include "RevisionGraph.h"
#include "SceneCamera.h"
#include "SceneFrame.h"
#include "SceneGraph.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "SoundDeviceCapture.h"
#include "SoundServer.h"
#include "SoundStream.h"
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

// The main window as the entry shows it, on a fresh repository of six commits.
class FixtureMainWindow {
public:
    FixtureMainWindow()
    {
        brantel::test::prepareEntryWindow();
        brantel::test::RepoBuilder builder(repo());
        for (int i = 0; i < 6; ++i)
            builder.file("a.txt", QByteArray::number(i) + "\n").commitAll(QStringLiteral("Commit %1").arg(i));
    }
    ~FixtureMainWindow()
    {
        delete entry.window;
        delete entry.runtime;
    }
    QString repo() const { return dir.filePath(QStringLiteral("flown")); }
    // Shows the main window and builds the fixture's graph in it.
    bool open(QString* error)
    {
        entry = brantel::test::showEntryWindow(QSize(1200, 800));
        if (!entry.runtime->openProjectRoot(repo(), error))
            return false;
        brantel::test::settleRefresh();
        return true;
    }

    brantel::test::ScriptedPrompts prompts;
    QTemporaryDir dir;
    brantel::test::EntryWindow entry;
};

TEST(GraphWindow3D, FliesOverTheFixtureGraphAndLeavesNothingBehind)
{
    FixtureMainWindow main;
    QString error;
    ASSERT_TRUE(main.open(&error)) << error.toStdString();
    auto* runtime = main.entry.runtime;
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
}

// The splash's distance before the camera: the path's handles at 2100 and 10100 ms are eased
// with flat tangents, which is a straight line in time; the later handles are passed over.
float splashDistance(float t)
{
    if (t < 2100)
        return 750;
    if (t > 10100)
        return 50000;
    return 750 + (40000 - 750) * (t - 2100) / 8000;
}

// The engine's sound goes to a paced capture device, in place of the sound card.
Vantorel::SoundDeviceCapture* soundCapture()
{
    static auto* device = new Vantorel::SoundDeviceCapture(true);
    return device;
}

// The loudest sample captured from byte offset from on.
int peakFrom(size_t from)
{
    const std::vector<unsigned char> bytes = soundCapture()->captured();
    int peak = 0;
    for (size_t i = from & ~size_t(1); i + 1 < bytes.size(); i += 2)
        peak = std::max(peak, std::abs(int(int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8)))));
    return peak;
}

// Waits up to seconds for the capture to hold at least bytes.
bool waitForCaptured(size_t bytes, int seconds)
{
    for (int i = 0; i < seconds * 100 && soundCapture()->captured().size() < bytes; ++i) {
        brantel::processGuiEvents();
        Vantorel::TimeUnit::sleep(10000);
    }
    return soundCapture()->captured().size() >= bytes;
}

// Waits up to seconds for a sample above level from byte offset from on.
bool waitForSound(size_t from, int level, int seconds)
{
    for (int i = 0; i < seconds * 20 && peakFrom(from) <= level; ++i) {
        brantel::processGuiEvents();
        Vantorel::TimeUnit::sleep(50000);
    }
    return peakFrom(from) > level;
}

TEST(GraphWindow3D, ItsSplashRidesBeforeTheCameraAndItsSoundFadesOnClose)
{
    if (Vantorel::GameCore::current())
        GTEST_SKIP() << "the engine runs already: its sound device is chosen once per process";
    const Vantorel::SoundDevice::Factory savedFactory = Vantorel::SoundDevice::factory;
    Vantorel::SoundDevice::factory = [] { return static_cast<Vantorel::SoundDevice*>(soundCapture()); };
    FixtureMainWindow main;
    QString error;
    ASSERT_TRUE(main.open(&error)) << error.toStdString();

    GraphWindow3D* window = GraphWindow3D::open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->widget()->isValid());
    Vantorel::GUIProxy* proxy = window->proxy();
    ASSERT_NE(proxy->splashFrame, nullptr) << "brantel.png is found beside the program";
    ASSERT_NE(proxy->splashInnerFrame, nullptr);
    EXPECT_EQ(std::string(Vantorel::orEmpty(proxy->splashFrame->name())), "brantel.png SplashFrame");
    EXPECT_FALSE(proxy->splashFrame->isVisible()) << "hidden until the second frame";
    runFrames(*window, 3);
    EXPECT_TRUE(proxy->splashFrame->isVisible());

    // Close, then half-way out: e + unit(g - e) x the path's distance, turned as the view.
    for (const int offset : {0, 6000}) {
        proxy->clockOffset = offset - proxy->clock.getLastTick();
        runFrames(*window, proxy->framesDrawn() + 2);
        const float t = float(proxy->clock.getLastTick() + proxy->clockOffset);
        const Vantorel::Camera& camera = *window->scene()->currentCamera()->camera();
        Vantorel::Vector3D towards = camera.target - camera.eye;
        towards = towards * (1.0f / towards.length());
        const Vantorel::Vector3D expected = camera.eye + towards * splashDistance(t);
        const Vantorel::Vector3D placed = proxy->splashFrame->position;
        const float slack = 0.001f * splashDistance(t);
        EXPECT_NEAR(placed.x, expected.x, slack) << "at " << t << " ms";
        EXPECT_NEAR(placed.y, expected.y, slack) << "at " << t << " ms";
        EXPECT_NEAR(placed.z, expected.z, slack) << "at " << t << " ms";
        const Vantorel::Vector3D angles = camera.view.getEulerAngles();
        const Vantorel::Vector3D turned = proxy->splashInnerFrame->rotation;
        EXPECT_NEAR(turned.x, angles.x, 0.01f);
        EXPECT_NEAR(turned.y, angles.y, 0.01f);
        EXPECT_NEAR(turned.z, angles.z, 0.01f);
        if (offset == 0) {
            // Close by, the splash's blue-green gradient fills the middle of the picture (dimmed to
            // the scene's ambient light: the window's light is in its other scene); its white
            // lettering takes the rest.
            const QImage image = window->widget()->grabFramebuffer();
            const QString folder = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
            QDir().mkpath(folder);
            image.save(folder + "/graph-window-3d-splash.png");
            int tinted = 0, all = 0;
            for (int y = image.height() * 3 / 10; y < image.height() * 7 / 10; y += 4)
                for (int x = image.width() * 3 / 10; x < image.width() * 7 / 10; x += 4, ++all) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.blue() > c.red() + 8 && c.green() > c.red())
                        ++tinted;
                }
            EXPECT_GT(tinted, all * 6 / 10) << "the splash covers the middle at " << t << " ms";
        }
    }

    Vantorel::SoundServer* server = Vantorel::SoundServer::current();
    ASSERT_NE(server, nullptr);
    Vantorel::SoundStream* stream = server->layer(0);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(QString::fromUtf8(Vantorel::orEmpty(stream->name())).endsWith(QStringLiteral("graph3d.wav")));
    ASSERT_TRUE(waitForSound(0, 1000, 10)) << "the pad is heard";

    // The pad lasts eight seconds, and on a loaded machine the frames above, the close and the fade
    // can take longer: it starts again if it has ended, and is held at its start until the checks
    // below. A pad that closing ends stays ended (a play-once stream reads nothing after its end), so
    // the seeks hide no stop.
    {
        std::lock_guard<std::mutex> guard(server->layerLock());
        stream->clearEnded();
    }
    const auto holdThePadAtItsStart = [&] {
        std::lock_guard<std::mutex> guard(server->layerLock());
        stream->seekTime(0);
    };
    holdThePadAtItsStart();
    closeAndSettle(window);
    int fadeMode = 0;
    // Bounded far above the fade's length: on a loaded machine the sound thread may lag.
    for (QDeadlineTimer faded(60000); !faded.hasExpired();) {
        holdThePadAtItsStart();
        std::lock_guard<std::mutex> guard(server->layerLock());
        fadeMode = stream->fadeMode;
        if (fadeMode == 1 && stream->fadePosition >= stream->fadeLength)
            break;
        Vantorel::TimeUnit::sleep(10000);
    }
    EXPECT_EQ(fadeMode, 1) << "closing fades the sound out";
    holdThePadAtItsStart();
    // A block after the fade ended, the output is silent while the pad has not ended yet.
    const size_t faded = soundCapture()->captured().size() + Vantorel::SoundDeviceQueued::blockBytes;
    ASSERT_TRUE(waitForCaptured(faded + 2 * Vantorel::SoundDeviceQueued::blockBytes, 5));
    EXPECT_EQ(peakFrom(faded), 0);
    EXPECT_EQ(stream->endCount(), 0) << "the pad is still playing, silenced";

    // Once that pad has played out, a window opened again still has its sound, from the start.
    {
        std::lock_guard<std::mutex> guard(server->layerLock());
        stream->seekTime(7900);
    }
    for (QDeadlineTimer played(60000); stream->endCount() == 0 && !played.hasExpired();)
        Vantorel::TimeUnit::sleep(10000);
    ASSERT_GT(stream->endCount(), 0);
    const size_t reopened = soundCapture()->captured().size();
    GraphWindow3D* again = GraphWindow3D::open();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(waitForSound(reopened, 1000, 10)) << "the sound plays again";
    closeAndSettle(again);

    // Without the shipped files the window leaves splash, sphere and sound out and still runs.
    QTemporaryDir bare;
    Vantorel::SoundStream* before = server->layer(0);
    GraphWindow3D* plain = nullptr;
    {
        brantel::test::EnvGuard nothingShipped("APPDIR", bare.path().toUtf8());
        plain = GraphWindow3D::open();
    }
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->proxy()->splashFrame, nullptr);
    EXPECT_EQ(plain->proxy()->splashInnerFrame, nullptr);
    EXPECT_EQ(plain->proxy()->backgroundFrame, nullptr);
    EXPECT_EQ(server->layer(0), before) << "no sound of its own";
    runFrames(*plain, 3);
    EXPECT_GE(plain->proxy()->framesDrawn(), 3);
    closeAndSettle(plain);

    server->stopPlaying();
    Vantorel::SoundDevice::factory = savedFactory;
}

TEST(GraphWindow3D, WithoutABuiltGraphOnlyLogs)
{
    const int topLevelsBefore = int(QApplication::topLevelWidgets().size());
    {
        // No main window, so no graph widget at all.
        ASSERT_EQ(brantel::graph::revisionGraphWidget(), nullptr);
        brantel::test::InfoLogCapture log;
        EXPECT_EQ(GraphWindow3D::open(), nullptr);
        EXPECT_EQ(log.count(QStringLiteral("No repository loaded to render\n")), 1);
        EXPECT_EQ(int(QApplication::topLevelWidgets().size()), topLevelsBefore);
    }

    // The graph widget shows the loading screen, a GUI that is no graph.
    FixtureMainWindow main;
    QString error;
    ASSERT_TRUE(main.open(&error)) << error.toStdString();
    ASSERT_NE(brantel::graph::shownGraph(), nullptr);
    ASSERT_NE(brantel::graph::createLoadingScreen(Vantorel::Str(main.repo().toUtf8().constData())), nullptr);
    ASSERT_EQ(brantel::graph::shownGraph(), nullptr);
    const int topLevelsLoading = int(QApplication::topLevelWidgets().size());
    brantel::test::InfoLogCapture log;
    EXPECT_EQ(GraphWindow3D::open(), nullptr);
    EXPECT_EQ(log.count(QStringLiteral("No repository loaded to render\n")), 1);
    EXPECT_EQ(GraphWindow3D::liveCount(), 0);
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), topLevelsLoading);
    brantel::graph::doneLoading();
}

} // namespace
