/*
 * Fixes where automation runs live on disk and how their files are written and read. Paths build
 * on each other: application data folder, automation root, runs root, run directory, then a file
 * in it. Writes go through writeFileAtomically, with saveBytes turning its failure into a message.
 * A cancel request is a file in the run directory, and its presence alone is the signal. Two
 * document functions form a pair: one replaces copies of the output texts by references to
 * stdout.json, the other puts them back.
 */
#include "AutomationRunStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <functional>

#include "AtomicFile.h"
#include "Str.h"

namespace brantel::automation {

namespace {

const QString placeholderRunId = QStringLiteral("<run-id>");

// cleanPath removes doubled separators and resolves "." and "..", so "a//b/../c" becomes "a/c".
// automationRootPath relies on it, as its two parts meet in a double slash.
QString normalised(const QString& path) {
    const QString trimmed = path.trimmed();
    return trimmed.isEmpty() ? QString() : QDir::cleanPath(trimmed);
}

QString invalidRunIdError(const QString& runId) {
    return QStringLiteral("`%1` is not an automation run id.").arg(runId);
}

bool createRunDirectory(const QString& runId, QString* error) {
    // The id pattern has no separators or dots, so the directory made is a direct child of the
    // runs root. Without the check an absolute path would replace that root in joinAutomationPath.
    if (!isAutomationRunId(runId.trimmed())) {
        if (error)
            *error = invalidRunIdError(runId);
        return false;
    }
    const QString directory = automationRunDirectory(runId);
    if (QDir().mkpath(directory) && QFileInfo(directory).isDir())
        return true;
    if (error)
        *error = QStringLiteral("Could not create automation run directory `%1`.").arg(directory);
    return false;
}

bool saveBytes(const QString& path, const QByteArray& bytes, const char* writeFailure, QString* error) {
    bool opened = false;
    if (writeFileAtomically(path, bytes, &opened))
        return true;
    if (error)
        *error = opened ? QLatin1String(writeFailure).arg(path) : QStringLiteral("Could not open `%1` for writing.").arg(path);
    return false;
}

QByteArray documentBytes(const QJsonValue& value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    // QJsonDocument holds only an object or an array at its root here, so a bare value such as 42
    // is saved as {"value": 42}. readJsonFile does not unwrap it.
    QJsonObject wrapper;
    wrapper.insert(QStringLiteral("value"), value);
    return QJsonDocument(wrapper).toJson(QJsonDocument::Indented);
}

} // namespace

// The last two arguments may be null and are filled in only on failure, so a caller has to read
// them after a false result.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, bool* opened, QString* reason) {
    // A failed call sets errno but a successful one need not clear it, so an older error could
    // otherwise be reported as the cause.
    errno = 0;
    if (Vantorel::AtomicFile::write(Vantorel::Str(QFile::encodeName(path).constData()), bytes.constData(),
                                    size_t(bytes.size())))
        return true;
    const int cause = errno;
    // What the disk refuses while the bytes go out; every other failure is one of making the
    // temporary file beside the target (a missing folder, no permission, a folder in the way).
    const bool writing = cause == EFBIG || cause == ENOSPC || cause == EDQUOT || cause == EIO;
    if (opened)
        *opened = writing;
    if (reason)
        *reason = cause ? qt_error_string(cause) : QStringLiteral("Unknown error");
    return false;
}

// Returns the folder with a trailing slash, creating it on the way, or an empty string when the
// platform names no location.
QString automationAppDataFolder() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (location.isEmpty())
        return QString();
    QDir().mkpath(location);
    return location + QLatin1Char('/');
}

QString cleanAutomationPath(const QString& path) {
    return normalised(path);
}

// An absolute name wins over the directory, which lets automationRunDirectory take a full run
// directory as well as an id. With an empty directory the name stays relative.
QString joinAutomationPath(const QString& directory, const QString& name) {
    QString joined;
    if (QDir::isAbsolutePath(name))
        joined = name;
    else if (directory.isEmpty())
        joined = name;
    else
        joined = directory + QLatin1Char('/') + name;
    return normalised(joined);
}

QString automationRootPath() {
    return normalised(automationAppDataFolder() + QStringLiteral("/automation"));
}

QString automationDefinitionsRootPath() {
    return joinAutomationPath(automationRootPath(), QStringLiteral("definitions"));
}

QString automationRunsRootPath() {
    return joinAutomationPath(automationRootPath(), QStringLiteral("runs"));
}

QString automationRunDirectory(const QString& runIdOrDirectory) {
    const QString id = runIdOrDirectory.trimmed();
    return joinAutomationPath(automationRunsRootPath(), id.isEmpty() ? placeholderRunId : id);
}

QString automationRunFilePath(const QString& runId, const QString& fileName) {
    return joinAutomationPath(automationRunDirectory(runId), fileName);
}

QString automationCancelRequestPath(const QString& runId) {
    return automationRunFilePath(runId, QStringLiteral("cancel.request"));
}

