#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "AutomationIr.h"

class QWidget;

namespace brantel::automation {

class EzFlowPanel;

// What the Automation menu's commands need of the main window. The window fills it per call.
struct EzFlowHost {
    QWidget* window = nullptr;
    QString repositoryPath; // the explorer's repository, cleaned; may be empty
    QString treeRootPath;   // the tree's root, cleaned; may be empty
    // The chooser's row text of one definition.
    std::function<QString(const DiscoveredAutomationDefinition&)> label;
    // Creates the EzFlow dock when missing, shows and raises it; null when that fails.
    std::function<EzFlowPanel*()> showPanel;
    std::function<void(const QString& text, int timeoutMs)> showStatus;
};

// The bodies of the four Automation menu slots.
void openAutomationInEzFlow(const EzFlowHost& host);
void exportAutomationToEzFlow(const EzFlowHost& host);
void importAutomationFromEzFlow(const EzFlowHost& host);
void launchEzFlow(const EzFlowHost& host);

// Shows the dock and opens the scene file; a blank path only shows the panel.
bool openEzFlowFile(const EzFlowHost& host, const QString& path);

// The path the user picked from the discovered definitions or a file dialog; empty on cancel.
QString chooseAutomationSource(const EzFlowHost& host,
                               const QList<DiscoveredAutomationDefinition>& definitions,
                               bool allowEzFlowSources);
QStringList automationFileFilterList(bool allowEzFlowSources);
QString automationFileFilter(bool allowEzFlowSources);
// The folder unchanged, or the process's current directory when it is blank.
QString folderOrCurrentDirectory(const QString& folder);

} // namespace brantel::automation
