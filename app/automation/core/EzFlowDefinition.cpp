/*
 * Converts automation definitions to EzFlow scenes and back, and derives the ids, names and file
 * paths both directions use. Export numbers the nodes, stores each action's config as JSON text
 * and adds the links to Start and End. Import reads the scene, collects the action nodes and the
 * connections between them, fills blank fields with defaults and then sends the result as JSON
 * through the definition parser, so that an imported definition meets the parser's checks. Both
 * directions report through a validation object that the caller passes in, and errors it already
 * holds stop a file write or an import.
 */
#include "EzFlowDefinition.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

#include <algorithm>

#include "AutomationCatalog.h"
#include "AutomationIrReader.h"
#include "AutomationRunStore.h"
#include "EzFlowFile.h"

namespace brantel::automation {

namespace {

const QString automationSuffix = QStringLiteral(".automation");

// The complete base name with a trailing ".automation" (any case) cut, untrimmed.
QString baseWithoutAutomation(const QString& path) {
    // Only the last suffix goes with completeBaseName, so "nightly.automation.flow" gives
    // "nightly.automation" and the cut below leaves "nightly".
    QString base = QFileInfo(path).completeBaseName();
    if (base.endsWith(automationSuffix, Qt::CaseInsensitive))
        base.chop(int(automationSuffix.size()));
    return base;
}

// A missing key and a value that is not a string both give an empty text, which lets the importer
// treat them alike and put its default in.
QString trimmedText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString().trimmed() : QString();
}

// Keeps the severity, because an error added here makes the whole import fail while a warning is
// only reported.
void addSceneMessages(const EzFlowMessages& messages, AutomationValidation& validation) {
    for (const EzFlowMessage& message : messages) {
        if (message.severity == EzFlowMessage::Error)
            validation.addError(message.field, message.text);
        else
            validation.addWarning(message.field, message.text);
    }
}

} // namespace

// Scene ids are dense: 0 is the definition node, 1 is Start, the exported actions follow from 2
// and End takes the next one. With three actions they get ids 2, 3 and 4 at x -120, 140 and 400,
// and End gets id 5 at x 660. Only warnings are added here; what cannot be exported is left out
// and the rest goes on.
QJsonObject exportAutomationIrToEzFlow(const AutomationDefinition& definition, AutomationValidation& validation) {
    QJsonArray nodes;
    QJsonArray connections;

    QJsonObject definitionData;
    definitionData.insert(QStringLiteral("definition_id"), definition.id);
    definitionData.insert(QStringLiteral("definition_name"), definition.name);
    definitionData.insert(QStringLiteral("entry"), definition.entry);
    definitionData.insert(QStringLiteral("safety"), definition.policies.safety);
    definitionData.insert(QStringLiteral("network"), definition.policies.network);
    definitionData.insert(QStringLiteral("requires_confirmation"), definition.policies.requiresConfirmation);
    definitionData.insert(QStringLiteral("default_timeout_sec"), definition.policies.defaultTimeoutSec);
    definitionData.insert(QStringLiteral("output_format"), definition.outputs.format);
    definitionData.insert(QStringLiteral("source_path"), definition.sourcePath);
    nodes.append(ezFlowNodeJson(0, QStringLiteral("AutomationDefinition"), definitionData, -620, -220));
    nodes.append(ezFlowNodeJson(1, QStringLiteral("Start"), QJsonObject(), -420, 0));

    // IR id -> scene id; a later node with the same id takes the record over.
    QMap<QString, int> sceneIds;
    int exported = 0;
    for (const AutomationNode& node : definition.nodes) {
        // Skipping happens before the scene id is taken, so a node left out makes no gap in the
        // ids or in the layout.
        if (node.id.trimmed().isEmpty()) {
            validation.addWarning(QStringLiteral("nodes"),
                                  QStringLiteral("Skipped a node with an empty id during EzFlow export."));
            continue;
        }
        const int sceneId = 2 + exported;
        sceneIds.insert(node.id, sceneId);
        // Null for a type the catalog does not know. The node is exported all the same, with empty
        // summary and safety texts, and its type is kept in action_id.
        const AutomationActionSpec* action = findAutomationAction(node.type);
        QJsonObject data;
        data.insert(QStringLiteral("automation_node_id"), node.id);
        data.insert(QStringLiteral("action_id"), node.type);
        data.insert(QStringLiteral("title"), node.title);
        data.insert(QStringLiteral("summary"), action ? action->summary : QString());
        data.insert(QStringLiteral("safety"), action ? automationSafetyName(action->safety) : QString());
        // The config travels as compact JSON text inside the node, not as a nested object;
        // parseConfigJsonText turns it back on import.
        data.insert(QStringLiteral("config_json"),
                    QString::fromUtf8(QJsonDocument(node.config).toJson(QJsonDocument::Compact)));
        nodes.append(ezFlowNodeJson(sceneId, QStringLiteral("AutomationAction"), data, 260.0 * exported - 120, 0));
        ++exported;
    }
    const int endId = 2 + exported;
    // The lower bound of 1 puts End at x 140 when there are no actions, where the first action's
    // own place would be x -120.
    nodes.append(ezFlowNodeJson(endId, QStringLiteral("End"), QJsonObject(), 260.0 * std::max(exported, 1) - 120, 0));

    QMap<QString, bool> hasIncoming;
    QMap<QString, bool> hasOutgoing;
    for (const AutomationConnection& connection : definition.connections) {
        // The ids are compared exactly as they were stored, without trimming, so an endpoint must
        // be spelled just like its node's id.
        const auto from = sceneIds.constFind(connection.fromNode);
        const auto to = sceneIds.constFind(connection.toNode);
        if (from == sceneIds.constEnd() || to == sceneIds.constEnd()) {
            validation.addWarning(QStringLiteral("connections"),
                                  QStringLiteral("Skipped a connection `%1 -> %2` during EzFlow export because one "
                                                 "endpoint was not exported.")
                                      .arg(connection.fromNode, connection.toNode));
            continue;
        }
        connections.append(ezFlowConnectionJson({from.value(), 0, to.value(), 0}));
        // Marked only once both endpoints are known. A skipped connection therefore does not
        // count, and the node it left open is still joined to Start or End below.
        hasOutgoing.insert(connection.fromNode, true);
        hasIncoming.insert(connection.toNode, true);
    }
    if (exported == 0) {
        // A scene without actions still gets a path from Start to End.
        connections.append(ezFlowConnectionJson({1, 0, endId, 0}));
    } else {
        // QMap keeps its keys in ordinal order of the characters.
        for (auto it = sceneIds.constBegin(); it != sceneIds.constEnd(); ++it) {
            // A missing key reads as false. With nodes A, B and C and one connection A -> B, Start
            // is joined to A and C, and End to B and C.
            if (!hasIncoming.value(it.key()))
                connections.append(ezFlowConnectionJson({1, 0, it.value(), 0}));
            if (!hasOutgoing.value(it.key()))
                connections.append(ezFlowConnectionJson({it.value(), 0, endId, 0}));
        }
    }

    QJsonObject root;
    root.insert(QStringLiteral("nodes"), nodes);
    root.insert(QStringLiteral("connections"), connections);
    return root;
}

