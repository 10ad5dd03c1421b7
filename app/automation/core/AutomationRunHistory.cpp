/*
 * Lists, resolves and inspects recorded automation runs, each a folder of JSON files under the
 * runs root. A manifest may still claim an active status after its process has gone, so the run
 * lock decides whether the run is alive, and settleInterruptedAutomationRun rewrites the status
 * when it is not. Both listing and inspection pass through that step before they build a summary,
 * which means that reading the history can also write to run folders. References such as "latest"
 * and "active" are resolved through the same listing.
 */
#include "AutomationRunHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

#include "AutomationIr.h"
#include "AutomationIrReader.h"
#include "AutomationRunLock.h"
#include "AutomationRunStore.h"

namespace brantel::automation {

namespace {

// A missing key or a non-boolean value, such as the string "true", counts as false.
bool trueOf(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

// cleanPath drops a trailing slash first, so "runs/a1/" gives "a1" and not an empty name.
QString lastComponent(const QString& path) {
    QString cleaned = QDir::cleanPath(path);
    const qsizetype slash = cleaned.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? cleaned : cleaned.mid(slash + 1);
}

// The run folders' names by readdir, whose entry types spare the stat per entry that a QDir
// listing costs over thousands of runs. As QDir::Dirs without Hidden: names starting with "."
// are left out, and a link to a folder counts as a folder.
QStringList runFolderNames(const QString& rootPath) {
    QStringList names;
    DIR* dir = opendir(QFile::encodeName(rootPath).constData());
    // A root that cannot be opened gives an empty list, the same as a root without runs.
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        bool folder = entry->d_type == DT_DIR;
        // Some file systems report no entry type, and for a link the type says nothing about its
        // target, so these two cases do need a stat. The flag 0 makes fstatat follow links; a
        // dangling link fails and is left out.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            folder = fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        // The name is copied out here because the next readdir call may overwrite the entry.
        if (folder)
            names.append(QFile::decodeName(entry->d_name));
    }
    closedir(dir);
    return names;
}

// manifest.json of a listed folder; false for a missing, unreadable or non-object file.
bool readManifest(const QString& directory, QJsonObject& manifest) {
    QFile file(joinAutomationPath(directory, QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    // Assigned only after every check has passed, so a failure leaves the caller's object as it
    // was.
    manifest = document.object();
    return true;
}

// Gives a summary even for a folder without a readable manifest, so no listed folder is dropped:
// its status is "running" while the lock is held and "incomplete" otherwise.
AutomationRunSummary listedSummary(const QString& name, const QString& directory) {
    AutomationRunSummary summary;
    summary.runId = name;
    summary.runDir = directory;
    summary.status = QStringLiteral("incomplete");
    QJsonObject manifest;
    if (readManifest(directory, manifest)) {
        // Must come before the summary is built, as it corrects the status inside `manifest`. The
        // return value is not needed, because the summary reads whatever status is there
        // afterwards.
        settleInterruptedAutomationRun(directory, manifest);
        summary = automationRunSummaryFromManifest(manifest, directory);
    } else if (AutomationRunLock::isHeld(directory)) {
        // A run that has made its folder and not yet written its manifest.
        summary.status = QStringLiteral("running");
    }
    // A cancel request can exist as a file while the manifest does not mention it, so either
    // source is enough.
    if (!summary.cancelRequested)
        summary.cancelRequested = hasAutomationCancelRequestFile(directory);
    return summary;
}

} // namespace

// True means the manifest was active when passed in and no longer is, either because its owner
// finished in the meantime or because it is now marked interrupted; a caller who cares must look
// at the status. False means there was nothing to settle: it was not active, or its owner still
// holds the lock.
bool settleInterruptedAutomationRun(const QString& runDirectory, QJsonObject& manifest) {
    if (!isActiveAutomationStatus(trimmedJsonText(manifest, "status")))
        return false;
    // Only a folder of the runs root is written to (its lock file included); any other folder
    // that is read, a bundle copied elsewhere, is reported as it stands and left unchanged.
    const bool stored = isStoredAutomationRunFolder(runDirectory);
    // Declared outside the branch because the same lock must cover the file writes at the end of
    // the function.
    AutomationRunLock lock;
    if (stored && lock.tryLock(runDirectory)) {
        // The owner may have finished between the first read and the lock: read again under it.
        QJsonObject current;
        // If the second read fails, the manifest passed in is used.
        if (readManifest(runDirectory, current))
            manifest = current;
        if (!isActiveAutomationStatus(trimmedJsonText(manifest, "status")))
            return true;
    } else if (stored ? lock.heldByOther() : AutomationRunLock::isHeld(runDirectory)) {
        // A live owner keeps its status. When the lock could not be taken but nobody else holds
        // it, control goes on and marks the manifest in memory only. A folder outside the runs
        // root is only asked whether its lock is held.
        return false;
    }
    QString runId = trimmedJsonText(manifest, "run_id");
    if (runId.isEmpty())
        runId = lastComponent(runDirectory);
    // One time stamp serves all the files, so they agree on when the run ended.
    const QString now = automationUtcNow();
    markAutomationRunInterrupted(manifest, runId, now);
    // Only under the lock: without it (a folder we cannot write) the state is reported, not stored.
    if (!lock.isLocked())
        return true;
    // The trace and the result first, then the manifest, as the run's own writes go.
    for (const char* name : {"trace.json", "result.json"}) {
        const QString path = joinAutomationPath(runDirectory, QLatin1String(name));
        QJsonValue value;
        // A run cut short may lack either file; a missing or unreadable one is skipped without
        // stopping the rest.
        if (!QFileInfo::exists(path) || !readJsonFile(path, &value) || !value.isObject())
            continue;
        QJsonObject document = value.toObject();
        // A document that already has a final status is left alone on disk.
        if (markAutomationRunInterrupted(document, runId, now))
            writeJsonFile(path, document);
    }
    // Written last so that, if this process stops halfway, the manifest on disk still says active
    // and the next read settles the run again. Files already marked are then passed over.
    writeJsonFile(joinAutomationPath(runDirectory, QStringLiteral("manifest.json")), manifest);
    return true;
}

// Changes a document only while its status is active, so a second call adds no second error text.
// An empty object has no status and is left empty.
bool markAutomationRunInterrupted(QJsonObject& document, const QString& runId, const QString& finishedAtUtc) {
    if (!isActiveAutomationStatus(trimmedJsonText(document, "status")))
        return false;
    document.insert(QStringLiteral("status"), QStringLiteral("interrupted"));
    document.insert(QStringLiteral("end_reason"), QStringLiteral("error"));
    document.insert(QStringLiteral("ok"), false);
    document.insert(QStringLiteral("finished_at_utc"), finishedAtUtc);
    document.insert(QStringLiteral("last_updated_at_utc"), finishedAtUtc);
    // Earlier errors are kept and the new text goes after them; a missing or non-array `errors`
    // starts as an empty list. The array is a copy, so it has to be inserted again.
    QJsonArray errors = document.value(QStringLiteral("errors")).toArray();
    errors.append(QStringLiteral("Automation run `%1` was interrupted before it finished.").arg(runId));
    document.insert(QStringLiteral("errors"), errors);
    return true;
}

bool isStoredAutomationRunFolder(const QString& directory) {
    const QFileInfo folder(directory);
    if (!isAutomationRunId(folder.fileName()) || !folder.isDir())
        return false;
    // Both sides are resolved, so a runs root that is itself reached through a link still matches.
    // With the root at /data/runs, the folder /data/runs/r1 qualifies, but if r1 links to /tmp/r1
    // its real parent is /tmp and it does not. canonicalFilePath() is empty for a path that does
    // not exist, hence the empty checks.
    const QString root = QFileInfo(automationRunsRootPath()).canonicalFilePath();
    const QString real = folder.canonicalFilePath();
    // A link in the runs root to a folder elsewhere is not a stored run.
    return !root.isEmpty() && !real.isEmpty() && QFileInfo(real).absolutePath() == root &&
           QFileInfo(real).fileName() == folder.fileName();
}

// Missing texts stay empty and missing flags false; only the folder, the id and the status get
// substitutes, at the end.
AutomationRunSummary automationRunSummaryFromManifest(const QJsonObject& manifest, const QString& fallbackRunDir) {
    AutomationRunSummary summary;
    summary.runId = trimmedJsonText(manifest, "run_id");
    summary.runDir = trimmedJsonText(manifest, "run_dir");
    summary.engine = trimmedJsonText(manifest, "engine");
    summary.status = trimmedJsonText(manifest, "status");
    summary.endReason = trimmedJsonText(manifest, "end_reason");
    summary.trigger = trimmedJsonText(manifest, "trigger");
    summary.requestedTarget = trimmedJsonText(manifest, "requested_target");
    summary.repoPath = trimmedJsonText(manifest, "repo_path");
    summary.definitionPath = trimmedJsonText(manifest, "definition_path");
    summary.definitionId = trimmedJsonText(manifest, "definition_id");
    summary.definitionName = trimmedJsonText(manifest, "definition_name");
    summary.entry = trimmedJsonText(manifest, "entry");
    summary.startedAtUtc = trimmedJsonText(manifest, "started_at_utc");
    summary.finishedAtUtc = trimmedJsonText(manifest, "finished_at_utc");
    summary.lastUpdatedAtUtc = trimmedJsonText(manifest, "last_updated_at_utc");
    qint32 timeout = 0;
    // 0 when the manifest has no usable whole number.
    summary.timeoutSec = wholeInt32(manifest.value(QStringLiteral("timeout_sec")), timeout) ? timeout : 0;
    summary.dryRun = trueOf(manifest, "dry_run");
    summary.ok = trueOf(manifest, "ok");
    summary.cancelRequested = trueOf(manifest, "cancel_requested");
    // The folder has to be settled before the id, because a missing id is taken from the folder's
    // last component.
    if (summary.runDir.isEmpty())
        summary.runDir = fallbackRunDir.trimmed();
    if (summary.runId.isEmpty())
        summary.runId = lastComponent(summary.runDir);
    // Distinct from "incomplete", which the callers here use for a run without a usable manifest.
    if (summary.status.isEmpty())
        summary.status = QStringLiteral("unknown");
    return summary;
}

// A limit of 0 gives no runs and a negative one gives all.
QList<AutomationRunSummary> listAutomationRuns(qint32 limit) {
    QList<AutomationRunSummary> runs;
    if (limit == 0)
        return runs;
    const QDir root(automationRunsRootPath());
    if (!root.exists())
        return runs;
    QStringList names = runFolderNames(root.path());
    // Greatest name first. "latest" takes the first entry, so it relies on later runs having names
    // that sort higher. Sorting names before any manifest is read also keeps a small limit cheap:
    // with a limit of 1, only one folder is examined.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a > b; });
    for (const QString& name : names) {
        runs.append(listedSummary(name, root.absoluteFilePath(name)));
        if (limit > 0 && runs.size() >= limit)
            break;
    }
    return runs;
}

// Ignores case and outer spaces. Any other text, including an empty one, "unknown" and
// "incomplete", counts as not active.
bool isActiveAutomationStatus(const QString& status) {
    const QString key = status.trimmed().toLower();
    return key == QLatin1String("pending") || key == QLatin1String("running") || key == QLatin1String("cancelling");
}

QList<AutomationRunSummary> listActiveAutomationRuns(qint32 limit) {
    QList<AutomationRunSummary> active;
    // Asks for all runs because the limit applies to active ones: passing on a limit of 1 would
    // examine just the first run and miss an older one still going. Here only a positive limit
    // cuts the list; 0 returns all active runs.
    for (const AutomationRunSummary& summary : listAutomationRuns(-1)) {
        if (!isActiveAutomationStatus(summary.status))
            continue;
        active.append(summary);
        if (limit > 0 && active.size() >= limit)
            break;
    }
    return active;
}

// Tries the keywords first, then an existing path, then a run id, so an existing file or folder
// with the same name as a run id is chosen before that run. An empty result means failure, with
// the reason in `error` if one was given.
QString resolveAutomationRunRef(const QString& reference, QString* error) {
    const QString trimmed = reference.trimmed();
    // Returns an empty string so that each failing branch can set the error and return in one
    // expression.
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QString();
    };
    if (trimmed.isEmpty())
        return fail(QStringLiteral("An automation run id or run directory is required."));
    if (trimmed.compare(QLatin1String("latest"), Qt::CaseInsensitive) == 0) {
        const QList<AutomationRunSummary> runs = listAutomationRuns(1);
        return runs.isEmpty() ? fail(QStringLiteral("No automation runs have been recorded yet.")) : runs.first().runDir;
    }
    if (trimmed.compare(QLatin1String("active"), Qt::CaseInsensitive) == 0) {
        const QList<AutomationRunSummary> runs = listActiveAutomationRuns(1);
        return runs.isEmpty() ? fail(QStringLiteral("No active automation runs were found.")) : runs.first().runDir;
    }
    const QFileInfo info(cleanAutomationPath(trimmed));
    if (info.isDir())
        return QDir::cleanPath(info.absoluteFilePath());
    // A file stands for the folder that holds it: a1/trace.json resolves to a1.
    if (info.exists())
        return QDir::cleanPath(info.absolutePath());
    // The folder is not checked here; inspectAutomationRun does that before it reads anything.
    return automationRunDirectory(trimmed);
}

// A missing file is no failure and is only noted in `missingFiles`, but a file that exists and
// cannot be read ends the inspection with false, leaving filled in what was read before it.
bool inspectAutomationRun(const QString& reference, AutomationRunInspection& inspection, QString* error) {
    inspection = AutomationRunInspection();
    QString resolveError;
    const QString resolved = resolveAutomationRunRef(reference, &resolveError);
    if (resolved.isEmpty()) {
        if (error)
            *error = resolveError;
        return false;
    }
    if (!QFileInfo(resolved).isDir()) {
        if (error)
            *error = QStringLiteral("Automation run directory `%1` does not exist.").arg(resolved);
        return false;
    }
    const QString directory = cleanAutomationPath(resolved);
    inspection.directory = directory;
    // Provisional values that stay in place when there is no usable manifest; otherwise the whole
    // summary is replaced below.
    inspection.summary.runDir = directory;
    inspection.summary.runId = lastComponent(directory);
    inspection.summary.status =
        AutomationRunLock::isHeld(directory) ? QStringLiteral("running") : QStringLiteral("incomplete");
    // Set when the manifest was found interrupted: the trace and the result say so too.
    QString interruptedAt;
    // The order matters: the manifest comes first because the trace and the result need its run id
    // and interruption time.
    const char* names[] = {"manifest.json", "definition.json", "invocation.json", "trace.json", "result.json", "stdout.json"};
    for (const char* name : names) {
        const QString path = joinAutomationPath(directory, QLatin1String(name));
        // Stays null for a missing file, and toObject() or toArray() then gives an empty value, so
        // the branches below also run for missing files.
        QJsonValue value;
        if (!QFileInfo::exists(path)) {
            inspection.missingFiles.append(QLatin1String(name));
        } else if (!readJsonFile(path, &value, error)) {
            return false;
        }
        const QString key = QLatin1String(name);
        if (key == QLatin1String("manifest.json")) {
            if (value.isObject()) {
                QJsonObject manifest = value.toObject();
                // The result is also true when the owner finished normally in the meantime, so the
                // status must be tested before the other documents are treated as interrupted.
                if (settleInterruptedAutomationRun(directory, manifest) &&
                    trimmedJsonText(manifest, "status") == QLatin1String("interrupted"))
                    interruptedAt = trimmedJsonText(manifest, "finished_at_utc");
                inspection.manifest = manifest;
                inspection.summary = automationRunSummaryFromManifest(manifest, directory);
            }
            // Outside the object check so that a request is also seen for a run without a
            // manifest.
            if (hasAutomationCancelRequestFile(directory))
                inspection.summary.cancelRequested = true;
        } else if (key == QLatin1String("definition.json")) {
            inspection.definition = value.toObject();
        } else if (key == QLatin1String("invocation.json")) {
            inspection.invocation = value.toObject();
        } else if (key == QLatin1String("trace.json")) {
            inspection.trace = value.toObject();
            // Has an effect when the settling could not be stored, as for a bundle outside the
            // runs root. Where trace.json was already marked on disk, it has been read with its
            // final status and this changes nothing.
            if (!interruptedAt.isEmpty())
                markAutomationRunInterrupted(inspection.trace, inspection.summary.runId, interruptedAt);
        } else if (key == QLatin1String("result.json")) {
            inspection.result = value.toObject();
            if (!interruptedAt.isEmpty())
                markAutomationRunInterrupted(inspection.result, inspection.summary.runId, interruptedAt);
        } else {
            inspection.stdout = value.toArray();
        }
    }
    // trace.json and result.json refer to the output in stdout.json; without it the references
    // stay, so that no missing output reads as an empty one.
    if (!inspection.missingFiles.contains(QLatin1String("stdout.json"))) {
        // Done after the loop because stdout.json is the last file read.
        inspection.trace = automationDocumentWithStdout(inspection.trace, inspection.stdout);
        inspection.result = automationDocumentWithStdout(inspection.result, inspection.stdout);
    }
    return true;
}

// Each key is present in the output: blank texts become null, while the timeout and the flags are
// written as they are.
QJsonObject AutomationRunSummary::toJson() const {
    QJsonObject object;
    const auto text = [&object](const char* key, const QString& value) {
        object.insert(QLatin1String(key), optionalJsonText(value));
    };
    text("run_id", runId);
    text("run_dir", runDir);
    text("engine", engine);
    text("status", status);
    text("end_reason", endReason);
    text("trigger", trigger);
    text("requested_target", requestedTarget);
    text("repo_path", repoPath);
    text("definition_path", definitionPath);
    text("definition_id", definitionId);
    text("definition_name", definitionName);
    text("entry", entry);
    text("started_at_utc", startedAtUtc);
    text("finished_at_utc", finishedAtUtc);
    text("last_updated_at_utc", lastUpdatedAtUtc);
    object.insert(QStringLiteral("timeout_sec"), timeoutSec);
    object.insert(QStringLiteral("dry_run"), dryRun);
    object.insert(QStringLiteral("ok"), ok);
    object.insert(QStringLiteral("cancel_requested"), cancelRequested);
    return object;
}

QJsonObject AutomationRunInspection::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("summary"), summary.toJson());
    object.insert(QStringLiteral("manifest"), manifest);
    object.insert(QStringLiteral("definition"), definition);
    object.insert(QStringLiteral("invocation"), invocation);
    object.insert(QStringLiteral("trace"), trace);
    object.insert(QStringLiteral("result"), result);
    object.insert(QStringLiteral("stdout"), stdout);
    // Documents of missing files appear above as empty values; this list tells them apart from
    // files that were really empty.
    object.insert(QStringLiteral("missing_files"), QJsonArray::fromStringList(missingFiles));
    object.insert(QStringLiteral("run_artifacts"), automationRunLayout(summary.runId));
    return object;
}

} // namespace brantel::automation
