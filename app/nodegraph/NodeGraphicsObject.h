#pragma once

#include <QGraphicsObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include "Definitions.h"

class QGraphicsProxyWidget;

namespace brantel::nodegraph {

class DataFlowGraphicsScene;
class NodeDelegateModel;

// One node on the canvas: its caption, its ports with their captions, the model's embedded
// widget and, for resizable models, a resize handle in the lower right corner.
class NodeGraphicsObject : public QGraphicsObject {
    Q_OBJECT
public:
    NodeGraphicsObject(DataFlowGraphicsScene& scene, NodeId nodeId);
    ~NodeGraphicsObject() override;

    NodeId nodeId() const { return id; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Where a port sits, in scene coordinates.
    QPointF portScenePosition(PortType portType, PortIndex portIndex) const;
    // The port whose point lies within reach of `scenePoint`, if any.
    bool portAt(QPointF scenePoint, PortType& portType, PortIndex& portIndex) const;
    QSizeF size() const { return bodySize; }
    QGraphicsProxyWidget* widgetProxy() const { return proxy; }
    // Lays the node out again (ports, captions or the widget's size changed).
    void recalculate();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    NodeDelegateModel* model() const;
    QPointF portPosition(PortType portType, PortIndex portIndex) const;
    QRectF resizeHandle() const;

    DataFlowGraphicsScene& owner;
    NodeId id;
    QGraphicsProxyWidget* proxy = nullptr;
    QSizeF bodySize;
    double captionHeight = 0;
    double inCaptionWidth = 0;
    double outCaptionWidth = 0;
    bool resizing = false;
};

} // namespace brantel::nodegraph
