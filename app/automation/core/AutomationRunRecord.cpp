#include "AutomationRunRecord.h"

#include "AutomationRunStore.h"

namespace brantel::automation {

namespace {

// The run documents' string-or-null rule.
QJsonValue textOrNull(const QString& text) {
    return optionalJsonText(text);
}

QJsonArray texts(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

bool writeDocument(const AutomationRunRecord& record, const char* name, const QJsonValue& value, QString* error) {
    return writeJsonFile(automationRunFilePath(record.runId, QLatin1String(name)), value, error);
}

} // namespace

QString automationStepStatusName(AutomationStepStatus status) {
    switch (status) {
    case AutomationStepStatus::Ok:
        return QStringLiteral("ok");
    case AutomationStepStatus::Warning:
        return QStringLiteral("warning");
    case AutomationStepStatus::Skipped:
        return QStringLiteral("skipped");
    default:
        return QStringLiteral("error");
    }
}

QJsonObject AutomationStepRecord::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("node_id"), textOrNull(nodeId));
    object.insert(QStringLiteral("node_type"), textOrNull(nodeType));
    object.insert(QStringLiteral("title"), textOrNull(title));
    object.insert(QStringLiteral("status"), automationStepStatusName(status));
    object.insert(QStringLiteral("duration_ms"), durationMs);
    object.insert(QStringLiteral("summary"), textOrNull(summary));
    object.insert(QStringLiteral("warnings"), texts(warnings));
    object.insert(QStringLiteral("errors"), texts(errors));
    object.insert(QStringLiteral("output"), output);
    return object;
}

QJsonArray automationStepsToJson(const QList<AutomationStepRecord>& steps) {
    QJsonArray array;
    for (const AutomationStepRecord& step : steps)
        array.append(step.toJson());
    return array;
}

AutomationRunRecord newAutomationRunRecord(const AutomationDefinition& definition, const QString& definitionPath,
                                           const QString& repoPath, bool dryRun, const QString& trigger,
                                           const QString& requestedTarget) {
    AutomationRunRecord record;
    record.runId = newAutomationRunId();
    record.runDir = automationRunDirectory(record.runId);
    record.trigger = trigger.trimmed().isEmpty() ? QStringLiteral("console") : trigger.trimmed();
    record.requestedTarget = requestedTarget.trimmed();
    record.repoPath = repoPath.trimmed();
    record.definitionPath = definitionPath.trimmed();
    record.definitionId = definition.id.trimmed();
    record.definitionName = definition.name.trimmed();
    record.entry = definition.entry.trimmed();
    record.dryRun = dryRun;
    record.startedAtUtc = automationUtcNow();
    record.lastUpdatedAtUtc = record.startedAtUtc;
    record.timeoutSec = definition.policies.defaultTimeoutSec > 0 ? definition.policies.defaultTimeoutSec : 60;
    return record;
}

bool AutomationRunRecord::writeStartBundle(const AutomationDefinition& definition, QString* error) const {
    return createAutomationRunDirectory(runId, error) &&
           writeDocument(*this, "definition.json", definition.toJson(), error) &&
           writeDocument(*this, "invocation.json", invocationJson(), error) &&
           writeDocument(*this, "manifest.json", manifestJson(), error);
}

bool AutomationRunRecord::writeFinalBundle(QString* error) const {
    return writeDocument(*this, "trace.json", traceJson(), error) &&
           writeDocument(*this, "stdout.json", stdout, error) &&
           writeDocument(*this, "result.json", resultJson(), error) &&
           writeDocument(*this, "manifest.json", manifestJson(), error);
}

QJsonObject AutomationRunRecord::invocationJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("run_id"), runId);
    object.insert(QStringLiteral("trigger"), trigger);
    object.insert(QStringLiteral("requested_target"), textOrNull(requestedTarget));
    object.insert(QStringLiteral("repo_path"), textOrNull(repoPath));
    object.insert(QStringLiteral("definition_path"), textOrNull(definitionPath));
    object.insert(QStringLiteral("definition_id"), textOrNull(definitionId));
    object.insert(QStringLiteral("definition_name"), textOrNull(definitionName));
    object.insert(QStringLiteral("entry"), textOrNull(entry));
    object.insert(QStringLiteral("dry_run"), dryRun);
    object.insert(QStringLiteral("timeout_sec"), timeoutSec);
    object.insert(QStringLiteral("started_at_utc"), textOrNull(startedAtUtc));
    return object;
}

