#include "RevisionGraph.h"

#include <QApplication>
#include <QColor>
#include <QMainWindow>
#include <QStatusBar>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <git2.h>

#include <cstdio>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "AppData.h"
#include "AssetPipeline.h"
#include "BackgroundThreads.h"
#include "CommitGraphDrawing.h"
#include "FontManager.h"
#include "FontMap.h"
#include "GLWidget.h"
#include "GUIContext.h"
#include "GUIGraph.h"
#include "GUIRevNode.h"
#include "GUISceneView.h"
#include "GameCore.h"
#include "GameFont.h"
#include "GraphHooks.h"
#include "GraphicsDevice.h"
#include "LoadingScreen.h"
#include "MergeState.h"
#include "Log.h"
#include "ObjModel.h"
#include "ProgramEntry.h"
#include "ProgramFolder.h"
#include "SceneCamera.h"
#include "SceneGraph.h"
#include "SceneModel.h"
#include "ScreenSwitcher.h"
#include "SettingsStores.h"
#include "Themes.h"
#include "Camera.h"

using Vantorel::Log;
using Vantorel::Str;

namespace brantel::graph {

namespace {

QPointer<GLWidget> graphWidget;
QPointer<GLWidget> sharedWidget;
QPointer<QObject> explorer;
Vantorel::GameMain* gameMain = nullptr;
int tickCounter = 0;

// One refresh's screens: the switcher, its loading screen and the graph built for it, with
// the loading screen's progress timer. Kept until nothing shows them and the timer is gone.
struct Generation {
    Generation() = default;
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;
    // The timer ticks on the loading screen: it stops before the screen goes.
    ~Generation()
    {
        if (!timer)
            return;
        timer->stop();
        timer->disconnect();
        timer->deleteLater();
    }

    std::unique_ptr<ScreenSwitcher> switcher;
    std::unique_ptr<LoadingScreen> loading;
    std::shared_ptr<GUIGraph> graph;
    std::unique_ptr<Vantorel::SceneGraph> scene;
    QPointer<QTimer> timer;
};
// Never destroyed: at process end the engine's context and device are gone before statics.
std::vector<std::unique_ptr<Generation>>& generations = *new std::vector<std::unique_ptr<Generation>>();

Generation* generationOf(const ScreenSwitcher* switcher)
{
    for (auto& generation : generations)
        if (generation->switcher.get() == switcher)
            return generation.get();
    return nullptr;
}

// Frees the screens of earlier refreshes that are no longer shown and no longer ticking; a
// graph another window still holds stays alive through its shared pointer.
void releaseOldGenerations()
{
    Vantorel::GUI* shown = graphWidget ? graphWidget->getGUI() : nullptr;
    for (size_t i = 0; i + 1 < generations.size();) {
        Generation& generation = *generations[i];
        const bool visible = shown && (shown == generation.switcher.get() || shown == generation.loading.get() ||
                                       shown == generation.graph.get());
        if (visible || generation.timer) {
            ++i;
            continue;
        }
        if (graphWidget && graphWidget->isValid())
            graphWidget->makeCurrent();
        generations.erase(generations.begin() + long(i));
    }
}

// git's count of the history, made on a counted thread of its own (the process's end waits for
// it, within its bound): a tick never waits for it, and a loading screen that went leaves it to
// finish by itself.
struct CommitCount {
    std::atomic<bool> done{false};
    int total = 0; // once done
};

struct LoadingProgress {
    LoadingProgress() = default;
    LoadingProgress(const LoadingProgress&) = delete;
    LoadingProgress& operator=(const LoadingProgress&) = delete;

