/*
 * Holds the node graph, passes data along its connections, and saves and loads it as JSON. Nodes
 * own their delegate models; connectivity is the set of existing connections, and
 * connectionsByNode lists the same connections per node, so both must change together. A model's
 * dataUpdated signal leads to onOutPortDataUpdated(), which hands the output to the connected
 * inputs. Creation and removal signals are emitted after the stored state has changed, so handlers
 * see the new graph. load() checks a whole scene first and then builds it through the same
 * insertNode() and addConnection() that editing uses.
 */
#include "DataFlowGraphModel.h"

#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace brantel::nodegraph {

namespace {

// A JSON value that is a whole number from 0 up to (not including) `limit`.
bool wholeIndex(const QJsonValue& value, double limit, unsigned int& out) {
    // Takes 2.0 but refuses 2.5, -1 and the limit itself, leaving `out` untouched. The range test
    // must precede the cast, since converting a double that does not fit an unsigned int is
    // undefined.
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 0 || number >= limit || std::floor(number) != number)
        return false;
    out = static_cast<unsigned int>(number);
    return true;
}

// Returns false so that a caller can report and leave in one statement; a null `error` means the
// caller wants no message.
bool failure(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

} // namespace

DataFlowGraphModel::DataFlowGraphModel(std::shared_ptr<NodeDelegateModelRegistry> registry_)
    : registry(std::move(registry_)) {
    // A null registry is replaced here, so addNode() and load() can use it unchecked.
    if (!registry)
        registry = std::make_shared<NodeDelegateModelRegistry>();
}

DataFlowGraphModel::~DataFlowGraphModel() {
    for (auto& entry : nodes)
        releaseNode(entry.second);
}

void DataFlowGraphModel::releaseNode(Node& node) {
    // The widget is looked up before the model goes, because a model that was never asked can only
    // be asked while it exists. QPointer turns null if destroying the model destroys the widget
    // too, which prevents a second delete.
    if (!node.model)
        return;
    // Widgets no scene adopted go with their nodes; adopted ones belong to the scene's items.
    const QPointer<QWidget> widget = node.widgetAsked ? node.widget : QPointer<QWidget>(node.model->embeddedWidget());
    node.model.reset();
    if (widget && !widget->parent() && !widget->graphicsProxyWidget())
        delete widget;
}

std::vector<NodeId> DataFlowGraphModel::allNodeIds() const {
    std::vector<NodeId> ids;
    ids.reserve(nodes.size());
    for (const auto& entry : nodes)
        ids.push_back(entry.first);
    return ids;
}

bool DataFlowGraphModel::nodeExists(NodeId nodeId) const { return nodes.count(nodeId) != 0; }

std::vector<ConnectionId> DataFlowGraphModel::allConnectionIds(NodeId nodeId) const {
    // An unknown node gives an empty list. The result is a copy, so deleteNode() can remove
    // connections while walking it.
    const QList<ConnectionId> found = connectionsByNode.value(nodeId);
    return {found.begin(), found.end()};
}

std::vector<ConnectionId> DataFlowGraphModel::connections(NodeId nodeId, PortType portType,
                                                          PortIndex portIndex) const {
    std::vector<ConnectionId> result;
    // A node's list mixes incoming and outgoing connections, so the node id is compared on the
    // requested side as well as the port. A connection from node 1 to node 2 is in both lists, but
    // counts as In only for node 2.
    for (const ConnectionId& id : connectionsByNode.value(nodeId)) {
        if (portType == PortType::Out && id.outNodeId == nodeId && id.outPortIndex == portIndex)
            result.push_back(id);
        else if (portType == PortType::In && id.inNodeId == nodeId && id.inPortIndex == portIndex)
            result.push_back(id);
    }
    return result;
}

bool DataFlowGraphModel::connectionExists(const ConnectionId& connectionId) const {
    return connectivity.contains(connectionId);
}

NodeDelegateModel* DataFlowGraphModel::delegateModel(NodeId nodeId) const {
    const auto found = nodes.find(nodeId);
    return found == nodes.end() ? nullptr : found->second.model.get();
}

