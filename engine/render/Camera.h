#pragma once

#include "Matrix4D.h"
#include "Quaternion.h"
#include "Vector3D.h"

namespace Vantorel {

class GraphicsDevice;

// A viewing camera: eye, target and up give the look-at view matrix, and the camera loads
// viewport, projection and view into the current graphics device, keeping the model-view and
// projection matrices it reads back for picking and unprojection.
class Camera {
public:
    Camera(const Vector3D& eye, const Vector3D& target, const Vector3D& up, int width, int height, float fov,
           float nearPlane, float farPlane, bool option);
    // Every member zero, the matrices included; only the box and changed are set.
    Camera();
    Camera(const Camera&) = default;
    Camera& operator=(const Camera&) = default;

    // Rebuilds view, side and trueUp when changed is set.
    void update();
    void setViewport(int width, int height);
    void setViewportRect(int x, int y, int width, int height);
    // setViewport with the current device's own size.
    void apply();
    // Loads the projection of the pick region; modelView and projection keep the values
    // of the last full application.
    void applyPick(float x, float y, float width, float height);
    void applyOrtho(int width, int height);
    Quaternion getRotation() const;

    Vector3D eye;
    Vector3D target;
    // As given; update() works on a normalised copy.
    Vector3D up;
    Vector3D direction;
    Vector3D trueUp;
    Vector3D side;
    bool option = false;
    bool secondOption = false;
    Matrix4D view;
    float fov = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    int width = 0;
    int height = 0;
    float aspect = 0.0f;
    float pickX = 0.0f;
    float pickY = 0.0f;
    float pickWidth = 0.0f;
    float pickHeight = 0.0f;
    bool changed = true;
    bool orthographic = false;
    // A 1080 by 1920 box centred on the origin, always shown whole by the fitted
    // orthographic projection.
    float boxLeft = -540.0f;
    float boxRight = 540.0f;
    float boxTop = 960.0f;
    float boxBottom = -960.0f;
    // Orthographic in window pixels, origin at the lower left.
    bool pixelOrtho = false;
    Matrix4D modelView;
    Matrix4D projection;

private:
    void resize(int newWidth, int newHeight);
    void applyViewport(GraphicsDevice& device, int x, int y);
    void applyProjectionAndView(GraphicsDevice& device);
};

} // namespace Vantorel
