#pragma once

#include <vector>

#include "GUIGraph.h"
#include "Str.h"

namespace Vantorel {
class GUILabel;
class GameFont;
} // namespace Vantorel

namespace brantel::graph {

// The graph widget's loading screen: a "Loading..." title over four step lines (commit counter,
// branches, rendering, index) that the progress timer rewrites. A GUIGraph, so it keeps the
// graph's zoom keys, panning and scrolling.
class LoadingScreen : public GUIGraph {
public:
    LoadingScreen(float zoom, float autoscale);

    // Loads the fonts, sizes the screen to the engine window and adds the title and steps.
    void build(float windowWidth, float windowHeight);
    void setSize(float width, float height) override;
    using GUIGraph::setSize;
    void updateCommitCount(int count, int total);
    void updateStep(int step, const Vantorel::Str& text, bool done);
    Vantorel::Str stepText(int step) const;

    std::vector<Vantorel::GUILabel*> steps; // children, owned by the screen
    Vantorel::GUILabel* countLabel = nullptr;
    Vantorel::GameFont* titleFont = nullptr;
    Vantorel::GameFont* stepFont = nullptr;
    Vantorel::GUILabel* title = nullptr;
    float titleScale = 1.5f;
    float titleX = 0;
    // Below 1 where the pane is too small for the text at its full size.
    float fit = 1.0f;
    bool done = false;

private:
    void addStep(const Vantorel::Str& text);
    // Scales the title and steps down to the pane and places them.
    void fitToPane(float width, float height);
};

} // namespace brantel::graph
