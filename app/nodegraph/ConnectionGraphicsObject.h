#pragma once

#include <QGraphicsObject>
#include <QPainterPath>
#include <QString>

#include "Definitions.h"

namespace brantel::nodegraph {

// A connection on the canvas, drawn as a curve from its output port to its input port; a draft
// is the one being dragged, with one end at the mouse.
class ConnectionGraphicsObject : public QGraphicsObject {
    Q_OBJECT
public:
    ConnectionGraphicsObject(const ConnectionId& connectionId, const QString& typeId, bool draft);

    const ConnectionId& connectionId() const { return id; }
    bool isDraft() const { return draft; }
    void setEnds(QPointF outPoint, QPointF inPoint);
    QPointF outEnd() const { return outPoint; }
    QPointF inEnd() const { return inPoint; }
    // The colour the connection is drawn in while not selected or hovered.
    QColor lineColor() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    QPainterPath curve() const;

    ConnectionId id;
    QString typeId;
    bool draft;
    bool hovered = false;
    QPointF outPoint;
    QPointF inPoint;
};

} // namespace brantel::nodegraph
