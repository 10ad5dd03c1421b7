/*
 * Draws graph nodes as labels or single glyphs and turns a click into a selection and a hook call.
 * A drag event sets highlighted, and the next render uses and clears it, so the light lasts only
 * while such events keep arriving. One selection pointer is shared by all nodes, so a click can
 * also restyle the node it replaces.
 */
#include "GUIRevNode.h"

#include <string>

#include "GameFont.h"
#include "GraphHooks.h"
#include "GraphicsDevice.h"
#include "Log.h"

using Vantorel::Color;
using Vantorel::Log;

namespace brantel::graph {

namespace {

// Not owned. clearSelected has to run before the selected node is destroyed, because the next
// click on another node writes through this pointer.
GUIRevNode* selectedNode = nullptr;
int iconLogLines = 0;

const char* hashOrNone(const Vantorel::Str& hash)
{
    return hash.isEmpty() ? "<none>" : Vantorel::orEmpty(hash);
}

} // namespace

GUIRevNode::GUIRevNode(int32_t kind) : nodeKind(kind)
{
    setVisible(true);
    setBorderWidth(6);
}

GUIRevNode* GUIRevNode::selected()
{
    return selectedNode;
}

void GUIRevNode::clearSelected()
{
    selectedNode = nullptr;
}

void GUIRevNode::render()
{
    if (!iconOnly) {
        if (highlighted) {
            const Color border = borderColor();
            setBorderColor(Color(1, 1, 1, 1));
            GUILabel::render();
            setBorderColor(border);
        } else {
            GUILabel::render();
        }
    } else {
        drawIcon();
    }
    highlighted = false;
}

void GUIRevNode::drawIcon()
{
    if (statusGlyph == 0)
        return;
    if (!fontValue) {
        Log::info("GUILabel font is null!\n");
        return;
    }
    Vantorel::GraphicsDevice* device = Vantorel::GraphicsDevice::current();
    if (!device)
        return;
    // One count for all nodes limits the log to 80 begin and end pairs; the result is kept so that
    // the 80th begin still gets its end.
    const bool logged = iconLogLines < 80;
    if (logged) {
        ++iconLogLines;
        Log::infof("GUIRevNode::drawIcon begin type=%d hash=%s status=%d fontScale=%f\n", nodeKind,
                   hashOrNone(commitHash), statusGlyph, double(textScaleValue));
    }
    beginTextPass(*device);
    if (drawText) {
        float scale = textScaleValue;
        Color colour = statusColor;
        // The default colour's blue of 0.929 becomes about 1.3, as this method does not clamp it.
        // The baseline below uses the unscaled textScaleValue, so the larger glyph does not shift.
        if (highlighted) {
            scale *= 1.1f;
            colour = Color(colour.r * 1.4f, colour.g * 1.4f, colour.b * 1.4f, colour.a * 1.4f);
        }
        const std::u16string glyph(1, char16_t(statusGlyph));
        fontValue->printWide(-3, fontValue->descender() * textScaleValue + 1, scale, glyph, colour, 0);
    }
    // Runs even when no text is drawn, since beginTextPass has already changed the device state.
    device->setPolygonOffset(0, 0);
    device->disablePolygonOffset();
    device->popMatrix();
    device->enableBlend();
    if (logged)
        Log::infof("GUIRevNode::drawIcon end type=%d hash=%s status=%d\n", nodeKind, hashOrNone(commitHash),
                   statusGlyph);
}

void GUIRevNode::mousePressed(Vantorel::GUIMouseInput&)
{
    setColor(Color(1, 1, 1, 1));
    setTextColor(Color(0, 0, 0, 1));
    setBorderColor(Color(1, 1, 1, 0.75f));
    // A second click on the same node must not dim it again, hence the test against this.
    if (selectedNode && selectedNode != this) {
        selectedNode->setColor(Color(0, 0, 0, 0.75f));
        selectedNode->setTextColor(Color(0.5f, 0.5f, 0.5f, 0.75f));
        selectedNode->setBorderColor(Color(1, 1, 1, 0.75f));
    }
    selectedNode = this;
    const ExplorerHooks& hooks = explorerHooks();
    // The hash is tested first, so a node with both a hash and a stash opens the commit. The
    // selection is already stored, so a hook that calls selected() gets this node.
    if (commitHash == "00000000") {
        if (hooks.updateIndex)
            hooks.updateIndex();
    } else if (!commitHash.isEmpty()) {
        if (hooks.openCommit)
            hooks.openCommit(std::string(Vantorel::orEmpty(commitHash)));
    } else if (stash) {
        if (hooks.openStash)
            hooks.openStash(stash);
    }
}

void GUIRevNode::mouseDragged(Vantorel::GUIMouseInput&)
{
    highlighted = true;
}

void GUIRevNode::mouseAuxEvent(Vantorel::GUIMouseInput&) {}

void GUIRevNode::mouseReleased(Vantorel::GUIMouseInput&) {}

} // namespace brantel::graph
