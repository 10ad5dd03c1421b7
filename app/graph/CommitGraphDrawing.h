#pragma once

#include "CommitRecord.h"

namespace Vantorel {
class GameFont;
}

namespace brantel::graph {

class GUIGraph;
class GUIRevNode;

// The four fonts the graph's widgets are drawn with; any may be missing.
struct GraphFonts {
    Vantorel::GameFont* label = nullptr; // arial 32
    Vantorel::GameFont* large = nullptr; // arial 64
    Vantorel::GameFont* hash = nullptr;  // verdanab 32, monospaced
    Vantorel::GameFont* icon = nullptr;  // fa-solid-900 60
};

// Loads them through the game core (resolved paths, the font manager's cache).
GraphFonts loadGraphFonts();

// Turns every laid-out commit of the graph into its widgets (commit label, edges to the
// loaded parents, reference, message, date and author labels, stash badges, status and chat
// icons), newest first, then the branch header. The graph owns what is made.
void renderGraph(GUIGraph& graph);
void renderCommit(GUIGraph& graph, CommitRecord& record, bool reverse, const GraphFonts& fonts);
void renderRefLabels(GUIGraph& graph, GUIRevNode& node, Vantorel::GameFont* font);
void renderMessageLabel(GUIGraph& graph, GUIRevNode& node, const CommitRecord& record, Vantorel::GameFont* font);
void renderDateLabel(GUIGraph& graph, GUIRevNode& node, const CommitRecord& record, Vantorel::GameFont* font);
void renderAuthorLabel(GUIGraph& graph, GUIRevNode& node, const CommitRecord& record, Vantorel::GameFont* font);
void renderStashBadges(GUIGraph& graph, GUIRevNode& node, Vantorel::GameFont* font);
void renderStatusIcon(GUIGraph& graph, GUIRevNode& node, Vantorel::GameFont* font);
void renderChatIcon(GUIGraph& graph, GUIRevNode& node, Vantorel::GameFont* font);
void renderBranchHeader(GUIGraph& graph, Vantorel::GameFont* font);

// The message label's text: the first line, "..." when the message has any line break.
std::string messageLabelText(const std::string& message);

} // namespace brantel::graph
