/*
 * Carries out the Automation menu's commands as straight sequences of dialogs, file conversion and
 * a closing message. Opening and exporting share one routine: pick a source, load it, ask for a
 * target, write the scene file, then show it in the panel or report the result. Importing runs the
 * other way, from a scene file to a definition saved as JSON. Nothing is kept between calls; the
 * host struct supplies the window, folders and callbacks. A cancelled dialog returns an empty path
 * and ends the command silently, while a failed load or write ends it with a message box.
 */
#include "EzFlowCommands.h"

#include <QDir>
#include <QFileInfo>

#include "AutomationDiscovery.h"
#include "AutomationIrWriter.h"
#include "AutomationRunStore.h"
#include "EzFlowDefinition.h"
#include "EzFlowFile.h"
#include "EzFlowPanel.h"
#include "Prompts.h"

namespace brantel::automation {

namespace {

// Also serves as the filter of the import command's open dialog.
const char* const ezFlowSaveFilter = "EzFlow Files (*.automation.flow *.flow);;All Files (*)";

const char* const irSaveFilter = "Automation IR (*.automation.json *.json);;All Files (*)";

// The accepted ending is shorter than the one added. With ".flow" and ".automation.flow", a
// cleaned path "deploy.flow" stays as it is, "deploy" becomes "deploy.automation.flow", and
// "deploy.json" becomes "deploy.json.automation.flow".
QString withSuffix(const QString& path, const char* ending, const char* suffix) {
    const QString cleaned = cleanAutomationPath(path);
    return cleaned.endsWith(QLatin1String(ending), Qt::CaseInsensitive) ? cleaned
                                                                        : cleaned + QLatin1String(suffix);
}

// Returns what the prompt returns, which the export compares with its accept button's text; the
// other callers ignore it.
QString report(QWidget* window, QMessageBox::Icon icon, const QString& title, const QString& text,
               const QString& informative, const QString& details, const QStringList& acceptButtons = {}) {
    MessageBoxSpec box;
    box.icon = icon;
    box.title = title;
    box.text = text;
    box.informativeText = informative;
    box.detailedText = details;
    box.acceptButtons = acceptButtons;
    return prompts().messageBox(window, box);
}

// One routine for two commands: opening is true for "Open in EzFlow" and false for the export. The
// flag selects the dialog texts, whether scene files are offered as sources, and whether the
// written file is opened at once or only on request.
void convertToEzFlow(const EzFlowHost& host, bool opening) {
    const QList<DiscoveredAutomationDefinition> definitions =
        discoverAutomationDefinitions(host.repositoryPath, host.treeRootPath);
    const QString chosen = chooseAutomationSource(host, definitions, opening);
    if (chosen.trimmed().isEmpty())
        return;
    const QString source = opening ? cleanAutomationPath(chosen) : chosen;
    // A source that is already a scene needs no conversion, so it goes straight to the panel and
    // no save dialog appears.
    if (opening && isEzFlowPath(source)) {
        openEzFlowFile(host, source);
        return;
    }
    const QString failedTitle =
        opening ? QStringLiteral("Open in EzFlow Failed") : QStringLiteral("Export to EzFlow Failed");
    // Load and write each get their own validation, so that a failure box shows only the messages
    // of the step that failed and the export summary can list them apart.
    AutomationDefinition definition;
    AutomationValidation loadValidation;
    if (!loadAutomationDefinitionFromPath(source, definition, loadValidation)) {
        report(host.window, QMessageBox::Warning, failedTitle,
               QStringLiteral("The selected automation definition is not valid."), source,
               automationValidationText(loadValidation));
        return;
    }
    const QString answer = prompts().saveFileName(
        host.window,
        opening ? QStringLiteral("Prepare EzFlow Authoring File") : QStringLiteral("Export to EzFlow"),
        defaultEzFlowExportPath(definition, source), QLatin1String(ezFlowSaveFilter));
    if (answer.trimmed().isEmpty())
        return;
    // The ending is settled before writing, so the file written, the path shown and the file
    // opened are the same one.
    const QString output = withSuffix(answer, ".flow", ".automation.flow");
    AutomationValidation writeValidation;
    if (!writeEzFlowFile(definition, output, writeValidation)) {
        report(host.window, QMessageBox::Critical, failedTitle,
               opening ? QStringLiteral("Unable to prepare the EzFlow authoring file.")
                       : QStringLiteral("Unable to write the EzFlow authoring file."),
               output, automationValidationText(writeValidation));
        return;
    }
    // When opening, the written scene is only a step on the way, so the panel takes over and no
    // success box is shown.
    if (opening) {
        openEzFlowFile(host, output);
        return;
    }
    // The load validation is always included, since a definition that loaded may still carry
    // warnings.
    QString details = automationDefinitionText(definition) + QStringLiteral("\n\n") +
                      automationValidationText(loadValidation);
    // Writer messages are added only when there are warnings; otherwise the details would hold a
    // second text with nothing to tell.
    if (!writeValidation.warningTexts().isEmpty())
        details += QStringLiteral("\n\n") + automationValidationText(writeValidation);
    // The same string labels the button and is compared with the answer, so changing or
    // translating it here keeps the two in step.
    const QString openButton = QStringLiteral("Open in EzFlow");
    if (report(host.window, QMessageBox::Information, QStringLiteral("Exported to EzFlow"),
               QStringLiteral("Exported the automation definition to an EzFlow authoring file."), output, details,
               {openButton}) == openButton)
        openEzFlowFile(host, output);
}

} // namespace

// The combined filter comes first when scenes are allowed, which lets one view show both kinds of
// file. Without scenes the list is just the IR filter and "All Files".
QStringList automationFileFilterList(bool allowEzFlowSources) {
    QStringList filters;
    if (allowEzFlowSources)
        filters << QStringLiteral("Automation Files (*.automation.json *.automation.flow *.json *.flow)");
    filters << QStringLiteral("Automation IR (*.automation.json *.json)");
    if (allowEzFlowSources)
        filters << QStringLiteral("EzFlow Files (*.automation.flow *.flow)");
    filters << QStringLiteral("All Files (*)");
    return filters;
}

// Joins with ";;", the separator Qt's file dialogs expect between filters.
QString automationFileFilter(bool allowEzFlowSources) {
    return automationFileFilterList(allowEzFlowSources).join(QStringLiteral(";;"));
}

QString folderOrCurrentDirectory(const QString& folder) {
    return folder.trimmed().isEmpty() ? QDir::currentPath() : folder;
}

// Offers the usable definitions as a list with a browse entry at its end. With no usable
// definition the list is skipped and the file dialog opens directly.
QString chooseAutomationSource(const EzFlowHost& host,
                               const QList<DiscoveredAutomationDefinition>& definitions,
                               bool allowEzFlowSources) {
    QStringList items;
    QList<int> positions;
    // Skipped entries make list rows differ from definition indexes, so positions maps one to the
    // other. If definitions 0 and 2 of three are usable, positions is {0, 2} and row 1 leads to
    // definitions[2].
    for (int i = 0; i < definitions.size(); ++i) {
        const DiscoveredAutomationDefinition& entry = definitions[i];
        if (!entry.valid || (!allowEzFlowSources && isEzFlowPath(entry.path)))
            continue;
        positions << i;
        items << (host.label ? host.label(entry) : entry.path);
    }
    if (!items.isEmpty()) {
        const QString browse = allowEzFlowSources ? QStringLiteral("Browse Automation File...")
                                                  : QStringLiteral("Browse Automation Definition...");
        // Appended after the definitions and without an entry in positions, so rows below
        // positions.size() are exactly the definitions.
        items << browse;
        bool ok = false;
        const QString choice = prompts().item(
            host.window,
            allowEzFlowSources ? QStringLiteral("Open in EzFlow") : QStringLiteral("Export to EzFlow"),
            allowEzFlowSources ? QStringLiteral("Choose an automation or EzFlow source:")
                               : QStringLiteral("Choose an automation definition to export:"),
            items, 0, false, &ok);
        if (!ok || choice.trimmed().isEmpty())
            return QString();
        if (choice != browse) {
            // The prompt returns text, not a row, so the row is looked up again; a text that is
            // not in the list gives an empty path, the same as a cancel.
            const int row = items.indexOf(choice);
            return row >= 0 && row < positions.size() ? definitions[positions[row]].path : QString();
        }
    }
    return prompts().openFileName(host.window,
                                  allowEzFlowSources ? QStringLiteral("Select Automation or EzFlow File")
                                                     : QStringLiteral("Select Automation Definition"),
                                  folderOrCurrentDirectory(host.repositoryPath),
                                  automationFileFilter(allowEzFlowSources));
}

// False means that no panel could be had or that it did not open the file; the status message
// appears only on success.
bool openEzFlowFile(const EzFlowHost& host, const QString& path) {
    // The panel is requested before the path is looked at, because launching with a blank path
    // relies on this call to show it.
    EzFlowPanel* panel = host.showPanel ? host.showPanel() : nullptr;
    if (!panel)
        return false;
    if (path.trimmed().isEmpty()) {
        if (host.showStatus)
            host.showStatus(QStringLiteral("Opened embedded EzFlow"), 5000);
        return true;
    }
    const QString cleaned = cleanAutomationPath(path);
    if (!panel->openFile(cleaned))
        return false;
    if (host.showStatus)
        host.showStatus(QStringLiteral("Opened EzFlow with %1").arg(cleaned), 5000);
    return true;
}

void openAutomationInEzFlow(const EzFlowHost& host) {
    convertToEzFlow(host, true);
}

void exportAutomationToEzFlow(const EzFlowHost& host) {
    convertToEzFlow(host, false);
}

// Reads a scene file and saves it as a JSON definition. The scene is loaded before the save dialog
// appears, so a file that cannot be imported never leads to a question about where to store it,
// and the suggested path can draw on the loaded definition.
void importAutomationFromEzFlow(const EzFlowHost& host) {
    const QString answer = prompts().openFileName(host.window, QStringLiteral("Import EzFlow File"),
                                                  folderOrCurrentDirectory(host.repositoryPath),
                                                  QLatin1String(ezFlowSaveFilter));
    if (answer.trimmed().isEmpty())
        return;
    const QString flowPath = cleanAutomationPath(answer);
    AutomationDefinition definition;
    AutomationValidation validation;
    if (!loadEzFlowDefinition(flowPath, definition, validation)) {
        report(host.window, QMessageBox::Warning, QStringLiteral("Import from EzFlow Failed"),
               QStringLiteral("The EzFlow file could not be imported into the shared Automation IR."),
               flowPath, automationValidationText(validation));
        return;
    }
    const QString outputAnswer = prompts().saveFileName(host.window, QStringLiteral("Save Automation Definition"),
                                                   defaultAutomationImportPath(flowPath, definition),
                                                   QLatin1String(irSaveFilter));
    if (outputAnswer.trimmed().isEmpty())
        return;
    // Any ".json" name is kept; a cleaned path "build" becomes "build.automation.json".
    const QString output = withSuffix(outputAnswer, ".json", ".automation.json");
    QString error;
    // The error text serves as the message itself here, so the box has no path and no details.
    if (!writeJsonObjectFile(output, definition.toJson(), &error)) {
        report(host.window, QMessageBox::Critical, QStringLiteral("Import from EzFlow Failed"), error, QString(),
               QString());
        return;
    }
    report(host.window, QMessageBox::Information, QStringLiteral("Imported from EzFlow"),
           QStringLiteral("Imported the EzFlow authoring file into a shared Automation IR definition."), output,
           automationDefinitionText(definition) + QStringLiteral("\n\n") + automationValidationText(validation));
}

// The empty path asks openEzFlowFile for the panel alone, leaving its content as it is.
void launchEzFlow(const EzFlowHost& host) {
    openEzFlowFile(host, QString());
}

} // namespace brantel::automation