bool writeEzFlowFile(const AutomationDefinition& definition, const QString& path, AutomationValidation& validation) {
    const QJsonObject root = exportAutomationIrToEzFlow(definition, validation);
    // The export adds warnings only, so an error found here was in validation before the call.
    if (!validation.isValid())
        return false;
    // The result is not looked at: when the folder cannot be made, the writer cannot create its
    // temporary file there and the failure is reported below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    bool opened = false;
    if (saveEzFlowDocument(path, root, &error, &opened))
        return true;
    // opened separates a target that could not be opened at all from a write that broke off later;
    // only the second message carries the writer's reason.
    if (!opened)
        validation.addError(QStringLiteral("file"), QStringLiteral("Unable to open `%1` for writing.").arg(path));
    else
        validation.addError(QStringLiteral("file"), QStringLiteral("Unable to write `%1`: %2.").arg(path, error));
    return false;
}

bool loadEzFlowDefinition(const QString& path, AutomationDefinition& definition, AutomationValidation& validation) {
    QJsonObject root;
    if (!readDefinitionDocument(path, QStringLiteral("EzFlow file was not found."),
                                QStringLiteral("EzFlow document root must be a JSON object."), root, validation))
        return false;
    // The absolute path becomes the definition's source path, and its file name supplies the id
    // when the scene holds none.
    return importEzFlowToAutomationIr(root, definition, validation, QFileInfo(path).absoluteFilePath());
}

