/*
 * Advances a scene graph on a stopwatch, keeps the splash and background frames aligned with the
 * scene's camera, and then draws the hosted GUI's children in 3D. Without a scene graph, render()
 * falls back to the plain widget drawing and leaves the clock alone.
 */
#include "GUIProxy.h"

#include "Camera.h"
#include "GraphicsDevice.h"
#include "SceneCamera.h"
#include "SceneFrame.h"
#include "SceneGraph.h"
#include "SceneTime.h"

#include <cmath>

namespace Vantorel {

void GUIProxy::restart() {
    frames = 0;
    clock.start();
}

void GUIProxy::advanceScene(int t) {
    if (!sceneGraph)
        return;
    sceneGraph->setFrame(float(t));
    SceneTime time;
    time.time = clock.lastTickTime();
    time.value = t;
    sceneGraph->update(time);
}

void GUIProxy::render() {
    if (!sceneGraph) {
        GUI::render();
        return;
    }
    // Read before the tick, so the first frame after a restart only advances the scene; the frames
    // and hosted widgets appear from a later one.
    const bool later = clock.getLastTick() > 0;
    if (later) {
        if (splashFrame)
            splashFrame->setVisible(true);
        if (backgroundFrame)
            backgroundFrame->setVisible(true);
    }
    TimeUnit elapsed;
    clock.tick(elapsed);
    // A tick time of 40 with an offset of 2000 puts the scene at 2040.
    const int t = clock.getLastTick() + clockOffset;
    advanceScene(t);
    ++frames;

    SceneCamera* camera = sceneGraph->currentCamera();
    if (splashFrame && camera && camera->camera()) {
        Camera& record = *camera->camera();
        const Vector3D eye = record.eye;
        Vector3D towards = record.target - eye;
        const float length = towards.length();
        // With eye and target at the same point the direction stays zero and the splash sits at
        // the eye. Otherwise eye (0, 0, 10), target (0, 0, 0) and distance 4 give (0, 0, 6).
        if (length > 0)
            towards = towards * (1.0f / length);
        splashFrame->setPosition(eye + towards * easingPath.valueAt(float(t)));
        if (splashInnerFrame)
            splashInnerFrame->setRotation(record.view.getEulerAngles());
        if (backgroundFrame)
            backgroundFrame->setPosition(eye);
    }

    GraphicsDevice* device = GraphicsDevice::current();
    if (!later || !hostedGUI || !device)
        return;
    for (GUI* child : hostedGUI->children()) {
        if (!child)
            continue;
        device->disableLighting();
        device->enableDepthTest();
        device->pushMatrix();
        device->rotate(-90, 1, 0, 0);
        child->render();
        device->popMatrix();
        device->enableLighting();
    }
}

} // namespace Vantorel