NodeId DataFlowGraphModel::addNode(const QString& key) {
    std::unique_ptr<NodeDelegateModel> model = registry->create(key);
    if (!model)
        return InvalidNodeId;
    // Ids stay within the range a scene may hold: past its top a new node takes the lowest free id.
    NodeId id = nextNodeId;
    if (id > largestLoadedNodeId) {
        id = 0;
        // Relies on the nodes being walked in ascending id order: with ids 0, 1 and 3 the loop
        // steps past 0 and 1, then stops at 3 with id 2.
        for (const auto& entry : nodes) {
            if (entry.first != id)
                break;
            ++id;
        }
    }
    const NodeId nodeId = insertNode(id, std::move(model));
    emit nodeCreated(nodeId);
    return nodeId;
}

// Shared by addNode() and load(). It emits nothing, so the caller emits nodeCreated, and the id
// must be free, since an existing entry would be overwritten.
NodeId DataFlowGraphModel::insertNode(NodeId nodeId, std::unique_ptr<NodeDelegateModel> model) {
    NodeDelegateModel* raw = model.get();
    // The handlers capture the id rather than the model, and onOutPortDataUpdated() looks the node
    // up again. With `this` as context the connection ends when either object is destroyed.
    connect(raw, &NodeDelegateModel::dataUpdated, this,
            [this, nodeId](PortIndex portIndex) { onOutPortDataUpdated(nodeId, portIndex); });
    connect(raw, &NodeDelegateModel::embeddedWidgetSizeUpdated, this,
            [this, nodeId] { emit nodeSizeChanged(nodeId); });
    nodes[nodeId] = Node{std::move(model), QPointF(), nullptr, false};
    // Inserting id 7 makes the next id at least 8, while filling a gap lower down leaves
    // nextNodeId alone.
    nextNodeId = std::max(nextNodeId, nodeId + 1);
    return nodeId;
}

bool DataFlowGraphModel::portExists(NodeId nodeId, PortType portType, PortIndex portIndex) const {
    const NodeDelegateModel* model = delegateModel(nodeId);
    return model && portIndex < model->nPorts(portType);
}

bool DataFlowGraphModel::connectionPossible(const ConnectionId& id) const {
    // The port checks also prove that both nodes exist, so the two model pointers below are not
    // null.
    if (connectivity.contains(id) || !portExists(id.outNodeId, PortType::Out, id.outPortIndex) ||
        !portExists(id.inNodeId, PortType::In, id.inPortIndex))
        return false;
    const NodeDelegateModel* out = delegateModel(id.outNodeId);
    const NodeDelegateModel* in = delegateModel(id.inNodeId);
    if (out->dataType(PortType::Out, id.outPortIndex).id != in->dataType(PortType::In, id.inPortIndex).id)
        return false;
    // Only a taken output port with policy One refuses. A taken input port does not, because
    // addConnection() replaces the connection it holds.
    return out->portConnectionPolicy(PortType::Out, id.outPortIndex) == ConnectionPolicy::Many ||
           connections(id.outNodeId, PortType::Out, id.outPortIndex).empty();
}

bool DataFlowGraphModel::addConnection(const ConnectionId& id) {
    if (!connectionPossible(id))
        return false;
    NodeDelegateModel* in = delegateModel(id.inNodeId);
    // The old connection goes before the new one is stored, so a One input does not hold two at a
    // time. connections() returns a copy, which deleteConnection() can safely outdate.
    if (in->portConnectionPolicy(PortType::In, id.inPortIndex) == ConnectionPolicy::One)
        for (const ConnectionId& taken : connections(id.inNodeId, PortType::In, id.inPortIndex))
            deleteConnection(taken);
    connectivity.insert(id);
    connectionsByNode[id.outNodeId].append(id);
    // A connection from a node to itself is listed once, or connections() would report it twice.
    if (id.inNodeId != id.outNodeId)
        connectionsByNode[id.inNodeId].append(id);
    NodeDelegateModel* out = delegateModel(id.outNodeId);
    out->outputConnectionCreated(id);
    in->inputConnectionCreated(id);
    emit connectionCreated(id);
    // The connection may have gone again inside a handler of the signal.
    if (connectivity.contains(id))
        in->setInData(out->outData(id.outPortIndex), id.inPortIndex);
    return true;
}

bool DataFlowGraphModel::deleteConnection(const ConnectionId& id) {
    // Removing from the set first makes a repeated call return false before any model is told.
    if (!connectivity.remove(id))
        return false;
    connectionsByNode[id.outNodeId].removeOne(id);
    connectionsByNode[id.inNodeId].removeOne(id);
    NodeDelegateModel* out = delegateModel(id.outNodeId);
    NodeDelegateModel* in = delegateModel(id.inNodeId);
    out->outputConnectionDeleted(id);
    in->inputConnectionDeleted(id);
    emit connectionDeleted(id);
    // Null data replaces the last value the input received, so the receiving model learns that its
    // source is gone.
    in->setInData(nullptr, id.inPortIndex);
    return true;
}