bool importEzFlowToAutomationIr(const QJsonObject& root, AutomationDefinition& definition,
                                AutomationValidation& validation, const QString& sourcePath) {
    // Starts from a fresh definition, so nothing of an earlier one remains; this also holds when
    // the import fails further down.
    definition = AutomationDefinition();
    definition.authoringBackend = QStringLiteral("ezflow");
    definition.sourcePath = sourcePath;

    EzFlowScene scene;
    EzFlowMessages sceneMessages;
    const bool readable = readEzFlowScene(root, scene, sceneMessages);
    // The scene reader reports nodes and connections in one go; the connections' warnings
    // follow the node conversion's own, as the connections are read after the nodes.
    EzFlowMessages connectionMessages;
    EzFlowMessages nodeMessages;
    // The bracket in the prefix matters. The error for a missing `connections` array has the plain
    // field "connections", so it lands in nodeMessages and is reported when the scene is
    // unreadable.
    for (const EzFlowMessage& message : sceneMessages)
        (message.field.startsWith(QStringLiteral("connections[")) ? connectionMessages : nodeMessages).append(message);
    if (!readable) {
        addSceneMessages(nodeMessages, validation);
        return false;
    }
    // A readable scene brings warnings only, so what stops the import here is an error that
    // validation held on entry.
    if (!validation.isValid())
        return false;
    addSceneMessages(nodeMessages, validation);

    int definitionNodes = 0;
    for (const EzFlowNode& node : scene.nodes) {
        // The counter moves only for definition nodes, since the model test comes first. The first
        // one in array order is used, whatever its id; later ones are just counted for the
        // warning.
        if (!node.isModel(QStringLiteral("AutomationDefinition")) || ++definitionNodes > 1)
            continue;
        const QJsonObject& data = node.internalData;
        definition.id = trimmedText(data, QStringLiteral("definition_id"));
        definition.name = trimmedText(data, QStringLiteral("definition_name"));
        definition.entry = trimmedText(data, QStringLiteral("entry"));
        definition.policies.safety = trimmedText(data, QStringLiteral("safety"));
        definition.outputs.format = trimmedText(data, QStringLiteral("output_format"));
        definition.policies.network = data.value(QStringLiteral("network")).toBool(false);
        definition.policies.requiresConfirmation = data.value(QStringLiteral("requires_confirmation")).toBool(false);
        qint32 timeout = 60;
        // A value that wholeInt32 refuses becomes 60. A number it accepts but that is below 1 is
        // replaced further down.
        definition.policies.defaultTimeoutSec =
            wholeInt32(data.value(QStringLiteral("default_timeout_sec")), timeout) ? timeout : 60;
    }
    if (definitionNodes > 1)
        validation.addWarning(QStringLiteral("nodes"),
                              QStringLiteral("Multiple AutomationDefinition nodes were found; only the first one was "
                                             "imported."));
    // The id must be settled before the name, which is derived from it. For
    // "nightly_build.automation.flow" with both blank, the id becomes "nightly_build" and the name
    // "nightly build".
    if (definition.id.trimmed().isEmpty())
        definition.id = automationIdFromPath(sourcePath);
    if (definition.name.trimmed().isEmpty())
        definition.name = automationNameFromId(definition.id);
    if (definition.entry.trimmed().isEmpty())
        definition.entry = QStringLiteral("main");
    if (definition.policies.safety.trimmed().isEmpty())
        definition.policies.safety = QStringLiteral("guarded");
    if (definition.policies.defaultTimeoutSec < 1)
        definition.policies.defaultTimeoutSec = 60;
    if (definition.outputs.format.trimmed().isEmpty())
        definition.outputs.format = QStringLiteral("json");

    // Walking the map puts the definition's nodes in ascending order of scene id, not in file
    // order. Of several nodes with one id only the last in the array remains.
    const QMap<int, EzFlowNode> byId = scene.nodesById();
    QMap<int, QString> irIds;
    for (auto it = byId.constBegin(); it != byId.constEnd(); ++it) {
        const EzFlowNode& node = it.value();
        // The number is the scene id here, while the scene reader's own messages give the position
        // in the array under the same form.
        const QString field = QStringLiteral("nodes[%1]").arg(it.key());
        if (node.isModel(QStringLiteral("AutomationAction"))) {
            AutomationNode irNode;
            irNode.id = trimmedText(node.internalData, QStringLiteral("automation_node_id"));
            // An action without an id of its own is named after its scene id, so scene node 4
            // becomes "node_4".
            if (irNode.id.isEmpty())
                irNode.id = QStringLiteral("node_%1").arg(it.key());
            irNode.type = trimmedText(node.internalData, QStringLiteral("action_id"));
            irNode.title = trimmedText(node.internalData, QStringLiteral("title"));
            irNode.config = parseConfigJsonText(node.internalData.value(QStringLiteral("config_json")).toString(),
                                                validation, field + QStringLiteral(".config_json"));
            // The error does not end the loop: the node is kept, and problems in later nodes are
            // reported in the same run.
            if (irNode.type.isEmpty())
                validation.addError(field + QStringLiteral(".action_id"),
                                    QStringLiteral("AutomationAction nodes require a non-empty action id."));
            definition.nodes.append(irNode);
            // Only action nodes are recorded, and this decides below which connections survive.
            irIds.insert(it.key(), irNode.id);
            continue;
        }
        // These models are part of the scene's frame and carry no action, so they are passed over
        // without a warning.
        static const QStringList markers = {QStringLiteral("AutomationDefinition"), QStringLiteral("Start"),
                                            QStringLiteral("End"), QStringLiteral("Exit"), QStringLiteral("Flow")};
        if (markers.contains(node.modelName, Qt::CaseInsensitive))
            continue;
        validation.addWarning(field, QStringLiteral("Unsupported EzFlow model `%1` was ignored during Automation IR "
                                                    "import.")
                                         .arg(node.modelName.isEmpty() ? QStringLiteral("<unnamed>") : node.modelName));
    }

    addSceneMessages(connectionMessages, validation);
    for (const EzFlowConnection& connection : scene.connections) {
        const auto from = irIds.constFind(connection.outNodeId);
        const auto to = irIds.constFind(connection.inNodeId);
        // Links that touch Start, End or an ignored node have no entry on one side and drop out
        // quietly. The export builds the Start and End links anew from the open ends, so they need
        // no place in the definition.
        if (from == irIds.constEnd() || to == irIds.constEnd())
            continue;
        // The scene's port indices are not carried over; both ends get the port name "flow".
        definition.connections.append({from.value(), QStringLiteral("flow"), to.value(), QStringLiteral("flow")});
    }

    // The collected definition goes out as JSON and back in through the parser, so that a scene is
    // checked by the same code as a definition document.
    QJsonObject ir = definition.toJson();
    ir.insert(QStringLiteral("authoring_backend"), QStringLiteral("ezflow"));
    const bool ok = parseAutomationDefinition(ir, definition, validation);
    // Set after the parse, which writes into the same definition, so that the source path is the
    // caller's whatever the parser left there.
    definition.sourcePath = sourcePath;
    return ok;
}