QStringList automationBundleFileNames() {
    return {QStringLiteral("manifest.json"),    QStringLiteral("definition.json"),   QStringLiteral("invocation.json"),
            QStringLiteral("compiled.ezo"),     QStringLiteral("compiled.ll"),       QStringLiteral("compiled.h"),
            QStringLiteral("compiled.sym"),     QStringLiteral("OUTPUT.XML"),        QStringLiteral("symbols.json"),
            QStringLiteral("state-before.json"), QStringLiteral("state-after.json"), QStringLiteral("trace.json"),
            QStringLiteral("stdout.json"),      QStringLiteral("result.json")};
}

QStringList automationControlFileNames() {
    return {QStringLiteral("cancel.request")};
}

QStringList automationDefinitionNameFilters() {
    // "*.automation.json" needs a dot before "automation", so a file called just "automation.json"
    // would not match it; hence the two bare names.
    return {QStringLiteral("*.automation.json"), QStringLiteral("*.automation.flow"), QStringLiteral("automation.flow"),
            QStringLiteral("automation.json")};
}

QString repositoryAutomationFolder(const QString& repositoryPath) {
    // Without this return joinAutomationPath would give the relative ".brantel/automation", which
    // depends on the working directory.
    if (repositoryPath.trimmed().isEmpty())
        return QString();
    return joinAutomationPath(normalised(repositoryPath), QStringLiteral(".brantel/automation"));
}

// The parts are 8, 6, 3 and 8 characters long and must keep the form isAutomationRunId tests. The
// UTC time comes first at fixed width, so sorting ids as text sorts them by time; the UUID piece
// tells apart runs started in the same millisecond.
QString newAutomationRunId() {
    const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
    return QStringLiteral("%1-%2").arg(time, uuid);
}

bool isAutomationRunId(const QString& runId) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{8}-[0-9]{6}-[0-9]{3}-[0-9a-f]{8}$"));
    return pattern.match(runId).hasMatch();
}

bool createAutomationRunDirectory(const QString& runId, QString* error) {
    return createRunDirectory(runId, error);
}

bool requestAutomationCancel(const QString& runId, QString* error) {
    // Creates the directory when it is missing, so a request can be recorded before the run has
    // written anything.
    if (!createRunDirectory(runId, error))
        return false;
    // hasAutomationCancelRequestFile tests only that the file exists and does not read the time
    // inside. A second request replaces the file with a newer time.
    const QString text = QStringLiteral("requested_at_utc=%1\n").arg(automationUtcNow());
    return writeTextFile(automationCancelRequestPath(runId), text, error);
}

bool hasAutomationCancelRequestFile(const QString& directory) {
    return QFileInfo::exists(joinAutomationPath(directory, QStringLiteral("cancel.request")));
}

bool isAutomationCancelRequested(const QString& runIdOrDirectory) {
    const QString path = normalised(runIdOrDirectory);
    const QFileInfo info(path);
    // An existing directory is tested first, with a relative path taken from the working
    // directory. Anything else is treated as a run id under the runs root.
    if (!path.isEmpty() && info.isDir())
        return hasAutomationCancelRequestFile(info.absoluteFilePath());
    return QFileInfo::exists(automationCancelRequestPath(runIdOrDirectory.trimmed()));
}

QJsonObject automationRunLayout(const QString& runId) {
    const QString id = runId.trimmed().isEmpty() ? placeholderRunId : runId.trimmed();
    const QString runDir = automationRunDirectory(id);
    QJsonObject bundle;
    for (const QString& name : automationBundleFileNames())
        bundle.insert(name, joinAutomationPath(runDir, name));
    QJsonObject control;
    for (const QString& name : automationControlFileNames())
        control.insert(name, joinAutomationPath(runDir, name));
    QJsonObject layout;
    layout.insert(QStringLiteral("automation_root"), automationRootPath());
    layout.insert(QStringLiteral("definitions_root"), automationDefinitionsRootPath());
    layout.insert(QStringLiteral("runs_root"), automationRunsRootPath());
    layout.insert(QStringLiteral("run_id"), id);
    layout.insert(QStringLiteral("run_dir"), runDir);
    layout.insert(QStringLiteral("definition_name_filters"), QJsonArray::fromStringList(automationDefinitionNameFilters()));
    layout.insert(QStringLiteral("bundle_files"), bundle);
    layout.insert(QStringLiteral("control_files"), control);
    return layout;
}

bool readJsonFile(const QString& path, QJsonValue* value, QString* error) {
    if (!value) {
        if (error)
            *error = QStringLiteral("No JSON output target was provided.");
        return false;
    }
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("Could not open `%1` for reading.").arg(path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("Could not parse JSON from `%1`: %2.").arg(path, parse.errorString());
        return false;
    }
    // The target is assigned only after a successful parse, so on failure the caller's value is
    // left as it was.
    if (document.isObject())
        *value = document.object();
    else if (document.isArray())
        *value = document.array();
    else
        *value = QJsonValue(QJsonValue::Null);
    return true;
}

bool writeJsonFile(const QString& path, const QJsonValue& value, QString* error) {
    return saveBytes(path, documentBytes(value), "Could not write JSON to `%1`.", error);
}

