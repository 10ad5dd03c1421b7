/*
 * Opens a separate window in which a camera flies over the graph that is currently shown. open
 * creates the widget and its GraphWindow3D child, and build sets up the scenes, camera tracks,
 * sphere, sound and splash, with later steps using what earlier ones made. The flight then drives
 * itself: the timer asks for a frame, its presentation calls framePresented, and that starts the
 * timer again until the clock passes the flight's end. Closing the window runs release, which
 * takes everything down in a fixed order.
 */
#include "GraphWindow3D.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "AnimationCurve.h"
#include "AnimationTrack.h"
#include "AppData.h"
#include "Camera.h"
#include "GLWidget.h"
#include "GUIContext.h"
#include "GUIGraph.h"
#include "GUIProxy.h"
#include "GUISceneView.h"
#include "GameCore.h"
#include "GameFont.h"
#include "Grid.h"
#include "Light.h"
#include "Log.h"
#include "Material.h"
#include "ObjModel.h"
#include "OpenGLWidgetFormat.h"
#include "QuadModel.h"
#include "RevisionGraph.h"
#include "SceneCamera.h"
#include "SceneFrame.h"
#include "SceneGUI.h"
#include "SceneGraph.h"
#include "SceneLight.h"
#include "SceneModel.h"
#include "SoundServer.h"
#include "SoundStream.h"
#include "Texture.h"
#include "Themes.h"