    int current = 1523;
    int step = 250;
    int total = 0;
    std::shared_ptr<CommitCount> counting; // the total while git still counts
    LoadingScreen* screen = nullptr;
    int phase = 0;
    float branchProgress = 0;
    float renderProgress = 0;
    QTimer* timer = nullptr;
};

void advanceLoadingProgress(LoadingProgress& state)
{
    // git counts on a thread of its own and a tick never waits for it: until the total is in,
    // the screen only redraws.
    const bool counting = state.counting && !state.counting->done.load(std::memory_order_acquire);
    if (state.counting && !counting) {
        state.total = state.counting->total;
        state.counting.reset();
    }
    LoadingScreen& screen = *state.screen;
    if (screen.done) {
        state.timer->stop();
        state.timer->deleteLater();
        return;
    }
    if (counting) {
        screen.update();
        if (graphWidget)
            graphWidget->update();
        return;
    }
    state.current = std::min(state.current + state.step, state.total);
    screen.updateCommitCount(state.current, state.total);
    if (state.phase == 0) {
        state.branchProgress += 0.1f;
        if (state.branchProgress >= 1.0f) {
            screen.updateStep(1, "Processing branches... Done", true);
            state.phase = 1;
        } else {
            Str text("Processing branches");
            for (int d = int(state.branchProgress * 10) % 4; d > 0; --d)
                text = text + ".";
            screen.updateStep(1, text, false);
        }
    } else if (state.phase == 1) {
        state.renderProgress += 0.15f;
        if (state.renderProgress >= 1.0f) {
            screen.updateStep(2, "Rendering graph... Done", true);
            state.phase = 2;
        } else {
            Str text;
            text.format("Rendering graph... %d%%", int(state.renderProgress * 100));
            screen.updateStep(2, text, false);
        }
    } else if (state.phase == 2) {
        ++state.current;
        if (state.current >= state.total) {
            screen.updateStep(3, "Updating Index... Done", true);
            state.timer->stop();
            state.timer->deleteLater();
        }
    }
    if (state.phase == 0 && state.current >= state.total * 0.3)
        state.branchProgress = 1;
    if (state.phase == 1 && state.current >= state.total * 0.6)
        state.renderProgress = 1;
    Str tick;
    tick.format("Updating Index... %d", tickCounter);
    screen.updateStep(3, tick, false);
    screen.update();
    // Painted with the next frame: pumping events here would hold the window's input back.
    if (graphWidget)
        graphWidget->update();
    ++tickCounter;
}

void clearStaticsOn(GLWidget* widget)
{
    // Only the graph widget is watched, and graphWidget is set only while empty: the widget going
    // is the graph widget, and its generations' screens die with its engine context. graphWidget
    // is not read here: it still points at the widget, already past its GLWidget part.
    QObject::connect(widget, &QObject::destroyed, [] { generations.clear(); });
}

// Qt makes an OpenGL widget's context when a window first shows the widget; the main window
// shows the graph widget with itself. Work that needs the context before that makes it here:
// a widget no window holds yet shows on its own, one in a hidden window draws one frame off the
// screen.
bool makeGraphContext()
{
    if (!graphWidget->isValid()) {
        if (!graphWidget->parentWidget())
            graphWidget->show();
        else
            graphWidget->grabFramebuffer();
    }
    return graphWidget && graphWidget->isValid();
}

// The engine and the graph's fonts, in the graph widget's context; false when the fonts are
// missing (nothing can be drawn then).
bool startEngine()
{
    graphWidget->makeCurrent();
    Vantorel::GUIContext::setCurrent(graphWidget->guiContext());
    ensureEngine();
    Vantorel::GameCore* core = Vantorel::GameCore::current();
    Vantorel::GameFont* bold = core ? core->loadFont("data/FontMaps/verdanab", 32, false, false, false) : nullptr;
    if (core)
        core->loadFont("data/FontMaps/arial", 32, false, false, false);
    if (!bold) {
        Log::error("Unable to load fonts for 3D display\n");
        graphWidget->update();
        return false;
    }
    if (bold->face())
        bold->face()->setMonospace(true);
    graphWidget->setAcceptDrops(true);
    return true;
}

bool openGLAvailable()
{
    static const bool available = [] {
        // The shared context the application made at its start answers without a probe of
        // its own, which would cost a second context creation on a software renderer.
        if (QOpenGLContext* shared = QOpenGLContext::globalShareContext(); shared && shared->isValid())
            return true;
        QOpenGLContext probe;
        return probe.create();
    }();
    return available;
}

const char* pendingMessage(git_repository* repo, const char* workingTree)
{
    // A merge state left behind by a merge already committed is named for what it is.
    static thread_local std::string leftOver;
    leftOver = brantel::git::committedMergeStateText(brantel::git::readMergeState(repo));
    if (!leftOver.empty())
        return leftOver.c_str();
    if (repo && git_repository_state(repo) == GIT_REPOSITORY_STATE_MERGE) {
        std::printf("The repository is in a merge state.\n");
        return "The repository is in a merge state.";
    }
    return workingTree && *workingTree ? workingTree : "Nothing to commit";
}

// Sound is optional: the window takes input at once and says it in its status bar.
void saySoundIsOff(const QString& reason)
{
    const QString text = QStringLiteral("Sound is off: %1").arg(reason.trimmed());
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<QMainWindow*>(widget))
            window->statusBar()->showMessage(text, 15000);
}

} // namespace

