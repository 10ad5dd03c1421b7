#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace brantel::automation {

// What a caller (the console, the EzFlow panel, the scheduler) asks the run dispatcher to run.
struct AutomationRunRequest {
    QString target;   // definition id, definition file path or Ez source path, as given
    QString repoPath; // empty: the explorer's repository
    QString engine = QStringLiteral("auto");
    QString entry;    // overrides the definition's entry when not empty
    QString trigger = QStringLiteral("console");
    bool dryRun = false;
    bool confirmed = false; // the user confirmed guarded actions (`--yes`)
    qint32 timeoutSec = 0;  // 0 or less: the definition's limit
};

// The dispatcher's answer; every caller turns it into its own output.
struct AutomationRunOutcome {
    bool accepted = false;
    bool ok = false;
    QString runId;
    QString status;
    QString definitionName;
    QString definitionId;
    QString repoPath;
    QJsonObject data;
    QString text;
    QStringList warnings;
    QStringList errors;
};

using AutomationRunner = std::function<AutomationRunOutcome(const AutomationRunRequest&)>;

} // namespace brantel::automation
