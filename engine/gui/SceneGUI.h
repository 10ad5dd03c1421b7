#pragma once

#include "SceneNode.h"

namespace Vantorel {

class GUI;
class GUIProxy;

// Hosts an engine GUI inside the 3D scene: renders it where the node stands, lets rays hit
// its widgets on their plane, and routes 3D presses, drags and keys to the widget hit. The
// pressed and last-tested widgets are not owned: they are used only while the hosted GUI's
// tree still holds them.
class SceneGUI : public SceneNode {
public:
    // Owns the proxy.
    SceneGUI(const Str& name, SceneNode* parent, GUIProxy* gui);
    ~SceneGUI() override;

    void render() override;
    SceneNode* intersect(const Vector3D& start, const Vector3D& end, Collision& hit) override;
    // Button codes 1, 2, 3 reach the widget as buttons 1, 3, 2.
    void mouseSelect(Collision& hit, int button) override;
    void mouseMotion(Collision& previous, Collision& current, int button) override;
    void update(SceneTime& time) override;
    void* getReferencedNode() override;

    virtual void setPosition(const Vector3D& position);
    virtual Vector3D position();
    // The segment against the widget's plane; true when the widget has something there.
    virtual bool hitWidget(const Vector3D& start, const Vector3D& end, const Vector3D& scale, GUI* widget,
                           Collision& hit);

    GUIProxy* gui() const { return proxy; }
    GUI* pressedWidget() const { return pressed; }
    float hitX = 0.0f;
    float hitY = 0.0f;

private:
    // Whether the widget is the hosted GUI or lies anywhere below it.
    bool hosts(GUI* widget) const;
    bool planeHit(const Vector3D& start, const Vector3D& end, float z, Vector3D& out) const;

    GUIProxy* proxy;
    GUI* lastTested = nullptr;
    GUI* pressed = nullptr;
};

} // namespace Vantorel