void ensureEngine()
{
    if (!Vantorel::GraphicsDevice::current() || !Vantorel::GameCore::current()) {
        gameMain = new Vantorel::GameMain();
        if (!gameMain->create(1024, 1024, "Corvane"))
            Log::errorf("revisionGUI: engine start failed: %s\n", Vantorel::orEmpty(gameMain->errorText()));
        if (Vantorel::GameCore* core = Vantorel::GameCore::current())
            if (!core->audioErrorText().isEmpty())
                saySoundIsOff(QString::fromUtf8(Vantorel::orEmpty(core->audioErrorText())));
        // The font names stay relative: the font manager looks in the program's folder first, so
        // that a start from another working directory finds the shipped atlases.
        if (Vantorel::GameCore* core = Vantorel::GameCore::current())
            if (Vantorel::AssetPipeline* pipeline = core->pipeline())
                if (auto* fonts = static_cast<Vantorel::FontManager*>(
                        pipeline->manager(Vantorel::FontManager::typeKey())))
                    fonts->setFolder(Vantorel::programFolder() + "/");
    }
    if (QOpenGLContext* context = QOpenGLContext::currentContext())
        context->functions()->glEnable(GL_MULTISAMPLE);
}

Vantorel::GUISceneView* plainSceneView(Vantorel::SceneGraph* scene)
{
    auto* view = new Vantorel::GUISceneView("SceneGraph", 512, 0, 0, 512, scene, "perspective");
    view->setShowAxes(false);
    view->setShowCameraPose(false);
    view->setShowFPS(false);
    if (Vantorel::SceneCamera* camera = scene->currentCamera()) {
        camera->camera()->setFieldOfView(50);
        view->setViewCamera(camera->camera());
    }
    return view;
}

GLWidget* revisionGraphWidget()
{
    return graphWidget.data();
}

GLWidget* sharedContextWidget()
{
    return sharedWidget.data();
}

void setSharedContextWidget(GLWidget* w)
{
    if (graphWidget && w != sharedWidget.data())
        return;
    sharedWidget = w;
}

ScreenSwitcher* screenSwitcher()
{
    return graphWidget ? dynamic_cast<ScreenSwitcher*>(graphWidget->getGUI()) : nullptr;
}

LoadingScreen* loadingScreen()
{
    ScreenSwitcher* switcher = screenSwitcher();
    return switcher ? switcher->loadingScreen : nullptr;
}

std::shared_ptr<GUIGraph> shownGraph()
{
    Vantorel::GUI* shown = graphWidget ? graphWidget->getGUI() : nullptr;
    for (auto& generation : generations)
        if (generation->graph && generation->graph.get() == shown)
            return generation->graph;
    return nullptr;
}

