#pragma once

#include <QGraphicsScene>
#include <QHash>
#include <QJsonObject>
#include <QPointF>
#include <QSet>

#include <vector>

#include "Definitions.h"

class QMenu;

namespace brantel::nodegraph {

class ConnectionGraphicsObject;
class DataFlowGraphModel;
class NodeGraphicsObject;

// Shows a DataFlowGraphModel and edits it: nodes are moved and selected, connections dragged
// from port to port, the selection deleted with Delete, nodes placed from the canvas menu.
class DataFlowGraphicsScene : public QGraphicsScene {
    Q_OBJECT
public:
    // The scene adopts the nodes' widgets and deletes them with itself: destroy it after the
    // graph stops computing, or together with it.
    explicit DataFlowGraphicsScene(DataFlowGraphModel& graphModel, QObject* parent = nullptr);
    ~DataFlowGraphicsScene() override;

    DataFlowGraphModel& graphModel() const { return graph; }
    NodeGraphicsObject* nodeGraphicsObject(NodeId nodeId) const { return nodeItems.value(nodeId); }
    ConnectionGraphicsObject* connectionGraphicsObject(const ConnectionId& id) const { return connectionItems.value(id); }

    // Removes every node, and with them every connection, through the graph model.
    void clearScene();
    // Replaces the scene by a scene object; sceneLoaded on success. On an error the scene stays.
    bool load(const QJsonObject& scene, QString* error = nullptr);

    // The canvas menu: a filter field over the registered keys grouped by category; choosing a
    // key places its node at `scenePosition`. The menu deletes itself when closed.
    QMenu* createSceneMenu(QPointF scenePosition);

    std::vector<NodeId> selectedNodes() const;
    // Removes the selected nodes with their connections, and the selected connections.
    void deleteSelection();

    // While a connection is dragged: whether the port may take it.
    bool draftActive() const { return draft != nullptr; }
    bool isPortMarked(NodeId nodeId, PortType portType, PortIndex portIndex) const;

    // Called by the items.
    void nodeMoved(NodeId nodeId, QPointF position);
    void updateConnectionsOf(NodeId nodeId);

Q_SIGNALS:
    void sceneLoaded();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct PortAddress {
        NodeId node = InvalidNodeId;
        PortType type = PortType::None;
        PortIndex index = 0;
    };

    void onNodeCreated(NodeId nodeId);
    void onNodeDeleted(NodeId nodeId);
    void onConnectionCreated(const ConnectionId& connectionId);
    void onConnectionDeleted(const ConnectionId& connectionId);
    void updateConnection(ConnectionGraphicsObject* item);
    // Deletes every node and connection item at once; removing them one by one costs a scan each.
    void dropAllItems();
    bool portAt(QPointF scenePoint, PortAddress& port) const;
    void startDraft(const PortAddress& fixed, QPointF scenePoint);
    void endDraft();
    static quint64 portKey(NodeId nodeId, PortType portType, PortIndex portIndex);

    DataFlowGraphModel& graph;
    QHash<NodeId, NodeGraphicsObject*> nodeItems;
    QHash<ConnectionId, ConnectionGraphicsObject*> connectionItems;
    // The connection being dragged and the end that stays.
    ConnectionGraphicsObject* draft = nullptr;
    PortAddress draftFixed;
    QSet<quint64> markedPorts;
};

} // namespace brantel::nodegraph
