#pragma once

#include <QGraphicsView>
#include <QPoint>

namespace brantel::nodegraph {

// The canvas view: wheel zoom about the cursor within a scale range, middle-button panning,
// rubber-band selection, and the scene's node menu on a right click on empty canvas.
class GraphicsView : public QGraphicsView {
    Q_OBJECT
public:
    explicit GraphicsView(QGraphicsScene* scene, QWidget* parent = nullptr);

    void setScaleRange(double minimum, double maximum);
    double minimumScale() const { return scaleMinimum; }
    double maximumScale() const { return scaleMaximum; }
    double currentScale() const { return transform().m11(); }

public Q_SLOTS:
    // Centres the view on the scene's items, zooming out (within the range) when they do not fit.
    void centerScene();
    void scaleUp();
    void scaleDown();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    void setScale(double scale);

    double scaleMinimum = 0.3;
    double scaleMaximum = 2.0;
    bool panning = false;
    QPoint panFrom;
};

} // namespace brantel::nodegraph
