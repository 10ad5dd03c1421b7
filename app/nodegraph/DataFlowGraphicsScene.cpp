/*
 * Keeps a graphics item for each node and connection of the graph, and turns mouse and key input
 * into calls on the graph. Edits take one round trip: an input handler changes the graph, the
 * graph's signals reach the handlers connected in the constructor, and those create, move or
 * delete items, so a change made elsewhere shows up the same way. Two tables map ids to items and
 * have to agree with what is in the scene. A dragged connection is a separate state, begun by a
 * press and ended by the release, that touches the graph only at those two points.
 */
#include "DataFlowGraphicsScene.h"

#include "ConnectionGraphicsObject.h"
#include "DataFlowGraphModel.h"
#include "NodeGraphicsObject.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace brantel::nodegraph {

DataFlowGraphicsScene::DataFlowGraphicsScene(DataFlowGraphModel& graphModel, QObject* parent)
    : QGraphicsScene(parent), graph(graphModel) {
    // Room to pan in every direction; centring looks at the items, not at this rectangle.
    setSceneRect(-100000, -100000, 200000, 200000);
    setItemIndexMethod(QGraphicsScene::NoIndex);
    connect(&graph, &DataFlowGraphModel::nodeCreated, this, &DataFlowGraphicsScene::onNodeCreated);
    connect(&graph, &DataFlowGraphModel::nodeDeleted, this, &DataFlowGraphicsScene::onNodeDeleted);
    connect(&graph, &DataFlowGraphModel::connectionCreated, this, &DataFlowGraphicsScene::onConnectionCreated);
    connect(&graph, &DataFlowGraphModel::connectionDeleted, this, &DataFlowGraphicsScene::onConnectionDeleted);
    // The comparison ends a round trip: nodeMoved stores an item's position in the graph, and an
    // update for that same position finds the item already there and does not move it again.
    connect(&graph, &DataFlowGraphModel::nodePositionUpdated, this, [this](NodeId nodeId) {
        if (NodeGraphicsObject* item = nodeItems.value(nodeId); item && item->pos() != graph.nodePosition(nodeId))
            item->setPos(graph.nodePosition(nodeId));
    });
    connect(&graph, &DataFlowGraphModel::nodeUpdated, this, [this](NodeId nodeId) {
        if (NodeGraphicsObject* item = nodeItems.value(nodeId))
            item->update();
    });
    connect(&graph, &DataFlowGraphModel::allNodesAboutToBeDeleted, this, &DataFlowGraphicsScene::dropAllItems);
    connect(&graph, &DataFlowGraphModel::nodeSizeChanged, this, [this](NodeId nodeId) {
        if (NodeGraphicsObject* item = nodeItems.value(nodeId))
            item->recalculate();
    });
    // The graph may already hold nodes. Their items come first, because updateConnection can place
    // a connection only when both of its node items are in the table.
    for (NodeId nodeId : graph.allNodeIds())
        onNodeCreated(nodeId);
    // A connection between two nodes is listed at both of them, so the second sighting is skipped.
    for (NodeId nodeId : graph.allNodeIds())
        for (const ConnectionId& id : graph.allConnectionIds(nodeId))
            if (!connectionItems.contains(id))
                onConnectionCreated(id);
}

DataFlowGraphicsScene::~DataFlowGraphicsScene() {
    // Cut off first, so that no graph signal reaches a handler while the items and tables are
    // going away.
    disconnect(&graph, nullptr, this, nullptr);
    // While the item tables still exist: the items (and the widgets their proxies own) go first.
    dropAllItems();
}

// Packs a port into one integer: the index in the low 32 bits, the side in bit 32, the node id
// above. Node 3, output 2 gives 3 * 2^33 + 2^32 + 2 = 30064771074. The shift leaves 31 bits for
// the id, so keys are distinct for ids up to 2^31 - 1.
quint64 DataFlowGraphicsScene::portKey(NodeId nodeId, PortType portType, PortIndex portIndex) {
    return (quint64(nodeId) << 33) | (quint64(portType == PortType::Out) << 32) | quint64(portIndex);
}