namespace brantel::graph {

using Vantorel::BezierHandle;
using Vantorel::Log;
using Vantorel::Str;
using Vantorel::Vector3D;

namespace {

// Counted from constructor to destructor, so a closed window still counts until Qt has deleted it.
int openWindows = 0;

// A resource that exists on disk, or empty.
QByteArray existingResource(const char* relative)
{
    const Str resolved = brantel::resolveResourcePath(relative);
    const QByteArray path(Vantorel::orEmpty(resolved));
    return QFileInfo::exists(QString::fromUtf8(path)) ? path : QByteArray();
}

// One handle of a camera curve: time and value become its x and y, in and out its tangents.
struct Key {
    float time;
    float value;
    Vector3D in;
    Vector3D out;
};

} // namespace

GraphWindow3D* GraphWindow3D::open()
{
    std::shared_ptr<GUIGraph> shown = shownGraph();
    if (!shown) {
        // No widget, nothing shown, or the loading screen: there is no history to fly over.
        Log::info("No repository loaded to render\n");
        return nullptr;
    }
    const QSurfaceFormat format = brantel::openGLWidgetFormat();
    QSurfaceFormat::setDefaultFormat(format);
    auto* widget = new GLWidget(nullptr, sharedContextWidget());
    widget->setDrawingFormat(format);
    // The GraphWindow3D is a child of this widget, so closing frees both, and the caller must
    // neither delete the returned pointer nor use it after that. It is returned even when build
    // stops early.
    widget->setAttribute(Qt::WA_DeleteOnClose);
    auto* window = new GraphWindow3D(widget, std::move(shown));
    window->build();
    return window;
}

int GraphWindow3D::liveCount()
{
    return openWindows;
}

// The shared pointer keeps the graph alive for as long as this window needs it, since the proxy
// gets only a raw pointer.
GraphWindow3D::GraphWindow3D(GLWidget* widget, std::shared_ptr<GUIGraph> shared)
    : QObject(widget), host(widget), graph(std::move(shared))
{
    ++openWindows;
    host->installEventFilter(this);
}

// After a normal close everything has been released already, and the flag in release makes this
// second call do nothing.
GraphWindow3D::~GraphWindow3D()
{
    release();
    --openWindows;
}

void GraphWindow3D::build()
{
    placeBesideMainWindow();
    host->setStyleSheet(QStringLiteral("background-color: black;"));
    host->setAutoFillBackground(false);
    host->setBackgroundColor(0, 0, 0, 1);
    // Shown before isValid is asked, because a Qt OpenGL widget creates its context only when it
    // is first shown. Without a context build stops below, and with timer still null no frame is
    // ever scheduled.
    host->show();
    if (!host->isValid()) {
        Log::warning("The 3D graph window has no OpenGL context; nothing is drawn\n");
        return;
    }
    host->makeCurrent();
    Vantorel::GUIContext::setCurrent(host->guiContext());
    if (QOpenGLContext* gl = QOpenGLContext::currentContext())
        gl->functions()->glEnable(0x809D); // GL_MULTISAMPLE
    ensureEngine();

    outerScene = std::make_unique<Vantorel::SceneGraph>("SceneGraph");
    Vantorel::GameCore* core = Vantorel::GameCore::current();
    Vantorel::GameFont* font = core ? core->loadFont("data/FontMaps/arial", 32, false, false, false) : nullptr;
    if (!font) {
        Log::error("Unable to load font data/FontMaps/arial\n");
        return;
    }

    defaultScene.reset(Vantorel::createDefaultScene());
    Vantorel::SceneGraph* scene = defaultScene.get();
    if (Vantorel::SceneNode* grid = scene->findNode("Grid"))
        grid->setVisible(false);
    view = std::make_unique<Vantorel::GUISceneView>("SceneGraph", 512, 0, 0, 512, scene, "perspective");
    view->setUseFrameBuffer(true);
    view->setShowAxes(true);
    view->setShowCameraPose(true);
    view->setShowFPS(true);
    Vantorel::Camera* camera = scene->currentCamera() ? scene->currentCamera()->camera() : nullptr;
    if (camera) {
        camera->setFieldOfView(50);
        camera->setClippingPlanes(1, 32000);
        view->setViewCamera(camera);
        camera->setPosition(Vector3D(0, 800, 0));
    }

    auto* guiFrame = new Vantorel::SceneFrameOrient("GUI Frame", scene);
    proxyValue = new Vantorel::GUIProxy(graph.get(), scene);
    new Vantorel::SceneGUI("graph", guiFrame, proxyValue);
    auto* grid = new Vantorel::Grid(50, 50, 25, 25);
    grid->setLineWidth(1);
    grid->setColor(Vantorel::Color(1, 1, 1, 1));
    scene->adopt(grid);
    new Vantorel::SceneModel("GridModel", new Vantorel::SceneFrame("GridFrame", scene), grid, false);

    auto* lightFrame = new Vantorel::SceneFrame("Light Frame 2", outerScene.get());
    lightFrame->setPosition(0.1f, 300.9f, -10.3f);
    new Vantorel::SceneLight("Point Light 2", lightFrame,
                             new Vantorel::Light(1, Vantorel::Color(0.6f, 0.6f, 0.6f, 1), Vantorel::Color(1, 1, 1, 1),
                                                 Vantorel::Color(1, 1, 1, 1)));

    host->setGUI(view.get());
    host->show();
    proxyValue->restart();

    // animateCamera reads these bounds, so they must be set before it runs. With end commits at y
    // 100 and -3000, extentE is -8000 and extentF is 200, whichever of the two comes first. An
    // empty list leaves both at their initial values.
    if (!graph->commits.empty()) {
        const float first = graph->commits.front().y;
        const float last = graph->commits.back().y;
        extentE = 2 * std::min(first, last) - 2000;
        extentF = 2 * std::max(first, last);
    }
    // Without an animated camera there is no flight: the window stays open, but no timer, sound or
    // splash is made.
    if (!animateCamera())
        return;

    auto addEasing = [this](float x, float y) {
        proxyValue->easingPath.addHandle(BezierHandle(Vector3D(x, y, 0), Vector3D(), Vector3D()));
    };
    addEasing(2100, 750);
    addEasing(10100, 40000);
    addBackgroundSphere();
    addEasing(100, 750);
    addEasing(4100, 750);
    addEasing(10100, 50000);

    // The display's pace, and not faster than the flight's 20 ms frames.
    if (QScreen* screen = host->screen(); screen && screen->refreshRate() > 1)
        frameIntervalMs = std::max(frameIntervalMs, int(std::ceil(1000.0 / screen->refreshRate())));
    // Single shot, because the next frame is asked for only after the last one has been presented.
    // A 60 Hz screen needs 17 ms and so keeps the 20, while a 30 Hz screen raises the interval to
    // 34.
    timer = new QTimer(host);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, host, [this] {
        sinceFrame.restart();
        host->playUpdate();
    });
    connect(host, &GLWidget::frameSwapped, this, &GraphWindow3D::framePresented);
    scheduleFrame();

