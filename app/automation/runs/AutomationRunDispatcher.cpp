/*
 * Takes one run request from its raw text to a stored result. It resolves the target to a
 * definition or a source file, picks the engine and checks the definition; an error up to there
 * returns before a run folder exists. After that a record is created, its folder made and locked,
 * and either the Ez session or the JSON runner fills the record. The record is settled and written
 * under the lock, then copied into the outcome. The outcome's data object grows along the way, so
 * an early return still shows what had been resolved.
 */
#include "AutomationRunDispatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include "AutomationDiscovery.h"
#include "AutomationHostActions.h"
#include "AutomationJsonRunner.h"
#include "AutomationRunLock.h"
#include "AutomationRunRecord.h"
#include "AutomationRunResultReports.h"
#include "AutomationRunStore.h"
#include "AutomationTarget.h"
#include "ConsoleResult.h"
#include "EzAutomationSession.h"
#include "Log.h"

namespace brantel::automation {

using brantel::console::jsonStringOrNull;

namespace {

// Which text applies depends on how the target was found: A and B for a definition found by id, D
// and E for a definition file given by path, C for an Ez source.
const char* const errorA =
    "This discovered definition declares `authoring_backend: ez`, but the current Ez runner expects the direct "
    "source file path in this slice. Use `automation run <script.ez> --engine ez`, or `--engine json` to execute the "
    "IR directly.";
const char* const errorB =
    "The Ez backend currently expects a direct `.ez` or `.d` source path. Discovered Automation IR definitions still "
    "run through the shared IR runner.";
const char* const errorC = "`--engine json` cannot execute Ez source files directly. Use `--engine ez` or omit `--engine`.";
const char* const errorD =
    "This definition declares `authoring_backend: ez`, but the current Ez runner expects the direct source file path "
    "in this slice. Use `automation run <script.ez> --engine ez`, or `--engine json` to execute the IR directly.";
const char* const errorE =
    "The Ez backend currently expects a direct `.ez` or `.d` source path. Automation IR definitions still run through "
    "the shared IR runner.";

// The test is needed because calling an empty std::function throws.
QString contextText(const std::function<QString()>& source) {
    return source ? cleanAutomationPath(source()) : QString();
}

// A definition with neither id nor name, as after a target that was not found, is left out of the
// reported data.
bool hasIdentity(const AutomationDefinition& definition) {
    return !definition.id.trimmed().isEmpty() || !definition.name.trimmed().isEmpty();
}

// The format needs two %s places, the label first and the JSON text second.
void logIndented(const char* format, const char* label, const QJsonObject& object) {
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented).trimmed();
    Vantorel::Log::debugf(format, label, text.constData());
}

// A run whose bundle did not start: settled as failed so that it is not an active run for ever,
// its manifest rewritten as far as the folder allows.
void failStartedRun(AutomationRunRecord& record, AutomationRunOutcome& outcome, const QString& error) {
    outcome.errors.append(error);
    record.status = QStringLiteral("failed");
    record.endReason = QStringLiteral("error");
    record.finishedAtUtc = automationUtcNow();
    record.lastUpdatedAtUtc = record.finishedAtUtc;
    // Making the folder may be the very step that failed, so the manifest is written only if it is
    // there. The status fields are set above so that both the file and the outcome show the
    // failure.
    if (QFileInfo(record.runDir).isDir())
        writeJsonFile(automationRunFilePath(record.runId, QStringLiteral("manifest.json")), record.manifestJson());
    outcome.data.insert(QStringLiteral("run"), record.manifestJson());
}

} // namespace