LoadingScreen* createLoadingScreen(const Str& path)
{
    if (!graphWidget)
        return nullptr;
    if (makeGraphContext())
        graphWidget->makeCurrent();
    Vantorel::GUIContext::setCurrent(graphWidget->guiContext());
    auto generation = std::make_unique<Generation>();
    generation->loading = std::make_unique<LoadingScreen>(1.0f, brantel::screenScaleFactor(graphWidget, 96, 1));
    LoadingScreen* screen = generation->loading.get();
    // The pane's own size in device pixels, as a resize would give it: the engine core keeps
    // the size of its first frame, which a pane laid out since no longer has.
    Vantorel::GameCore* core = Vantorel::GameCore::current();
    const float ratio = float(graphWidget->devicePixelRatioF() > 0 ? graphWidget->devicePixelRatioF() : 1.0);
    float windowWidth = float(graphWidget->width()) * ratio, windowHeight = float(graphWidget->height()) * ratio;
    if (windowWidth < 1 || windowHeight < 1) {
        windowWidth = core && core->width() > 0 ? float(core->width()) : 1024.0f;
        windowHeight = core && core->height() > 0 ? float(core->height()) : 1024.0f;
    }
    screen->build(windowWidth, windowHeight);
    auto* timer = new QTimer();
    timer->setInterval(100);
    auto state = std::make_shared<LoadingProgress>();
    // git counts beside the refresh that follows; the first tick after it ends takes the total.
    if (const auto& count = explorerHooks().countCommits) {
        auto counted = std::make_shared<CommitCount>();
        if (Vantorel::BackgroundThreads::startDetached(
                [counted, count, folder = QString::fromUtf8(Vantorel::orEmpty(path))] {
                    counted->total = count(folder);
                    counted->done.store(true, std::memory_order_release);
                }))
            state->counting = std::move(counted);
    }
    state->screen = screen;
    state->timer = timer;
    QObject::connect(timer, &QTimer::timeout, timer, [state] { advanceLoadingProgress(*state); });
    generation->timer = timer;
    timer->start();
    generation->switcher = std::make_unique<ScreenSwitcher>(screen);
    // Its text and fills need no samples; the graph that replaces it does.
    graphWidget->setMultisampled(false);
    graphWidget->setGUI(generation->switcher.get());
    generations.push_back(std::move(generation));
    releaseOldGenerations();
    // Painted with the event loop's next frame: the refresh that shows it runs on workers, and a
    // nested loop here would hold the user's input back while it painted.
    graphWidget->update();
    return screen;
}

void startLoading(const QString& path)
{
    if (!graphWidget)
        return;
    createLoadingScreen(Str(path.toUtf8().constData()));
}

void doneLoading()
{
    ScreenSwitcher* switcher = screenSwitcher();
    if (!switcher)
        return;
    switcher->loadingScreen->done = true;
    switcher->currentScreen = switcher->nextScreen;
    graphWidget->setMultisampled(true);
    graphWidget->setGUI(switcher->nextScreen);
    releaseOldGenerations();
    if (sharedWidget)
        sharedWidget->update();
}

float settingsZoom()
{
    const float zoom = brantel::settingsDocument.has("scale")
                           ? brantel::settingsDocument.getVar("scale")->getValue().toFloat()
                           : 0.0f;
    return zoom > 0 ? zoom : 0.8f;
}

void backgroundColor(float rgba[4])
{
    QColor colour = QWidget().palette().color(QPalette::Window);
    static const QRegularExpression pattern(QStringLiteral("background(?:-color)?:\\s*([^;]+);"));
    const QRegularExpressionMatch match = pattern.match(qApp->styleSheet());
    if (match.hasMatch()) {
        const QColor styled(match.captured(1).trimmed());
        if (styled.isValid())
            colour = styled;
    }
    rgba[0] = float(colour.redF());
    rgba[1] = float(colour.greenF());
    rgba[2] = float(colour.blueF());
    rgba[3] = float(colour.alphaF());
    Log::debugf("Default background color in RGBA float: %f %f %f %f\n", double(rgba[0]), double(rgba[1]),
                double(rgba[2]), double(rgba[3]));
    if (brantel::settingsDocument.has("bg_color")) {
        int r = 0, g = 0, b = 0;
        const Str text = brantel::settingsDocument.getString("bg_color", "");
        if (std::sscanf(Vantorel::orEmpty(text), "%d %d %d", &r, &g, &b) == 3) {
            rgba[0] = float(r) / 255.0f;
            rgba[1] = float(g) / 255.0f;
            rgba[2] = float(b) / 255.0f;
            rgba[3] = 1.0f;
        }
    }
}

