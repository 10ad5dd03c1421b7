/*
 * Lays out, paints and handles the mouse for one node. recalculate() derives the sizes that port
 * positions, painting, hit testing and the resize handle read, so it has to run after a change of
 * ports, captions or widget size. A drag on the handle resizes only the proxy, whose
 * geometryChanged signal then brings recalculate() and, through the scene, the update of the
 * node's connections. The delegate is fetched from the graph model at each use, and the methods
 * cope with getting none.
 */
#include "NodeGraphicsObject.h"

#include "ConnectionStyle.h"
#include "DataFlowGraphModel.h"
#include "DataFlowGraphicsScene.h"

#include <QFontMetricsF>
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace brantel::nodegraph {

namespace {

constexpr double nodePadding = 6.0;
constexpr double portSpacing = 22.0;
constexpr double handleSize = 10.0;

QFont captionFont() {
    QFont font;
    font.setBold(true);
    return font;
}

} // namespace

NodeGraphicsObject::NodeGraphicsObject(DataFlowGraphicsScene& scene, NodeId nodeId) : owner(scene), id(nodeId) {
    // ItemSendsScenePositionChanges is what makes Qt report moves to itemChange(); without it
    // nodeMoved() would not be called.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable | ItemSendsScenePositionChanges);
    setAcceptHoverEvents(true);
    if (QWidget* widget = owner.graphModel().embeddedWidget(id)) {
        proxy = new QGraphicsProxyWidget(this);
        proxy->setWidget(widget);
        // A widget without a size hint reports (-1, -1), so the last step guarantees at least 1 x
        // 1. The signal is connected after this resize, which leaves the first layout to the call
        // below.
        proxy->resize(widget->sizeHint().expandedTo(widget->minimumSize()).expandedTo(QSize(1, 1)));
        connect(proxy, &QGraphicsWidget::geometryChanged, this, &NodeGraphicsObject::recalculate);
    }
    recalculate();
}

NodeGraphicsObject::~NodeGraphicsObject() {
    // The proxy and its widget go after this object; nothing of theirs may call back into it.
    if (proxy)
        disconnect(proxy, nullptr, this, nullptr);
}

NodeDelegateModel* NodeGraphicsObject::model() const { return owner.graphModel().delegateModel(id); }

void NodeGraphicsObject::recalculate() {
    NodeDelegateModel* delegate = model();
    if (!delegate)
        return;
    // Has to come before bodySize changes: boundingRect() is computed from it, and the scene must
    // learn of the change while the old rectangle still holds.
    prepareGeometryChange();
    const QFontMetricsF captionMetrics(captionFont());
    const QFontMetricsF portMetrics{QFont()};
    captionHeight = delegate->captionVisible() ? captionMetrics.height() + 2 * nodePadding : nodePadding;
    const unsigned int ins = delegate->nPorts(PortType::In);
    const unsigned int outs = delegate->nPorts(PortType::Out);
    auto captionWidth = [&](PortType type, unsigned int count) {
        double width = 0;
        for (PortIndex i = 0; i < count; ++i)
            if (delegate->portCaptionVisible(type, i))
                width = std::max(width, portMetrics.horizontalAdvance(delegate->portCaption(type, i)));
        return width;
    };
    inCaptionWidth = captionWidth(PortType::In, ins);
    outCaptionWidth = captionWidth(PortType::Out, outs);
    const QSizeF widgetSize = proxy ? proxy->size() : QSizeF();
    // Inputs and outputs share rows, so the longer side decides: 2 inputs and 1 output need 2 * 22
    // = 44.
    const double portsHeight = std::max(ins, outs) * portSpacing;
    const double bodyHeight = std::max(portsHeight, proxy ? widgetSize.height() + 2 * nodePadding : 0.0);
    const double captionWidthNeeded =
        delegate->captionVisible() ? captionMetrics.horizontalAdvance(delegate->caption()) + 2 * nodePadding : 0.0;
    // The gap next to a caption column exists only when that column has a width. With input
    // captions 30 wide, a widget 100 wide and no output captions this gives 12 + 30 + 6 + 100 =
    // 148.
    const double bodyWidth = 2 * nodePadding + inCaptionWidth + (inCaptionWidth > 0 ? nodePadding : 0) +
                             widgetSize.width() + (outCaptionWidth > 0 ? nodePadding : 0) + outCaptionWidth;
    bodySize = QSizeF(std::max({captionWidthNeeded, bodyWidth, 40.0}),
                      captionHeight + std::max(bodyHeight, portSpacing) + nodePadding);
    // Centres the widget in the body: with captionHeight 28, a body of 92 and a widget 80 high, y
    // is 28 + 12 / 2 = 34. Moving the proxy also emits geometryChanged and so re-enters this
    // method; the nested run computes the same position, which setPos() ignores, and the recursion
    // ends there.
    if (proxy)
        proxy->setPos(nodePadding + inCaptionWidth + (inCaptionWidth > 0 ? nodePadding : 0),
                      captionHeight + (std::max(bodyHeight, portSpacing) - widgetSize.height()) / 2);
    owner.updateConnectionsOf(id);
    update();
}

QRectF NodeGraphicsObject::boundingRect() const {
    // Port circles are centred on the left and right edges and stick out of the body. A marked one
    // has 1.4 times the normal radius: for a diameter of 10 it reaches 7, plus 1 for half its pen,
    // well within the margin of 12.
    const double margin = ConnectionStyle::style().pointDiameter + 2;
    return QRectF(QPointF(), bodySize).adjusted(-margin, -margin, margin, margin);
}

QPointF NodeGraphicsObject::portPosition(PortType portType, PortIndex portIndex) const {
    // The half step centres a port in its row: port 0 lies 11 below the caption, port 1 lies 33
    // below it. The index is not checked against nPorts().
    const double y = captionHeight + portSpacing * (portIndex + 0.5);
    return QPointF(portType == PortType::In ? 0.0 : bodySize.width(), y);
}

QPointF NodeGraphicsObject::portScenePosition(PortType portType, PortIndex portIndex) const {
    return mapToScene(portPosition(portType, portIndex));
}

bool NodeGraphicsObject::portAt(QPointF scenePoint, PortType& portType, PortIndex& portIndex) const {
    NodeDelegateModel* delegate = model();
    if (!delegate)
        return false;
    const QPointF local = mapFromScene(scenePoint);
    // Small points still get a reach of 8. Comparing squares saves the root: for a reach of 10, an
    // offset of (6, 7) gives 85 <= 100 and hits. Inputs are tried before outputs and lower indexes
    // first, so the first match wins where circles overlap. The two reference arguments are
    // written only on a hit.
    const double reach = std::max(ConnectionStyle::style().pointDiameter, 8.0);
    for (PortType type : {PortType::In, PortType::Out})
        for (PortIndex i = 0; i < delegate->nPorts(type); ++i) {
            const QPointF delta = local - portPosition(type, i);
            if (QPointF::dotProduct(delta, delta) <= reach * reach) {
                portType = type;
                portIndex = i;
                return true;
            }
        }
    return false;
}

QRectF NodeGraphicsObject::resizeHandle() const {
    return QRectF(bodySize.width() - handleSize, bodySize.height() - handleSize, handleSize, handleSize);
}

void NodeGraphicsObject::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    NodeDelegateModel* delegate = model();
    if (!delegate)
        return;
    const ConnectionStyle& style = ConnectionStyle::style();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(isSelected() ? QPen(QColor(255, 165, 0), 2.0) : QPen(QColor(20, 20, 20), 1.5));
    painter->setBrush(QColor(86, 92, 104));
    painter->drawRoundedRect(QRectF(QPointF(), bodySize), 4, 4);

    if (delegate->captionVisible()) {
        painter->setFont(captionFont());
        painter->setPen(Qt::white);
        painter->drawText(QRectF(0, 0, bodySize.width(), captionHeight), Qt::AlignCenter, delegate->caption());
    }

    const double radius = style.pointDiameter / 2;
    painter->setFont(QFont());
    for (PortType type : {PortType::In, PortType::Out})
        for (PortIndex i = 0; i < delegate->nPorts(type); ++i) {
            const QPointF at = portPosition(type, i);
            const bool dragging = owner.draftActive();
            // The scene is asked for marks only while a connection is being drafted. During that
            // time marked ports grow and get a white outline, while the others are darkened to
            // 1/2.5 of their brightness; outside a draft all ports look alike apart from their
            // type's colour.
            const bool marked = dragging && owner.isPortMarked(id, type, i);
            QColor fill = style.normalColorFor(delegate->dataType(type, i).id);
            if (dragging && !marked)
                fill = fill.darker(250);
            painter->setPen(marked ? QPen(Qt::white, 2.0) : QPen(QColor(20, 20, 20), 1.0));
            painter->setBrush(fill);
            painter->drawEllipse(at, marked ? radius * 1.4 : radius, marked ? radius * 1.4 : radius);
            if (delegate->portCaptionVisible(type, i)) {
                painter->setPen(QColor(230, 230, 230));
                const QRectF box = type == PortType::In
                                       ? QRectF(nodePadding, at.y() - portSpacing / 2, inCaptionWidth, portSpacing)
                                       : QRectF(bodySize.width() - nodePadding - outCaptionWidth,
                                                at.y() - portSpacing / 2, outCaptionWidth, portSpacing);
                painter->drawText(box, (type == PortType::In ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                                  delegate->portCaption(type, i));
            }
        }

    if (delegate->resizable()) {
        const QRectF handle = resizeHandle();
        painter->setPen(QPen(QColor(200, 200, 200), 1.0));
        painter->drawLine(handle.bottomLeft() + QPointF(3, -2), handle.topRight() + QPointF(-2, 3));
        painter->drawLine(handle.bottomLeft() + QPointF(7, -2), handle.topRight() + QPointF(-2, 7));
    }
}

QVariant NodeGraphicsObject::itemChange(GraphicsItemChange change, const QVariant& value) {
    // Sent after the move has taken effect, so pos() already holds the new position.
    if (change == ItemScenePositionHasChanged)
        owner.nodeMoved(id, pos());
    return QGraphicsObject::itemChange(change, value);
}

void NodeGraphicsObject::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    NodeDelegateModel* delegate = model();
    if (event->button() == Qt::LeftButton && delegate && delegate->resizable() && proxy &&
        resizeHandle().contains(event->pos())) {
        // The base class is skipped so that the press does not also start moving the node. The
        // flag is set only when a proxy exists, which lets mouseMoveEvent() use it unchecked.
        resizing = true;
        event->accept();
        return;
    }
    QGraphicsObject::mousePressEvent(event);
}

