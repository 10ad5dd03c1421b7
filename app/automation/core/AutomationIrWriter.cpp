/*
 * Renders definitions and validation results as JSON and as plain-text reports.
 * AutomationDefinition::toJson lays the known fields over the preserved unknown root keys and asks
 * each nested part for its own JSON, using the key names the reader accepts, so its output can be
 * loaded again. The text reports collect lines in a list and join them at the end. Nothing here
 * changes the values it is given.
 */
#include "AutomationIrWriter.h"

#include <QJsonArray>

#include "AutomationCatalog.h"

namespace brantel::automation {

namespace {

// A blank port is written as null, which the reader turns back into an empty text, so the value
// survives a round trip.
QJsonObject endJson(const QString& node, const QString& port) {
    QJsonObject end;
    end.insert(QStringLiteral("node"), node);
    end.insert(QStringLiteral("port"), optionalJsonText(port));
    return end;
}

} // namespace

// Produces the long object form even for a port that was read from a bare string: "file" becomes
// an object with that name, `required` true, and null for type and description.
QJsonObject AutomationPortSpec::toDefinitionJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("type"), optionalJsonText(type));
    object.insert(QStringLiteral("required"), required);
    object.insert(QStringLiteral("description"), optionalJsonText(description));
    return object;
}

QJsonObject AutomationNode::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("type"), type);
    object.insert(QStringLiteral("title"), optionalJsonText(title));
    object.insert(QStringLiteral("config"), config);
    return object;
}

// Uses the nested form for both ends, also for connections that were read from the flat keys.
QJsonObject AutomationConnection::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("from"), endJson(fromNode, fromPort));
    object.insert(QStringLiteral("to"), endJson(toNode, toPort));
    return object;
}

// Values equal to the defaults are written too. A definition loaded without `policies` is
// therefore saved with "guarded", false, false and 60 spelled out.
QJsonObject AutomationPolicies::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("safety"), safety);
    object.insert(QStringLiteral("network"), network);
    object.insert(QStringLiteral("requires_confirmation"), requiresConfirmation);
    object.insert(QStringLiteral("default_timeout_sec"), defaultTimeoutSec);
    return object;
}

QJsonObject AutomationDefinition::toJson() const {
    // The unknown keys go in first, so a known field replaces an unknown key of the same name.
    // `sourcePath` is not written, as it tells where the definition was loaded from and is no part
    // of its content.
    QJsonObject object = extraRootKeys;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("version"), version);
    object.insert(QStringLiteral("authoring_backend"), authoringBackend);
    object.insert(QStringLiteral("entry"), entry);
    // The three lists are inserted even when empty, as [], and keep the order they have in memory.
    QJsonArray inputArray;
    for (const AutomationPortSpec& port : inputs)
        inputArray.append(port.toDefinitionJson());
    object.insert(QStringLiteral("inputs"), inputArray);
    QJsonArray nodeArray;
    for (const AutomationNode& node : nodes)
        nodeArray.append(node.toJson());
    object.insert(QStringLiteral("nodes"), nodeArray);
    QJsonArray connectionArray;
    for (const AutomationConnection& connection : connections)
        connectionArray.append(connection.toJson());
    object.insert(QStringLiteral("connections"), connectionArray);
    object.insert(QStringLiteral("policies"), policies.toJson());
    // Reverses parseAutomationOutputs: the format is added last, so it prevails over a `format`
    // among the options. Options with `pretty` true and the format "json" give one object holding
    // both keys.
    QJsonObject outputObject = outputs.options;
    outputObject.insert(QStringLiteral("format"), outputs.format);
    object.insert(QStringLiteral("outputs"), outputObject);
    return object;
}

// Takes a plain number because the severity is stored as qint32; Error and any number outside the
// enum share the default branch.
QString automationSeverityName(qint32 severity) {
    switch (severity) {
    case Info:
        return QStringLiteral("info");
    case Warning:
        return QStringLiteral("warning");
    default:
        return QStringLiteral("error");
    }
}

QJsonObject AutomationValidationMessage::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("severity"), automationSeverityName(severity));
    object.insert(QStringLiteral("field"), optionalJsonText(field));
    object.insert(QStringLiteral("message"), message);
    return object;
}