namespace {

bool vrSphereOn()
{
    if (!brantel::settingsDocument.has("vr_sphere"))
        return true;
    const Vantorel::DicVar* entry = brantel::settingsDocument.getVar("vr_sphere");
    const std::string value = Vantorel::orEmpty(entry->getValue());
    switch (entry->getType()) {
    case Vantorel::GameVar::TypeBool:
        return value == "true";
    case Vantorel::GameVar::TypeInt:
    case Vantorel::GameVar::TypeLong:
        return std::atol(value.c_str()) != 0;
    case Vantorel::GameVar::TypeStr: {
        const QString lower = QString::fromStdString(value).toLower();
        return lower == QLatin1String("true") || lower == QLatin1String("1");
    }
    default:
        return false;
    }
}

void buildScene(GUIGraph& graph, Generation& generation, const float background[4])
{
    Log::info("revisionGUI: setting up scene graph\n");
    std::printf("Setting up scene\n");
    generation.scene.reset(Vantorel::createDefaultScene());
    Vantorel::SceneGraph* scene = generation.scene.get();
    Vantorel::GUISceneView* view = plainSceneView(scene);
    if (vrSphereOn()) {
        const Str path = brantel::resolveResourcePath("data/pSphere2.obj");
        auto* sphere = new Vantorel::ObjModel(path);
        if (sphere->Load()) {
            sphere->createBuffers();
            const Vantorel::Color colour(background[0], background[1], background[2], background[3]);
            sphere->setAmbient(colour);
            sphere->setDiffuse(colour);
            scene->adopt(sphere);
            new Vantorel::SceneModel("pSphere2.obj", scene, sphere, false);
            Log::info("revisionGUI: background sphere model ready\n");
        } else {
            Log::warningf("revisionGUI: background sphere %s not loaded\n", Vantorel::orEmpty(path));
            delete sphere;
        }
    }
    if (Vantorel::SceneNode* grid = scene->findNode("Grid"))
        grid->setVisible(false);
    else
        Log::warning("revisionGUI: default Grid node not found\n");
    graph.sceneView = view;
    Log::info("revisionGUI: scene graph ready\n");
}

// What a graph's commits become: the pending node with its message, the lanes and positions,
// the background scene and the widgets that draw them.
// An open repository whose walk gave no commit (an unborn branch, a history that cannot be walked)
// has its pending node alone (pendingAlone), which says what its working tree holds.
void drawGraph(GUIGraph& graph, Generation& generation, const char* pendingText, const Str& branch,
               const Str& remoteText, bool remoteUnavailable, float factor, bool pendingAlone = false)
{
    std::vector<CommitRecord>& commits = graph.commits;
    if (commits.empty() && pendingAlone) {
        CommitRecord pending;
        pending.hash = "00000000";
        pending.message = pendingText;
        commits.push_back(pending);
    } else if (!commits.empty()) {
        CommitRecord pending;
        pending.hash = "00000000";
        pending.message = pendingText;
        // The laid-out position (row) decides, as for the layout; the walk's records have none yet.
        if (commits.front().row < commits.back().row) {
            pending.parents.push_back(commits.back().hash);
            commits.push_back(pending);
        } else {
            pending.parents.push_back(commits.front().hash);
            commits.insert(commits.begin(), pending);
        }
    }
    graph.setPosition(factor * 300, factor * 80);
    graph.layout.layoutCommitLanes(commits, Vantorel::orEmpty(branch));
    graph.remoteName = remoteText.isEmpty() ? std::string("None") : std::string(Vantorel::orEmpty(remoteText));
    graph.remoteUnavailable = remoteUnavailable;
    if (!commits.empty())
        graph.positions = LaneLayout::computeCommitPositions(commits);

    float background[4];
    backgroundColor(background);
    buildScene(graph, generation, background);

    graphWidget->makeCurrent();
    Vantorel::GUIContext::setCurrent(graphWidget->guiContext());
    Log::info("revisionGUI: renderGraph begin\n");
    renderGraph(graph);
    Log::info("revisionGUI: renderGraph end\n");
    graphWidget->setBackgroundColor(background[0], background[1], background[2], background[3]);
}

} // namespace

