#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace brantel::automation {

// One input or output port: of a definition's inputs, or of a built-in action.
struct AutomationPortSpec {
    QString name;
    QString type;
    bool required = true;
    QString description;

    QJsonObject toDefinitionJson() const;
};

struct AutomationNode {
    QString id;
    QString type;
    QString title;
    QJsonObject config;

    QJsonObject toJson() const;
};

struct AutomationConnection {
    QString fromNode;
    QString fromPort;
    QString toNode;
    QString toPort;

    QJsonObject toJson() const;
};

struct AutomationPolicies {
    QString safety = QStringLiteral("guarded");
    bool network = false;
    bool requiresConfirmation = false;
    qint32 defaultTimeoutSec = 60;

    QJsonObject toJson() const;
};

struct AutomationOutputs {
    QString format = QStringLiteral("json");
    QJsonObject options;
};

// One automation definition in memory. Plain value; copies are independent.
struct AutomationDefinition {
    QString sourcePath;
    QString id;
    QString name;
    qint32 version = 1;
    QString authoringBackend = QStringLiteral("json");
    QString entry = QStringLiteral("main");
    QList<AutomationPortSpec> inputs;
    QList<AutomationNode> nodes;
    QList<AutomationConnection> connections;
    AutomationPolicies policies;
    AutomationOutputs outputs;
    // Root keys the reader does not know, written back unchanged.
    QJsonObject extraRootKeys;

    QJsonObject toJson() const;
};

enum AutomationValidationSeverity : qint32 { Info = 0, Warning = 1, Error = 2 };

struct AutomationValidationMessage {
    qint32 severity = Error;
    QString field;
    QString message;

    QJsonObject toJson() const;
};

// Messages are only appended, in the order the checks ran.
struct AutomationValidation {
    QList<AutomationValidationMessage> messages;

    void addError(const QString& field, const QString& message);
    void addWarning(const QString& field, const QString& message);
    bool isValid() const;
    QStringList errorTexts() const;
    QStringList warningTexts() const;
    QJsonObject toJson() const;
};

struct DiscoveredAutomationDefinition {
    QString path;
    bool valid = false;
    AutomationDefinition definition;
    AutomationValidation validation;

    QJsonObject toJson() const;
};

// "json", "ez", "ezflow", "ir".
QStringList knownAutomationBackends();

// Null for a blank text, else the trimmed text.
QJsonValue optionalJsonText(const QString& text);
// The member as a trimmed text; empty when it is missing or not a string.
QString trimmedJsonText(const QJsonObject& object, const char* key);

} // namespace brantel::automation
