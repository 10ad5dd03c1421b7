/*
 * Finds automation definition files on disk and reads the JSON ones into AutomationDefinition
 * values, with problems gathered as text instead of thrown. Discovery walks the automation folder
 * under both roots, filters by file name, and passes each new file to the loader. A file that
 * fails to load still ends up in the result, marked invalid and carrying its own validation, so a
 * caller has to test the valid flag before using the definition.
 */
#include "AutomationDefinition.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace brantel::automation {

namespace {

bool isEzFlowPath(const QString& path) {
    return path.trimmed().endsWith(QStringLiteral(".flow"), Qt::CaseInsensitive);
}

// Goes by the name alone, in any letter case; ".flow" files pass here too, although the loader
// then reports an error for them.
bool isDefinitionFile(const QString& fileName) {
    return fileName.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive) || isEzFlowPath(fileName);
}

} // namespace

// Errors come before warnings, one per line. Warnings alone still leave isValid() true, so
// "Validation passed." appears only when both lists are empty.
QString AutomationValidation::text() const {
    QStringList lines;
    for (const QString& error : errors)
        lines << QStringLiteral("error: ") + error;
    for (const QString& warning : warnings)
        lines << QStringLiteral("warning: ") + warning;
    return lines.isEmpty() ? QStringLiteral("Validation passed.") : lines.join(QLatin1Char('\n'));
}

// Messages are appended to validation and the result is its isValid(), so pass a fresh object: an
// error left from an earlier call would turn a good load into false.
bool loadAutomationDefinitionFromPath(const QString& path, AutomationDefinition& definition,
                                      AutomationValidation& validation) {
    if (isEzFlowPath(path)) {
        // Scenes become definitions through the EzFlow import, which this build lacks.
        validation.errors << QStringLiteral("EzFlow files cannot be imported by this build.");
        return false;
    }
    QFile file(path);
    if (!file.exists()) {
        validation.errors << QStringLiteral("Automation definition file was not found.");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        validation.errors << QStringLiteral("Unable to open `%1` for reading.").arg(path);
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        validation.errors << QStringLiteral("JSON parse error in `%1`: %2 at offset %3.")
                                 .arg(path, error.errorString())
                                 .arg(error.offset);
        return false;
    }
    if (!document.isObject()) {
        validation.errors << QStringLiteral("Automation definition root must be a JSON object.");
        return false;
    }
    const QJsonObject root = document.object();
    // Reset only once the root is known to be an object; the failures above leave the caller's
    // definition as it was.
    definition = AutomationDefinition();
    definition.id = root.value(QStringLiteral("id")).toString();
    definition.name = root.value(QStringLiteral("name")).toString();
    // A missing or non-string value reads as empty, and then the struct's default "json" stays.
    const QString backend = root.value(QStringLiteral("authoring_backend")).toString();
    if (!backend.isEmpty())
        definition.authoringBackend = backend;
    definition.sourcePath = QFileInfo(path).absoluteFilePath();
    return validation.isValid();
}

QList<DiscoveredAutomationDefinition> discoverAutomationDefinitions(const QString& repoPath,
                                                                    const QString& treeRootPath) {
    QList<DiscoveredAutomationDefinition> found;
    QSet<QString> seen;
    // Repository files come first, then those of the tree root; sorting is done within each root,
    // not across both.
    for (const QString& base : {repoPath, treeRootPath}) {
        if (base.trimmed().isEmpty())
            continue;
        const QString folder = QDir(base.trimmed()).filePath(QStringLiteral(".brantel/automation"));
        QStringList files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (isDefinitionFile(it.fileName()))
                files << QDir::cleanPath(QFileInfo(file).absoluteFilePath());
        }
        files.sort(); // directory order differs between file systems
        for (const QString& file : files) {
            // When both roots are the same folder, or one folder's files are reached twice, the
            // second pass finds the same absolute path and skips it.
            if (seen.contains(file))
                continue;
            seen.insert(file);
            DiscoveredAutomationDefinition entry;
            entry.path = file;
            entry.valid = loadAutomationDefinitionFromPath(file, entry.definition, entry.validation);
            found << entry;
        }
    }
    return found;
}

} // namespace brantel::automation