void drawEachKindOnce()
{
    if (!graphWidget || !graphWidget->isValid() || !Vantorel::GameCore::current())
        return;
    GLWidget& widget = *graphWidget;
    Vantorel::GUI* shown = widget.getGUI();
    const bool multisampled = widget.isMultisampled();
    const float autoscale = brantel::screenScaleFactor(&widget, 96, 1);
    const float ratio = float(widget.devicePixelRatioF() > 0 ? widget.devicePixelRatioF() : 1.0);
    {
        LoadingScreen loading(1.0f, autoscale);
        loading.build(std::max(1.0f, float(widget.width()) * ratio), std::max(1.0f, float(widget.height()) * ratio));
        widget.setMultisampled(false);
        widget.setGUI(&loading);
        widget.grabFramebuffer();
        widget.setGUI(nullptr);
    }
    {
        Generation sample;
        GUIGraph graph(settingsZoom(), autoscale);
        const std::string root(40, '1'), side(40, '2'), main(40, '3'), merge(40, '4');
        const auto record = [](const std::string& hash, std::vector<std::string> parents, int index) {
            CommitRecord commit;
            commit.hash = hash;
            commit.parents = std::move(parents);
            commit.message = "Merge branch 'side'";
            commit.authorName = "Brantel";
            commit.authorEmail = "brantel@example.org";
            commit.date = "2024-01-01 12:00:00";
            commit.index = index;
            return commit;
        };
        graph.commits = {record(merge, {main, side}, 0), record(main, {root}, 1), record(side, {root}, 2),
                         record(root, {}, 3)};
        graph.localReferences.append(Vantorel::StrPair{Str(merge.c_str()), Str("refs/heads/main")});
        graph.remoteReferences.append(Vantorel::StrPair{Str(side.c_str()), Str("refs/remotes/origin/side")});
        Stash stash;
        stash.message = "WIP on main";
        stash.stashId = std::string(40, '5');
        stash.commitId = stash.stashId;
        stash.parentCommitId = merge;
        graph.stashes.push_back(stash);
        widget.makeCurrent();
        Vantorel::GUIContext::setCurrent(widget.guiContext());
        drawGraph(graph, sample, "Uncommitted (1 modified file)", Str("main"), Str("origin"), false,
                  settingsZoom() * autoscale);
        widget.setMultisampled(true);
        widget.setGUI(&graph);
        widget.grabFramebuffer();
        widget.setGUI(nullptr);
        widget.makeCurrent();
    }
    widget.setMultisampled(multisampled);
    widget.setGUI(shown);
    // The samples' last frame is no picture of anything: the next paint draws what is shown (the
    // background alone where no repository opened).
    widget.update();
}