QJsonObject AutomationValidation::toJson() const {
    QJsonArray messageArray;
    // Indexed by the severity value itself, so Info, Warning and Error must stay 0, 1 and 2. Two
    // warnings and one error give {0, 2, 1}, hence `ok` false and a `warning_count` of 2.
    int counts[3] = {0, 0, 0};
    for (const AutomationValidationMessage& message : messages) {
        messageArray.append(message.toJson());
        // Keeps the index inside the array, since severity is a free integer. A new severity needs
        // both a larger array and a wider bound here.
        if (message.severity >= Info && message.severity <= Error)
            ++counts[message.severity];
    }
    QJsonObject object;
    object.insert(QStringLiteral("ok"), counts[Error] == 0);
    object.insert(QStringLiteral("messages"), messageArray);
    // The text lists repeat what `messages` holds, so a reader that wants only the wording need
    // not filter by severity.
    object.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warningTexts()));
    object.insert(QStringLiteral("errors"), QJsonArray::fromStringList(errorTexts()));
    object.insert(QStringLiteral("warning_count"), counts[Warning]);
    object.insert(QStringLiteral("error_count"), counts[Error]);
    object.insert(QStringLiteral("info_count"), counts[Info]);
    return object;
}

// Labels are padded to one width so the colons line up; a new label should keep to it.
QString automationDefinitionText(const AutomationDefinition& definition) {
    QStringList lines{
        QStringLiteral("Automation Definition"),
        QStringLiteral("====================="),
        QStringLiteral("Id      : %1").arg(textOrDash(definition.id)),
        QStringLiteral("Name    : %1").arg(textOrDash(definition.name)),
        QStringLiteral("Version : %1").arg(definition.version),
        QStringLiteral("Backend : %1").arg(textOrDash(definition.authoringBackend)),
        QStringLiteral("Entry   : %1").arg(textOrDash(definition.entry)),
        QStringLiteral("Safety  : %1").arg(textOrDash(definition.policies.safety)),
        QStringLiteral("Network : %1").arg(yesNo(definition.policies.network)),
        QStringLiteral("Timeout : %1 sec").arg(definition.policies.defaultTimeoutSec),
        QStringLiteral("Inputs  : %1").arg(definition.inputs.size()),
        QStringLiteral("Nodes   : %1").arg(definition.nodes.size()),
        QStringLiteral("Links   : %1").arg(definition.connections.size()),
        QStringLiteral("Output  : %1").arg(textOrDash(definition.outputs.format)),
    };
    // A definition parsed straight from a JSON object has no path, so the line is dropped rather
    // than shown blank.
    if (!definition.sourcePath.trimmed().isEmpty())
        lines.append(QStringLiteral("Source  : %1").arg(definition.sourcePath));
    // join() puts newlines only between lines, so the report ends without one.
    return lines.join(QLatin1Char('\n'));
}

QString automationValidationText(const AutomationValidation& validation) {
    QStringList lines{
        QStringLiteral("Validation"),
        QStringLiteral("=========="),
        QStringLiteral("Result : %1").arg(validation.isValid() ? QStringLiteral("ok") : QStringLiteral("invalid")),
        QStringLiteral("Errors : %1").arg(validation.errorTexts().size()),
        QStringLiteral("Warnings : %1").arg(validation.warningTexts().size()),
    };
    // The blank line and the heading appear only when there is something to list.
    if (!validation.messages.isEmpty()) {
        lines.append(QString());
        lines.append(QStringLiteral("Messages:"));
        // Passing all three texts in one arg() call matters: with chained calls, a "%2" inside a
        // message could be replaced by a later argument. A message with the field `id` starts "-
        // [error] id: "; without a field the prefix and its colon are left out.
        for (const AutomationValidationMessage& message : validation.messages)
            lines.append(QStringLiteral("- [%1] %2%3")
                             .arg(automationSeverityName(message.severity),
                                  message.field.isEmpty() ? QString() : message.field + QStringLiteral(": "),
                                  message.message));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace brantel::automation
