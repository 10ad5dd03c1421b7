/*
 * Draws one connection between the two points given to setEnds() and decides where it reacts to
 * the mouse. curve() rebuilds the path from the current ends, and painting, bounds and hit area
 * all start from it, so they stay in step. Colours and widths come from the shared
 * ConnectionStyle; a draft is dashed and takes neither hover nor selection.
 */
#include "ConnectionGraphicsObject.h"

#include "ConnectionStyle.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace brantel::nodegraph {

ConnectionGraphicsObject::ConnectionGraphicsObject(const ConnectionId& connectionId, const QString& typeId_, bool draft_)
    : id(connectionId), typeId(typeId_), draft(draft_) {
    setZValue(-1.0);
    setAcceptHoverEvents(!draft);
    if (!draft)
        setFlag(ItemIsSelectable);
}

void ConnectionGraphicsObject::setEnds(QPointF out, QPointF in) {
    if (out == outPoint && in == inPoint)
        return;
    // Must come before the ends change: boundingRect() is computed from them, and the scene would
    // otherwise keep the item indexed under a stale rectangle.
    prepareGeometryChange();
    outPoint = out;
    inPoint = in;
}

QPainterPath ConnectionGraphicsObject::curve() const {
    // Half the horizontal distance, but at least 40: ends 200 apart give 100, ends 30 apart give
    // 40 rather than 15. The absolute value keeps the curve leaving rightwards when the input lies
    // left of the output.
    const double reach = std::max(std::abs(inPoint.x() - outPoint.x()) * 0.5, 40.0);
    QPainterPath path(outPoint);
    path.cubicTo(outPoint + QPointF(reach, 0), inPoint - QPointF(reach, 0), inPoint);
    return path;
}

QRectF ConnectionGraphicsObject::boundingRect() const {
    // The halo pen is lineWidth + 4 wide, so at width 3 it reaches 3.5 beyond the curve, within
    // the margin of 9.
    const double margin = ConnectionStyle::style().lineWidth + 6.0;
    return curve().controlPointRect().adjusted(-margin, -margin, margin, margin);
}

QPainterPath ConnectionGraphicsObject::shape() const {
    QPainterPathStroker stroker;
    stroker.setWidth(ConnectionStyle::style().lineWidth + 8.0);
    return stroker.createStroke(curve());
}

QColor ConnectionGraphicsObject::lineColor() const {
    const ConnectionStyle& style = ConnectionStyle::style();
    return draft ? style.constructionColor : style.normalColorFor(typeId);
}

void ConnectionGraphicsObject::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const ConnectionStyle& style = ConnectionStyle::style();
    const QPainterPath path = curve();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    if (draft) {
        painter->setPen(QPen(style.constructionColor, style.constructionLineWidth, Qt::DashLine));
        painter->drawPath(path);
        return;
    }
    // The halo goes first so that the line covers its middle; at width 3 it shows 2 on each side.
    if (isSelected()) {
        painter->setPen(QPen(style.selectedHaloColor, style.lineWidth + 4.0, Qt::SolidLine, Qt::RoundCap));
        painter->drawPath(path);
    }
    const QColor colour = isSelected() ? style.selectedColor : hovered ? style.hoveredColor : lineColor();
    painter->setPen(QPen(colour, style.lineWidth, Qt::SolidLine, Qt::RoundCap));
    painter->drawPath(path);
}

void ConnectionGraphicsObject::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    hovered = true;
    update();
}

void ConnectionGraphicsObject::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    hovered = false;
    update();
}

} // namespace brantel::nodegraph