void revisionGUI(git_repository* repo, const char* workingTree, const Str& branch,
                 Vantorel::List<Vantorel::StrPair>& localReferences,
                 Vantorel::List<Vantorel::StrPair>& remoteReferences, bool skellan, const Str& remoteText,
                 const Str& secondText, bool remoteUnavailable, SkellanBinding* binding, RemoteUnavailable why)
{
    if (!graphWidget && brantel::windowlessStart()) {
        // Nobody sees a graph in a start without a window; it makes no OpenGL context either.
        Log::debug("revisionGUI: a start without a window draws no revision graph\n");
        return;
    }
    if (!graphWidget && !openGLAvailable()) {
        // Qt cannot paint an OpenGL widget here (the offscreen platform): no graph pane at all.
        // Logged only: a warning box would hold a headless start on a window nobody sees.
        Log::warningf("revisionGUI: OpenGL is not available on this platform; no revision graph\n");
        return;
    }
    if (!graphWidget) {
        auto* widget = new GLWidget(nullptr, sharedWidget.data());
        graphWidget = widget;
        if (!sharedWidget)
            sharedWidget = widget;
        clearStaticsOn(widget);
        widget->setObjectName(QStringLiteral("mainview-gl"));
        // Not shown on its own: a window of its own would cost a native window, a second
        // composition context and a full-size first frame before the main window shows it.
        QObject::connect(widget, &GLWidget::contextMade, widget, [] { startEngine(); }, Qt::SingleShotConnection);
        // Once a process: the first graph widget's, as its window shows, before that maps.
        static bool drawnOnce = false;
        if (!drawnOnce)
            QObject::connect(widget, &GLWidget::contextReady, widget, [] {
                drawnOnce = true;
                drawEachKindOnce();
            }, Qt::SingleShotConnection);
    }
    // Without a loading screen there is nothing to build: the engine starts when the widget
    // gets its context.
    if (graphWidget->isValid() || screenSwitcher()) {
        if (!makeGraphContext()) {
            // A platform without OpenGL widgets (offscreen): the pane stays, nothing is drawn.
            Log::warning("revisionGUI: no OpenGL context for the graph widget; the graph is not drawn\n");
            return;
        }
        if (!startEngine())
            return;
    }

    const float autoscale = brantel::screenScaleFactor(graphWidget, 96, 1);
    const float zoom = settingsZoom();
    std::printf("revisionGUI: scale (zoom %f * autoscale %f)\n", double(zoom), double(autoscale));

    ScreenSwitcher* switcher = screenSwitcher();
    Generation* generation = switcher ? generationOf(switcher) : nullptr;
    if (!generation)
        return;
    graphWidget->makeCurrent();
    Vantorel::GUIContext::setCurrent(graphWidget->guiContext());
    generation->graph = std::make_shared<GUIGraph>(zoom, autoscale);
    GUIGraph& graph = *generation->graph;
    switcher->nextScreen = &graph;
    GUIRevNode::clearSelected();

    const ExplorerHooks& hooks = explorerHooks();
    std::vector<CommitRecord>& commits = graph.commits;
    bool loaded = false;
    const char* summary = workingTree;
    if (skellan) {
        const Str server = binding ? binding->serverName : Str("");
        if (hooks.skellanStatus && binding) {
            graph.statusText = Str(hooks.skellanStatus(*binding, branch, remoteText, secondText).c_str());
            summary = Vantorel::orEmpty(graph.statusText);
        }
        if (hooks.skellanCommits)
            commits = hooks.skellanCommits(server, branch, 200, remoteText, secondText);
        if (hooks.skellanRefLists)
            hooks.skellanRefLists(server, branch, remoteText, secondText, localReferences, remoteReferences);
        loaded = true;
    } else if (repo) {
        if (hooks.walkCommits)
            commits = hooks.walkCommits(repo, 200);
        if (hooks.listStashes) {
            try {
                graph.stashes = hooks.listStashes(repo);
            } catch (const std::exception& error) {
                // The graph still shows the history; only the badges are missing.
                Log::errorf("revisionGUI: %s; the graph is drawn without stashes\n", error.what());
            }
        }
        loaded = true;
    }
    if (loaded) {
        graph.localReferences = localReferences;
        graph.remoteReferences = remoteReferences;
    }
    graph.remoteWhy = remoteUnavailable ? why : RemoteUnavailable::Offline;
    drawGraph(graph, *generation, pendingMessage(skellan ? nullptr : repo, summary), branch, remoteText,
              remoteUnavailable, zoom * autoscale, repo && !skellan);
}

void setCurrentExplorer(QObject* object)
{
    explorer = object;
}

QObject* currentExplorer()
{
    return explorer.data();
}

ExplorerHooks& explorerHooks()
{
    static ExplorerHooks hooks;
    return hooks;
}

} // namespace brantel::graph
