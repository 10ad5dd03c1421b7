#pragma once

#include "Matrix4D.h"
#include "Quaternion.h"
#include "Vector3D.h"

namespace Vantorel {

class GraphicsDevice;

// A 4x4 matrix of doubles, column-major as Matrix4D, for unprojection.
struct Matrix4x4d {
    double m[16];
};

// a × b.
Matrix4x4d multiplyMatrix4d(const Matrix4x4d& a, const Matrix4x4d& b);
// Gauss-Jordan with partial pivoting; false, and out untouched, when m is singular.
bool invertMatrix4d(const Matrix4x4d& m, Matrix4x4d& out);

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

    // Window x, y (origin lower left) and depth 0..1 of a world point under the modelview and
    // projection read back at the last application; (0, 0, 0) when the clip w is 0.
    Vector3D project(const Vector3D& point) const;
    // The world point under a window point at a depth 0..1; (0, 0, 0) when the matrices are
    // singular or the point has no finite image.
    Vector3D unproject(float x, float y, float depth) const;
    // Pans: eye and target move together.
    void translate(const Vector3D& offset);
    // Turns the eye about the target: pitch about the side vector, then yaw about the own up
    // (ownUp) or the world y axis, which becomes the stored up.
    void orbit(float yawDegrees, float pitchDegrees, bool ownUp);
    void setPosition(const Vector3D& position);
    // Also resets up to (0, 1, 0).
    void setLookAt(const Vector3D& point);
    void setClippingPlanes(float nearDistance, float farDistance);
    // Stored only: the next application of the projection uses it.
    void setFieldOfView(float degrees);
    void setSize(int newWidth, int newHeight);
    void setSizeAndFieldOfView(int newWidth, int newHeight, float degrees);
    void setOrthographic(bool on) { orthographic = on; }
    bool isOrthographic() const { return orthographic; }
    void setPixelProjection(bool on) { pixelOrtho = on; }
    void setLeft(float value) { boxLeft = value; }
    void setRight(float value) { boxRight = value; }
    void setTop(float value) { boxTop = value; }
    void setBottom(float value) { boxBottom = value; }
    float* left() { return &boxLeft; }
    float* right() { return &boxRight; }
    float* top() { return &boxTop; }
    float* bottom() { return &boxBottom; }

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
    // direction = target - eye, then the view rebuilt.
    void aimChanged();
    void resize(int newWidth, int newHeight);
    void applyViewport(GraphicsDevice& device, int x, int y);
    void applyProjectionAndView(GraphicsDevice& device);
};

} // namespace Vantorel
