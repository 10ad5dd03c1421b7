#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace brantel::automation {

// One automation definition as the shared definition format describes it; only the fields
// that the window and the chooser read so far.
struct AutomationDefinition {
    QString id;
    QString name;
    QString authoringBackend = QStringLiteral("json");
    QString sourcePath;
};

// What reading a definition found wrong; empty when it loaded cleanly.
struct AutomationValidation {
    QStringList errors;
    QStringList warnings;
    bool isValid() const { return errors.isEmpty(); }
    QString text() const;
};

// One definition file found by discovery, loaded or not.
struct DiscoveredAutomationDefinition {
    QString path;
    bool valid = false;
    AutomationDefinition definition;
    AutomationValidation validation;
};

// Every definition file under ".brantel/automation" of the repository and of the tree root
// (each only when given), recursively, in discovery order and each file once.
QList<DiscoveredAutomationDefinition> discoverAutomationDefinitions(const QString& repoPath,
                                                                    const QString& treeRootPath);

// Reads one definition file; false (with the reasons in validation) when it does not load.
bool loadAutomationDefinitionFromPath(const QString& path, AutomationDefinition& definition,
                                      AutomationValidation& validation);

} // namespace brantel::automation