bool DataFlowGraphModel::deleteNode(NodeId nodeId) {
    auto found = nodes.find(nodeId);
    if (found == nodes.end())
        return false;
    // Connections go while the node is still stored, because deleteConnection() calls the models
    // at both ends.
    for (const ConnectionId& id : allConnectionIds(nodeId))
        deleteConnection(id);
    connectionsByNode.remove(nodeId);
    // The entry is moved out before erasing, so during nodeDeleted the node no longer exists in
    // the graph but its model is still alive.
    Node node = std::move(found->second);
    nodes.erase(found);
    // The scene drops the node's item, and with it the widget it adopted.
    emit nodeDeleted(nodeId);
    releaseNode(node);
    return true;
}

void DataFlowGraphModel::deleteAllNodes() {
    if (nodes.empty())
        return;
    emit allNodesAboutToBeDeleted();
    // Both stores are emptied before the signals, so handlers already find no connections. Unlike
    // deleteConnection(), this tells no model about lost connections or inputs, as all the models
    // are about to go.
    const QSet<ConnectionId> links = std::exchange(connectivity, {});
    connectionsByNode.clear();
    for (const ConnectionId& id : links)
        emit connectionDeleted(id);
    // Starts from the first node again each round, so no iterator is held while handlers of
    // nodeDeleted run.
    while (!nodes.empty()) {
        auto first = nodes.begin();
        const NodeId nodeId = first->first;
        Node node = std::move(first->second);
        nodes.erase(first);
        emit nodeDeleted(nodeId);
        releaseNode(node);
    }
}

QWidget* DataFlowGraphModel::embeddedWidget(NodeId nodeId) const {
    const auto found = nodes.find(nodeId);
    if (found == nodes.end())
        return nullptr;
    Node& node = found->second;
    // widgetAsked tells "not asked yet" from "has none": a model that returned null, or whose
    // widget has since been destroyed, is not asked again.
    if (!node.widgetAsked) {
        node.widgetAsked = true;
        node.widget = node.model->embeddedWidget();
    }
    return node.widget.data();
}

QPointF DataFlowGraphModel::nodePosition(NodeId nodeId) const {
    const auto found = nodes.find(nodeId);
    return found == nodes.end() ? QPointF() : found->second.position;
}

void DataFlowGraphModel::setNodePosition(NodeId nodeId, QPointF position) {
    auto found = nodes.find(nodeId);
    // An unchanged position emits nothing, so a handler that writes the same position back does
    // not start a loop.
    if (found == nodes.end() || found->second.position == position)
        return;
    found->second.position = position;
    emit nodePositionUpdated(nodeId);
}

void DataFlowGraphModel::onOutPortDataUpdated(NodeId nodeId, PortIndex portIndex) {
    NodeDelegateModel* model = delegateModel(nodeId);
    if (!model)
        return;
    // Stops endless rounds in a cycle: if node 1 feeds node 2 and node 2 feeds node 1, an update
    // of node 1 that arrives while it is still sending is not sent on. nodeUpdated is emitted
    // either way.
    if (!propagating.contains(nodeId)) {
        propagating.insert(nodeId);
        const std::vector<ConnectionId> outgoing = connections(nodeId, PortType::Out, portIndex);
        if (!outgoing.empty()) {
            const std::shared_ptr<NodeData> value = model->outData(portIndex);
            // Receivers can change the graph from within setInData(), so the loop walks a copy and
            // checks that each connection still exists before using its input node.
            for (const ConnectionId& id : outgoing)
                if (NodeDelegateModel* in = connectivity.contains(id) ? delegateModel(id.inNodeId) : nullptr)
                    in->setInData(value, id.inPortIndex);
        }
        propagating.remove(nodeId);
    }
    emit nodeUpdated(nodeId);
}

