/*
 * Turns a laid-out commit graph into engine widgets and adds each one to the graph. renderGraph
 * loads the fonts once, draws the commits from the end of the list with the larger row, and
 * finishes with the branch and remote header. For each commit, renderCommit places the hash label
 * first and sets the edges, labels, stash badges and icons around it. The order matters:
 * renderRefLabels leaves its last label in node.referenceLabel, and the message, date and author
 * labels line up with that one. Process-wide counters thin out the log.
 */
#include "CommitGraphDrawing.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "AppData.h"
#include "GUIGraph.h"
#include "GUILabel.h"
#include "GUILine.h"
#include "GUIRevNode.h"
#include "GameCore.h"
#include "GameFont.h"
#include "Log.h"

using Vantorel::Color;
using Vantorel::GameFont;
using Vantorel::GUILabel;
using Vantorel::Log;
using Vantorel::Str;
using Vantorel::Vector3D;

namespace brantel::graph {

namespace {

// These run for the whole process and are shared by every graph. Nothing here resets them, so a
// second renderGraph goes on from the first one's count and logs less.
int renderCommitCalls = 0;
int statusIconLines = 0;
int chatIconLines = 0;
bool fontsLogged = false;

const Color labelGreen(0.597f, 0.967f, 0.389f, 1);
// A pending node whose working tree is not known: neither clean (green) nor changed (orange).
const Color unknownGrey(0.63f, 0.63f, 0.63f, 1);

// Traces the first 20 commits and then one in a hundred, which keeps a long history from flooding
// the log: call 20 is traced, 21 is not, 100 and 200 are. renderCommit raises the counter before
// asking.
bool traced()
{
    return renderCommitCalls <= 20 || renderCommitCalls % 100 == 0;
}

void traceStep(const char* step, const CommitRecord& record)
{
    if (traced())
        Log::infof("%s index=%d hash=%s\n", step, renderCommitCalls, record.hash.c_str());
}

// Gives null while no game core exists; renderCommit and renderBranchHeader test for null before
// they measure any text.
GameFont* loadFont(const char* name, int size)
{
    Vantorel::GameCore* core = Vantorel::GameCore::current();
    return core ? core->loadFont(brantel::resolveResourcePath(name), size, false, false, false) : nullptr;
}

Str toEngine(const std::string& text)
{
    return Str(text.c_str());
}

// Cuts "refs/" wherever it stands, not just at the front. Each cut shortens the name by five, so
// the loop ends. "refs/tags/v1" becomes "tags/v1", the form whose start renderRefLabels tests.
std::string withoutRefsPrefix(std::string name)
{
    for (size_t at = name.find("refs/"); at != std::string::npos; at = name.find("refs/"))
        name.erase(at, 5);
    return name;
}

// The reference label, else the commit label: what the message and date labels line up with.
GUILabel& rowAnchor(GUIRevNode& node)
{
    return node.referenceLabel ? *node.referenceLabel : node;
}

} // namespace

GraphFonts loadGraphFonts()
{
    GraphFonts fonts;
    fonts.label = loadFont("data/FontMaps/arial", 32);
    fonts.large = loadFont("data/FontMaps/arial", 64);
    fonts.hash = loadFont("data/FontMaps/verdanab", 32);
    fonts.icon = loadFont("data/FontMaps/fa-solid-900", 60);
    return fonts;
}

// "Fix typo\n\nDetails" has two breaks, is cut at the first and becomes "Fix typo...". Without a
// break, find gives npos and substr keeps the whole message; an empty one stays empty.
std::string messageLabelText(const std::string& message)
{
    size_t breaks = 0;
    for (char c : message)
        if (c == '\n')
            ++breaks;
    std::string text = message.substr(0, message.find('\n'));
    if (breaks > 0)
        text += "...";
    // Only a message without a line break can lose characters here: with a break the text already
    // ends in dots.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\0'))
        text.pop_back();
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = '/';
    return text;
}

// Only adds widgets and removes none from an earlier call. An empty commit list is logged, yet the
// header is still drawn, from whatever nodeWidth the graph holds.
void renderGraph(GUIGraph& graph)
{
    Log::infof("renderGraph start commits=%d\n", int(graph.commits.size()));
    const GraphFonts fonts = loadGraphFonts();
    std::vector<CommitRecord>& commits = graph.commits;
    if (commits.empty()) {
        std::fprintf(stderr, "Error: The commits vector is empty.\n");
        Log::warning("renderGraph: commits vector is empty\n");
    } else if (commits.front().row < commits.back().row) {
        // A single commit has equal first and last rows and takes the forward path below. The flag
        // passed on is only logged.
        for (auto it = commits.rbegin(); it != commits.rend(); ++it)
            renderCommit(graph, *it, true, fonts);
    } else {
        for (CommitRecord& record : commits)
            renderCommit(graph, record, false, fonts);
    }
    // Comes last because renderCommit stores the hash label's width in graph.nodeWidth, and the
    // header starts at half of it.
    renderBranchHeader(graph, fonts.label);
    Log::info("renderGraph current branch ready\n");
}

// Builds the widgets of one commit. The label, large and hash fonts are required, since their
// measures size the labels; without one of them the commit is logged and gets no widgets. A
// missing icon font costs only the two icons.
void renderCommit(GUIGraph& graph, CommitRecord& record, bool reverse, const GraphFonts& fonts)
{
    ++renderCommitCalls;
    if (traced())
        Log::infof("renderCommit begin index=%d hash=%s lane=%d parents=%d reverse=%d\n", renderCommitCalls,
                   record.hash.c_str(), record.lane, int(record.parents.size()), int(reverse));
    if (!fontsLogged) {
        fontsLogged = true;
        Log::infof("renderCommit fonts arial32=%p arial64=%p verdanab32=%p fa60=%p\n", static_cast<void*>(fonts.label),
                   static_cast<void*>(fonts.large), static_cast<void*>(fonts.hash), static_cast<void*>(fonts.icon));
    }
    if (!fonts.label || !fonts.large || !fonts.hash || !fonts.icon)
        Log::errorf("renderCommit missing font hash=%s arial32=%p arial64=%p verdanab32=%p fa60=%p\n",
                    record.hash.c_str(), static_cast<void*>(fonts.label), static_cast<void*>(fonts.large),
                    static_cast<void*>(fonts.hash), static_cast<void*>(fonts.icon));
    if (!fonts.label || !fonts.large || !fonts.hash)
        return;

    // A commit absent from the position map falls back to the grid position stored in its record.
    const auto found = graph.positions.find(record.hash);
    const float gx = found != graph.positions.end() ? float(found->second.first) : record.x;
    const float gy = found != graph.positions.end() ? float(found->second.second) : record.y;
    // Each lane has a depth band of 50: lane 2 puts the hash label at 111 and starts its edges at
    // 110.
    const float laneDepth = float(record.lane * 50);

    auto* node = new GUIRevNode(GUIRevNode::CommitLabel);
    node->commitHash = toEngine(record.hash);
    node->setFont(fonts.hash);
    // The text starts 6 from the left edge, and the 12 added to the measured width leaves the same
    // space on the right.
    node->setTextOffset(Vector3D(6, -fonts.hash->descender(), 0));
    // For the pending node these eight digits are the whole hash. commitHash keeps the full value,
    // which the reference and stash lookups compare.
    const Str text = toEngine(record.hash.substr(0, 8));
    node->setText(text);
    node->setName(text);
    node->setSize(fonts.hash->textWidth(text) + 12, fonts.hash->lineHeight());
    node->setScale(0.5f);
    // Grid (50, 100) becomes (100, 200). The edges below must use the same doubling to meet the
    // labels.
    node->setPosition(Vector3D(2 * gx, 2 * gy, laneDepth + 11));
    node->setBorderColor(Color(0.5f, 0.5f, 0.5f, 1));
    node->setTextColor(Color(0.85f, 0.85f, 0.85f, 1));
    node->setEnabled(true);
    graph.addChild(node);
    graph.nodeWidth = node->width();
    const float w = node->width(), h = node->height();
    if (traced())
        Log::infof("renderCommit base node ready index=%d hash=%s posX=%f posY=%f\n", renderCommitCalls,
                   record.hash.c_str(), double(node->x()), double(node->y()));

    // A parent without a position was not laid out and gets no edge.
    for (const std::string& parent : record.parents) {
        const auto at = graph.positions.find(parent);
        if (at == graph.positions.end())
            continue;
        const float px = 2.0f * float(at->second.first), py = 2.0f * float(at->second.second);
        const auto mapped = graph.layout.commitMap.find(parent);
        const CommitRecord* p = mapped != graph.layout.commitMap.end() ? mapped->second : nullptr;
        // White remains when the parent's record, its segment or the chosen segment is missing;
        // the edge is still drawn.
        Color colour(1, 1, 1, 1);
        if (!p || !p->segment) {
            std::printf("Draw edge parent for segment not found\n");
        } else {
            // An edge into a higher lane takes the parent's colour, any other the commit's own:
            // from lane 0 to lane 2 it is the parent's, from lane 2 to lane 0 the commit's.
            const LaneSegment* segment = p->lane > record.lane ? p->segment : record.segment;
            if (segment)
                colour = Color(segment->color[0], segment->color[1], segment->color[2], 1);
        }
        // Without a record the lane is worked out from the parent's grid x at 50 per lane: 100
        // gives lane 2.
        const int parentLane = p ? p->lane : at->second.first / 50;
        const float parentDepth = float(parentLane * 50) + 10;
        auto* line = new GUILine();
        line->color = colour;
        line->secondColor = Color(0.7725f, 0.635f, 1.0f, 0.75f);
        line->lineWidth = 6;
        // The edge starts 3.5 beyond the top of the commit's label and aims 3.5 short of the
        // parent's. Both ends are centred with this commit's width, so they rely on hash labels
        // being equally wide.
        const Vector3D s(w * 0.5f + 2 * gx, 2 * gy + h + 3.5f, laneDepth + 10);
        const Vector3D e(w * 0.5f + px, py - 3.5f, parentDepth);
        line->start = s;
        line->end = e;
        line->path = new Vantorel::BezierPath();
        const Vector3D none(0, 0, 0), up(0, 50, 0), down(0, -50, 0);
        line->path->addHandle(Vantorel::BezierHandle(s, none, up));
        // Rows lie 100 apart after the doubling, and a parent at most one row up needs just the
        // two end handles. With the commit at 200, a parent at 500 gets a middle handle: at 300
        // when it lies in a higher lane, otherwise at 400 plus the label height.
        if (py - 2 * gy <= 100) {
            line->path->addHandle(Vantorel::BezierHandle(Vector3D(e.x, e.y + 8, e.z), down, none));
        } else if (parentLane > record.lane) {
            // Turns into the parent's lane one row above the commit.
            line->path->addHandle(Vantorel::BezierHandle(Vector3D(e.x, 2 * gy + 100, parentDepth), down, up));
            line->path->addHandle(Vantorel::BezierHandle(Vector3D(e.x, e.y + 16, e.z), down, none));
        } else {
            // Climbs in its own lane to one row below the parent.
            line->path->addHandle(Vantorel::BezierHandle(Vector3D(s.x, h + py - 100, laneDepth + 10), down, up));
            line->path->addHandle(Vantorel::BezierHandle(Vector3D(e.x, e.y + 8, e.z), down, none));
        }
        graph.addChild(line);
    }
    traceStep("renderCommit edges ready", record);
    // Has to come before the message, date and author labels, which are placed by the reference
    // label it stores in the node.
    renderRefLabels(graph, *node, fonts.label);
    traceStep("renderCommit repo refs ready", record);
    renderMessageLabel(graph, *node, record, record.hash == "00000000" ? fonts.large : fonts.label);
    traceStep("renderCommit message ready", record);
    renderDateLabel(graph, *node, record, fonts.label);
    renderAuthorLabel(graph, *node, record, fonts.label);
    traceStep("renderCommit date+author ready", record);
    renderStashBadges(graph, *node, fonts.label);
    traceStep("renderCommit stash ready", record);
    if (fonts.icon) {
        renderStatusIcon(graph, *node, fonts.icon);
        traceStep("renderCommit status icon ready", record);
        renderChatIcon(graph, *node, fonts.icon);
        traceStep("renderCommit chat icon ready", record);
    }
    traceStep("renderCommit end", record);
}

// Compares the full hash with both lists, local names before remote ones, and sets each new label
// to the right of the last. node.referenceLabel moves along with each match and ends on the
// rightmost label; with no match it stays as it was. A commit with a reference also gets a green
// border on its own hash label.
void renderRefLabels(GUIGraph& graph, GUIRevNode& node, GameFont* font)
{
    const std::string hash = Vantorel::orEmpty(node.commitHash);
    struct Source {
        const Vantorel::List<Vantorel::StrPair>* list;
        Color text;
    };
    const Source sources[2] = {{&graph.localReferences, Color(1, 1, 1, 1)}, {&graph.remoteReferences, Color(0, 1, 0, 1)}};
    for (const Source& source : sources) {
        for (const Vantorel::StrPair& reference : *source.list) {
            if (std::string(Vantorel::orEmpty(reference.first)) != hash)
                continue;
            node.setBorderColor(Color(0, 1, 0, 1));
            node.setTextColor(Color(1, 1, 1, 1));
            auto* label = new GUIRevNode(GUIRevNode::ReferenceLabel);
            label->setFont(font);
            const std::string name = withoutRefsPrefix(Vantorel::orEmpty(reference.second));
            const Str text = toEngine(name);
            label->setText(text);
            label->setSize(font->textWidth(text) + 8, font->lineHeight());
            label->setTextColor(source.text);
            label->setVisible(true);
            label->setEnabled(true);
            // The next label after one at 100 that is 80 wide starts at 192; the first keeps 25
            // clear of the hash label.
            const float x = node.referenceLabel ? node.referenceLabel->width() + node.referenceLabel->x() + 12
                                                : node.width() + node.x() + 25;
            label->setPosition(Vector3D(x, node.y(), node.z()));
            // Tests the shortened name, and only an exact "HEAD" counts:
            // "refs/remotes/origin/HEAD" has become "remotes/origin/HEAD" and falls to the last
            // case.
            if (name == "HEAD") {
                label->setBorderColor(Color(1, 1, 0, 1));
            } else if (name.rfind("tags", 0) == 0) {
                label->setBorderColor(Color(0.392f, 0.584f, 0.929f, 1));
            } else {
                label->setBorderColor(Color(0, 1, 0, 1));
                label->setColor(Color(53 / 255.0f, 64 / 255.0f, 30 / 255.0f, 1));
                label->setHighlightColor(Color(155 / 255.0f, 187 / 255.0f, 89 / 255.0f, 1));
            }
            label->setBorderWidth(2);
            label->setCornerCurvature(0);
            label->setCornerRadius(0);
            label->setTextOffset(Vector3D(4, -font->descender(), 0));
            label->update();
            graph.addChild(label);
            node.referenceLabel = label;
        }
    }
}

// Placed to the right of the label rowAnchor picks, so renderRefLabels must have run for this
// node.
void renderMessageLabel(GUIGraph& graph, GUIRevNode& node, const CommitRecord& record, GameFont* font)
{
    auto* label = new GUILabel();
    label->setFont(font);
    label->setTextOffset(Vector3D(6, -font->descender(), 0));
    const Str text = toEngine(messageLabelText(record.message));
    label->setText(text);
    label->setSize(font->textWidth(text) + 12, font->lineHeight());
    label->setBorderWidth(0);
    label->setColor(Color(0, 0, 0, 0.66f));
    label->setTextColor(Color(1, 1, 1, 1));
    // Only the pending node is coloured by its message. The tests read the whole raw message, not
    // the shortened label, and the first match wins: a text with both "Uncommitted (" and "merge
    // state" is orange, not red.
    if (record.hash == "00000000") {
        // The status summary says "Uncommitted (" where an older one said "Pending changes".
        if (record.message.find("Pending changes") != std::string::npos ||
            record.message.find("Uncommitted (") != std::string::npos || record.message == untrackedOnlyText)
            label->setTextColor(Color(0.937f, 0.447f, 0.05f, 0.75f));
        else if (record.message.find("merge state") != std::string::npos)
            label->setTextColor(Color(0.913f, 0.25f, 0.25f, 0.75f));
        else if (record.message.rfind(unknownStatusText, 0) == 0)
            label->setTextColor(unknownGrey);
        else
            label->setTextColor(labelGreen);
    }
    GUILabel& anchor = rowAnchor(node);
    label->setPosition(Vector3D(anchor.width() + anchor.x() + 25, anchor.y() + font->descender(),
                                float(record.lane * 50) + 10));
    label->update();
    graph.addChild(label);
    node.messageLabel = label;
}

namespace {

// Builds the small label shared by the date and author columns. The text is drawn at 0.8, so the
// box is scaled alike, with 5 free on each side: a measured width of 200 gives 170. The caller
// still has to place, update and add it.
GUILabel* columnLabel(GameFont* font, const Str& text, const Color& colour)
{
    auto* label = new GUILabel();
    label->setEnabled(false);
    label->setFont(font);
    label->setTextScale(0.8f);
    label->setTextOffset(Vector3D(5, -font->descender(), 0));
    label->setText(text);
    label->setSize(font->textWidth(text) * 0.8f + 10, font->lineHeight() * 0.8f);
    label->setBorderWidth(0);
    label->setColor(Color(0, 0, 0, 0.85f));
    label->setTextColor(colour);
    return label;
}

} // namespace

// The x depends on the hash label's width and not on the lane, so dates form one column left of
// zero: a width of 80 gives -140.
void renderDateLabel(GUIGraph& graph, GUIRevNode& node, const CommitRecord& record, GameFont* font)
{
    GUILabel* label = columnLabel(font, toEngine(record.date), Color(0.5f, 0.5f, 0.5f, 1));
    label->setPosition(Vector3D(-1.75f * node.width(), rowAnchor(node).y(), 15));
    label->update();
    graph.addChild(label);
}

// Sits one label height from the date in the same column; both come from columnLabel with the same
// font, so their heights agree. A commit without an author name gets no label.
void renderAuthorLabel(GUIGraph& graph, GUIRevNode& node, const CommitRecord& record, GameFont* font)
{
    if (record.authorName.empty())
        return;
    GUILabel* label = columnLabel(font, toEngine(record.authorName), Color(1, 1, 1, 1));
    label->setPosition(Vector3D(-1.75f * node.width(), rowAnchor(node).y() + label->height(), 15));
    label->update();
    graph.addChild(label);
}

// Adds a badge for each stash made on this commit, in a row that grows to the left. The number is
// the index in the whole stash list, so a commit holding only the third stash shows "Stash 2".
void renderStashBadges(GUIGraph& graph, GUIRevNode& node, GameFont* font)
{
    const std::string hash = Vantorel::orEmpty(node.commitHash);
    float offset = 0;
    for (size_t k = 0; k < graph.stashes.size(); ++k) {
        if (graph.stashes[k].parentCommitId != hash)
            continue;
        auto* badge = new GUIRevNode(GUIRevNode::StashBadge);
        // Points into graph.stashes, whose elements must therefore stay in place for as long as
        // the badge is used.
        badge->stash = &graph.stashes[k];
        badge->setFont(font);
        badge->setTextScale(0.8f);
        Str text;
        text.format("Stash %d", int(k));
        badge->setText(text);
        badge->setSize(font->textWidth(text) * 0.8f + 8, font->lineHeight() * 0.8f);
        badge->setVisible(true);
        badge->setEnabled(true);
        // With a hash label 80 wide the first badge starts at -40; if that badge is 60 wide, the
        // next starts at -104.
        badge->setPosition(Vector3D(-node.width() * 0.5f - offset, node.y() - 45, node.z()));
        offset += badge->width() + 4;
        badge->setColor(Color(0, 0, 0, 0.75f));
        badge->setHighlightColor(Color(0, 0, 0, 0.75f));
        badge->setBorderColor(Color(0.75f, 0.75f, 0.75f, 1));
        badge->setTextColor(Color(1, 1, 1, 0.75f));
        badge->setBorderWidth(3);
        badge->setCornerRadius(4);
        badge->setTextOffset(Vector3D(4, -font->descender() - 1, 0));
        badge->update();
        graph.addChild(badge);
    }
}

namespace {

// Makes the frame common to both icons and ties it to the commit by its hash. The callers choose
// the glyph, then place, update and add the icon.
GUIRevNode* iconNode(GUIRevNode& node, GameFont* font, int32_t kind)
{
    auto* icon = new GUIRevNode(kind);
    icon->commitHash = node.commitHash;
    icon->setFont(font);
    icon->setTextScale(0.45f);
    icon->setSize(27, 27);
    icon->setText("");
    icon->setVisible(true);
    icon->setEnabled(true);
    icon->iconOnly = true;
    icon->setBorderColor(Color(0.75f, 0.75f, 0.75f, 1));
    icon->setBorderWidth(3);
    icon->setCornerRadius(4);
    icon->setTextOffset(Vector3D(4, -font->descender() - 1, 0));
    return icon;
}

// The edge both icons are measured from: 16 left of the hash label, or 0 for a label at x 0 or
// less.
float iconColumn(GUIRevNode& node)
{
    return node.x() > 0 ? node.x() - 16 : 0;
}

} // namespace

// With the hash label at x 100 the column is 84, so an icon 27 wide starts at 15 and ends at 42, 7
// before the chat icon's start at 49.
void renderStatusIcon(GUIGraph& graph, GUIRevNode& node, GameFont* font)
{
    GUIRevNode* icon = iconNode(node, font, GUIRevNode::StatusIcon);
    icon->statusGlyph = 0;
    icon->setPosition(Vector3D(iconColumn(node) - icon->width() - 42, node.y(), node.z()));
    icon->update();
    graph.addChild(icon);
    if (statusIconLines++ < 60)
        Log::infof("renderStatus icon hash=%s font=%p posX=%f posY=%f\n", Vantorel::orEmpty(icon->commitHash),
                   static_cast<void*>(font), double(icon->x()), double(icon->y()));
}

// Keeps 8 clear of the column where the status icon keeps 42, which puts it between that icon and
// the hash label. Its depth is fixed at 50 rather than taken from the node.
void renderChatIcon(GUIGraph& graph, GUIRevNode& node, GameFont* font)
{
    GUIRevNode* icon = iconNode(node, font, GUIRevNode::ChatIcon);
    icon->statusGlyph = 0xF075;
    icon->statusColor = Color(0.192f, 0.192f, 0.2f, 0.75f);
    icon->setPosition(Vector3D(iconColumn(node) - icon->width() - 8, node.y(), 50));
    icon->update();
    graph.addChild(icon);
    if (chatIconLines++ < 60)
        Log::infof("renderChat icon hash=%s status=%d font=%p posX=%f posY=%f\n",
                   Vantorel::orEmpty(icon->commitHash), icon->statusGlyph, static_cast<void*>(font),
                   double(icon->x()), double(icon->y()));
}

void renderBranchHeader(GUIGraph& graph, GameFont* font)
{
    if (!font)
        return;
    // Laid out one after the other: the remote's label starts 250 after the branch's, or after the
    // branch's end when a long name reaches further.
    constexpr float kRemoteOffset = 250;
    constexpr float kGap = 20;
    const float start = graph.nodeWidth * 0.5f;
    // Returns the label's right edge, from which the place of the second label is worked out.
    auto header = [&](const Str& text, const Color& colour, float x) {
        auto* label = new GUILabel();
        label->setFont(font);
        label->setTextOffset(Vector3D(10, -font->descender(), 0));
        label->setText(text);
        label->setSize(font->textWidth(text) + 20, font->lineHeight());
        label->setBorderWidth(0);
        label->setColor(Color(0, 0, 0, 0.85f));
        label->setTextColor(colour);
        label->setPosition(Vector3D(x, -75, 0));
        label->update();
        graph.addChild(label);
        return x + label->width();
    };
    const float branchEnd = header(toEngine("Branch " + graph.layout.branchName), Color(0, 0.7f, 1, 1), start);
    // With start 40, a branch label 150 wide ends at 190 and the remote starts at 290; one 300
    // wide ends at 340 and moves the remote to 360.
    const float remoteX = std::max(start + kRemoteOffset, branchEnd + kGap);
    // The reason is read only while the remote is unavailable; anything but a needed login or
    // refused access shows as offline.
    if (graph.remoteUnavailable)
        header(toEngine("Remote " + graph.remoteName +
                        (graph.remoteWhy == RemoteUnavailable::NeedsLogin       ? " (needs a login)"
                         : graph.remoteWhy == RemoteUnavailable::AccessRefused ? " (access refused)"
                                                                                : " (offline)")),
               Color(0.913f, 0.25f, 0.25f, 0.75f), remoteX);
    else
        header(toEngine("Remote " + graph.remoteName), Color(0, 0.7f, 1, 1), remoteX);
}

} // namespace brantel::graph
