#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

namespace brantel::automation {

// One node of an EzFlow scene as the file holds it.
struct EzFlowNode {
    int id = -1;
    // Trimmed; empty when the file has none.
    QString modelName;
    QJsonObject internalData;
    bool hasPosition = false;
    double x = 0;
    double y = 0;
    // Index of the node's element in the file's "nodes" array.
    int arrayIndex = -1;

    // The model name compared without regard to letter case.
    bool isModel(const QString& name) const;
};

// A link from an output port to an input port. Ports are -1 when the file's value is not a
// whole number from 0.
struct EzFlowConnection {
    int outNodeId = -1;
    int outPortIndex = -1;
    int inNodeId = -1;
    int inPortIndex = -1;
};

struct EzFlowScene {
    // Every node with a valid id, in array order; two elements may share an id.
    QList<EzFlowNode> nodes;
    QList<EzFlowConnection> connections;

    // By id, ascending; of two nodes with one id the later element wins.
    QMap<int, EzFlowNode> nodesById() const;
};

struct EzFlowMessage {
    enum Severity { Warning, Error };
    Severity severity = Warning;
    QString field;
    QString text;
};
using EzFlowMessages = QList<EzFlowMessage>;

bool hasEzFlowError(const EzFlowMessages& messages);

// A scene node id or connection end: a whole number that fits a 32-bit signed integer and is
// 0 or greater; -1 for anything else (fractions, negatives, texts, booleans, missing values).
int ezFlowIdValue(const QJsonValue& value);

// True when the trimmed path ends in ".flow" in any letter case.
bool isEzFlowPath(const QString& path);

// The JSON of a scene file with its root checked to be an object. The path only names the
// file in the parse error.
bool parseEzFlowDocument(const QByteArray& bytes, const QString& path, QJsonObject& root,
    EzFlowMessages& messages);
// The same for a file on disk ("EzFlow file was not found." when it is missing).
bool readEzFlowDocument(const QString& path, QJsonObject& root, EzFlowMessages& messages);

// Reads the nodes and connections of a root object. False, with an error, when "nodes" or
// "connections" is not an array; elements that are not usable are skipped with a warning,
// connections without both ends silently.
bool readEzFlowScene(const QJsonObject& root, EzFlowScene& scene, EzFlowMessages& messages);

// The node object: "id", "internal-data" with "model-name" set, "position" {"x", "y"}.
QJsonObject ezFlowNodeJson(int id, const QString& modelName, QJsonObject internalData, double x,
    double y);
QJsonObject ezFlowConnectionJson(const EzFlowConnection& connection);
// The root of a scene file: "nodes" and "connections", nothing else.
QJsonObject ezFlowSceneJson(const EzFlowScene& scene);

// The file text: indented by four spaces a level, keys in ascending order.
QByteArray ezFlowDocumentBytes(const QJsonObject& root);
// Writes the file in one step (the old one stays whole until the new one is complete).
// opened tells a file that could not be opened from one whose write or commit failed.
bool saveEzFlowDocument(const QString& path, const QJsonObject& root, QString* error = nullptr,
    bool* opened = nullptr);

} // namespace brantel::automation