    soundPath = existingResource("graph3d.wav");
    Vantorel::SoundServer* sound = Vantorel::SoundServer::current();
    if (!soundPath.isEmpty() && sound) {
        // A stream of its own, from the start: the file again through playFile would only turn
        // the fade of an earlier window's stream, which may have ended.
        soundStream = new Vantorel::SoundStreamFile(Str(soundPath.constData()), true);
        sound->play(soundStream, 0);
    }
    addSplash();
}

bool GraphWindow3D::animateCamera()
{
    Vantorel::SceneCamera* node = defaultScene->currentCamera();
    if (!node)
        return false;
    const float E = extentE, F = extentF;
    const Vector3D flat;
    const std::vector<std::pair<const char*, std::vector<Key>>> channels = {
        {"position.x", {{100, 300, flat, flat}, {100000, 300, flat, flat}, {105000, 300, flat, flat}}},
        {"position.z",
         {{100, -F, flat, flat}, {100000, -E, flat, {2000, 0, 0}}, {105000, -250, {-2000, 0, 0}, flat}}},
        {"lookat.x", {{100, 300, flat, flat}, {100000, 300, flat, flat}, {105000, 300, flat, flat}}},
        {"lookat.z",
         {{100, -F - 1000, flat, flat}, {100000, -E - 3000, flat, {2000, 0, 0}}, {105000, -300, flat, {-2000, 0, 0}}}},
    };
    for (const auto& [name, keys] : channels) {
        auto* curve = new Vantorel::AnimationCurve();
        curve->name = name;
        for (const Key& key : keys)
            curve->addHandle(BezierHandle(Vector3D(key.time, key.value, 0), key.in, key.out));
        auto track = std::make_unique<Vantorel::AnimationTrack>(Str(name), 0, true);
        track->holdEnds = 1;
        track->addSequence(new Vantorel::AnimationSequence(Str(name), curve, 0, true));
        if (!node->setChannel(track.get())) {
            Log::errorf("Unable to set Channel for attribute %s in node %s\n", name, Vantorel::orEmpty(node->name()));
            return false;
        }
        // The node was given a raw pointer, so this list has to keep the track alive until the
        // scene is gone.
        tracks.push_back(std::move(track));
    }
    return true;
}

// The sphere is optional: if its file is missing or does not load, the proxy's backgroundFrame is
// not set and the flight goes on without it.
void GraphWindow3D::addBackgroundSphere()
{
    const QByteArray path = existingResource("data/pSphere3.obj");
    if (path.isEmpty())
        return;
    auto* sphere = new Vantorel::ObjModel(Str(path.constData()));
    if (!sphere->Load()) {
        // The scene has not adopted the model yet, so it has to be deleted here.
        delete sphere;
        return;
    }
    sphere->createBuffers();
    defaultScene->adopt(sphere);
    auto* frame = new Vantorel::SceneFrameOrient("BG Frame", defaultScene.get());
    frame->setScale(1, 1, 1);
    frame->setVisible(false);
    new Vantorel::SceneModel(Str(QFileInfo(QString::fromUtf8(path)).fileName().toUtf8().constData()), frame, sphere,
                             false);
    proxyValue->backgroundFrame = frame;
}

void GraphWindow3D::addSplash()
{
    const QByteArray path = existingResource("brantel.png");
    if (path.isEmpty())
        return;
    Vantorel::Texture* texture = Vantorel::GameCore::loadTexture(Str(path.constData()));
    if (!texture)
        return;
    // The quad gets only a raw pointer to this material, so release frees it after the scene that
    // holds the quad.
    splashMaterial = std::make_unique<Vantorel::Material>(Str(""));
    splashMaterial->addTexture(texture, false, Str(""));
    splashMaterial->setAmbient(1, 1, 1, 1);
    splashMaterial->setDiffuse(1, 1, 1, 1);
    const float w = float(texture->width()), h = float(texture->height());
    // Centred on its frame's origin: a 400 by 200 image runs from (-200, -100) to (200, 100).
    auto* quad = new Vantorel::QuadModel(Vantorel::Vector2D(-w / 2, -h / 2), Vantorel::Vector2D(w, h),
                                         Vantorel::Vector2D(1, 1), splashMaterial.get());
    const std::string base = QFileInfo(QString::fromUtf8(path)).completeBaseName().toStdString();
    quad->setName(Str(base.c_str()));
    defaultScene->adopt(quad);
    const std::string frameName = base + ".png SplashFrame";
    // The outer frame holds the fixed turn about x, which brings the quad from the xy plane into
    // the xz plane; the inner one starts unturned. The proxy gets both.
    auto* outer = new Vantorel::SceneFrameOrient(Str(frameName.c_str()), defaultScene.get());
    outer->setRotation(-90, 0, 0);
    outer->setVisible(false);
    auto* inner = new Vantorel::SceneFrameOrient(Str(frameName.c_str()), outer);
    new Vantorel::SceneModel(Str((base + ".png SplashModel").c_str()), inner, quad, false);
    proxyValue->splashFrame = outer;
    proxyValue->splashInnerFrame = inner;
}