// Builds a lower-case id from letters, digits, "_", "-" and "."; each run of other characters
// becomes one hyphen, and hyphens at the end are cut. "Nightly Sync (EU)!" gives
// "nightly-sync-eu". A text that leaves nothing gets the fixed fallback.
QString automationIdFromFileName(const QString& text) {
    QString id;
    for (const QChar c : text.trimmed()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.'))
            id.append(c.toLower());
        else if (!id.endsWith(QLatin1Char('-')))
            id.append(QLatin1Char('-'));
    }
    while (id.endsWith(QLatin1Char('-')))
        id.chop(1);
    return id.isEmpty() ? QStringLiteral("automation-ez-run") : id;
}

AutomationDefinition implicitEzSourceDefinition(const QString& sourcePath, const QString& entry) {
    const QFileInfo info(sourcePath.trimmed());
    AutomationDefinition definition;
    // A relative path is made absolute against the process's current folder, not against the
    // repository.
    definition.sourcePath = cleanAutomationPath(info.absoluteFilePath());
    definition.id = automationIdFromFileName(info.completeBaseName());
    definition.name = info.completeBaseName().trimmed();
    // The base name ends before the last dot, so "a.b.ez" gives "a.b", while a file called just
    // ".ez" has none and takes its full file name.
    if (definition.name.isEmpty())
        definition.name = info.fileName();
    definition.authoringBackend = QStringLiteral("ez");
    definition.entry = entry.trimmed().isEmpty() ? QStringLiteral("MAIN") : entry.trimmed();
    definition.policies.safety = QStringLiteral("read-only");
    definition.outputs.format = QStringLiteral("json");
    // These keys mark the definition as made up from a source file and not read from a definition
    // file.
    definition.extraRootKeys.insert(QStringLiteral("source_path"), definition.sourcePath);
    definition.extraRootKeys.insert(QStringLiteral("source_suffix"), info.suffix().trimmed().toLower());
    definition.extraRootKeys.insert(QStringLiteral("implicit_source_definition"), true);
    return definition;
}

