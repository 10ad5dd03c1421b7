#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "AutomationHostBindings.h"
#include "AutomationRunOutput.h"
#include "AutomationRunRecord.h"

namespace Vantorel {
class EzCODE;
class EzSession;
} // namespace Vantorel

namespace brantel::automation {

// What one Ez run shares with its bridge instructions; the session's user data.
struct EzHostContext {
    Vantorel::EzSession* session = nullptr;
    AutomationRunRecord* record = nullptr;
    AutomationHostBindings bindings;
    // The run's repository, cleaned: the bindings' path, else the record's.
    QString defaultRepoPath;
    // One action result record per executed action, in order.
    QJsonArray results;
    QStringList warnings;
    QStringList errors;
    // The program's output, kept to a bounded size.
    AutomationRunOutput output;
    // The runner's check, asked while an action waits for git and after every action: true when
    // the run was cancelled or ran out of time; the bridge then ends the machine's run. It also
    // serves the user interface and keeps the run's status files fresh. May be empty.
    std::function<bool()> stopRequested;
    // Externs already reported as declared with the wrong type.
    QSet<QString> reportedExterns;

    // Moves the action results and their warnings and errors into the execute step, and the
    // results into the run's outputs as "ez_callbacks".
    void mergeInto(AutomationStepRecord& step, AutomationRunRecord& record) const;
};

EzHostContext makeEzHostContext(Vantorel::EzSession* session, AutomationRunRecord& record,
                                const AutomationHostBindings& bindings);

// The six bridge instructions, in binding order (repo.status, sync.status, sync.fetch,
// sync.pull_ff_only, remote.list, branch.list). Each stands in front of every call of its
// routine and runs the host action with the call's path argument.
std::vector<std::unique_ptr<Vantorel::EzCODE>> createEzBridgeInstructions(const AutomationHostBindings& bindings);

// Builds and stores one action result record and publishes the externs.
void recordEzActionResult(EzHostContext& context, const QString& functionName, const QString& actionId,
                          const AutomationHostRequest& request, const QString& summary, const QJsonObject& output,
                          const QStringList& warnings, const QStringList& errors);
// Writes BRANTEL_LAST_* and "<ACTION>_JSON" into the externs the program declares.
void publishEzActionExterns(EzHostContext& context, const QString& actionId, const QString& status,
                            const QString& summary, const QJsonObject& output, const QStringList& warnings,
                            const QStringList& errors);
// Index of an extern by its trimmed name, then upper case, then lower case; -1 when none.
int findEzExternIndex(Vantorel::EzSession* session, const QString& name);
// One extern write; false (with a message when the extern exists) when it was not written.
bool setEzStringExtern(Vantorel::EzSession* session, const QString& name, const QString& text,
                       QString* message = nullptr);
bool setEzIntegerExtern(Vantorel::EzSession* session, const QString& name, qint64 value, QString* message = nullptr);

} // namespace brantel::automation
