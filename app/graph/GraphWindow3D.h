#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <vector>

class GLWidget;
class QTimer;

namespace Vantorel {
class AnimationTrack;
class GUIProxy;
class GUISceneView;
class Material;
class SceneGraph;
class SoundStream;
} // namespace Vantorel

namespace brantel::graph {

class GUIGraph;

// The stand-alone window that shows a revision graph lying flat in a 3D scene while the camera
// flies over the history. It keeps a share of the graph, so a reload of the main graph does not
// pull the widgets from under it. Closing the window frees its scenes, timer and animation and
// fades its sound out; the widget deletes itself and this object with it. GUI thread only.
//
// It draws only when something changed: while the flight runs, one frame after the previous one
// was presented, at the display's pace at most, so that the input waiting meanwhile is handled
// between frames; after the flight, only on input (a camera move) and resizes.
class GraphWindow3D : public QObject {
    Q_OBJECT
public:
    // Opens the window for the graph the main graph widget shows; logs and returns null when it
    // shows no built graph.
    static GraphWindow3D* open();
    // Windows that are open now.
    static int liveCount();

    ~GraphWindow3D() override;

    GLWidget* widget() const { return host; }
    Vantorel::GUIProxy* proxy() const { return proxyValue; }
    Vantorel::SceneGraph* scene() const { return defaultScene.get(); }
    // The history extent: E and F of the camera's path (0 without commits).
    float nearExtent() const { return extentE; }
    float farExtent() const { return extentF; }
    // Whether the flight still runs at the time the last frame was drawn.
    bool animating() const;
    // Whether a frame of the flight is asked for and not drawn yet.
    bool frameScheduled() const;
    // The time of the flight's last key, in milliseconds.
    static constexpr int flightEndMilliseconds = 105000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GraphWindow3D(GLWidget* widget, std::shared_ptr<GUIGraph> graph);
    void build();
    bool animateCamera();
    void addBackgroundSphere();
    void addSplash();
    void release();
    void placeBesideMainWindow();
    void framePresented();
    void scheduleFrame();

    GLWidget* host;
    std::shared_ptr<GUIGraph> graph;
    std::unique_ptr<Vantorel::SceneGraph> outerScene;
    std::unique_ptr<Vantorel::SceneGraph> defaultScene;
    std::unique_ptr<Vantorel::GUISceneView> view;
    std::vector<std::unique_ptr<Vantorel::AnimationTrack>> tracks;
    std::unique_ptr<Vantorel::Material> splashMaterial;
    Vantorel::GUIProxy* proxyValue = nullptr;
    // Single-shot: the next frame of the flight.
    QTimer* timer = nullptr;
    QElapsedTimer sinceFrame;
    int frameIntervalMs = 20;
    QByteArray soundPath;
    // Owned by the sound server; null when none plays.
    Vantorel::SoundStream* soundStream = nullptr;
    float extentE = 0;
    float extentF = 0;
    bool released = false;
};

} // namespace brantel::graph
