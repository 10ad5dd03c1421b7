#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "AutomationIr.h"

namespace brantel::automation {

// The trimmed path's suffix, trimmed and lower-cased, is "ez" or "d".
bool isEzSourcePath(const QString& path);
// Contains "/" or "\", ends in ".json" or ".flow" (any case), or names an Ez source: a target
// that is taken as a file rather than looked up as a definition id.
bool isAutomationPathTarget(const QString& target);
// Absolute and cleaned; a relative target is tried in the repository, then in the current
// folder, and the first that exists wins, else the first candidate. Blank gives blank.
QString resolveAutomationTargetPath(const QString& repoPath, const QString& target);

// A definition id or file path to a loaded definition; true when a valid one was loaded.
// Failures are appended to errors.
bool loadAutomationTarget(const QString& target, const QList<DiscoveredAutomationDefinition>& definitions,
                          const QString& repoPath, QStringList& errors, AutomationDefinition& definition,
                          AutomationValidation& validation, QString& resolvedPath);

} // namespace brantel::automation
