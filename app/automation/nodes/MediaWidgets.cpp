/*
 * Provides a label that refits its picture whenever it is resized, and an OpenGL view of a
 * coloured cube that the mouse can circle. Qt calls initializeGL() before the first resizeGL() and
 * paintGL(), and the flag set there decides whether the fixed-function calls may be used at all.
 * Dragging changes two angles, from which the camera position is computed; the next paintGL()
 * rebuilds both matrices from that position and the stored aspect ratio.
 */
#include "MediaWidgets.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPixmap>

#include "OpenGLWidgetFormat.h"

#include <array>
#include <cmath>

namespace brantel::automation::nodes {

void ResizableImageLabel::updatePixmap() {
    // Without a kept image, the label continues to show what it had.
    if (keptImage.isNull())
        return;
    // Scales from the kept image, not from the pixmap on show, so shrinking and enlarging again
    // loses no detail.
    setPixmap(QPixmap::fromImage(keptImage).scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ResizableImageLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updatePixmap();
}

Model3DViewerWidget::Model3DViewerWidget(QWidget* parent) : QOpenGLWidget(parent)
{
    // The format must be set before the widget is first shown, since its context is created then.
    setFormat(openGLWidgetFormat());
}

void Model3DViewerWidget::initializeGL() {
    // Needs a current context, which Qt provides here but not in the constructor. If it fails, the
    // inherited gl functions must not be called, so the other methods check the flag.
    functionsResolved = initializeOpenGLFunctions();
    if (!functionsResolved) {
        qWarning("3D viewer: the OpenGL context offers no 2.1 functions; the cube is not drawn");
        return;
    }
    glEnable(GL_DEPTH_TEST);
}

void Model3DViewerWidget::resizeGL(int width, int height) {
    // Avoids a division by zero in the aspect ratio: 300 by 0 is treated as 300 by 1.
    if (height == 0)
        height = 1;
    if (functionsResolved)
        glViewport(0, 0, width, height);
    aspectRatio = float(width) / float(height);
}

namespace {

// Radians per degree; 90 times this is about 1.571.
constexpr double viewerDegrees = 3.14159265358979323846 / 180.0;

using ViewerVector = std::array<float, 3>;

// Normalised as GLU's look-at does it: only a vector clearly off unit length and not near zero.
ViewerVector normalisedForLookAt(ViewerVector vector) {
    const float length = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
    // Leaving out lengths near zero avoids dividing by zero, which would fill the matrix with
    // invalid numbers.
    if (std::fabs(length - 1.0f) > 0.00001f && length > 0.00001f) {
        for (float& component : vector)
            component /= length;
    }
    return vector;
}

ViewerVector crossProduct(const ViewerVector& a, const ViewerVector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

struct CubeFace {
    float r, g, b;
    std::array<ViewerVector, 4> corners;
};

// The cube reaches from -1 to 1 on each axis. Corners run around the face, counter-clockwise seen
// from outside; out of order, the quad would cross itself.
const std::array<CubeFace, 6> viewerCubeFaces{{
    {1, 0, 0, {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}}},
    {0, 1, 0, {{{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}}},
    {0, 0, 1, {{{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}}},
    {1, 1, 0, {{{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}}},
    {0, 1, 1, {{{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}}},
    {1, 0, 1, {{{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}}},
}};

} // namespace

void Model3DViewerWidget::lookAt(float eyeX, float eyeY, float eyeZ) {
    // The target is the origin, so the view direction is the negated eye position. For an eye at
    // (0, 0, 5) it is (0, 0, -1), side is (1, 0, 0) and upright is (0, 1, 0), which leaves the
    // axes unturned.
    const ViewerVector forward = normalisedForLookAt({-eyeX, -eyeY, -eyeZ});
    const ViewerVector up = normalisedForLookAt({0, 1, 0});
    const ViewerVector side = normalisedForLookAt(crossProduct(forward, up));
    const ViewerVector upright = crossProduct(side, forward);
    // Column-major, as OpenGL takes it.
    const GLfloat matrix[16] = {side[0], upright[0], -forward[0], 0, side[1], upright[1], -forward[1], 0,
        side[2], upright[2], -forward[2], 0, 0, 0, 0, 1};
    // Multiplies onto the current matrix, so the caller loads the identity first. The translation
    // must follow: vertices are then moved relative to the eye before they are turned.
    glMultMatrixf(matrix);
    glTranslatef(-eyeX, -eyeY, -eyeZ);
}

void Model3DViewerWidget::drawCube() {
    glBegin(GL_QUADS);
    for (const CubeFace& face : viewerCubeFaces) {
        glColor3f(face.r, face.g, face.b);
        for (const ViewerVector& corner : face.corners)
            glVertex3f(corner[0], corner[1], corner[2]);
    }
    glEnd();
}

void Model3DViewerWidget::paintGL() {
    if (!functionsResolved) {
        // The context's basic functions work without the 2.1 set, so the view still gets its dark
        // background.
        QOpenGLFunctions* functions = context()->functions();
        functions->glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        functions->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Half of a 45 degree vertical field of view at the near distance 0.1, giving about 0.0414.
    // With an aspect ratio of 2, right is about 0.0828, so the cube is not stretched.
    const double top = 0.1 * std::tan(22.5 * viewerDegrees);
    const double right = aspectRatio * top;
    glFrustum(-right, right, -top, top, 0.1, 100.0);
    // lookAt() multiplies whichever matrix is selected, so the mode has to change back from
    // projection before it runs.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    lookAt(cameraX, cameraY, cameraZ);
    drawCube();
}

void Model3DViewerWidget::mousePressEvent(QMouseEvent* event) {
    // The starting point for the first move; without it, the view would jump by the distance from
    // the previous drag.
    lastMousePos = event->position().toPoint();
}

void Model3DViewerWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const int dx = position.x() - lastMousePos.x();
    const int dy = position.y() - lastMousePos.y();
    // Half a degree per pixel. From angles of 0, dragging 20 pixels to the right gives a yaw of
    // -10 and a camera near (-0.87, 0, 4.92).
    yaw -= 0.5f * float(dx);
    pitch += 0.5f * float(dy);
    lastMousePos = position;
    const double yawRadians = yaw * viewerDegrees;
    const double pitchRadians = pitch * viewerDegrees;
    // Spherical coordinates with radius 5: the camera stays 5 units from the origin at every
    // angle, outside the cube, whose corners are about 1.73 away.
    cameraX = float(5.0 * std::sin(yawRadians) * std::cos(pitchRadians));
    cameraY = float(5.0 * std::sin(pitchRadians));
    cameraZ = float(5.0 * std::cos(yawRadians) * std::cos(pitchRadians));
    update();
    if (parentWidget())
        parentWidget()->update();
}

} // namespace brantel::automation::nodes