void DataFlowGraphicsScene::onNodeCreated(NodeId nodeId) {
    if (nodeItems.contains(nodeId))
        return;
    auto* item = new NodeGraphicsObject(*this, nodeId);
    nodeItems.insert(nodeId, item);
    item->setPos(graph.nodePosition(nodeId));
    addItem(item);
}

void DataFlowGraphicsScene::onNodeDeleted(NodeId nodeId) {
    // A draft hanging from this node would lose the port it is drawn from.
    if (draft && draftFixed.node == nodeId)
        endDraft();
    // After dropAllItems the table is empty; take() then gives null and the delete does nothing.
    delete nodeItems.take(nodeId);
}

void DataFlowGraphicsScene::onConnectionCreated(const ConnectionId& id) {
    NodeDelegateModel* out = graph.delegateModel(id.outNodeId);
    if (!out || connectionItems.contains(id))
        return;
    auto* item = new ConnectionGraphicsObject(id, out->dataType(PortType::Out, id.outPortIndex).id, false);
    connectionItems.insert(id, item);
    addItem(item);
    updateConnection(item);
}

void DataFlowGraphicsScene::onConnectionDeleted(const ConnectionId& id) { delete connectionItems.take(id); }

// Leaves the ends as they are while either node item is missing.
void DataFlowGraphicsScene::updateConnection(ConnectionGraphicsObject* item) {
    const ConnectionId& id = item->connectionId();
    NodeGraphicsObject* out = nodeItems.value(id.outNodeId);
    NodeGraphicsObject* in = nodeItems.value(id.inNodeId);
    if (out && in)
        item->setEnds(out->portScenePosition(PortType::Out, id.outPortIndex),
                      in->portScenePosition(PortType::In, id.inPortIndex));
}

void DataFlowGraphicsScene::updateConnectionsOf(NodeId nodeId) {
    for (const ConnectionId& id : graph.allConnectionIds(nodeId))
        if (ConnectionGraphicsObject* item = connectionItems.value(id))
            updateConnection(item);
}

// The graph gets the position first, then the connections at the node are redrawn to its ports.
void DataFlowGraphicsScene::nodeMoved(NodeId nodeId, QPointF position) {
    graph.setNodePosition(nodeId, position);
    updateConnectionsOf(nodeId);
}

// The order matters. The draft is in the scene too, so clear() would delete it and leave the
// pointer dangling; endDraft also walks nodeItems, which must still point to live items. The
// tables are emptied before the items die, so a lookup during their destruction finds null instead
// of a half-destroyed item.
void DataFlowGraphicsScene::dropAllItems() {
    endDraft();
    nodeItems.clear();
    connectionItems.clear();
    QGraphicsScene::clear();
}

// With the items gone first, deletion signals from the graph find empty tables, and no item is
// looked up or removed singly.
void DataFlowGraphicsScene::clearScene() {
    dropAllItems();
    graph.deleteAllNodes();
}

// A running drag ends even when the load fails. The items are not dropped here: the graph
// announces the replacement through allNodesAboutToBeDeleted, so an object it rejects leaves them
// in place.
bool DataFlowGraphicsScene::load(const QJsonObject& scene, QString* error) {
    endDraft();
    if (!graph.load(scene, error, DataFlowGraphModel::LoadMode::Replace))
        return false;
    emit sceneLoaded();
    return true;
}

std::vector<NodeId> DataFlowGraphicsScene::selectedNodes() const {
    std::vector<NodeId> ids;
    for (QGraphicsItem* item : selectedItems())
        if (auto* node = dynamic_cast<NodeGraphicsObject*>(item))
            ids.push_back(node->nodeId());
    return ids;
}

// Works on copied ids, since deleting a connection in the graph also deletes its item and would
// leave a list of item pointers stale. The selected nodes are read only after the connections are
// gone, for the same reason.
void DataFlowGraphicsScene::deleteSelection() {
    std::vector<ConnectionId> links;
    for (QGraphicsItem* item : selectedItems())
        if (auto* link = dynamic_cast<ConnectionGraphicsObject*>(item))
            links.push_back(link->connectionId());
    for (const ConnectionId& id : links)
        graph.deleteConnection(id);
    for (NodeId nodeId : selectedNodes())
        graph.deleteNode(nodeId);
}

