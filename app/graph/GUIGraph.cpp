#include "GUIGraph.h"

#include <algorithm>
#include <vector>

#include "GUIContext.h"
#include "GUILine.h"
#include "GUISceneView.h"
#include "GraphicsDevice.h"
#include "KeyboardDevice.h"
#include "Matrix4D.h"

namespace brantel::graph {

GUIGraph::GUIGraph(float z, float autoscale) : GUI("", 0), zoom(z), initialZoom(z), baseScale(z * autoscale)
{
    GUI::setScale(z * autoscale * z);
    if (Vantorel::GUIContext* context = Vantorel::GUIContext::current())
        context->deltaScale = baseScale * zoom;
    scrollClock.start();
}

GUIGraph::~GUIGraph()
{
    clear();
    delete sceneView;
}

void GUIGraph::render()
{
    Vantorel::GraphicsDevice* device = Vantorel::GraphicsDevice::current();
    if (!device)
        return;
    Vantorel::Matrix4D projection, modelview;
    device->getMatrixStack(Vantorel::GraphicsDevice::Projection, projection);
    device->getMatrixStack(Vantorel::GraphicsDevice::ModelView, modelview);
    if (sceneView) {
        sceneView->setSize(width(), height());
        sceneView->render();
        device->CameraView2D(1.0f, 0.0f, 0.0f);
    }
    device->setMatrixStack(Vantorel::GraphicsDevice::Projection, projection);
    device->setMatrixStack(Vantorel::GraphicsDevice::ModelView, modelview);
    device->disableLighting();
    // Only what lies on the pane or near it (a quarter of the pane around it) is drawn: a long
    // history lays out hundreds of commits, each a node and several labels of a draw call a
    // glyph, which under a software renderer cost more than all the rest of a frame. Edges are
    // always drawn: one may cross the pane between two commits far outside it.
    std::vector<Vantorel::GUI*> outside;
    const float s = scale();
    const Vantorel::Vector3D& at = position();
    const float marginX = width() / 4, marginY = height() / 4;
    for (Vantorel::GUI* child : childList) {
        if (!child || !child->isVisible() || dynamic_cast<GUILine*>(child))
            continue;
        const Vantorel::Vector3D& p = child->position();
        const float left = at.x + s * p.x, bottom = at.y + s * p.y;
        const float right = left + s * child->width(), top = bottom + s * child->height();
        if (std::max(left, right) < -marginX || std::min(left, right) > width() + marginX ||
            std::max(bottom, top) < -marginY || std::min(bottom, top) > height() + marginY) {
            child->isVisible() = false;
            outside.push_back(child);
        }
    }
    device->pushMatrix();
    device->pushMatrix();
    GUI::render();
    device->popMatrix();
    device->popMatrix();
    for (Vantorel::GUI* child : outside)
        child->isVisible() = true;
}

void GUIGraph::keyReleased(Vantorel::GUIKeyInput& event)
{
    if (int(event.keyCode) == Vantorel::KeyboardDevice::keyCode('a'))
        zoom = std::max(minimumZoom, zoom - 0.1f);
    else if (int(event.keyCode) == Vantorel::KeyboardDevice::keyCode('q'))
        zoom = initialZoom;
    else if (event.keyText == "+")
        zoom += 0.1f;
    else {
        GUI::keyReleased(event);
        return;
    }
    // The factor compounds with every zoom key, 'q' included, as the graph always did.
    setScale(zoom * baseScale);
    if (Vantorel::GUIContext* context = Vantorel::GUIContext::current())
        context->deltaScale = baseScale * zoom;
}

void GUIGraph::mouseMovement(Vantorel::GUIMouseInput& event)
{
    if (event.button != 1) {
        GUI::mouseMovement(event);
        return;
    }
    const float r = pixelRatio();
    setPosition(position().x + event.deltaX * r, position().y + event.deltaY * r);
}

void GUIGraph::mouseScroll(Vantorel::GUIMouseInput& event)
{
    Vantorel::TimeUnit now;
    scrollClock.tick(now);
    const int elapsed = scrollClock.getDelta();
    scrollStep = elapsed < 200 ? std::min(200.0f, scrollStep * 2) : 4.0f;
    setPosition(position().x, position().y + event.wheel * scrollStep);
}

void GUIGraph::setScale(float value)
{
    baseScale = value;
    GUI::setScale(value * zoom);
}

float GUIGraph::pixelRatio()
{
    return GUI::pixelRatio();
}

} // namespace brantel::graph
