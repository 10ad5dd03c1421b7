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

QString textOf(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().trimmed() : QString();
}

bool trueOf(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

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
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            folder = fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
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
    manifest = document.object();
    return true;
}

AutomationRunSummary listedSummary(const QString& name, const QString& directory) {
    AutomationRunSummary summary;
    summary.runId = name;
    summary.runDir = directory;
    summary.status = QStringLiteral("incomplete");
    QJsonObject manifest;
    if (readManifest(directory, manifest)) {
        settleInterruptedAutomationRun(directory, manifest);
        summary = automationRunSummaryFromManifest(manifest, directory);
    }
    if (!summary.cancelRequested)
        summary.cancelRequested = hasAutomationCancelRequestFile(directory);
    return summary;
}

} // namespace

bool settleInterruptedAutomationRun(const QString& runDirectory, QJsonObject& manifest) {
    if (!isActiveAutomationStatus(textOf(manifest, "status")))
        return false;
    AutomationRunLock lock;
    if (lock.tryLock(runDirectory)) {
        // The owner may have finished between the first read and the lock: read again under it.
        QJsonObject current;
        if (readManifest(runDirectory, current))
            manifest = current;
        if (!isActiveAutomationStatus(textOf(manifest, "status")))
            return true;
    } else if (lock.heldByOther()) {
        return false;
    }
    const QString now = automationUtcNow();
    QString runId = textOf(manifest, "run_id");
    if (runId.isEmpty())
        runId = lastComponent(runDirectory);
    manifest.insert(QStringLiteral("status"), QStringLiteral("interrupted"));
    manifest.insert(QStringLiteral("end_reason"), QStringLiteral("error"));
    manifest.insert(QStringLiteral("ok"), false);
    manifest.insert(QStringLiteral("finished_at_utc"), now);
    manifest.insert(QStringLiteral("last_updated_at_utc"), now);
    QJsonArray errors = manifest.value(QStringLiteral("errors")).toArray();
    errors.append(QStringLiteral("Automation run `%1` was interrupted before it finished.").arg(runId));
    manifest.insert(QStringLiteral("errors"), errors);
    // Only under the lock: without it (a folder we cannot write) the state is reported, not stored.
    if (lock.isLocked())
        writeJsonFile(joinAutomationPath(runDirectory, QStringLiteral("manifest.json")), manifest);
    return true;
}

AutomationRunSummary automationRunSummaryFromManifest(const QJsonObject& manifest, const QString& fallbackRunDir) {
    AutomationRunSummary summary;
    summary.runId = textOf(manifest, "run_id");
    summary.runDir = textOf(manifest, "run_dir");
    summary.engine = textOf(manifest, "engine");
    summary.status = textOf(manifest, "status");
    summary.endReason = textOf(manifest, "end_reason");
    summary.trigger = textOf(manifest, "trigger");
    summary.requestedTarget = textOf(manifest, "requested_target");
    summary.repoPath = textOf(manifest, "repo_path");
    summary.definitionPath = textOf(manifest, "definition_path");
    summary.definitionId = textOf(manifest, "definition_id");
    summary.definitionName = textOf(manifest, "definition_name");
    summary.entry = textOf(manifest, "entry");
    summary.startedAtUtc = textOf(manifest, "started_at_utc");
    summary.finishedAtUtc = textOf(manifest, "finished_at_utc");
    summary.lastUpdatedAtUtc = textOf(manifest, "last_updated_at_utc");
    qint32 timeout = 0;
    summary.timeoutSec = wholeInt32(manifest.value(QStringLiteral("timeout_sec")), timeout) ? timeout : 0;
    summary.dryRun = trueOf(manifest, "dry_run");
    summary.ok = trueOf(manifest, "ok");
    summary.cancelRequested = trueOf(manifest, "cancel_requested");
    if (summary.runDir.isEmpty())
        summary.runDir = fallbackRunDir.trimmed();
    if (summary.runId.isEmpty())
        summary.runId = lastComponent(summary.runDir);
    if (summary.status.isEmpty())
        summary.status = QStringLiteral("unknown");
    return summary;
}

QList<AutomationRunSummary> listAutomationRuns(qint32 limit) {
    QList<AutomationRunSummary> runs;
    if (limit == 0)
        return runs;
    const QDir root(automationRunsRootPath());
    if (!root.exists())
        return runs;
    QStringList names = runFolderNames(root.path());
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a > b; });
    for (const QString& name : names) {
        runs.append(listedSummary(name, root.absoluteFilePath(name)));
        if (limit > 0 && runs.size() >= limit)
            break;
    }
    return runs;
}

bool isActiveAutomationStatus(const QString& status) {
    const QString key = status.trimmed().toLower();
    return key == QLatin1String("pending") || key == QLatin1String("running") || key == QLatin1String("cancelling");
}

QList<AutomationRunSummary> listActiveAutomationRuns(qint32 limit) {
    QList<AutomationRunSummary> active;
    for (const AutomationRunSummary& summary : listAutomationRuns(-1)) {
        if (!isActiveAutomationStatus(summary.status))
            continue;
        active.append(summary);
        if (limit > 0 && active.size() >= limit)
            break;
    }
    return active;
}

QString resolveAutomationRunRef(const QString& reference, QString* error) {
    const QString trimmed = reference.trimmed();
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
    if (info.exists())
        return QDir::cleanPath(info.absolutePath());
    return automationRunDirectory(trimmed);
}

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
    inspection.summary.runDir = directory;
    inspection.summary.runId = lastComponent(directory);
    inspection.summary.status = QStringLiteral("incomplete");
    const char* names[] = {"manifest.json", "definition.json", "invocation.json", "trace.json", "result.json", "stdout.json"};
    for (const char* name : names) {
        const QString path = joinAutomationPath(directory, QLatin1String(name));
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
                settleInterruptedAutomationRun(directory, manifest);
                inspection.manifest = manifest;
                inspection.summary = automationRunSummaryFromManifest(manifest, directory);
            }
            if (hasAutomationCancelRequestFile(directory))
                inspection.summary.cancelRequested = true;
        } else if (key == QLatin1String("definition.json")) {
            inspection.definition = value.toObject();
        } else if (key == QLatin1String("invocation.json")) {
            inspection.invocation = value.toObject();
        } else if (key == QLatin1String("trace.json")) {
            inspection.trace = value.toObject();
        } else if (key == QLatin1String("result.json")) {
            inspection.result = value.toObject();
        } else {
            inspection.stdout = value.toArray();
        }
    }
    return true;
}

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
    object.insert(QStringLiteral("missing_files"), QJsonArray::fromStringList(missingFiles));
    object.insert(QStringLiteral("run_artifacts"), automationRunLayout(summary.runId));
    return object;
}

} // namespace brantel::automation
