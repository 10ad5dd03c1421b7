#include "AutomationDiscovery.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include "AutomationCatalog.h"
#include "AutomationIrReader.h"
#include "AutomationRunStore.h"
#include "EzFlowDefinition.h"

namespace brantel::automation {

namespace {

bool isFlowPath(const QString& path) {
    return path.trimmed().endsWith(QStringLiteral(".flow"), Qt::CaseInsensitive);
}

QJsonValue pathOrNull(const QString& path) {
    return path.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(path);
}

} // namespace

QStringList automationSearchRoots(const QString& selectedRepoPath, const QString& treeRootPath) {
    QStringList roots;
    for (const QString& root : {repositoryAutomationFolder(selectedRepoPath), repositoryAutomationFolder(treeRootPath),
                                automationDefinitionsRootPath()})
        if (!root.isEmpty() && !roots.contains(root))
            roots.append(root);
    return roots;
}

bool loadAutomationDefinitionFromPath(const QString& path, AutomationDefinition& definition,
                                      AutomationValidation& validation) {
    return isFlowPath(path) ? loadEzFlowDefinition(path, definition, validation)
                            : loadAutomationDefinitionFile(path, definition, validation);
}

QList<DiscoveredAutomationDefinition> discoverAutomationDefinitions(const QString& selectedRepoPath,
                                                                    const QString& treeRootPath) {
    QList<DiscoveredAutomationDefinition> found;
    QSet<QString> seen;
    for (const QString& root : automationSearchRoots(selectedRepoPath, treeRootPath)) {
        if (!QFileInfo(root).isDir())
            continue;
        // No Hidden filter: hidden files are not listed and hidden folders are not entered;
        // links to folders are not followed.
        QDirIterator walk(root, automationDefinitionNameFilters(), QDir::Files | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        QStringList files;
        while (walk.hasNext())
            files.append(cleanAutomationPath(walk.next()));
        // Directory order differs between file systems; within a root the path order holds.
        std::sort(files.begin(), files.end());
        for (const QString& file : files) {
            if (seen.contains(file))
                continue;
            seen.insert(file);
            DiscoveredAutomationDefinition entry;
            entry.path = file;
            entry.valid = loadAutomationDefinitionFromPath(file, entry.definition, entry.validation);
            if (entry.definition.sourcePath.isEmpty())
                entry.definition.sourcePath = QFileInfo(file).absoluteFilePath();
            found.append(entry);
        }
    }
    return found;
}

const DiscoveredAutomationDefinition* findDiscoveredDefinition(const QList<DiscoveredAutomationDefinition>& definitions,
                                                               const QString& id) {
    const QString key = id.trimmed().toLower();
    if (key.isEmpty())
        return nullptr;
    for (const DiscoveredAutomationDefinition& entry : definitions)
        if (entry.definition.id.compare(key, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

QString duplicateDefinitionIdWarning(const QList<DiscoveredAutomationDefinition>& definitions, const QString& id) {
    const DiscoveredAutomationDefinition* chosen = findDiscoveredDefinition(definitions, id);
    if (!chosen)
        return QString();
    qsizetype count = 0;
    for (const DiscoveredAutomationDefinition& entry : definitions)
        if (entry.definition.id.compare(chosen->definition.id, Qt::CaseInsensitive) == 0)
            ++count;
    if (count < 2)
        return QString();
    return QStringLiteral("Definition id `%1` is declared by %2 discovered files; using `%3`.")
        .arg(chosen->definition.id, QString::number(count), chosen->path);
}

qint32 countValidDefinitions(const QList<DiscoveredAutomationDefinition>& definitions) {
    return qint32(std::count_if(definitions.begin(), definitions.end(), [](const auto& entry) { return entry.valid; }));
}

qint32 countInvalidDefinitions(const QList<DiscoveredAutomationDefinition>& definitions) {
    return qint32(definitions.size()) - countValidDefinitions(definitions);
}

QJsonObject DiscoveredAutomationDefinition::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("path"), path);
    object.insert(QStringLiteral("valid"), valid);
    object.insert(QStringLiteral("validation"), validation.toJson());
    if (valid || !definition.id.trimmed().isEmpty() || !definition.name.trimmed().isEmpty())
        object.insert(QStringLiteral("definition"), definition.toJson());
    return object;
}

QJsonArray discoveredDefinitionsToJson(const QList<DiscoveredAutomationDefinition>& definitions) {
    QJsonArray array;
    for (const DiscoveredAutomationDefinition& entry : definitions)
        array.append(entry.toJson());
    return array;
}

QJsonObject automationStatusJson(const QList<DiscoveredAutomationDefinition>& definitions,
                                 const QString& selectedRepoPath, const QString& treeRootPath) {
    QJsonObject status;
    status.insert(QStringLiteral("phase"), QStringLiteral("4B"));
    status.insert(QStringLiteral("runner_mode"), QStringLiteral("local-json-and-ez-mvp"));
    status.insert(QStringLiteral("selected_repo_path"), pathOrNull(selectedRepoPath));
    status.insert(QStringLiteral("tree_root_path"), pathOrNull(treeRootPath));
    status.insert(QStringLiteral("search_roots"), QJsonArray::fromStringList(automationSearchRoots(selectedRepoPath, treeRootPath)));
    status.insert(QStringLiteral("supported_backends"), QJsonArray::fromStringList(knownAutomationBackends()));
    status.insert(QStringLiteral("definition_name_filters"), QJsonArray::fromStringList(automationDefinitionNameFilters()));
    status.insert(QStringLiteral("registered_actions"), qint32(automationActionCatalog().size()));
    status.insert(QStringLiteral("discovered_definitions"), qint32(definitions.size()));
    status.insert(QStringLiteral("valid_definitions"), countValidDefinitions(definitions));
    status.insert(QStringLiteral("invalid_definitions"), countInvalidDefinitions(definitions));
    status.insert(QStringLiteral("supports_validation"), true);
    status.insert(QStringLiteral("supports_run"), true);
    status.insert(QStringLiteral("run_artifacts"), automationRunLayout(QString()));
    return status;
}

QString automationDefinitionsText(const QList<DiscoveredAutomationDefinition>& definitions,
                                  const QString& selectedRepoPath, const QString& treeRootPath) {
    QStringList lines{
        QStringLiteral("Automation Definitions"),
        QStringLiteral("======================"),
        QStringLiteral("Phase          : 4B local runner"),
        QStringLiteral("Selected Repo  : %1").arg(textOrDash(selectedRepoPath)),
        QStringLiteral("Tree Root      : %1").arg(textOrDash(treeRootPath)),
        QStringLiteral("Definitions    : %1 total, %2 valid, %3 invalid")
            .arg(QString::number(definitions.size()), QString::number(countValidDefinitions(definitions)),
                 QString::number(countInvalidDefinitions(definitions))),
        QStringLiteral("Action Catalog : %1 built-in actions").arg(automationActionCatalog().size()),
        QStringLiteral("Runner Mode    : local JSON + Ez MVP"),
        QString(),
        QStringLiteral("Search Roots:"),
    };
    for (const QString& root : automationSearchRoots(selectedRepoPath, treeRootPath))
        lines << QStringLiteral("- %1").arg(root);
    lines << QString();
    if (definitions.isEmpty()) {
        lines << QStringLiteral("No automation definitions were discovered yet.")
              << QStringLiteral("Place `*.automation.json` or `*.automation.flow` files under a `.brantel/automation` "
                                "folder or `%1`.")
                     .arg(automationDefinitionsRootPath());
        return lines.join(QLatin1Char('\n'));
    }
    lines << QStringLiteral("Definitions:");
    for (const DiscoveredAutomationDefinition& entry : definitions) {
        const QString label = entry.valid ? QStringLiteral("%1 (%2)").arg(entry.definition.name, entry.definition.id)
                                          : QFileInfo(entry.path).fileName();
        lines << QStringLiteral("- %1 [%2]").arg(label, entry.valid ? QStringLiteral("valid") : QStringLiteral("invalid"))
              << QStringLiteral("  Path    : %1").arg(entry.path);
        if (entry.valid)
            lines << QStringLiteral("  Backend : %1").arg(textOrDash(entry.definition.authoringBackend))
                  << QStringLiteral("  Nodes   : %1").arg(entry.definition.nodes.size())
                  << QStringLiteral("  Safety  : %1").arg(textOrDash(entry.definition.policies.safety));
        const QStringList warnings = entry.validation.warningTexts();
        if (!warnings.isEmpty())
            lines << QStringLiteral("  Warnings: %1").arg(warnings.join(QStringLiteral(" | ")));
        const QStringList errors = entry.validation.errorTexts();
        if (!errors.isEmpty())
            lines << QStringLiteral("  Errors  : %1").arg(errors.join(QStringLiteral(" | ")));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace brantel::automation
