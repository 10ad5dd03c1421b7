#include "Camera.h"

#include "GraphicsDevice.h"
#include "Matrix3D.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vantorel {

namespace {
float aspectOf(int width, int height) {
    return std::fabs(float(width) / float(std::max(height, 1)));
}

void setZero(Matrix4D& matrix) {
    std::fill(std::begin(matrix.m), std::end(matrix.m), 0.0f);
}
} // namespace

Camera::Camera(const Vector3D& eye, const Vector3D& target, const Vector3D& up, int width, int height,
               float fov, float nearPlane, float farPlane, bool option)
    : eye(eye), target(target), up(up), direction(target - eye), trueUp(up), option(option), fov(fov),
      nearPlane(nearPlane), farPlane(farPlane), width(width), height(height),
      aspect(aspectOf(width, height)) {
    update();
}

Camera::Camera() {
    setZero(view);
    setZero(modelView);
    setZero(projection);
}

void Camera::update() {
    if (!changed)
        return;
    direction.normalize();
    Vector3D u = up;
    u.normalize();
    Vector3D s = direction.cross(u);
    trueUp = s.cross(direction);
    s.normalize();
    trueUp.normalize();
    side = s;

    float* m = view.m;
    m[0] = side.x;
    m[4] = side.y;
    m[8] = side.z;
    m[1] = trueUp.x;
    m[5] = trueUp.y;
    m[9] = trueUp.z;
    m[2] = -direction.x;
    m[6] = -direction.y;
    m[10] = -direction.z;
    m[3] = m[7] = m[11] = 0.0f;
    m[12] = -side.dot(eye);
    m[13] = -trueUp.dot(eye);
    m[14] = direction.dot(eye);
    m[15] = 1.0f;
    changed = false;
}

void Camera::resize(int newWidth, int newHeight) {
    if (newWidth == width && newHeight == height)
        return;
    width = newWidth;
    height = newHeight;
    aspect = aspectOf(width, height);
    changed = true;
    update();
}

void Camera::setViewport(int newWidth, int newHeight) {
    setViewportRect(0, 0, newWidth, newHeight);
}

void Camera::setViewportRect(int x, int y, int newWidth, int newHeight) {
    resize(newWidth, newHeight);
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    applyViewport(*device, x, y);
}

void Camera::apply() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    setViewport(device->getWidth(), device->getHeight());
}

void Camera::applyViewport(GraphicsDevice& device, int x, int y) {
    device.setViewport(x, y, width, height);
    device.setCurrentMatrix(GraphicsDevice::Projection);
    device.loadIdentity();
    applyProjectionAndView(device);
    device.getMatrixStack(GraphicsDevice::ModelView, modelView);
    device.getMatrixStack(GraphicsDevice::Projection, projection);
}

void Camera::applyProjectionAndView(GraphicsDevice& device) {
    if (orthographic)
        applyOrtho(width, height);
    else
        device.multPerspective(fov, aspect, nearPlane, farPlane);
    device.setCurrentMatrix(GraphicsDevice::ModelView);
    device.loadIdentity();
    device.multMatrix(view);
}

void Camera::applyPick(float x, float y, float regionWidth, float regionHeight) {
    pickX = x;
    pickY = y;
    pickWidth = regionWidth;
    pickHeight = regionHeight;
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    resize(device->getWidth(), device->getHeight());
    device->setViewport(0, 0, width, height);
    device->setCurrentMatrix(GraphicsDevice::Projection);
    device->loadIdentity();
    device->multPickMatrix(x, y, regionWidth, regionHeight);
    applyProjectionAndView(*device);
}

void Camera::applyOrtho(int orthoWidth, int orthoHeight) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    if (pixelOrtho) {
        device->ortho(0.0, orthoWidth, 0.0, orthoHeight, nearPlane, farPlane);
        return;
    }
    const double boxWidth = double(boxRight) - boxLeft;
    const double boxHeight = double(boxTop) - boxBottom;
    const double boxAspect = boxWidth / boxHeight;
    const double windowAspect = double(orthoWidth) / orthoHeight;
    double ex = 0.0;
    double ey = 0.0;
    if (boxAspect > windowAspect)
        ey = (orthoHeight - orthoWidth / boxAspect) * (boxWidth / orthoWidth) / 2.0;
    else
        ex = (orthoWidth - orthoHeight * boxAspect) * (boxHeight / orthoHeight) / 2.0;
    device->ortho(boxLeft - ex, boxRight + ex, boxBottom - ey, boxTop + ey, nearPlane, farPlane);
}

Quaternion Camera::getRotation() const {
    return Quaternion::fromMatrix(Matrix3D::fromRows(direction, side, trueUp));
}

} // namespace Vantorel
