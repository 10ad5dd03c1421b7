#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "CommitRecord.h"
#include "List.h"
#include "RemoteUnavailable.h"
#include "Str.h"
#include "StrPair.h"

class QObject;
class QWidget;
class GLWidget;
struct git_repository;

namespace Vantorel {
class GUISceneView;
class SceneGraph;
} // namespace Vantorel

namespace brantel::graph {

class GUIGraph;
class LoadingScreen;
class ScreenSwitcher;

// The explorer's record of its Skellan server: the server's name and the five lists its status
// request fills.
struct SkellanBinding {
    Vantorel::Str serverName;
    std::vector<std::string> added, deleted, modified, renamed, untracked;
};

// The host widget that shows the revision graph ("mainview-gl"), made by the first revisionGUI;
// null until then and after its destruction. GUI thread only.
GLWidget* revisionGraphWidget();
// The widget whose OpenGL context the graph widgets share; the graph widget when unset.
GLWidget* sharedContextWidget();
// Ignored once a graph widget exists and w differs from the shared widget.
void setSharedContextWidget(GLWidget* w);

// Starts the engine (game core, device, fonts) once; the host's context is current.
void ensureEngine();

// A "SceneGraph" view of the scene through its current camera (field of view 50), without the
// axes, camera pose and frame-rate overlays.
Vantorel::GUISceneView* plainSceneView(Vantorel::SceneGraph* scene);

// The switcher shown in the graph widget, or null when it shows something else.
ScreenSwitcher* screenSwitcher();
LoadingScreen* loadingScreen();
// The built graph the widget shows (shared, so that another window can keep it), or null.
std::shared_ptr<GUIGraph> shownGraph();

// Builds a loading screen for the repository at path, shows it in a new switcher in the graph
// widget, repaints and processes pending GUI events once. Nothing without a graph widget.
LoadingScreen* createLoadingScreen(const Vantorel::Str& path);
void startLoading(const QString& path);
// Shows the graph that revisionGUI built (or nothing when none was built) instead of the
// loading screen. Nothing without a graph widget or a switcher.
void doneLoading();

// Under a software renderer each kind of drawing compiles its shaders the first time it is
// drawn, which on two cores holds the GUI thread for half a second or more: the first loading
// screen and the first graph would freeze the window just after it showed. This draws a loading
// screen and a small graph with every kind of element into the graph widget's frame buffer and
// drops them, leaving what the widget shows as it was; nothing without a graph widget that can
// draw. The first graph widget of a process calls it when its context is ready (as its window
// shows, before that maps).
void drawEachKindOnce();

// Builds the revision graph of the 200 newest commits into the switcher's next screen: the
// walk, the stashes and the references (or the Skellan server's), the pending node, the lane
// layout, the background scene and the widgets. Makes the graph widget on the first call.
// why: the remote answered but wants a login, or refused access (the header says so, not offline).
void revisionGUI(git_repository* repo, const char* workingTree, const Vantorel::Str& branch,
                 Vantorel::List<Vantorel::StrPair>& localReferences,
                 Vantorel::List<Vantorel::StrPair>& remoteReferences, bool skellan,
                 const Vantorel::Str& remoteText, const Vantorel::Str& secondText, bool remoteUnavailable,
                 SkellanBinding* binding, RemoteUnavailable why = RemoteUnavailable::Offline);

// The zoom from settings.json's "scale": 0.8 when missing or not positive.
float settingsZoom();
// The graph's background: the style sheet's or the palette's window colour, else "bg_color".
void backgroundColor(float rgba[4]);

// The explorer that ran the last status refresh; the graph's clicks go to it.
void setCurrentExplorer(QObject* explorer);
QObject* currentExplorer();

} // namespace brantel::graph