// Blank text is a normal empty config and gives no warning. Text such as "[1]" is valid JSON but
// no object, so it gives an empty config with a warning; a bad config does not by itself make the
// import fail.
QJsonObject parseConfigJsonText(const QString& text, AutomationValidation& validation, const QString& field) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QJsonObject();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        // The offset counts bytes of the trimmed text in UTF-8, so blanks before the JSON are not
        // included.
        validation.addWarning(field, QStringLiteral("Config JSON could not be parsed: %1 at offset %2.")
                                         .arg(error.errorString())
                                         .arg(error.offset));
        return QJsonObject();
    }
    if (!document.isObject()) {
        validation.addWarning(field, QStringLiteral("Config JSON must resolve to an object."));
        return QJsonObject();
    }
    return document.object();
}

// "My Flow.automation.flow" gives "My-Flow". Upper and lower case are kept.
QString automationIdFromPath(const QString& path) {
    QString base = QFileInfo(path).completeBaseName().trimmed();
    if (base.endsWith(automationSuffix, Qt::CaseInsensitive))
        base.chop(int(automationSuffix.size()));
    base = base.replace(QLatin1Char(' '), QLatin1Char('-')).trimmed();
    return base.isEmpty() ? QStringLiteral("workflow") : base;
}

QString automationNameFromId(const QString& id) {
    QString name = id.trimmed();
    name.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    // Trimmed again because the replacement can leave blanks at the ends: "-nightly-" becomes
    // "nightly", and "--" leaves nothing and becomes "Workflow".
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Workflow") : name;
}

// Unlike automationIdFromPath this keeps blanks within the name, as it names a file: "My
// Flow.automation.flow" gives "My Flow".
QString automationImportBaseName(const QString& path) {
    const QString base = baseWithoutAutomation(path).trimmed();
    return base.isEmpty() ? QStringLiteral("workflow") : base;
}

// The sources "nightly.json" and "nightly.automation.json" both lead to "nightly.automation.flow",
// because the suffix is cut before it is added and so cannot double.
QString defaultEzFlowExportPath(const AutomationDefinition& definition, const QString& sourcePath) {
    QString source = sourcePath.trimmed();
    if (source.isEmpty())
        source = definition.sourcePath.trimmed();
    if (source.isEmpty()) {
        const QString id = definition.id.trimmed();
        return cleanAutomationPath(QDir::current().absoluteFilePath((id.isEmpty() ? QStringLiteral("workflow") : id) +
                                                                    QStringLiteral(".automation.flow")));
    }
    QString base = baseWithoutAutomation(source);
    // A source named just ".automation.json" leaves an empty base, and automationIdFromPath then
    // supplies "workflow".
    if (base.trimmed().isEmpty())
        base = automationIdFromPath(source);
    return cleanAutomationPath(QFileInfo(source).absoluteDir().filePath(base + QStringLiteral(".automation.flow")));
}

// The path follows from the EzFlow path alone; the definition has no influence on it.
// "nightly.flow" gives "nightly.automation.json" in the same folder.
QString defaultAutomationImportPath(const QString& ezFlowPath, const AutomationDefinition&) {
    return cleanAutomationPath(QFileInfo(ezFlowPath).absoluteDir().filePath(automationImportBaseName(ezFlowPath) +
                                                                             QStringLiteral(".automation.json")));
}

} // namespace brantel::automation
