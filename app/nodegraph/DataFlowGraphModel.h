#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <vector>

#include "Definitions.h"
#include "NodeDelegateModel.h"
#include "NodeDelegateModelRegistry.h"

namespace brantel::nodegraph {

// The nodes, their positions and the connections between their ports, with values passed along
// the connections. Works on its own; a DataFlowGraphicsScene shows and edits it.
class DataFlowGraphModel : public QObject {
    Q_OBJECT
public:
    explicit DataFlowGraphModel(std::shared_ptr<NodeDelegateModelRegistry> registry);
    ~DataFlowGraphModel() override;

    std::shared_ptr<NodeDelegateModelRegistry> dataModelRegistry() const { return registry; }

    // Node ids in ascending order.
    std::vector<NodeId> allNodeIds() const;
    bool nodeExists(NodeId nodeId) const;
    // Every connection at the node, on either side.
    std::vector<ConnectionId> allConnectionIds(NodeId nodeId) const;
    // The connections at one port.
    std::vector<ConnectionId> connections(NodeId nodeId, PortType portType, PortIndex portIndex) const;
    bool connectionExists(const ConnectionId& connectionId) const;
    std::size_t nodeCount() const { return nodes.size(); }

    // A node of the model registered under `key` (or an alias); InvalidNodeId when unknown.
    NodeId addNode(const QString& key);
    // Both ports exist and declare the same type id, the connection is new, and the output port
    // can take one more. An input already taken is replaced by addConnection.
    bool connectionPossible(const ConnectionId& connectionId) const;
    // Adds the connection and passes the output's current value on; false when not possible.
    bool addConnection(const ConnectionId& connectionId);
    // Removes the connection; its input then receives no value.
    bool deleteConnection(const ConnectionId& connectionId);
    // Removes the node with its connections.
    bool deleteNode(NodeId nodeId);
    // Removes every node and connection. No input is handed "no value" on the way, since its
    // node goes too (and a scene may already have dropped the widgets it would show that in).
    void deleteAllNodes();

    NodeDelegateModel* delegateModel(NodeId nodeId) const;
    // The model's embedded widget, for a scene to adopt; tracked from then on, so that the node
    // does not touch it once the scene has deleted it.
    QWidget* embeddedWidget(NodeId nodeId) const;
    QPointF nodePosition(NodeId nodeId) const;
    void setNodePosition(NodeId nodeId, QPointF position);

    // The scene file object: "nodes" and "connections".
    QJsonObject save() const;
    QJsonObject saveNode(NodeId nodeId) const;
    enum class LoadMode { Add, Replace };
    // Adds the nodes and connections of a scene object, keeping their ids; Replace first removes
    // every node there is. The whole object is checked first: on an error the graph stays as it
    // was and `error` names the node or connection.
    bool load(const QJsonObject& scene, QString* error = nullptr, LoadMode mode = LoadMode::Add);

Q_SIGNALS:
    void connectionCreated(brantel::nodegraph::ConnectionId connectionId);
    void connectionDeleted(brantel::nodegraph::ConnectionId connectionId);
    void nodeCreated(brantel::nodegraph::NodeId nodeId);
    void nodeDeleted(brantel::nodegraph::NodeId nodeId);
    void nodeUpdated(brantel::nodegraph::NodeId nodeId);
    void nodePositionUpdated(brantel::nodegraph::NodeId nodeId);
    void modelReset();
    // Every node is about to be removed at once (a replacing load): a view may drop its items
    // in one go instead of one by one.
    void allNodesAboutToBeDeleted();
    // The node's embedded widget changed its size.
    void nodeSizeChanged(brantel::nodegraph::NodeId nodeId);

private:
    struct Node {
        std::unique_ptr<NodeDelegateModel> model;
        QPointF position;
        QPointer<QWidget> widget;
        bool widgetAsked = false;
    };
    // Destroys the node's model, and its widget unless something adopted it.
    static void releaseNode(Node& node);

    NodeId insertNode(NodeId nodeId, std::unique_ptr<NodeDelegateModel> model);
    void onOutPortDataUpdated(NodeId nodeId, PortIndex portIndex);
    bool portExists(NodeId nodeId, PortType portType, PortIndex portIndex) const;

    std::shared_ptr<NodeDelegateModelRegistry> registry;
    mutable std::map<NodeId, Node> nodes;
    QSet<ConnectionId> connectivity;
    QHash<NodeId, QList<ConnectionId>> connectionsByNode;
    NodeId nextNodeId = 0;
    // Nodes whose new output is being passed on, so that a cycle does not pass it round forever.
    QSet<NodeId> propagating;
};

} // namespace brantel::nodegraph