AutomationRunOutcome dispatchAutomationRun(const AutomationRunContext& context, const AutomationRunRequest& request) {
    AutomationRunOutcome outcome;
    outcome.accepted = true;

    // A path in the request wins over the explorer's repository. Both may be empty, and the run
    // then has no repository.
    QString repoPath = cleanAutomationPath(request.repoPath);
    if (repoPath.isEmpty())
        repoPath = contextText(context.explorerRepoPath);
    const QString treeRoot = contextText(context.treeRootPath);
    const QList<DiscoveredAutomationDefinition> definitions = discoverAutomationDefinitions(repoPath, treeRoot);
    const QString target = request.target.trimmed();
    const QString engine =
        request.engine.trimmed().isEmpty() ? QStringLiteral("auto") : request.engine.trimmed().toLower();
    const QString entry = request.entry.trimmed();
    const QString trigger = request.trigger.trimmed().isEmpty() ? QStringLiteral("console") : request.trigger.trimmed();

    QJsonObject& data = outcome.data;
    // This assignment replaces the whole object, so it has to stand before the inserts. Discovery
    // runs even for a bad request, and its findings are therefore part of a failed outcome too.
    data = automationStatusJson(definitions, repoPath, treeRoot);
    data.insert(QStringLiteral("requested_target"), jsonStringOrNull(target));
    data.insert(QStringLiteral("requested_engine"), engine);
    data.insert(QStringLiteral("requested_trigger"), trigger);
    if (request.timeoutSec > 0)
        data.insert(QStringLiteral("requested_timeout_sec"), request.timeoutSec);
    if (!entry.isEmpty())
        data.insert(QStringLiteral("requested_entry"), entry);

    if (target.isEmpty())
        outcome.errors.append(QStringLiteral("`automation run` requires a definition id or definition file path."));
    else if (engine != QLatin1String("auto") && engine != QLatin1String("json") && engine != QLatin1String("ez"))
        outcome.errors.append(QStringLiteral("`--engine` must be `auto`, `json`, or `ez`."));

    AutomationDefinition definition;
    AutomationValidation validation;
    QString path;
    bool useEz = false;
    // An empty target or an unknown engine skips the resolving. The path then stays empty and the
    // definition as constructed.
    if (outcome.errors.isEmpty()) {
        // Points into `definitions`, so that list must stay alive and unchanged while it is used.
        // A target that looks like a path is not searched among the ids.
        const DiscoveredAutomationDefinition* hit =
            isAutomationPathTarget(target) ? nullptr : findDiscoveredDefinition(definitions, target);
        // Captures the definition by reference and reads it at the call, so it may be asked only
        // after the definition has been filled in.
        const auto backendEz = [&] {
            return definition.authoringBackend.trimmed().compare(QLatin1String("ez"), Qt::CaseInsensitive) == 0;
        };
        if (hit) {
            definition = hit->definition;
            validation = hit->validation;
            path = hit->path;
            if (const QString clash = duplicateDefinitionIdWarning(definitions, target); !clash.isEmpty())
                outcome.warnings.append(clash);
            // Changes this run's copy only; the discovered definition keeps its own entry.
            if (!entry.isEmpty())
                definition.entry = entry;
            // Only `json` gets a definition with the backend "ez" through, and it then runs in the
            // JSON runner. `auto` is refused for it, and an explicit `ez` is refused for every
            // discovered definition.
            if (engine == QLatin1String("ez"))
                outcome.errors.append(QLatin1String(errorB));
            else if (engine == QLatin1String("auto") && backendEz())
                outcome.errors.append(QLatin1String(errorA));
        } else {
            path = resolveAutomationTargetPath(repoPath, target);
            if (!QFileInfo::exists(path)) {
                outcome.errors.append(QStringLiteral("Automation definition `%1` was not found.").arg(target));
            } else if (isEzSourcePath(path)) {
                definition = implicitEzSourceDefinition(path, entry);
                // Both `auto` and `ez` lead to the Ez engine here, the one place that selects it.
                if (engine == QLatin1String("json"))
                    outcome.errors.append(QLatin1String(errorC));
                else
                    useEz = true;
            } else {
                loadAutomationDefinitionFromPath(path, definition, validation);
                if (!entry.isEmpty())
                    definition.entry = entry;
                if (engine == QLatin1String("ez"))
                    outcome.errors.append(QLatin1String(errorE));
                else if (engine == QLatin1String("auto") && backendEz())
                    outcome.errors.append(QLatin1String(errorD));
            }
        }
    }

    outcome.warnings.append(validation.warningTexts());
    // An Ez source has no definition file to check, so the validation object was never filled and
    // its verdict is not asked for.
    if (!useEz && !validation.isValid())
        outcome.errors.append(validation.errorTexts());
    data.insert(QStringLiteral("path"), jsonStringOrNull(path));
    data.insert(QStringLiteral("resolved_engine"), useEz ? QStringLiteral("ez") : QStringLiteral("json"));
    data.insert(QStringLiteral("validation"), validation.toJson());
    if (hasIdentity(definition))
        data.insert(QStringLiteral("definition"), definition.toJson());
    // The last way out before a run exists: up to here no record, folder or lock has been made.
    if (!outcome.errors.isEmpty())
        return outcome;

    // The request comes first, then the definition's policy, then 60 seconds. With 0 in the
    // request and 120 in the policy the limit is 120. The result is at least 1, so a run started
    // here has an active time limit.
    const qint32 timeoutSec = request.timeoutSec > 0                     ? request.timeoutSec
                              : definition.policies.defaultTimeoutSec > 0 ? definition.policies.defaultTimeoutSec
                                                                          : 60;
    data.insert(QStringLiteral("resolved_timeout_sec"), timeoutSec);

    QJsonObject preRun{
        {QStringLiteral("trigger"), trigger},
        {QStringLiteral("engine"), useEz ? QStringLiteral("ez") : QStringLiteral("json")},
        {QStringLiteral("definition_path"), jsonStringOrNull(path)},
        {QStringLiteral("repo_path"), jsonStringOrNull(repoPath)},
        {QStringLiteral("requested_target"), jsonStringOrNull(target)},
        {QStringLiteral("requested_entry"), jsonStringOrNull(entry)},
        {QStringLiteral("timeout_sec"), timeoutSec},
        {QStringLiteral("definition"), definition.toJson()},
    };
    if (!validation.messages.isEmpty())
        preRun.insert(QStringLiteral("validation"), validation.toJson());
    logIndented("Automation IR [%s]\n%s\n", "pre-run", preRun);

    AutomationRunRecord record = newAutomationRunRecord(definition, path, repoPath, request.dryRun, trigger, target);
    // Id and folder change together, because the record came with a folder belonging to its first
    // id.
    if (context.newRunId) {
        record.runId = context.newRunId();
        record.runDir = automationRunDirectory(record.runId);
    }
    record.timeoutSec = timeoutSec;
    // Set before the start files are written, so that a reader of those files finds an active run.
    record.status = QStringLiteral("running");
    record.endReason = QStringLiteral("started");
    record.lastUpdatedAtUtc = automationUtcNow();

    // The lock is held from the folder's making to the final write, so that a reader in another
    // process tells this live run from one whose process died ("interrupted").
    AutomationRunLock lock;
    QString startError;
    // The order matters: the files need the folder, and the first failing step skips the rest and
    // leaves its reason in startError.
    if (!lock.createLockedRunDirectory(record.runId, &startError) ||
        !record.writeStartBundle(definition, &startError) || !record.writeFinalBundle(&startError)) {
        failStartedRun(record, outcome, startError);
        return outcome;
    }

    bool engineOk = true;
    if (useEz) {
        // The context goes in by address. That holds because the session is called from this
        // function, while the caller's context still exists.
        AutomationHostBindings bindings = automationHostBindings(repoPath, record.dryRun, request.confirmed, &context);
        if (context.treeRootPath)
            bindings.treeRootPath = context.treeRootPath();
        QString ezError;
        // A run that could not be set up (a folder named like a source, a failed copy) failed:
        // its reason goes into the record, so that the run is settled and stored as failed.
        if (!runEzAutomationSession(path, definition.entry, record, bindings, ezError)) {
            record.errors.append(ezError.trimmed().isEmpty() ? QStringLiteral("The Ez run could not be set up.") : ezError);
            engineOk = false;
        }
    } else {
        runJsonAutomationDefinition(record, definition, repoPath, context, outcome);
    }
    // Has to follow the engine and precede the final write, or the stored files would still show
    // the run as active.
    settleAutomationRun(record);

    QString finalError;
    const bool written = record.writeFinalBundle(&finalError);
    lock.unlock();
    // A failed final write makes the outcome not ok even if the run succeeded; the record's own
    // status stays as it was settled.
    if (!written)
        outcome.errors.append(finalError);
    // The engine's texts are joined only now, after those from resolving and validating, so the
    // outcome lists them in the order they arose.
    outcome.warnings.append(record.warnings);
    outcome.errors.append(record.errors);
    outcome.ok = record.ok && engineOk && written;
    outcome.runId = record.runId;
    outcome.status = record.status;
    outcome.definitionName = record.definitionName;
    outcome.definitionId = record.definitionId;
    outcome.repoPath = record.repoPath;
    // Taken after settling, so this result carries the final status and finish time.
    data.insert(QStringLiteral("run"), record.resultJson());
    data.insert(QStringLiteral("run_artifacts"), automationRunLayout(record.runId));
    outcome.text = automationRunHeaderText(record);
    const QString report = automationRunReportText(record).trimmed();
    // A blank report is not logged. The converted text is a temporary that lives until the end of
    // this statement, long enough for the string built from it.
    if (!report.isEmpty())
        Vantorel::Log::info(Vantorel::Str((report + QLatin1Char('\n')).toUtf8().constData()));
    return outcome;
}

} // namespace brantel::automation
