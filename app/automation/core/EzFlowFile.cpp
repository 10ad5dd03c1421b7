/*
 * Reads EzFlow JSON files into plain scene structures and writes scenes back as JSON. Reading goes
 * in two stages: the bytes become a JSON object, then the object's two arrays become nodes and
 * connections. A broken document or a missing array is an error and stops the reading, while a bad
 * node or connection is left out and the others are kept. Messages are appended to the caller's
 * list, so one list can collect both stages. Writing builds the JSON from the same keys and hands
 * the bytes to the atomic writer.
 */
#include "EzFlowFile.h"

#include "AutomationRunStore.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace brantel::automation {

namespace {

const QString nodesKey = QStringLiteral("nodes");
const QString connectionsKey = QStringLiteral("connections");

void addMessage(EzFlowMessages& messages, EzFlowMessage::Severity severity, const QString& field,
    const QString& text)
{
    messages.append({severity, field, text});
}

// A whole position stays an integer in the file ("x": 150, never 150.0).
QJsonValue positionValue(double value)
{
    // The finite test and the bound come before the cast, because casting a double outside the
    // range of qint64 is undefined. Below the bound a whole double converts exactly. Other values,
    // such as 12.5, stay doubles.
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9.0e15)
        return QJsonValue(static_cast<qint64>(value));
    return QJsonValue(value);
}

} // namespace

bool EzFlowNode::isModel(const QString& name) const
{
    // The name is compared as given, without trimming; readEzFlowScene has already trimmed
    // modelName.
    return modelName.compare(name, Qt::CaseInsensitive) == 0;
}

QMap<int, EzFlowNode> EzFlowScene::nodesById() const
{
    QMap<int, EzFlowNode> byId;
    // insert replaces an entry with the same key, so of nodes sharing an id the last one in the
    // scene is kept.
    for (const EzFlowNode& node : nodes)
        byId.insert(node.id, node);
    return byId;
}

bool hasEzFlowError(const EzFlowMessages& messages)
{
    for (const EzFlowMessage& message : messages)
        if (message.severity == EzFlowMessage::Error)
            return true;
    return false;
}

// Gives -1 for whatever cannot be an id or index, so callers need only test for a negative number.
// 3.0 gives 3, while "3" as text, 2.5, -1 and 2147483648 give -1. The range is checked before the
// cast, which would be undefined for a number too large for int.
int ezFlowIdValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return -1;
    double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || number < 0
        || number > std::numeric_limits<qint32>::max())
        return -1;
    return static_cast<int>(number);
}

bool isEzFlowPath(const QString& path)
{
    return path.trimmed().endsWith(QStringLiteral(".flow"), Qt::CaseInsensitive);
}

bool parseEzFlowDocument(const QByteArray& bytes, const QString& path, QJsonObject& root,
    EzFlowMessages& messages)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        // The document parser takes only an object or an array; a text or number root is
        // valid JSON all the same and is refused as a root that is not an object.
        QJsonParseError wrappedError;
        // Wrapping tells the two cases apart. A lone text or number makes an array of one element
        // and is reported as a wrong root. Empty input makes an array of none and "1, 2" one of
        // two, so both get the parse error of the first attempt.
        QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &wrappedError);
        if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1) {
            addMessage(messages, EzFlowMessage::Error, QStringLiteral("json"),
                QStringLiteral("EzFlow document root must be a JSON object."));
            return false;
        }
        addMessage(messages, EzFlowMessage::Error, QStringLiteral("json"),
            QStringLiteral("JSON parse error in `%1`: %2 at offset %3.")
                .arg(path, error.errorString())
                .arg(error.offset));
        return false;
    }
    if (!document.isObject()) {
        addMessage(messages, EzFlowMessage::Error, QStringLiteral("json"),
            QStringLiteral("EzFlow document root must be a JSON object."));
        return false;
    }
    // root is assigned only on success; after a failure the caller's object is as it was.
    root = document.object();
    return true;
}

bool readEzFlowDocument(const QString& path, QJsonObject& root, EzFlowMessages& messages)
{
    QFile file(path);
    // A directory counts as not found here, so the open error below is left for files that exist
    // but cannot be read.
    if (!QFileInfo(path).isFile()) {
        addMessage(messages, EzFlowMessage::Error, QStringLiteral("file"),
            QStringLiteral("EzFlow file was not found."));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        addMessage(messages, EzFlowMessage::Error, QStringLiteral("file"),
            QStringLiteral("EzFlow file `%1` could not be opened: %2.").arg(path, file.errorString()));
        return false;
    }
    QByteArray bytes = file.readAll();
    file.close();
    return parseEzFlowDocument(bytes, path, root, messages);
}