QJsonObject DataFlowGraphModel::saveNode(NodeId nodeId) const {
    QJsonObject object;
    const auto found = nodes.find(nodeId);
    if (found == nodes.end())
        return object;
    object.insert(QStringLiteral("id"), static_cast<qint64>(nodeId));
    // load() finds the registry key of the model under "model-name" inside this object, so the
    // model's save() has to supply it.
    object.insert(QStringLiteral("internal-data"), found->second.model->save());
    QJsonObject position;
    position.insert(QStringLiteral("x"), found->second.position.x());
    position.insert(QStringLiteral("y"), found->second.position.y());
    object.insert(QStringLiteral("position"), position);
    return object;
}

QJsonObject DataFlowGraphModel::save() const {
    QJsonArray nodeArray;
    for (const auto& entry : nodes)
        nodeArray.append(saveNode(entry.first));
    // The set has no dependable order; sorting by output and then input makes equal graphs save
    // their connections in the same order.
    std::vector<ConnectionId> sorted(connectivity.begin(), connectivity.end());
    std::sort(sorted.begin(), sorted.end(), [](const ConnectionId& a, const ConnectionId& b) {
        return std::tie(a.outNodeId, a.outPortIndex, a.inNodeId, a.inPortIndex) <
               std::tie(b.outNodeId, b.outPortIndex, b.inNodeId, b.inPortIndex);
    });
    QJsonArray connectionArray;
    for (const ConnectionId& id : sorted) {
        QJsonObject object;
        object.insert(QStringLiteral("outNodeId"), static_cast<qint64>(id.outNodeId));
        object.insert(QStringLiteral("outPortIndex"), static_cast<qint64>(id.outPortIndex));
        // load() reads this key in the same spelling, "intNodeId"; changing it would make it
        // refuse scenes already saved.
        object.insert(QStringLiteral("intNodeId"), static_cast<qint64>(id.inNodeId));
        object.insert(QStringLiteral("inPortIndex"), static_cast<qint64>(id.inPortIndex));
        connectionArray.append(object);
    }
    QJsonObject scene;
    scene.insert(QStringLiteral("nodes"), nodeArray);
    scene.insert(QStringLiteral("connections"), connectionArray);
    return scene;
}

