/*
 * Turns a JSON definition file into an AutomationDefinition, gathering problems as validation
 * messages rather than stopping at the first bad field. Control runs from
 * loadAutomationDefinitionFile through readDefinitionDocument, which deals with the file and its
 * syntax, to parseAutomationDefinition, which applies defaults, hands list elements to the element
 * readers and then checks node ids against connections. One AutomationValidation is passed through
 * all these steps, and its state at the end decides the result. A definition with errors is still
 * filled in as far as it could be read.
 */
#include "AutomationIrReader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brantel::automation {

namespace {

// A missing key, null, a number and a blank string all come back as an empty text, so callers test
// only for empty to apply a default or report an error.
QString readText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString().trimmed() : QString();
}

// Matches a real JSON boolean only; "true" as a string or 1 does not count. The literal a caller
// compares with decides how a missing or mistyped value falls: `required` is tested against false
// and so stays on, `network` against true and so stays off.
bool isLiteral(const QJsonObject& object, const QString& key, bool literal) {
    const QJsonValue value = object.value(key);
    return value.isBool() && value.toBool() == literal;
}

// Compared case-sensitively, so "Guarded" draws a warning while "guarded" does not.
const QStringList& safetyLevels() {
    static const QStringList levels{QStringLiteral("read-only"), QStringLiteral("safe-write"),
                                    QStringLiteral("guarded"), QStringLiteral("destructive"),
                                    QStringLiteral("external")};
    return levels;
}

// A missing key leaves the list empty without a message, but a key that is present with null is an
// error, as null is not an array. The reader reports its own problems under the field name built
// here; its result only decides whether the record is kept.
template <typename Record, typename Reader>
void readArray(const QJsonObject& root, const QString& key, QList<Record>& list, AutomationValidation& validation,
               Reader reader) {
    if (!root.contains(key))
        return;
    const QJsonValue value = root.value(key);
    if (!value.isArray()) {
        validation.addError(key, QStringLiteral("`%1` must be an array when present.").arg(key));
        return;
    }
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        Record record;
        // The field uses the index in the JSON array, not in the list. When the second of three
        // nodes is rejected, the third lands at list index 1 but is still reported as `nodes[2]`.
        if (reader(array.at(i), record, validation, QStringLiteral("%1[%2]").arg(key).arg(i)))
            list.append(record);
    }
}

} // namespace

// Writes `out` only on success, so a caller's preset value survives a refusal. 3 and 3.0 give 3;
// 3.5, "3" and 2147483648 are refused.
bool wholeInt32(const QJsonValue& value, qint32& out) {
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The range has to be checked before the cast, because converting a double outside the target
    // range to an integer is undefined in C++. Both limits are exact as doubles, so the comparison
    // loses nothing.
    if (!std::isfinite(number) || std::floor(number) != number ||
        number < double(std::numeric_limits<qint32>::min()) || number > double(std::numeric_limits<qint32>::max()))
        return false;
    out = qint32(number);
    return true;
}