QJsonObject AutomationRunRecord::manifestJson() const {
    const QJsonObject layout = automationRunLayout(runId);
    QJsonObject object;
    object.insert(QStringLiteral("run_id"), runId);
    object.insert(QStringLiteral("run_dir"), runDir);
    object.insert(QStringLiteral("engine"), engine);
    object.insert(QStringLiteral("status"), status);
    object.insert(QStringLiteral("end_reason"), textOrNull(endReason));
    object.insert(QStringLiteral("ok"), ok);
    object.insert(QStringLiteral("trigger"), trigger);
    object.insert(QStringLiteral("requested_target"), textOrNull(requestedTarget));
    object.insert(QStringLiteral("repo_path"), textOrNull(repoPath));
    object.insert(QStringLiteral("definition_path"), textOrNull(definitionPath));
    object.insert(QStringLiteral("definition_id"), textOrNull(definitionId));
    object.insert(QStringLiteral("definition_name"), textOrNull(definitionName));
    object.insert(QStringLiteral("entry"), textOrNull(entry));
    object.insert(QStringLiteral("dry_run"), dryRun);
    object.insert(QStringLiteral("timeout_sec"), timeoutSec);
    object.insert(QStringLiteral("cancel_requested"), cancelRequested);
    object.insert(QStringLiteral("started_at_utc"), textOrNull(startedAtUtc));
    object.insert(QStringLiteral("finished_at_utc"), textOrNull(finishedAtUtc));
    object.insert(QStringLiteral("last_updated_at_utc"), textOrNull(lastUpdatedAtUtc));
    object.insert(QStringLiteral("warnings"), texts(warnings));
    object.insert(QStringLiteral("errors"), texts(errors));
    object.insert(QStringLiteral("bundle_files"), layout.value(QStringLiteral("bundle_files")));
    object.insert(QStringLiteral("control_files"), layout.value(QStringLiteral("control_files")));
    return object;
}

QJsonObject AutomationRunRecord::traceJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("run_id"), runId);
    object.insert(QStringLiteral("status"), status);
    object.insert(QStringLiteral("end_reason"), textOrNull(endReason));
    object.insert(QStringLiteral("ok"), ok);
    object.insert(QStringLiteral("trigger"), trigger);
    object.insert(QStringLiteral("requested_target"), textOrNull(requestedTarget));
    object.insert(QStringLiteral("timeout_sec"), timeoutSec);
    object.insert(QStringLiteral("cancel_requested"), cancelRequested);
    object.insert(QStringLiteral("started_at_utc"), textOrNull(startedAtUtc));
    object.insert(QStringLiteral("finished_at_utc"), textOrNull(finishedAtUtc));
    object.insert(QStringLiteral("last_updated_at_utc"), textOrNull(lastUpdatedAtUtc));
    object.insert(QStringLiteral("steps"), automationStepsToJson(steps));
    object.insert(QStringLiteral("stdout"), stdout);
    object.insert(QStringLiteral("warnings"), texts(warnings));
    object.insert(QStringLiteral("errors"), texts(errors));
    return object;
}

QJsonObject AutomationRunRecord::resultJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("run_id"), runId);
    object.insert(QStringLiteral("status"), status);
    object.insert(QStringLiteral("end_reason"), textOrNull(endReason));
    object.insert(QStringLiteral("ok"), ok);
    object.insert(QStringLiteral("engine"), engine);
    object.insert(QStringLiteral("trigger"), trigger);
    object.insert(QStringLiteral("requested_target"), textOrNull(requestedTarget));
    object.insert(QStringLiteral("repo_path"), textOrNull(repoPath));
    object.insert(QStringLiteral("definition_id"), textOrNull(definitionId));
    object.insert(QStringLiteral("definition_name"), textOrNull(definitionName));
    object.insert(QStringLiteral("dry_run"), dryRun);
    object.insert(QStringLiteral("timeout_sec"), timeoutSec);
    object.insert(QStringLiteral("cancel_requested"), cancelRequested);
    object.insert(QStringLiteral("started_at_utc"), textOrNull(startedAtUtc));
    object.insert(QStringLiteral("finished_at_utc"), textOrNull(finishedAtUtc));
    object.insert(QStringLiteral("last_updated_at_utc"), textOrNull(lastUpdatedAtUtc));
    object.insert(QStringLiteral("outputs"), outputs);
    object.insert(QStringLiteral("stdout"), stdout);
    object.insert(QStringLiteral("warnings"), texts(warnings));
    object.insert(QStringLiteral("errors"), texts(errors));
    object.insert(QStringLiteral("steps"), automationStepsToJson(steps));
    return object;
}

} // namespace brantel::automation
