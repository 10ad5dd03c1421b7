/*
 * Turns what a caller names as a target, a definition id or a file path, into a loaded definition.
 * A target that looks like a path goes straight to the file system; another is looked up among the
 * discovered definitions first and is tried as a file only when no id matches. Failures come back
 * as texts in the caller's error list.
 */
#include "AutomationTarget.h"

#include <QDir>
#include <QFileInfo>

#include "AutomationDiscovery.h"
#include "AutomationRunStore.h"

namespace brantel::automation {

bool isEzSourcePath(const QString& path) {
    // Only the part after the last dot counts: "job.ez" is a source, "job.ez.json" is not.
    const QString suffix = QFileInfo(path.trimmed()).suffix().trimmed().toLower();
    return suffix == QLatin1String("ez") || suffix == QLatin1String("d");
}

bool isAutomationPathTarget(const QString& target) {
    const QString trimmed = target.trimmed();
    return trimmed.contains(QLatin1Char('/')) || trimmed.contains(QLatin1Char('\\')) ||
           trimmed.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive) ||
           trimmed.endsWith(QStringLiteral(".flow"), Qt::CaseInsensitive) || isEzSourcePath(trimmed);
}

QString resolveAutomationTargetPath(const QString& repoPath, const QString& target) {
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(trimmed))
        return cleanAutomationPath(QFileInfo(trimmed).absoluteFilePath());
    QStringList candidates;
    if (!repoPath.trimmed().isEmpty())
        candidates << cleanAutomationPath(QFileInfo(QDir(repoPath.trimmed()), trimmed).absoluteFilePath());
    candidates << cleanAutomationPath(QFileInfo(QDir::current(), trimmed).absoluteFilePath());
    for (const QString& candidate : candidates)
        if (QFileInfo::exists(candidate))
            return candidate;
    // The list is not empty, as the current folder always adds a candidate. When nothing exists
    // the caller still gets a path to report, the repository's one if a repository was given.
    return candidates.first();
}

bool loadAutomationTarget(const QString& target, const QList<DiscoveredAutomationDefinition>& definitions,
                          const QString& repoPath, QStringList& errors, AutomationDefinition& definition,
                          AutomationValidation& validation, QString& resolvedPath) {
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty()) {
        errors.append(QStringLiteral("An automation definition id or file path is required."));
        return false;
    }
    if (!isAutomationPathTarget(trimmed)) {
        if (const DiscoveredAutomationDefinition* hit = findDiscoveredDefinition(definitions, trimmed)) {
            definition = hit->definition;
            validation = hit->validation;
            resolvedPath = hit->path;
            // An invalid hit still fills the three outputs and ends the search here, so a file of
            // the same name is not tried in its place.
            if (!hit->valid)
                errors.append(validation.errorTexts());
            return hit->valid;
        }
    }
    // Reached by paths and also by ids without a hit, so a bare name such as "nightly" can still
    // match a file of exactly that name.
    resolvedPath = resolveAutomationTargetPath(repoPath, trimmed);
    if (!QFileInfo::exists(resolvedPath)) {
        errors.append(QStringLiteral("Automation definition `%1` was not found.").arg(trimmed));
        return false;
    }
    const bool loaded = loadAutomationDefinitionFromPath(resolvedPath, definition, validation);
    if (!loaded)
        errors.append(validation.errorTexts());
    return loaded;
}

} // namespace brantel::automation