// Each failure adds one error and returns false with `root` untouched, since it is assigned only
// at the very end. The two message arguments let the caller word the missing-file and wrong-root
// cases for its own kind of document.
bool readDefinitionDocument(const QString& path, const QString& missingMessage, const QString& rootMessage,
                            QJsonObject& root, AutomationValidation& validation) {
    const QFileInfo info(path);
    if (!info.exists()) {
        validation.addError(QStringLiteral("file"), missingMessage);
        return false;
    }
    // The limit is inclusive: a file of exactly 16 MiB passes. Folders skip this test and are
    // refused at the open step below.
    if (info.isFile() && info.size() > maxAutomationDefinitionFileBytes) {
        validation.addError(QStringLiteral("file"),
                            QStringLiteral("Definition file `%1` is larger than 16 MiB.").arg(path));
        return false;
    }
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        validation.addError(QStringLiteral("file"), QStringLiteral("Unable to open `%1` for reading.").arg(path));
        return false;
    }
    // The first read is sized from the file's length, so a small file costs no buffer of the
    // limit's size; a file that grew past the limit after the size check is cut just beyond it
    // and fails to parse.
    constexpr qint64 cap = maxAutomationDefinitionFileBytes + 1;
    QByteArray bytes;
    // For a 10-byte file the first read asks for 11 bytes and gets 10, and the next one returns
    // nothing and ends the loop. A file that reports size 0 yet has content is read too: 1 byte
    // first, then steps of 64 KiB. The inner std::min keeps the total from passing `cap`.
    for (qint64 want = std::min(info.size(), maxAutomationDefinitionFileBytes) + 1; bytes.size() < cap;
         want = 64 * 1024) {
        const QByteArray chunk = file.read(std::min(want, cap - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        // The offset counts bytes as read: QIODevice::Text turns CRLF into LF, so in a CRLF file
        // it is smaller than the position on disk. Passing all three texts in one arg() call keeps
        // a "%2" inside a path from being taken for a placeholder.
        validation.addError(QStringLiteral("json"), QStringLiteral("JSON parse error in `%1`: %2 at offset %3.")
                                                        .arg(path, error.errorString(), QString::number(error.offset)));
        return false;
    }
    // Valid JSON may also have an array at its root, so passing the parser is not enough.
    if (!document.isObject()) {
        validation.addError(QStringLiteral("json"), rootMessage);
        return false;
    }
    root = document.object();
    return true;
}

// False means either a file problem or a validation error; in the second case the definition has
// been replaced and filled, in the first it has not been touched.
bool loadAutomationDefinitionFile(const QString& path, AutomationDefinition& definition,
                                  AutomationValidation& validation) {
    QJsonObject root;
    if (!readDefinitionDocument(path, QStringLiteral("Definition file was not found."),
                                QStringLiteral("Automation definition root must be a JSON object."), root, validation))
        return false;
    const bool ok = parseAutomationDefinition(root, definition, validation);
    // Must follow the parse, which begins by resetting the whole definition and would wipe the
    // path. It is set for an invalid definition as well.
    definition.sourcePath = QFileInfo(path).absoluteFilePath();
    return ok;
}

// Works in three stages: single fields with their defaults, then the lists and nested objects,
// then the checks across nodes and connections, which need the finished lists.
bool parseAutomationDefinition(const QJsonObject& root, AutomationDefinition& definition,
                               AutomationValidation& validation) {
    definition = AutomationDefinition();
    definition.id = readText(root, QStringLiteral("id"));
    definition.name = readText(root, QStringLiteral("name"));
    if (root.contains(QStringLiteral("version"))) {
        qint32 version = 1;
        // A version that is not a whole number, such as "2" or 1.5, becomes 1 without a message. A
        // whole number below 1, such as 0, gets through here, is reported as an error below and is
        // then replaced by 1.
        definition.version = wholeInt32(root.value(QStringLiteral("version")), version) ? version : 1;
    }
    // These two assignments overwrite the struct's defaults with an empty text when the key is
    // missing, which is why the defaults are put back further down.
    definition.authoringBackend = readText(root, QStringLiteral("authoring_backend"));
    definition.entry = readText(root, QStringLiteral("entry"));

    if (definition.id.isEmpty())
        validation.addError(QStringLiteral("id"), QStringLiteral("Automation definitions require a non-empty `id`."));
    if (definition.name.isEmpty())
        validation.addError(QStringLiteral("name"),
                            QStringLiteral("Automation definitions require a non-empty `name`."));
    if (definition.version < 1) {
        validation.addError(QStringLiteral("version"), QStringLiteral("Version must be greater than zero."));
        definition.version = 1;
    }
    // The default goes in before the backend check, so a definition that names no backend gets no
    // warning.
    if (definition.authoringBackend.isEmpty())
        definition.authoringBackend = QStringLiteral("json");
    if (!knownAutomationBackends().contains(definition.authoringBackend))
        validation.addWarning(QStringLiteral("authoring_backend"),
                              QStringLiteral("Unrecognized backend `%1`; keeping it as-is.").arg(definition.authoringBackend));
    if (definition.entry.isEmpty())
        definition.entry = QStringLiteral("main");

    readArray(root, QStringLiteral("inputs"), definition.inputs, validation, parseAutomationPortSpec);
    readArray(root, QStringLiteral("nodes"), definition.nodes, validation, parseAutomationNode);
    readArray(root, QStringLiteral("connections"), definition.connections, validation, parseAutomationConnection);
    // toObject() turns a missing or non-object value into an empty object, so both cases give
    // plain default policies and no message. The outputs below work the same way.
    definition.policies = parseAutomationPolicies(root.value(QStringLiteral("policies")).toObject(), validation);
    definition.outputs = parseAutomationOutputs(root.value(QStringLiteral("outputs")).toObject());

    // Starts from the full root and takes out the keys read above. A root key that gains a field
    // of its own belongs in this list too, or its raw value stays among the unknown keys.
    definition.extraRootKeys = root;
    for (const char* key : {"id", "name", "version", "authoring_backend", "entry", "inputs", "nodes", "connections",
                            "policies", "outputs"})
        definition.extraRootKeys.remove(QLatin1String(key));

    if (definition.nodes.isEmpty())
        validation.addWarning(QStringLiteral("nodes"), QStringLiteral("The workflow has no nodes yet."));
    // Each repeat is reported once: three nodes with the id "a" give two errors. Rejected nodes
    // are not in the list and so do not count.
    QSet<QString> ids;
    for (const AutomationNode& node : definition.nodes) {
        if (ids.contains(node.id))
            validation.addError(QStringLiteral("nodes"), QStringLiteral("Duplicate node id `%1`.").arg(node.id));
        ids.insert(node.id);
    }
    // With no accepted node every connection would fail at both ends, so the check is skipped.
    // Otherwise a connection to a rejected node is reported here, in addition to the error for the
    // node itself.
    if (!ids.isEmpty()) {
        for (const AutomationConnection& connection : definition.connections) {
            if (!ids.contains(connection.fromNode))
                validation.addError(QStringLiteral("connections"),
                                    QStringLiteral("Source node `%1` was not found in `nodes`.").arg(connection.fromNode));
            if (!ids.contains(connection.toNode))
                validation.addError(QStringLiteral("connections"),
                                    QStringLiteral("Target node `%1` was not found in `nodes`.").arg(connection.toNode));
        }
    }
    return validation.isValid();
}

// Accepts a short and a long form. The string "file" gives a port of that name with the struct
// defaults: required, with no type or description.
bool parseAutomationPortSpec(const QJsonValue& value, AutomationPortSpec& port, AutomationValidation& validation,
                             const QString& field) {
    port = AutomationPortSpec();
    if (value.isString()) {
        port.name = value.toString().trimmed();
        return !port.name.isEmpty();
    }
    if (!value.isObject()) {
        validation.addError(field, QStringLiteral("Expected a string or object."));
        return false;
    }
    const QJsonObject object = value.toObject();
    port.name = readText(object, QStringLiteral("name"));
    port.type = readText(object, QStringLiteral("type"));
    // Only a literal false makes the port optional; a missing key, 0 or "false" leaves it
    // required.
    port.required = !isLiteral(object, QStringLiteral("required"), false);
    port.description = readText(object, QStringLiteral("description"));
    if (port.name.isEmpty()) {
        validation.addError(field, QStringLiteral("Input ports require a non-empty `name`."));
        return false;
    }
    return true;
}

// A missing id and a missing type are both reported in one pass, and either one keeps the node out
// of the list. A `config` that is not an object is read as an empty one.
bool parseAutomationNode(const QJsonValue& value, AutomationNode& node, AutomationValidation& validation,
                         const QString& field) {
    node = AutomationNode();
    if (!value.isObject()) {
        validation.addError(field, QStringLiteral("Nodes must be objects."));
        return false;
    }
    const QJsonObject object = value.toObject();
    node.id = readText(object, QStringLiteral("id"));
    node.type = readText(object, QStringLiteral("type"));
    node.title = readText(object, QStringLiteral("title"));
    node.config = object.value(QStringLiteral("config")).toObject();
    if (node.id.isEmpty())
        validation.addError(field, QStringLiteral("Nodes require a non-empty `id`."));
    if (node.type.isEmpty())
        validation.addError(field, QStringLiteral("Nodes require a non-empty `type`."));
    return !node.id.isEmpty() && !node.type.isEmpty();
}

// Each end may be nested, as in `"from": {"node": "a", "port": "out"}`, or flat, as in
// `"from_node": "a"`. The ends are decided separately, so one connection may mix the forms.
bool parseAutomationConnection(const QJsonValue& value, AutomationConnection& connection,
                               AutomationValidation& validation, const QString& field) {
    connection = AutomationConnection();
    if (!value.isObject()) {
        validation.addError(field, QStringLiteral("Connections must be objects."));
        return false;
    }
    const QJsonObject object = value.toObject();
    const auto readEnd = [&object](const char* nested, const char* flatNode, const char* flatPort, QString& node,
                                   QString& port) {
        const QJsonValue end = object.value(QLatin1String(nested));
        // A nested object wins outright: if it lacks `node`, the flat keys are not tried and the
        // end stays empty.
        if (end.isObject()) {
            node = readText(end.toObject(), QStringLiteral("node"));
            port = readText(end.toObject(), QStringLiteral("port"));
        } else {
            node = readText(object, QLatin1String(flatNode));
            port = readText(object, QLatin1String(flatPort));
        }
    };
    readEnd("from", "from_node", "from_port", connection.fromNode, connection.fromPort);
    readEnd("to", "to_node", "to_port", connection.toNode, connection.toPort);
    // Only the node ids are required; an empty port is accepted and kept.
    if (connection.fromNode.isEmpty() || connection.toNode.isEmpty()) {
        validation.addError(field, QStringLiteral("Connections require both source and target node ids."));
        return false;
    }
    return true;
}

// Adds warnings but no errors, so odd policies do not make a definition invalid.
AutomationPolicies parseAutomationPolicies(const QJsonObject& object, AutomationValidation& validation) {
    AutomationPolicies policies;
    policies.safety = readText(object, QStringLiteral("safety"));
    if (policies.safety.isEmpty())
        policies.safety = QStringLiteral("guarded");
    policies.network = isLiteral(object, QStringLiteral("network"), true);
    policies.requiresConfirmation = isLiteral(object, QStringLiteral("requires_confirmation"), true);
    if (object.contains(QStringLiteral("default_timeout_sec"))) {
        qint32 timeout = 60;
        // A timeout that is not a whole number, such as "30", becomes 60 silently, while 0 or -5
        // passes this line and is replaced by 60 with a warning below.
        policies.defaultTimeoutSec = wholeInt32(object.value(QStringLiteral("default_timeout_sec")), timeout) ? timeout : 60;
    }
    if (!safetyLevels().contains(policies.safety))
        validation.addWarning(QStringLiteral("policies.safety"),
                              QStringLiteral("Unrecognized safety value `%1`; keeping it as-is.").arg(policies.safety));
    if (policies.defaultTimeoutSec < 1) {
        validation.addWarning(QStringLiteral("policies.default_timeout_sec"),
                              QStringLiteral("Timeout should be positive; using 60 seconds."));
        policies.defaultTimeoutSec = 60;
    }
    return policies;
}

AutomationOutputs parseAutomationOutputs(const QJsonObject& object) {
    AutomationOutputs outputs;
    outputs.format = readText(object, QStringLiteral("format"));
    if (outputs.format.isEmpty())
        outputs.format = QStringLiteral("json");
    // Everything except `format` is kept as options, so settings unknown to this reader survive a
    // rewrite. `format` is taken out because it has its own field, which the writer puts back.
    outputs.options = object;
    outputs.options.remove(QStringLiteral("format"));
    return outputs;
}

} // namespace brantel::automation
