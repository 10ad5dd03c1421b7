#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "AutomationIr.h"

namespace brantel::automation {

enum AutomationSafetyLevel : qint32 { ReadOnly = 0, SafeWrite = 1, Guarded = 2, Destructive = 3, External = 4 };

// One built-in action: metadata only; running it lives with the runners.
struct AutomationActionSpec {
    QString id;
    QString family;
    QString summary;
    QString description;
    AutomationSafetyLevel safety = ReadOnly;
    bool network = false;
    bool repoScoped = false;
    QStringList tags;
    QList<AutomationPortSpec> inputs;
    QList<AutomationPortSpec> outputs;

    QJsonObject toJson() const;
};

// The ten built-in actions in their fixed order, built once on first use (thread-safe).
const QList<AutomationActionSpec>& automationActionCatalog();
// By id, trimmed and compared ignoring case; null when none (or blank).
const AutomationActionSpec* findAutomationAction(const QString& id);
// The level's text; any value outside the five gives "read-only".
QString automationSafetyName(qint32 safety);

QJsonArray automationActionCatalogJson();
QJsonObject actionPortSpecJson(const AutomationPortSpec& port);
QJsonArray actionPortSpecListJson(const QList<AutomationPortSpec>& ports);

// The "Automation Action" block and the "Automation Actions" list.
QString automationActionText(const AutomationActionSpec& action);
QString automationActionsText(bool verbose);

// The trimmed text, or "-" when nothing is left. Every automation and console report uses it.
QString textOrDash(const QString& text);
// "yes" or "no", as the automation reports print flags.
QString yesNo(bool value);

} // namespace brantel::automation