bool writeTextFile(const QString& path, const QString& text, QString* error) {
    return saveBytes(path, text.toUtf8(), "Could not write text to `%1`.", error);
}

bool writeJsonObjectFile(const QString& path, const QJsonObject& object, QString* error) {
    // Unlike writeJsonFile, this makes the parent folder first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString failure;
    if (saveBytes(path, QJsonDocument(object).toJson(QJsonDocument::Indented), "Could not write JSON to `%1`.", &failure))
        return true;
    // The case is recognised by the opening words of the message from saveBytes; changing that
    // text there would silently end this rewording.
    if (error)
        *error = failure.startsWith(QStringLiteral("Could not open"))
                     ? QStringLiteral("Unable to open `%1` for writing.").arg(path)
                     : failure;
    return false;
}

QString jsonValueText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Six significant digits: 0.5 stays "0.5", but 1234567 becomes "1.23457e+06".
        return QString::number(value.toDouble(), 'g', 6);
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        return QStringLiteral("null");
    }
}

namespace {

const char* const stdoutFileName = "stdout.json";

bool isStdoutReference(const QJsonValue& value) {
    return value.isObject() && value.toObject().value(QLatin1String("file")).toString() == QLatin1String(stdoutFileName);
}

// Entries that are not strings become empty lines. Both directions of the replacement use this one
// join, so with the same array the text restored equals the text taken out.
QString joinedStdout(const QJsonArray& stdout) {
    QStringList lines;
    for (const QJsonValue& text : stdout)
        lines.append(text.toString());
    return lines.join(QLatin1Char('\n'));
}

// Applies change to the "output" of every step and to every value of "outputs".
void changeStepOutputs(QJsonObject& document, const std::function<void(QJsonObject&)>& change) {
    // toObject returns a copy, so a change must be written back at each level: output into step,
    // step into steps, steps into the document. A missed level would lose it.
    const auto changeObject = [&change](QJsonValueRef value) {
        if (!value.isObject())
            return;
        QJsonObject output = value.toObject();
        change(output);
        value = output;
    };
    if (document.value(QLatin1String("steps")).isArray()) {
        QJsonArray steps = document.value(QLatin1String("steps")).toArray();
        for (QJsonValueRef step : steps) {
            if (!step.isObject())
                continue;
            QJsonObject object = step.toObject();
            // Checked first because operator[] on a non-const QJsonObject adds a null member for a
            // missing key.
            if (object.contains(QLatin1String("output")))
                changeObject(object[QLatin1String("output")]);
            step = object;
        }
        document.insert(QLatin1String("steps"), steps);
    }
    if (document.value(QLatin1String("outputs")).isObject()) {
        QJsonObject outputs = document.value(QLatin1String("outputs")).toObject();
        for (auto it = outputs.begin(); it != outputs.end(); ++it)
            changeObject(it.value());
        document.insert(QLatin1String("outputs"), outputs);
    }
}

} // namespace

QJsonObject automationDocumentReferringToStdout(QJsonObject document, const QJsonArray& stdout) {
    // With no texts there is nothing to refer to. A document already converted has an object under
    // "stdout", so a second call returns it unchanged.
    if (stdout.isEmpty() || !document.value(QLatin1String("stdout")).isArray())
        return document;
    // Counts the texts alone, whereas joinedBytes includes the newlines between them: the texts
    // "ab" and "c" give 3 bytes here and 4 when joined.
    qint64 bytes = 0;
    for (const QJsonValue& text : stdout)
        bytes += text.toString().toUtf8().size();
    document.insert(QLatin1String("stdout"), QJsonObject{{QLatin1String("file"), QLatin1String(stdoutFileName)},
                                                         {QLatin1String("texts"), stdout.size()},
                                                         {QLatin1String("bytes"), bytes}});
    const QString joined = joinedStdout(stdout);
    const qint64 joinedBytes = joined.toUtf8().size();
    changeStepOutputs(document, [&](QJsonObject& output) {
        const QJsonValue text = output.value(QLatin1String("stdout_text"));
        // Only an exact copy is replaced. A step whose text differs, for instance when two steps
        // each printed part of the output, keeps its own, because the reference could not restore
        // it.
        if (text.isString() && text.toString() == joined)
            output.insert(QLatin1String("stdout_text"),
                          QJsonObject{{QLatin1String("file"), QLatin1String(stdoutFileName)},
                                      {QLatin1String("bytes"), joinedBytes}});
    });
    return document;
}

QJsonObject automationDocumentWithStdout(QJsonObject document, const QJsonArray& stdout) {
    // Undoes automationDocumentReferringToStdout when given the same texts. Values that are not
    // references are left alone, so a document that was never converted passes through unchanged.
    if (isStdoutReference(document.value(QLatin1String("stdout"))))
        document.insert(QLatin1String("stdout"), stdout);
    const QString joined = joinedStdout(stdout);
    changeStepOutputs(document, [&](QJsonObject& output) {
        if (isStdoutReference(output.value(QLatin1String("stdout_text"))))
            output.insert(QLatin1String("stdout_text"), joined);
    });
    return document;
}

QString automationUtcNow() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

} // namespace brantel::automation
