#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace brantel::automation {

// The program's application-data folder with "/" appended, created when missing: the shell's
// rule, repeated here so that the store needs no widgets.
QString automationAppDataFolder();

QString automationRootPath();
QString automationDefinitionsRootPath();
QString automationRunsRootPath();
// A run id under the runs root; an absolute directory path comes back as itself (normalised).
QString automationRunDirectory(const QString& runIdOrDirectory);
QString automationRunFilePath(const QString& runId, const QString& fileName);
QString automationCancelRequestPath(const QString& runId);
QStringList automationBundleFileNames();
QStringList automationControlFileNames();
QStringList automationDefinitionNameFilters();
QString repositoryAutomationFolder(const QString& repositoryPath);
QString joinAutomationPath(const QString& directory, const QString& name);
// Trimmed, "/" separators, cleaned; empty stays empty.
QString cleanAutomationPath(const QString& path);

QString newAutomationRunId();
// A run id of the store's own form: "yyyyMMdd-hhmmss-zzz-" and eight lower-case hex digits.
bool isAutomationRunId(const QString& runId);

// Both refuse anything but a run id of the store's form (never a path), so that an id read
// from a bundle cannot place a directory or a marker outside the runs root.
bool createAutomationRunDirectory(const QString& runId, QString* error = nullptr);
bool requestAutomationCancel(const QString& runId, QString* error = nullptr);
bool hasAutomationCancelRequestFile(const QString& directory);
bool isAutomationCancelRequested(const QString& runIdOrDirectory);

QJsonObject automationRunLayout(const QString& runId);

// Writes bytes over the file in one step through the engine's atomic writer, which every file
// of automation (run bundles, definitions, EzFlow files, the scheduler's files) goes through: a
// reader sees the old file or the new one, and a write that the disk cuts short (a full disk, a
// file-size limit) fails and leaves the old file whole. On false, opened (when given) tells
// whether the temporary file beside the target could be made, reason (when given) why it failed.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, bool* opened = nullptr,
                         QString* reason = nullptr);

bool readJsonFile(const QString& path, QJsonValue* value, QString* error = nullptr);
// Both write a temporary file beside the target and rename it over the target, so a reader in
// this or another process sees the old document or the new one, never a part.
bool writeJsonFile(const QString& path, const QJsonValue& value, QString* error = nullptr);
bool writeTextFile(const QString& path, const QString& text, QString* error = nullptr);
// An indented JSON object file, its folder created first; written like writeJsonFile.
bool writeJsonObjectFile(const QString& path, const QJsonObject& object, QString* error = nullptr);

// The kept output of a run is stored once, in stdout.json. trace.json and result.json name it
// instead: their "stdout" becomes {"file": "stdout.json", "texts": n, "bytes": b} and a step
// output's "stdout_text" that is the output joined by line ends {"file": "stdout.json", "bytes":
// b} (in "steps" and "outputs"). A document without output is left as it is.
QJsonObject automationDocumentReferringToStdout(QJsonObject document, const QJsonArray& stdout);
// The opposite, for a document read back: each reference is replaced by the output it names. A
// document of before (the output held in it) comes back as it is.
QJsonObject automationDocumentWithStdout(QJsonObject document, const QJsonArray& stdout);

// One-line display text of a JSON value.
QString jsonValueText(const QJsonValue& value);

// The current UTC time as yyyy-MM-ddTHH:mm:ss.zzzZ.
QString automationUtcNow();

} // namespace brantel::automation
