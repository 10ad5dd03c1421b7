#pragma once

#include <string>
#include <vector>

#include "CommitRecord.h"
#include "GUI.h"
#include "LaneLayout.h"
#include "List.h"
#include "RemoteUnavailable.h"
#include "StashRecord.h"
#include "Str.h"
#include "StrPair.h"
#include "TimeUnit.h"

namespace Vantorel {
class GUISceneView;
}

namespace brantel::graph {

// The root widget of the revision graph: owns the laid-out commits, their grid positions, the
// stashes, reference lists and lane layout; draws its 3D background scene behind its children
// (commit nodes, edges, labels), zooms with 'a', 'q' and '+', pans with the left button and
// scrolls with the wheel, faster while the wheel turns quickly.
class GUIGraph : public Vantorel::GUI {
public:
    GUIGraph(float zoom, float autoscale);
    ~GUIGraph() override;

    void render() override;
    void keyReleased(Vantorel::GUIKeyInput& event) override;
    void mouseMovement(Vantorel::GUIMouseInput& event) override;
    void mouseScroll(Vantorel::GUIMouseInput& event) override;
    void setScale(float value) override;
    virtual float pixelRatio();

    // The smallest zoom 'a' reaches: below it the drawing would collapse or mirror.
    static constexpr float minimumZoom = 0.1f;

    Vantorel::GUISceneView* sceneView = nullptr; // owned
    float zoom;
    float initialZoom;
    float baseScale;
    float nodeWidth = 0;
    std::vector<CommitRecord> commits;
    PositionMap positions;
    std::vector<Stash> stashes;
    Vantorel::Str statusText;
    Vantorel::List<Vantorel::StrPair> localReferences;
    Vantorel::List<Vantorel::StrPair> remoteReferences;
    Vantorel::Stopwatch scrollClock;
    float scrollStep = 4;
    LaneLayout layout;
    std::string remoteName;
    bool remoteUnavailable = false;
    RemoteUnavailable remoteWhy = RemoteUnavailable::Offline; // why it is unavailable
};

} // namespace brantel::graph
