#include "Camera.h"

#include "GraphicsDevice.h"
#include "Matrix3D.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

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

void Camera::aimChanged() {
    direction = target - eye;
    changed = true;
    update();
}

void Camera::translate(const Vector3D& offset) {
    eye += offset;
    target += offset;
    aimChanged();
}

void Camera::orbit(float yawDegrees, float pitchDegrees, bool ownUp) {
    const Quaternion pitch = Quaternion::fromAxisAngle(side, pitchDegrees);
    const Vector3D yawAxis = ownUp ? trueUp : Vector3D(0, 1, 0);
    const Quaternion yaw = Quaternion::fromAxisAngle(yawAxis, yawDegrees);
    Matrix4D r;
    yaw.multiply(pitch).toMatrix(r);
    eye = target + r.transformPoint(eye - target);
    up = yawAxis;
    aimChanged();
}

void Camera::setPosition(const Vector3D& position) {
    eye = position;
    aimChanged();
}

void Camera::setLookAt(const Vector3D& point) {
    target = point;
    up = Vector3D(0, 1, 0);
    aimChanged();
}

void Camera::setClippingPlanes(float nearDistance, float farDistance) {
    nearPlane = nearDistance;
    farPlane = farDistance;
    aimChanged();
}

void Camera::setFieldOfView(float degrees) { fov = degrees; }

void Camera::setSize(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    aspect = aspectOf(width, height);
    changed = true;
    update();
}

void Camera::setSizeAndFieldOfView(int newWidth, int newHeight, float degrees) {
    fov = degrees;
    setSize(newWidth, newHeight);
}

Vector3D Camera::project(const Vector3D& point) const {
    const float* mv = modelView.m;
    const float* p = projection.m;
    float e[4], c[4];
    for (int r = 0; r < 4; ++r)
        e[r] = mv[r] * point.x + mv[4 + r] * point.y + mv[8 + r] * point.z + mv[12 + r];
    for (int r = 0; r < 4; ++r)
        c[r] = p[r] * e[0] + p[4 + r] * e[1] + p[8 + r] * e[2] + p[12 + r] * e[3];
    // The clip w: -e.z under a perspective projection, 1 under an orthographic one.
    if (c[3] == 0.0f)
        return {};
    const float k = 1.0f / c[3];
    return {(c[0] * k * 0.5f + 0.5f) * float(width), (c[1] * k * 0.5f + 0.5f) * float(height),
            (c[2] * k + 1.0f) * 0.5f};
}

Vector3D Camera::unproject(float x, float y, float depth) const {
    Matrix4x4d mv, p;
    for (int i = 0; i < 16; ++i) {
        mv.m[i] = modelView.m[i];
        p.m[i] = projection.m[i];
    }
    const Matrix4x4d m = multiplyMatrix4d(p, mv);
    Matrix4x4d inverse{};
    invertMatrix4d(m, inverse);
    const double in[4] = {2.0 * x / width - 1.0, 2.0 * y / height - 1.0, 2.0 * depth - 1.0, 1.0};
    double out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = inverse.m[r] * in[0] + inverse.m[4 + r] * in[1] + inverse.m[8 + r] * in[2] + inverse.m[12 + r] * in[3];
    if (out[3] == 0.0 || !std::isfinite(out[3]))
        return {};
    const Vector3D world(float(out[0] / out[3]), float(out[1] / out[3]), float(out[2] / out[3]));
    if (!std::isfinite(world.x) || !std::isfinite(world.y) || !std::isfinite(world.z))
        return {};
    return world;
}

Matrix4x4d multiplyMatrix4d(const Matrix4x4d& a, const Matrix4x4d& b) {
    Matrix4x4d out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out.m[4 * c + r] = a.m[r] * b.m[4 * c] + a.m[4 + r] * b.m[4 * c + 1] + a.m[8 + r] * b.m[4 * c + 2] +
                               a.m[12 + r] * b.m[4 * c + 3];
    return out;
}

bool invertMatrix4d(const Matrix4x4d& matrix, Matrix4x4d& out) {
    double w[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            w[r][c] = matrix.m[4 * c + r];
            w[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(w[r][col]) > std::fabs(w[pivot][col]))
                pivot = r;
        if (w[pivot][col] == 0.0)
            return false;
        if (pivot != col)
            for (int c = 0; c < 8; ++c)
                std::swap(w[pivot][c], w[col][c]);
        const double d = w[col][col];
        for (int c = 0; c < 8; ++c)
            w[col][c] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            const double f = w[r][col];
            if (f != 0.0)
                for (int c = 0; c < 8; ++c)
                    w[r][c] -= f * w[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[4 * c + r] = w[r][c + 4];
    return true;
}

Quaternion Camera::getRotation() const {
    return Quaternion::fromMatrix(Matrix3D::fromRows(direction, side, trueUp));
}

} // namespace Vantorel