bool DataFlowGraphicsScene::isPortMarked(NodeId nodeId, PortType portType, PortIndex portIndex) const {
    return markedPorts.contains(portKey(nodeId, portType, portIndex));
}

// Searches a square of 24 by 24 scene units around the point, so that a node is found when the
// point lies just outside it. The square only picks candidates; the node's own portAt decides.
// `port.node` is set only on a hit.
bool DataFlowGraphicsScene::portAt(QPointF scenePoint, PortAddress& port) const {
    const double reach = 12.0;
    for (QGraphicsItem* item : items(QRectF(scenePoint - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)))) {
        auto* node = dynamic_cast<NodeGraphicsObject*>(item);
        if (node && node->portAt(scenePoint, port.type, port.index)) {
            port.node = node->nodeId();
            return true;
        }
    }
    return false;
}

void DataFlowGraphicsScene::startDraft(const PortAddress& fixed, QPointF scenePoint) {
    NodeDelegateModel* model = graph.delegateModel(fixed.node);
    NodeGraphicsObject* node = nodeItems.value(fixed.node);
    if (!model || !node)
        return;
    draftFixed = fixed;
    // Stays at the invalid ids, as the second end is not known yet.
    ConnectionId shape;
    draft = new ConnectionGraphicsObject(shape, model->dataType(fixed.type, fixed.index).id, true);
    addItem(draft);
    const QPointF anchor = node->portScenePosition(fixed.type, fixed.index);
    if (fixed.type == PortType::Out)
        draft->setEnds(anchor, scenePoint);
    else
        draft->setEnds(scenePoint, anchor);
    markedPorts.clear();
    // The ports that can take the draft are worked out once here, so that the test on release is a
    // set lookup. From output 0 of node 2, a node 5 with two inputs is tried as {2, 0, 5, 0} and
    // {2, 0, 5, 1}; from an input the roles swap, as the output always comes first in a
    // ConnectionId.
    const PortType wanted = oppositePort(fixed.type);
    for (NodeId other : graph.allNodeIds()) {
        NodeDelegateModel* candidate = graph.delegateModel(other);
        for (PortIndex i = 0; i < candidate->nPorts(wanted); ++i) {
            const ConnectionId id = fixed.type == PortType::Out ? ConnectionId{fixed.node, fixed.index, other, i}
                                                                : ConnectionId{other, i, fixed.node, fixed.index};
            if (graph.connectionPossible(id))
                markedPorts.insert(portKey(other, wanted, i));
        }
    }
    // A node's marks may have changed on any of its ports, so all node items are repainted.
    for (NodeGraphicsObject* item : std::as_const(nodeItems))
        item->update();
}

void DataFlowGraphicsScene::endDraft() {
    if (!draft)
        return;
    delete draft;
    draft = nullptr;
    markedPorts.clear();
    for (NodeGraphicsObject* item : std::as_const(nodeItems))
        item->update();
}

void DataFlowGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    PortAddress port;
    // A second press during a drag must not start another draft, which would overwrite the pointer
    // to the first.
    if (event->button() == Qt::LeftButton && !draft && portAt(event->scenePos(), port)) {
        const std::vector<ConnectionId> taken = graph.connections(port.node, port.type, port.index);
        if (port.type == PortType::In && !taken.empty()) {
            // Dragging a connection's input end away takes it off the port.
            const ConnectionId id = taken.front();
            // Deleted before the new draft starts: connectionPossible refuses a connection that
            // exists, so the input it came from would otherwise be unmarked and could not take it
            // back. Released over empty canvas, the connection stays deleted.
            graph.deleteConnection(id);
            startDraft(PortAddress{id.outNodeId, PortType::Out, id.outPortIndex}, event->scenePos());
        } else {
            startDraft(port, event->scenePos());
        }
        event->accept();
        return;
    }
    QGraphicsScene::mousePressEvent(event);
}

void DataFlowGraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (draft) {
        // The anchor is read anew on each move, so the fixed end follows its node.
        if (NodeGraphicsObject* node = nodeItems.value(draftFixed.node)) {
            const QPointF anchor = node->portScenePosition(draftFixed.type, draftFixed.index);
            if (draftFixed.type == PortType::Out)
                draft->setEnds(anchor, event->scenePos());
            else
                draft->setEnds(event->scenePos(), anchor);
        }
        event->accept();
        return;
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void DataFlowGraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (draft) {
        PortAddress port;
        const PortAddress fixed = draftFixed;
        // Tested before endDraft, which clears the marks. The key holds the side as well, so a
        // marked port is on the side opposite the fixed end.
        const bool joins = portAt(event->scenePos(), port) && isPortMarked(port.node, port.type, port.index);
        endDraft();
        // The real item comes from the graph's signal, after the draft item is gone. A draft fixed
        // at input 1 of node 4 and released on output 0 of node 2 becomes {2, 0, 4, 1}.
        if (joins)
            graph.addConnection(fixed.type == PortType::Out ? ConnectionId{fixed.node, fixed.index, port.node, port.index}
                                                            : ConnectionId{port.node, port.index, fixed.node, fixed.index});
        event->accept();
        return;
    }
    QGraphicsScene::mouseReleaseEvent(event);
}

void DataFlowGraphicsScene::keyPressEvent(QKeyEvent* event) {
    // Keys typed into a node's widget stay there.
    if (event->key() == Qt::Key_Delete && !dynamic_cast<QGraphicsProxyWidget*>(focusItem())) {
        deleteSelection();
        event->accept();
        return;
    }
    QGraphicsScene::keyPressEvent(event);
}

QMenu* DataFlowGraphicsScene::createSceneMenu(QPointF scenePosition) {
    auto* menu = new QMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* box = new QWidget(menu);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* filter = new QLineEdit(box);
    filter->setObjectName(QStringLiteral("nodeFilter"));
    filter->setPlaceholderText(tr("Filter"));
    filter->setClearButtonEnabled(true);
    auto* tree = new QTreeWidget(box);
    tree->setObjectName(QStringLiteral("nodeTree"));
    tree->header()->close();
    tree->setMinimumHeight(320);
    layout->addWidget(filter);
    layout->addWidget(tree);
    const auto registry = graph.dataModelRegistry();
    for (const QString& category : registry->categories()) {
        auto* group = new QTreeWidgetItem(tree, QStringList(category));
        // Categories only group the keys. They carry no UserRole data, which is how the click
        // handler tells them from entries.
        group->setFlags(group->flags() & ~Qt::ItemIsSelectable);
        for (const QString& key : registry->keysInCategory(category)) {
            auto* entry = new QTreeWidgetItem(group, QStringList(key));
            entry->setData(0, Qt::UserRole, key);
        }
    }
    tree->expandAll();
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(box);
    menu->addAction(action);

    // Matches the keys, not the category names, and hides a category once none of its entries is
    // shown.
    connect(filter, &QLineEdit::textChanged, tree, [tree](const QString& text) {
        for (int g = 0; g < tree->topLevelItemCount(); ++g) {
            QTreeWidgetItem* group = tree->topLevelItem(g);
            bool any = false;
            for (int k = 0; k < group->childCount(); ++k) {
                QTreeWidgetItem* entry = group->child(k);
                const bool shown = entry->text(0).contains(text, Qt::CaseInsensitive);
                entry->setHidden(!shown);
                any = any || shown;
            }
            group->setHidden(!any);
        }
    });
    connect(tree, &QTreeWidget::itemClicked, menu, [this, menu, scenePosition](QTreeWidgetItem* item) {
        const QString key = item->data(0, Qt::UserRole).toString();
        if (key.isEmpty())
            return;
        // The node is created first and then moved to where the menu was opened. An unknown key
        // adds nothing, but the menu still closes, and with that deletes itself.
        const NodeId nodeId = graph.addNode(key);
        if (nodeId != InvalidNodeId)
            graph.setNodePosition(nodeId, scenePosition);
        menu->close();
    });
    filter->setFocus();
    return menu;
}

} // namespace brantel::nodegraph