void NodeGraphicsObject::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (resizing) {
        const QPointF delta = event->pos() - event->lastPos();
        QWidget* widget = proxy->widget();
        const QSizeF wanted = proxy->size() + QSizeF(delta.x(), delta.y());
        const QSizeF least = widget ? QSizeF(widget->minimumSizeHint().expandedTo(widget->minimumSize()))
                                    : QSizeF(10, 10);
        // Each axis is limited on its own: a wanted size of 95 x 40 against a least size of 100 x
        // 30 becomes 100 x 40. The body follows through geometryChanged.
        proxy->resize(wanted.expandedTo(least.expandedTo(QSizeF(10, 10))));
        event->accept();
        return;
    }
    QGraphicsObject::mouseMoveEvent(event);
}

void NodeGraphicsObject::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // The base class saw no press for this drag, so it gets no release either.
    if (resizing) {
        resizing = false;
        event->accept();
        return;
    }
    QGraphicsObject::mouseReleaseEvent(event);
}

void NodeGraphicsObject::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    NodeDelegateModel* delegate = model();
    // Runs without a pressed button only because the constructor accepts hover events.
    setCursor(delegate && delegate->resizable() && resizeHandle().contains(event->pos()) ? Qt::SizeFDiagCursor
                                                                                        : Qt::ArrowCursor);
    QGraphicsObject::hoverMoveEvent(event);
}

} // namespace brantel::nodegraph