bool DataFlowGraphModel::load(const QJsonObject& scene, QString* error, LoadMode mode) {
    const bool replacing = mode == LoadMode::Replace;
    const QJsonValue nodesValue = scene.value(QStringLiteral("nodes"));
    const QJsonValue connectionsValue = scene.value(QStringLiteral("connections"));
    // A missing key passes and counts as an empty array; only a value of another kind is an error.
    if (!nodesValue.isUndefined() && !nodesValue.isArray())
        return failure(error, tr("\"nodes\" is not an array"));
    if (!connectionsValue.isUndefined() && !connectionsValue.isArray())
        return failure(error, tr("\"connections\" is not an array"));
    const QJsonArray nodeArray = nodesValue.toArray();
    const QJsonArray connectionArray = connectionsValue.toArray();

    // Every node and connection is checked before the graph changes.
    struct Pending {
        Pending(NodeId id_, std::unique_ptr<NodeDelegateModel> model_, QPointF position_, QJsonObject data_)
            : id(id_), model(std::move(model_)), position(position_), internalData(std::move(data_)) {}
        Pending(Pending&&) = default;
        // When a check fails, the early return destroys the models gathered so far through
        // discardNodeModel(). After a successful check they are moved into the graph instead.
        ~Pending() { discardNodeModel(std::move(model)); }
        NodeId id;
        std::unique_ptr<NodeDelegateModel> model;
        QPointF position;
        QJsonObject internalData;
    };
    std::vector<Pending> pending;
    pending.reserve(nodeArray.size());
    QHash<NodeId, NodeDelegateModel*> byId;
    // wholeIndex() excludes its limit, so InvalidNodeId itself cannot be read as an id.
    constexpr double idLimit = static_cast<double>(InvalidNodeId);
    for (qsizetype index = 0; index < nodeArray.size(); ++index) {
        const QJsonValue value = nodeArray.at(index);
        if (!value.isObject())
            return failure(error, tr("node %1 is not an object").arg(index));
        const QJsonObject object = value.toObject();
        const QJsonObject internalData = object.value(QStringLiteral("internal-data")).toObject();
        const QString modelName = internalData.value(QStringLiteral("model-name")).toString();
        NodeId id = InvalidNodeId;
        if (!wholeIndex(object.value(QStringLiteral("id")), idLimit, id))
            return failure(error, tr("node %1 has no whole \"id\" of 0 or more").arg(index));
        // New nodes take the id after the largest: an id near the top of the range would leave
        // InvalidNodeId, or none at all, for the next node.
        if (id > largestLoadedNodeId)
            return failure(error, tr("node %1 (\"%2\") has the id %3, above the largest node id %4")
                                      .arg(index)
                                      .arg(modelName)
                                      .arg(id)
                                      .arg(largestLoadedNodeId));
        // An id may occur once in the scene and, when adding to the present graph, must not be in
        // use there either. Replacing ignores the present ids, since those nodes will be deleted.
        if (byId.contains(id) || (!replacing && nodes.count(id)))
            return failure(error, tr("node %1 repeats the id %2").arg(index).arg(id));
        // Models are created during the check because the connections are tested against their
        // port counts and data types.
        std::unique_ptr<NodeDelegateModel> model = registry->create(modelName);
        if (!model)
            return failure(error, tr("node %1 names an unknown model \"%2\"").arg(index).arg(modelName));
        const QJsonObject position = object.value(QStringLiteral("position")).toObject();
        const double x = position.value(QStringLiteral("x")).toDouble();
        const double y = position.value(QStringLiteral("y")).toDouble();
        // Has to come before the next statement moves the model away. The raw pointer stays valid
        // afterwards, since moving a unique_ptr does not move the object it owns.
        byId.insert(id, model.get());
        pending.emplace_back(id, std::move(model), QPointF(std::isfinite(x) ? x : 0.0, std::isfinite(y) ? y : 0.0),
                             internalData);
    }
    // The scene's own nodes come first. Nodes already in the graph can be joined only when the
    // scene is added to it, not when it replaces them.
    auto modelOf = [&](NodeId id) -> NodeDelegateModel* {
        if (NodeDelegateModel* model = byId.value(id))
            return model;
        return replacing ? nullptr : delegateModel(id);
    };
    std::vector<ConnectionId> links;
    links.reserve(connectionArray.size());
    constexpr double portLimit = static_cast<double>(InvalidPortIndex);
    for (qsizetype index = 0; index < connectionArray.size(); ++index) {
        const QJsonValue value = connectionArray.at(index);
        if (!value.isObject())
            return failure(error, tr("connection %1 is not an object").arg(index));
        const QJsonObject object = value.toObject();
        ConnectionId id;
        if (!wholeIndex(object.value(QStringLiteral("outNodeId")), idLimit, id.outNodeId) ||
            !wholeIndex(object.value(QStringLiteral("outPortIndex")), portLimit, id.outPortIndex) ||
            !wholeIndex(object.value(QStringLiteral("intNodeId")), idLimit, id.inNodeId) ||
            !wholeIndex(object.value(QStringLiteral("inPortIndex")), portLimit, id.inPortIndex))
            return failure(error, tr("connection %1 has no whole node ids and port indexes").arg(index));
        NodeDelegateModel* out = modelOf(id.outNodeId);
        NodeDelegateModel* in = modelOf(id.inNodeId);
        if (!out || !in)
            return failure(error, tr("connection %1 joins a node that does not exist").arg(index));
        if (id.outPortIndex >= out->nPorts(PortType::Out) || id.inPortIndex >= in->nPorts(PortType::In))
            return failure(error, tr("connection %1 joins a port that does not exist").arg(index));
        if (out->dataType(PortType::Out, id.outPortIndex).id != in->dataType(PortType::In, id.inPortIndex).id)
            return failure(error, tr("connection %1 joins ports of different types").arg(index));
        links.push_back(id);
    }

    // Reached only after each check has passed, so a refused scene leaves the graph as it was. The
    // id counter restarts after the deletion, and insertNode() raises it again: loaded ids 3 and 7
    // make the next one 8.
    if (replacing) {
        deleteAllNodes();
        nextNodeId = 0;
    }
    // Per node: the model, nodeCreated (a scene embeds its widget), the position, then its data.
    for (Pending& node : pending) {
        // Taken before the move empties node.model, as it is needed for loading the data below.
        NodeDelegateModel* model = node.model.get();
        insertNode(node.id, std::move(node.model));
        emit nodeCreated(node.id);
        setNodePosition(node.id, node.position);
        model->load(node.internalData);
    }
    // Connections wait until the nodes exist and have loaded their data, so addConnection() hands
    // on outputs of loaded models. It also applies the port policies, which the checks above do
    // not cover: of two connections to a One input, the later stays.
    for (const ConnectionId& id : links)
        addConnection(id);
    return true;
}

} // namespace brantel::nodegraph
