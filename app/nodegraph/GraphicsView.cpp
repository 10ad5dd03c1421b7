/*
 * Pans, zooms and paints the grid for a graphics scene, and opens the node menu on empty canvas.
 * Zooming goes through setScale, which keeps the scale in the range and uses the transform itself
 * as the only record of it. Panning is a small state between a middle press and its release; other
 * mouse input goes on to QGraphicsView and so to the scene.
 */
#include "GraphicsView.h"

#include "DataFlowGraphicsScene.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace brantel::nodegraph {

namespace {

// From 1.0 in the default range, scaling up gives 1.2, 1.44, 1.728 and then 2.0, where 2.0736 is
// cut off.
constexpr double zoomStep = 1.2;
const QColor canvasColour(53, 53, 53);

} // namespace

GraphicsView::GraphicsView(QGraphicsScene* scene, QWidget* parent) : QGraphicsView(scene, parent) {
    setDragMode(QGraphicsView::RubberBandDrag);
    setRenderHint(QPainter::Antialiasing);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // The grid is many lines, so it is kept in a cached pixmap instead of being drawn on each
    // repaint.
    setCacheMode(QGraphicsView::CacheBackground);
    setBackgroundBrush(canvasColour);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Takes the bounds in either order, as std::clamp needs the lower one first, and then pulls the
// current scale into the new range.
void GraphicsView::setScaleRange(double minimum, double maximum) {
    scaleMinimum = std::min(minimum, maximum);
    scaleMaximum = std::max(minimum, maximum);
    setScale(currentScale());
}

void GraphicsView::setScale(double scale) {
    const double bounded = std::clamp(scale, scaleMinimum, scaleMaximum);
    if (std::abs(bounded - currentScale()) < 1e-12)
        return;
    // Sets an absolute scale, the same on both axes, and keeps the other matrix entries.
    QTransform next = transform();
    next.setMatrix(bounded, next.m12(), next.m13(), next.m21(), bounded, next.m23(), next.m31(), next.m32(),
                   next.m33());
    setTransform(next);
}

void GraphicsView::scaleUp() { setScale(currentScale() * zoomStep); }
void GraphicsView::scaleDown() { setScale(currentScale() / zoomStep); }

void GraphicsView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // Only the sign of the vertical turn counts, so a large delta is still one step. A purely
    // horizontal turn is left to the parent.
    if (delta.y() == 0) {
        event->ignore();
        return;
    }
    // The anchor under the mouse keeps the scene point below the cursor in place.
    if (delta.y() > 0)
        scaleUp();
    else
        scaleDown();
    event->accept();
}

void GraphicsView::centerScene() {
    if (!scene())
        return;
    const QRectF items = scene()->itemsBoundingRect();
    if (items.isEmpty()) {
        centerOn(0, 0);
        return;
    }
    const QRectF shown = mapToScene(viewport()->rect()).boundingRect();
    if (items.width() > shown.width() || items.height() > shown.height()) {
        // Pixels per scene unit, hence an absolute scale. Items of 2000 by 1000 in an 800 by 600
        // viewport give min(0.4, 0.6) = 0.4, and 0.38 with the margin. Below the minimum scale the
        // range wins and the edges stay outside.
        const double fit = std::min(viewport()->width() / items.width(), viewport()->height() / items.height());
        const ViewportAnchor anchor = transformationAnchor();
        // Set aside so that this zoom does not follow the cursor; the wheel needs the anchor back
        // afterwards.
        setTransformationAnchor(QGraphicsView::NoAnchor);
        setScale(fit * 0.95);
        setTransformationAnchor(anchor);
    }
    centerOn(items.center());
}

void GraphicsView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        panning = true;
        panFrom = event->position().toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void GraphicsView::mouseMoveEvent(QMouseEvent* event) {
    if (panning) {
        const QPoint at = event->position().toPoint();
        const QPoint delta = at - panFrom;
        // Moved along each time, so delta covers only the step since the last event. A step of
        // (30, -10) lowers the horizontal value by 30 and raises the vertical by 10, and the
        // canvas follows the cursor.
        panFrom = at;
        // Scroll bars are hidden but still move the view over the large scene rectangle.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void GraphicsView::mouseReleaseEvent(QMouseEvent* event) {
    if (panning && event->button() == Qt::MiddleButton) {
        panning = false;
        viewport()->unsetCursor();
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void GraphicsView::contextMenuEvent(QContextMenuEvent* event) {
    if (itemAt(event->pos())) {
        QGraphicsView::contextMenuEvent(event);
        return;
    }
    // The view accepts any QGraphicsScene, but only this kind offers a node menu.
    auto* flowScene = qobject_cast<DataFlowGraphicsScene*>(scene());
    if (!flowScene)
        return;
    QMenu* menu = flowScene->createSceneMenu(mapToScene(event->pos()));
    // popup() returns at once, so the menu outlives this call.
    menu->popup(event->globalPos());
    event->accept();
}

void GraphicsView::drawBackground(QPainter* painter, const QRectF& rect) {
    QGraphicsView::drawBackground(painter, rect);
    auto grid = [&](double step, const QColor& colour) {
        // Rounds down to a multiple of the step, also below zero: -20 with step 15 starts at -30.
        // Areas painted separately therefore line up.
        const double left = std::floor(rect.left() / step) * step;
        const double top = std::floor(rect.top() / step) * step;
        // Width 0 is a cosmetic pen, one pixel wide at any zoom.
        painter->setPen(QPen(colour, 0));
        for (double x = left; x < rect.right(); x += step)
            painter->drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
        for (double y = top; y < rect.bottom(); y += step)
            painter->drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
    };
    // The coarse grid comes second, to cover the fine lines it shares.
    grid(15, QColor(60, 60, 60));
    grid(150, QColor(25, 25, 25));
}

} // namespace brantel::nodegraph
