#pragma once

#include <cstdint>

#include "Color.h"
#include "GUILabel.h"
#include "Str.h"

namespace brantel::graph {

struct Stash;

// One thing in the revision graph: a commit label, a reference label, a stash badge, or a
// status or chat icon. A click selects it and opens what it stands for through the explorer's
// hooks; hovering lights it for one frame; AI analyses and discussions mark icon nodes.
class GUIRevNode : public Vantorel::GUILabel {
public:
    enum Kind : int32_t { CommitLabel = 1, StatusIcon = 3, ChatIcon = 5, StashBadge = 7, ReferenceLabel = 8 };

    explicit GUIRevNode(int32_t kind);

    void render() override;
    void mousePressed(Vantorel::GUIMouseInput& event) override;
    void mouseDragged(Vantorel::GUIMouseInput& event) override;
    void mouseAuxEvent(Vantorel::GUIMouseInput& event) override;
    void mouseReleased(Vantorel::GUIMouseInput& event) override;
    virtual void drawIcon();

    // The node the last click selected; null after a graph build.
    static GUIRevNode* selected();
    static void clearSelected();

    Vantorel::GUILabel* messageLabel = nullptr;   // a child of the graph
    Vantorel::GUILabel* referenceLabel = nullptr; // the last reference label placed right of it
    const Stash* stash = nullptr;                 // stash badges: the entry in the graph's list
    Vantorel::Str commitHash;
    bool highlighted = false;
    bool iconOnly = false;
    int32_t nodeKind;
    int32_t statusGlyph = 0;
    Vantorel::Color statusColor{0.392f, 0.584f, 0.929f, 1};
    Vantorel::Str statusText;
};

} // namespace brantel::graph