// Two thirds of the main window's screen, in its lower right corner: the main window's menus,
// tool bar and tree stay in reach beside it, also where no window manager raises a clicked
// window.
void GraphWindow3D::placeBesideMainWindow()
{
    QWidget* graphWidget = revisionGraphWidget();
    QScreen* screen = graphWidget && graphWidget->window() ? graphWidget->window()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    host->setWindowTitle(QStringLiteral("3D Graph"));
    if (!screen) {
        host->resize(800, 600);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize size(std::max(320, area.width() * 2 / 3), std::max(240, area.height() * 2 / 3));
    host->resize(size);
    // An area of 1920 by 1080 at the origin gives a size of 1280 by 720 and the position (640,
    // 360). QRect's right() and bottom() are 1919 and 1079 there, hence the + 1.
    host->move(area.right() + 1 - size.width(), area.bottom() + 1 - size.height());
}

bool GraphWindow3D::animating() const
{
    // False before the timer exists and after release, so a late frameSwapped signal starts
    // nothing.
    return timer && proxyValue && proxyValue->clock.getLastTick() + proxyValue->clockOffset < flightEndMilliseconds;
}

bool GraphWindow3D::frameScheduled() const
{
    return timer && timer->isActive();
}

// Called when a frame has been presented: the flight's next one follows, paced, once the events
// that came meanwhile (the user's input first) have been handled.
void GraphWindow3D::framePresented()
{
    if (animating())
        scheduleFrame();
}

void GraphWindow3D::scheduleFrame()
{
    if (!timer || timer->isActive())
        return;
    // The time since the last frame began counts towards the interval: of 20 ms with 14 gone the
    // timer waits 6, and with 35 gone it waits 0. Before the first frame sinceFrame is invalid,
    // and the wait is 0 as well.
    const qint64 since = sinceFrame.isValid() ? sinceFrame.elapsed() : frameIntervalMs;
    timer->start(int(std::max<qint64>(0, frameIntervalMs - since)));
}

bool GraphWindow3D::eventFilter(QObject* watched, QEvent* event)
{
    // Released at the close event, while the widget is still whole and its context can be made
    // current. The event is then passed on, so the close itself goes ahead.
    if (watched == host && event->type() == QEvent::Close)
        release();
    return QObject::eventFilter(watched, event);
}

void GraphWindow3D::release()
{
    if (released)
        return;
    released = true;
    if (timer) {
        timer->stop();
        delete timer;
        timer = nullptr;
    }
    if (soundStream) {
        // The same file again on its layer fades it out, unless another window's sound has
        // taken the layer since (layers change on this thread only).
        Vantorel::SoundServer* sound = Vantorel::SoundServer::current();
        // soundStream is only compared here and not dereferenced, so it does not matter whether
        // the stream has ended.
        if (sound && sound->layer(0) == soundStream)
            sound->playFile(Str(soundPath.constData()), 0);
        soundStream = nullptr;
    }
    if (host->isValid()) {
        host->makeCurrent();
        Vantorel::GUIContext::setCurrent(host->guiContext());
    }
    // The order follows who points at whom: the host lets go of the view before it is destroyed,
    // and the view goes before its scene. The scene goes before the tracks and the material that
    // its nodes were given, and the graph comes last because the proxy points to it.
    host->setGUI(nullptr);
    view.reset();
    proxyValue = nullptr;
    defaultScene.reset();
    // Its light looks for the current scene graph while it is taken down.
    if (outerScene)
        Vantorel::SceneGraph::setCurrent(outerScene.get());
    outerScene.reset();
    tracks.clear();
    splashMaterial.reset();
    graph.reset();
}

} // namespace brantel::graph
