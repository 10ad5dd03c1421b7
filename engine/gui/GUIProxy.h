#pragma once

#include "BezierPath.h"
#include "GUI.h"
#include "TimeUnit.h"

namespace Vantorel {

class SceneFrame;
class SceneGraph;

// The root widget a scene node hosts in 3D. Without a hosted GUI it is a plain container of the
// widgets drawn there; with one it draws that GUI's children lying in the x-z plane and advances
// its scene graph on its own clock, so the scene animates as it is drawn. Nothing it points to
// is owned.
class GUIProxy : public GUI {
public:
    explicit GUIProxy(const Str& name) : GUI(name, 0) {}
    GUIProxy(GUI* hosted, SceneGraph* scene) : GUI(Str(""), 0), hostedGUI(hosted), sceneGraph(scene) {}

    void render() override;

    // Starts the clock and counts frames from zero.
    void restart();
    // Sets the scene's frame time to t milliseconds and updates it with the clock.
    void advanceScene(int t);
    int framesDrawn() const { return frames; }

    GUI* hostedGUI = nullptr;
    SceneGraph* sceneGraph = nullptr;
    Stopwatch clock;
    SceneFrame* splashFrame = nullptr;
    SceneFrame* splashInnerFrame = nullptr;
    SceneFrame* backgroundFrame = nullptr;
    // Distance of the splash in front of the camera (y) over time in milliseconds (x).
    BezierPath easingPath;
    // Added to the clock's time, to resume a flight part-way (or jump ahead in a test).
    int clockOffset = 0;

private:
    int frames = 0;
};

} // namespace Vantorel
