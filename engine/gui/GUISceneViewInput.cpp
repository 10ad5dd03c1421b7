#include "GUISceneView.h"

// The viewport's pointer and key handling. Picking, manipulator drags, rectangle selection and
// camera navigation come with the viewport's interaction; until then events take the window's
// routing, and drags and aux events go to the (absent) overlay widget.

namespace Vantorel {

void GUISceneView::keyPressed(GUIKeyInput& event) { GUIWindow::keyPressed(event); }

void GUISceneView::mousePressed(GUIMouseInput& event) { GUIWindow::mousePressed(event); }

void GUISceneView::mouseMovement(GUIMouseInput& event) { GUIWindow::mouseMovement(event); }

void GUISceneView::mouseDragged(GUIMouseInput&) {}

void GUISceneView::mouseAuxEvent(GUIMouseInput&) {}

void GUISceneView::mouseReleased(GUIMouseInput& event) { GUIWindow::mouseReleased(event); }

void GUISceneView::mouseScroll(GUIMouseInput& event) { GUIWindow::mouseScroll(event); }

} // namespace Vantorel
