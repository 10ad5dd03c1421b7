/*
 * Turns the in-memory state of one run into the JSON documents of its run folder. A record is
 * created with its id, start time and timeout, then collects steps, and is written as a start
 * bundle, as progress bundles and as a final bundle. The bundles share one writer, which remembers
 * a digest of what it last stored under each file name, so that progress writes can pass over
 * documents that did not change. In each bundle the manifest is written last, after the documents
 * it goes with.
 */
#include "AutomationRunRecord.h"

#include <QCryptographicHash>
#include <QJsonDocument>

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

// A digest of a document without its time of last update, which every heartbeat changes.
QByteArray contentDigest(const QJsonValue& value) {
    // The time is removed from a copy and at the top level only, so the document that gets written
    // still carries it. Two trace documents that differ in nothing but that time give the same
    // digest.
    QByteArray bytes;
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        object.remove(QStringLiteral("last_updated_at_utc"));
        bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    } else {
        // A value that is no object is taken as an array, which is the form of stdout.json.
        bytes = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

bool writeDocument(const AutomationRunRecord& record, const char* name, const QJsonValue& value, QString* error,
                   bool onlyChanged = false) {
    // The record is const here, yet its digests change: they track what is on disk, not the state
    // of the run. With onlyChanged an equal digest counts as success without touching the file, so
    // the update time stored in that file can be older than the manifest's. Without it the file is
    // written regardless, and the digest still noted for later calls.
    const QString key = QLatin1String(name);
    const QByteArray digest = contentDigest(value);
    if (onlyChanged && record.writtenDigests.value(key) == digest)
        return true;
    if (!writeJsonFile(automationRunFilePath(record.runId, key), value, error)) {
        // After a failed write the content on disk is unknown. Forgetting the digest makes the
        // next onlyChanged call write again, even when the document is the same.
        record.writtenDigests.remove(key);
        return false;
    }
    record.writtenDigests.insert(key, digest);
    return true;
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
    // Error shares the default branch, so a value outside the named ones is reported as an error,
    // not as a success.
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
    // Only memory is filled here; the folder and its files come with writeStartBundle. The run id
    // must be set first, because the folder path is derived from it.
    AutomationRunRecord record;
    record.runId = newAutomationRunId();
    record.runDir = automationRunDirectory(record.runId);
    // A blank trigger becomes "console", so "  " and an empty text both end up as that.
    record.trigger = trigger.trimmed().isEmpty() ? QStringLiteral("console") : trigger.trimmed();
    record.requestedTarget = requestedTarget.trimmed();
    record.repoPath = repoPath.trimmed();
    record.definitionPath = definitionPath.trimmed();
    record.definitionId = definition.id.trimmed();
    record.definitionName = definition.name.trimmed();
    record.entry = definition.entry.trimmed();
    record.dryRun = dryRun;
    record.startedAtUtc = automationUtcNow();
    // Both times come from one clock reading, so a fresh record has equal start and update times.
    record.lastUpdatedAtUtc = record.startedAtUtc;
    // Zero or a negative policy value means 60 seconds: 0 gives 60, 15 stays 15.
    record.timeoutSec = definition.policies.defaultTimeoutSec > 0 ? definition.policies.defaultTimeoutSec : 60;
    return record;
}

bool AutomationRunRecord::writeStartBundle(const AutomationDefinition& definition, QString* error) const {
    // The folder must exist before the first file. The chain stops at the first failure, so a
    // manifest is written only once the definition and the invocation are stored, and the error
    // text is that of the failing step.
    return createAutomationRunDirectory(runId, error) &&
           writeDocument(*this, "definition.json", definition.toJson(), error) &&
           writeDocument(*this, "invocation.json", invocationJson(), error) &&
           writeDocument(*this, "manifest.json", manifestJson(), error);
}

bool AutomationRunRecord::writeFinalBundle(QString* error) const {
    // The manifest comes last, so its final status reaches the disk only after trace, output and
    // result were written. A failure before it leaves the earlier manifest standing.
    return writeDocument(*this, "trace.json", automationDocumentReferringToStdout(traceJson(), stdout), error) &&
           writeDocument(*this, "stdout.json", stdout, error) &&
           writeDocument(*this, "result.json", automationDocumentReferringToStdout(resultJson(), stdout), error) &&
           writeDocument(*this, "manifest.json", manifestJson(), error);
}

bool AutomationRunRecord::writeProgressBundle(QString* error, bool withOutput) const {
    // The cheap form for a heartbeat: the manifest alone, with its new update time.
    if (!withOutput)
        return writeDocument(*this, "manifest.json", manifestJson(), error);
    // The three documents that grow with the output are rewritten only when their content changed;
    // the manifest is written each time, since its update time is the sign of progress.
    return writeDocument(*this, "trace.json", automationDocumentReferringToStdout(traceJson(), stdout), error, true) &&
           writeDocument(*this, "stdout.json", stdout, error, true) &&
           writeDocument(*this, "result.json", automationDocumentReferringToStdout(resultJson(), stdout), error, true) &&
           writeDocument(*this, "manifest.json", manifestJson(), error);
}

void AutomationRunRecord::addStep(const QString& key, AutomationStepRecord step) {
    // The status a caller passes counts only when it is Skipped; otherwise the messages decide,
    // errors before warnings. A step with one warning and no errors becomes Warning, one with both
    // becomes Error, and one with neither becomes Ok.
    if (step.status != AutomationStepStatus::Skipped)
        step.status = !step.errors.isEmpty()     ? AutomationStepStatus::Error
                      : !step.warnings.isEmpty() ? AutomationStepStatus::Warning
                                                 : AutomationStepStatus::Ok;
    // A later step with the same key replaces the earlier output, while one with an empty output
    // leaves the earlier entry in place.
    if (!step.output.isEmpty())
        outputs.insert(key, step.output);
    // The run's own lists repeat each message with the step's key in front: "slow" from key
    // "build" becomes "[build] slow". Passing both texts to one arg() call keeps a "%1" inside the
    // key or message from being replaced.
    for (const QString& warning : step.warnings)
        warnings.append(QStringLiteral("[%1] %2").arg(key, warning));
    for (const QString& error : step.errors)
        errors.append(QStringLiteral("[%1] %2").arg(key, error));
    // The move comes last, because the lines above still read the step's messages and output.
    steps.append(std::move(step));
}

QJsonObject AutomationRunRecord::invocationJson() const {
    QJsonObject object;
    // What was asked for at the start, without status, end or messages; only the start bundle
    // writes it.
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

namespace {

// The keys that manifest.json, trace.json and result.json all carry.
void insertRunState(const AutomationRunRecord& record, QJsonObject& object) {
    object.insert(QStringLiteral("run_id"), record.runId);
    object.insert(QStringLiteral("status"), record.status);
    object.insert(QStringLiteral("end_reason"), textOrNull(record.endReason));
    object.insert(QStringLiteral("ok"), record.ok);
    object.insert(QStringLiteral("trigger"), record.trigger);
    object.insert(QStringLiteral("requested_target"), textOrNull(record.requestedTarget));
    object.insert(QStringLiteral("timeout_sec"), record.timeoutSec);
    object.insert(QStringLiteral("cancel_requested"), record.cancelRequested);
    object.insert(QStringLiteral("started_at_utc"), textOrNull(record.startedAtUtc));
    object.insert(QStringLiteral("finished_at_utc"), textOrNull(record.finishedAtUtc));
    object.insert(QStringLiteral("last_updated_at_utc"), textOrNull(record.lastUpdatedAtUtc));
    object.insert(QStringLiteral("warnings"), texts(record.warnings));
    object.insert(QStringLiteral("errors"), texts(record.errors));
}

// The definition and repository keys of the manifest and the result.
void insertRunSubject(const AutomationRunRecord& record, QJsonObject& object) {
    object.insert(QStringLiteral("engine"), record.engine);
    object.insert(QStringLiteral("repo_path"), textOrNull(record.repoPath));
    object.insert(QStringLiteral("definition_id"), textOrNull(record.definitionId));
    object.insert(QStringLiteral("definition_name"), textOrNull(record.definitionName));
    object.insert(QStringLiteral("dry_run"), record.dryRun);
}

} // namespace

QJsonObject AutomationRunRecord::manifestJson() const {
    // The file lists come from the store's layout for this run id, so the manifest does not keep a
    // second list of names.
    const QJsonObject layout = automationRunLayout(runId);
    QJsonObject object;
    insertRunState(*this, object);
    insertRunSubject(*this, object);
    object.insert(QStringLiteral("run_dir"), runDir);
    object.insert(QStringLiteral("definition_path"), textOrNull(definitionPath));
    object.insert(QStringLiteral("entry"), textOrNull(entry));
    object.insert(QStringLiteral("bundle_files"), layout.value(QStringLiteral("bundle_files")));
    object.insert(QStringLiteral("control_files"), layout.value(QStringLiteral("control_files")));
    return object;
}

QJsonObject AutomationRunRecord::traceJson() const {
    QJsonObject object;
    insertRunState(*this, object);
    object.insert(QStringLiteral("steps"), automationStepsToJson(steps));
    // The full output goes in here and in the result; the bundle writers pass both documents
    // through automationDocumentReferringToStdout, together with the same output, before storing
    // them.
    object.insert(QStringLiteral("stdout"), stdout);
    return object;
}

QJsonObject AutomationRunRecord::resultJson() const {
    QJsonObject object;
    insertRunState(*this, object);
    insertRunSubject(*this, object);
    object.insert(QStringLiteral("outputs"), outputs);
    object.insert(QStringLiteral("stdout"), stdout);
    object.insert(QStringLiteral("steps"), automationStepsToJson(steps));
    return object;
}

} // namespace brantel::automation
