#pragma once

#include <QImage>
#include <QLabel>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLWidget>
#include <QPoint>
#include <QVector3D>

namespace brantel::automation::nodes {

// A label that keeps one image and shows it scaled to its own size.
class ResizableImageLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setImage(const QImage& image) { keptImage = image; }
    const QImage& image() const { return keptImage; }
    // Shows the kept image scaled to the label, keeping its aspect; a null image changes nothing.
    void updatePixmap();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage keptImage;
};

// A fixed coloured cube seen from a camera that a mouse drag turns around it at distance 5.
// Drawn in immediate mode, which only the 2.1 function set offers.
class Model3DViewerWidget : public QOpenGLWidget, protected QOpenGLFunctions_2_1 {
    Q_OBJECT
public:
    explicit Model3DViewerWidget(QWidget* parent = nullptr);

    float aspect() const { return aspectRatio; }
    float yawDegrees() const { return yaw; }
    float pitchDegrees() const { return pitch; }
    QVector3D cameraPosition() const { return {cameraX, cameraY, cameraZ}; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    void lookAt(float eyeX, float eyeY, float eyeZ);
    void drawCube();

    float aspectRatio = 1.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float cameraX = 0.0f;
    float cameraY = 0.0f;
    float cameraZ = 5.0f;
    QPoint lastMousePos{0, 0};
    bool functionsResolved = false;
};

} // namespace brantel::automation::nodes