bool readEzFlowScene(const QJsonObject& root, EzFlowScene& scene, EzFlowMessages& messages)
{
    // Clears what the caller's scene held before, also when the root turns out to be unusable.
    scene = {};
    QJsonValue nodes = root.value(nodesKey);
    QJsonValue connections = root.value(connectionsKey);
    bool usable = true;
    if (!nodes.isArray()) {
        addMessage(messages, EzFlowMessage::Error, nodesKey,
            QStringLiteral("EzFlow root requires a `nodes` array."));
        usable = false;
    }
    if (!connections.isArray()) {
        addMessage(messages, EzFlowMessage::Error, connectionsKey,
            QStringLiteral("EzFlow root requires a `connections` array."));
        usable = false;
    }
    // Both arrays are checked before giving up, so a root that lacks both is reported with two
    // errors in one go.
    if (!usable)
        return false;

    const QJsonArray nodeArray = nodes.toArray();
    for (int i = 0; i < nodeArray.size(); ++i) {
        const QString field = QStringLiteral("nodes[%1]").arg(i);
        if (!nodeArray.at(i).isObject()) {
            addMessage(messages, EzFlowMessage::Warning, field,
                QStringLiteral("Skipped a non-object node."));
            continue;
        }
        const QJsonObject object = nodeArray.at(i).toObject();
        EzFlowNode node;
        node.id = ezFlowIdValue(object.value(QStringLiteral("id")));
        // Connections refer to nodes by id, so a node without a usable one could not be linked and
        // is left out.
        if (node.id < 0) {
            addMessage(messages, EzFlowMessage::Warning, field,
                QStringLiteral("Skipped a node with no numeric `id`."));
            continue;
        }
        // Skipped entries make scene.nodes shorter than the file's array, so the original position
        // is kept with the node.
        node.arrayIndex = i;
        // A missing or non-object value gives an empty object here and thus an empty model name;
        // the node itself is kept.
        node.internalData = object.value(QStringLiteral("internal-data")).toObject();
        node.modelName = node.internalData.value(QStringLiteral("model-name")).toString().trimmed();
        const QJsonValue position = object.value(QStringLiteral("position"));
        if (position.isObject()) {
            const QJsonObject point = position.toObject();
            // Both coordinates must be numbers, otherwise neither is taken and the node counts as
            // having no position.
            if (point.value(QStringLiteral("x")).isDouble() && point.value(QStringLiteral("y")).isDouble()) {
                node.hasPosition = true;
                node.x = point.value(QStringLiteral("x")).toDouble();
                node.y = point.value(QStringLiteral("y")).toDouble();
            }
        }
        scene.nodes.append(node);
    }

    const QJsonArray connectionArray = connections.toArray();
    for (int i = 0; i < connectionArray.size(); ++i) {
        if (!connectionArray.at(i).isObject()) {
            addMessage(messages, EzFlowMessage::Warning, QStringLiteral("connections[%1]").arg(i),
                QStringLiteral("Skipped a non-object connection."));
            continue;
        }
        const QJsonObject object = connectionArray.at(i).toObject();
        EzFlowConnection connection;
        connection.outNodeId = ezFlowIdValue(object.value(QStringLiteral("outNodeId")));
        // The graph model's own writer spells the in-node key with a t.
        connection.inNodeId = ezFlowIdValue(object.value(QStringLiteral("intNodeId")));
        connection.outPortIndex = ezFlowIdValue(object.value(QStringLiteral("outPortIndex")));
        connection.inPortIndex = ezFlowIdValue(object.value(QStringLiteral("inPortIndex")));
        // Only the two node ids are required, and a connection without them is dropped without a
        // message. A missing port index stays -1 in a kept connection, and whether the ids name
        // existing nodes is not checked here.
        if (connection.outNodeId < 0 || connection.inNodeId < 0)
            continue;
        scene.connections.append(connection);
    }
    return true;
}

QJsonObject ezFlowNodeJson(int id, const QString& modelName, QJsonObject internalData, double x,
    double y)
{
    // internalData is the function's own copy, so the caller's object does not change. A
    // "model-name" already in it is overwritten by the argument.
    internalData.insert(QStringLiteral("model-name"), modelName);
    QJsonObject position;
    position.insert(QStringLiteral("x"), positionValue(x));
    position.insert(QStringLiteral("y"), positionValue(y));
    QJsonObject node;
    node.insert(QStringLiteral("id"), id);
    node.insert(QStringLiteral("internal-data"), internalData);
    node.insert(QStringLiteral("position"), position);
    return node;
}

QJsonObject ezFlowConnectionJson(const EzFlowConnection& connection)
{
    QJsonObject object;
    object.insert(QStringLiteral("outNodeId"), connection.outNodeId);
    object.insert(QStringLiteral("outPortIndex"), connection.outPortIndex);
    // Must stay the same spelling as in readEzFlowScene: under another key the reader would get -1
    // for the in-node and drop the connection.
    object.insert(QStringLiteral("intNodeId"), connection.inNodeId);
    object.insert(QStringLiteral("inPortIndex"), connection.inPortIndex);
    return object;
}

// Rebuilds the root from what the scene structures hold, in their order. Other keys that a file
// had at the root or beside a node's internal data do not come back.
QJsonObject ezFlowSceneJson(const EzFlowScene& scene)
{
    QJsonArray nodes;
    for (const EzFlowNode& node : scene.nodes)
        nodes.append(ezFlowNodeJson(node.id, node.modelName, node.internalData, node.x, node.y));
    QJsonArray connections;
    for (const EzFlowConnection& connection : scene.connections)
        connections.append(ezFlowConnectionJson(connection));
    QJsonObject root;
    root.insert(nodesKey, nodes);
    root.insert(connectionsKey, connections);
    return root;
}

QByteArray ezFlowDocumentBytes(const QJsonObject& root)
{
    // QJsonObject keeps its keys sorted, so the indented form lists them in ascending order.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool saveEzFlowDocument(const QString& path, const QJsonObject& root, QString* error, bool* opened)
{
    // The writer takes opened before the reason, the reverse of this function's order.
    return writeFileAtomically(path, ezFlowDocumentBytes(root), opened, error);
}

} // namespace brantel::automation
