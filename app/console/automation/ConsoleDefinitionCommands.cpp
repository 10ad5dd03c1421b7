/*
 * Implements the console commands that list, describe, validate, export and import automation
 * definitions. Each handler takes the shared command state, does its work while collecting
 * warnings and errors, and emits one result. In the handlers that take arguments, state.errors is
 * the gate: loading, choosing an output path and writing happen only while it is empty. A handler
 * returns true even when its command failed; the failure travels in the last argument of
 * emitCommandResult.
 */
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include "AutomationCatalog.h"
#include "AutomationDiscovery.h"
#include "AutomationIrWriter.h"
#include "AutomationRunReports.h"
#include "AutomationRunStore.h"
#include "AutomationTarget.h"
#include "ConsoleAutomationSupport.h"
#include "EzFlowDefinition.h"

namespace brantel::console {

using namespace automation;

namespace {

// A relative path is taken from the process's current directory, not from the repository: with
// /work as current directory, "out/x.flow" becomes /work/out/x.flow before cleaning.
QString absoluteCleaned(const QString& path) {
    return cleanAutomationPath(QDir::current().absoluteFilePath(path));
}

// Ends with a blank line so that the caller can append its own text directly; without an identity
// it adds nothing, not even the blank line.
QString definitionHeader(const AutomationDefinition& definition) {
    return hasIdentity(definition) ? automationDefinitionText(definition) + QStringLiteral("\n\n") : QString();
}

// The key is left out entirely when a failed or skipped load left the definition without id and
// name, so readers of the JSON must not expect it.
void addDefinition(QJsonObject& data, const AutomationDefinition& definition) {
    if (hasIdentity(definition))
        data.insert(QStringLiteral("definition"), definition.toJson());
}

bool runList(const ConsoleCommandCall& call, const ConsoleAutomationContext& context) {
    AutomationCommandState state = automationCommandState(call, context, true);
    QJsonObject data = automationStatusJson(state.definitions, state.repoPath, state.treeRootPath);
    data.insert(QStringLiteral("definitions"), discoveredDefinitionsToJson(state.definitions));
    emitCommandResult(call, state.repoPath, data,
                      automationDefinitionsText(state.definitions, state.repoPath, state.treeRootPath), state.warnings,
                      state.errors, true);
    return true;
}

bool runNodes(const ConsoleCommandCall& call, const ConsoleAutomationContext& context) {
    // No discovery here: the action catalog does not depend on the definitions found in a
    // repository.
    AutomationCommandState state = automationCommandState(call, context, false);
    QJsonObject data;
    data.insert(QStringLiteral("registered_actions"), qint32(automationActionCatalog().size()));
    data.insert(QStringLiteral("actions"), automationActionCatalogJson());
    data.insert(QStringLiteral("run_artifacts"), automationRunLayout(QString()));
    QString text = automationActionsText(verboseFlag(call));
    if (verboseFlag(call))
        text += QStringLiteral("\n\n") + automationRunLayoutText(QString());
    emitCommandResult(call, state.repoPath, data, text, state.warnings, state.errors, true);
    return true;
}

bool runDescribe(const ConsoleCommandCall& call, const ConsoleAutomationContext& context) {
    AutomationCommandState state = automationCommandState(call, context, true);
    // All words together form the topic, so `automation describe nightly build` looks up "nightly
    // build". The other commands here take their first argument alone.
    const QString topic = call.invocation.arguments.join(QLatin1Char(' ')).trimmed();
    if (topic.isEmpty())
        state.errors.append(QStringLiteral("`automation describe` requires an action id or definition id."));
    // Actions are looked up first, so an action hides a definition that the same topic would
    // match. Both lookups are skipped when the topic is empty.
    const AutomationActionSpec* action = state.errors.isEmpty() ? findAutomationAction(topic) : nullptr;
    // The result is a bare pointer from a search of state.definitions; leave that list unchanged
    // until the result has been emitted.
    const DiscoveredAutomationDefinition* found =
        state.errors.isEmpty() && !action ? findDiscoveredDefinition(state.definitions, topic) : nullptr;
    QJsonObject data = automationStatusJson(state.definitions, state.repoPath, state.treeRootPath);
    data.insert(QStringLiteral("topic"), topic);
    if (!state.errors.isEmpty()) {
        emitCommandResult(call, state.repoPath, data, QString(), state.warnings, state.errors, false);
    } else if (action) {
        data.insert(QStringLiteral("kind"), QStringLiteral("action"));
        data.insert(QStringLiteral("action"), action->toJson());
        emitCommandResult(call, state.repoPath, data, automationActionText(*action), state.warnings, state.errors, true);
    } else if (found) {
        // Checked only when a definition is described, since a duplicate definition id does not
        // matter for an action.
        const QString clash = duplicateDefinitionIdWarning(state.definitions, topic);
        if (!clash.isEmpty())
            state.warnings.append(clash);
        data.insert(QStringLiteral("kind"), QStringLiteral("definition"));
        data.insert(QStringLiteral("definition_record"), found->toJson());
        QString text = automationDefinitionText(found->definition);
        // Validation messages are shown even without the verbose flag; the flag adds the
        // validation text when there are none.
        if (verboseFlag(call) || !found->validation.messages.isEmpty())
            text += QStringLiteral("\n\n") + automationValidationText(found->validation);
        // An invalid definition is still described in full. Its own validation supplies the errors
        // and its valid flag the outcome, as state.errors is empty in this branch.
        emitCommandResult(call, state.repoPath, data, text, state.warnings, found->validation.errorTexts(),
                          found->valid);
    } else {
        state.errors.append(QStringLiteral("No automation action or discovered definition matched `%1`.").arg(topic));
        emitCommandResult(call, state.repoPath, data, QString(), state.warnings, state.errors, false);
    }
    return true;
}

bool runValidate(const ConsoleCommandCall& call, const ConsoleAutomationContext& context) {
    AutomationCommandState state = automationCommandState(call, context, false);
    const QStringList& arguments = call.invocation.arguments;
    if (arguments.isEmpty())
        state.errors.append(QStringLiteral("`automation validate` requires a definition file path."));
    else if (arguments.size() > 1)
        state.warnings.append(QStringLiteral("Only the first positional argument is used as the definition file path."));
    // Also computed when the argument is missing, for the "path" member; the load below is skipped
    // in that case.
    const QString path = resolveAutomationTargetPath(state.repoPath, firstArgument(call));
    AutomationDefinition definition;
    AutomationValidation validation;
    bool loaded = false;
    if (state.errors.isEmpty())
        loaded = loadAutomationDefinitionFromPath(path, definition, validation);
    // Gives the "validation" member a message when loading was skipped. As nothing was loaded, the
    // message is also copied to state.errors below, after the one about the missing path.
    if (!state.errors.isEmpty() && validation.messages.isEmpty())
        validation.addError(QStringLiteral("command"), QStringLiteral("Command arguments were invalid."));
    state.warnings.append(validation.warningTexts());
    // The loader's return value decides: validation errors reach state.errors, and through it the
    // outcome, only when the load returned false. Warnings are passed on either way.
    if (!loaded)
        state.errors.append(validation.errorTexts());
    QJsonObject data;
    data.insert(QStringLiteral("path"), jsonStringOrNull(path));
    data.insert(QStringLiteral("validation"), validation.toJson());
    addDefinition(data, definition);
    data.insert(QStringLiteral("run_artifacts"), automationRunLayout(definition.id));
    emitCommandResult(call, state.repoPath, data, definitionHeader(definition) + automationValidationText(validation),
                      state.warnings, state.errors, state.errors.isEmpty());
    return true;
}

bool runEzFlowExport(const ConsoleCommandCall& call, const ConsoleAutomationContext& context) {
    // Discovery is needed because the source may be given as a definition id instead of a path.
    AutomationCommandState state = automationCommandState(call, context, true);
    const QStringList& arguments = call.invocation.arguments;
    if (arguments.isEmpty())
        state.errors.append(QStringLiteral("`automation ezflow-export` requires a definition id or file path."));
    else if (arguments.size() > 2)
        state.warnings.append(
            QStringLiteral("Only the first two positional arguments are used: source and optional output path."));
    AutomationDefinition definition;
    AutomationValidation validation;
    QString sourcePath;
    bool resolved = false;
    if (state.errors.isEmpty()) {
        const QString target = firstArgument(call);
        // Only an id can be ambiguous between discovered definitions; a path names one file, so it
        // gets no clash warning.
        if (!isAutomationPathTarget(target)) {
            const QString clash = duplicateDefinitionIdWarning(state.definitions, target);
            if (!clash.isEmpty())
                state.warnings.append(clash);
        }
        // Receives state.errors itself, so what it reports there closes the gate for the output
        // path and the write below.
        resolved = loadAutomationTarget(target, state.definitions, state.repoPath, state.errors, definition,
                                        validation, sourcePath);
    }
    state.warnings.append(validation.warningTexts());
    const QString output = arguments.size() > 1 ? arguments.at(1).trimmed() : QString();
    QString outputPath;
    // Stays empty, and so null in the data, when an earlier step failed. The default is derived
    // from the loaded definition and its source, so it cannot be chosen before the load.
    if (state.errors.isEmpty())
        outputPath = output.isEmpty() ? defaultEzFlowExportPath(definition, sourcePath) : absoluteCleaned(output);
    // Kept apart from the source's validation, so that the result can tell problems in the
    // definition from problems in writing it.
    AutomationValidation exportValidation;
    // The check on the left stops the write after any earlier error. If the write itself fails,
    // outputPath keeps its value and the data still names the path that was tried.
    if (state.errors.isEmpty() && !writeEzFlowFile(definition, outputPath, exportValidation))
        state.errors.append(exportValidation.errorTexts());
    state.warnings.append(exportValidation.warningTexts());
    QJsonObject data;
    data.insert(QStringLiteral("source_path"), jsonStringOrNull(sourcePath));
    data.insert(QStringLiteral("output_path"), jsonStringOrNull(outputPath));
    data.insert(QStringLiteral("validation"), validation.toJson());
    data.insert(QStringLiteral("export_validation"), exportValidation.toJson());
    addDefinition(data, definition);
    QString text = definitionHeader(definition);
    // Tested again because the write may have added an error; the success text must appear only
    // after a file was written.
    if (state.errors.isEmpty())
        text += QStringLiteral("Exported EzFlow authoring file:\n- %1").arg(outputPath);
    // Needs both: no error collected and a source that was resolved. resolved stays false when the
    // arguments already failed.
    emitCommandResult(call, state.repoPath, data, text, state.warnings, state.errors,
                      state.errors.isEmpty() && resolved);
    return true;
}

bool runEzFlowImport(const ConsoleCommandCall& call, const ConsoleAutomationContext& context) {
    // The source is always a file path here, so no definitions are discovered.
    AutomationCommandState state = automationCommandState(call, context, false);
    const QStringList& arguments = call.invocation.arguments;
    if (arguments.isEmpty())
        state.errors.append(QStringLiteral("`automation ezflow-import` requires a `.flow` file path."));
    else if (arguments.size() > 2)
        state.warnings.append(
            QStringLiteral("Only the first two positional arguments are used: source and optional output path."));
    const QString inputPath = resolveAutomationTargetPath(state.repoPath, firstArgument(call));
    // The first test keeps a missing argument from also being reported as a missing file. The
    // message quotes the argument rather than the resolved path, which the data carries as
    // "source_path".
    if (state.errors.isEmpty() && !QFileInfo::exists(inputPath))
        state.errors.append(QStringLiteral("EzFlow file `%1` was not found.").arg(firstArgument(call)));
    AutomationDefinition definition;
    AutomationValidation validation;
    bool imported = false;
    if (state.errors.isEmpty()) {
        imported = loadEzFlowDefinition(inputPath, definition, validation);
        // Warnings are kept whether or not the import succeeds; errors are taken over only when it
        // fails.
        state.warnings.append(validation.warningTexts());
        if (!imported)
            state.errors.append(validation.errorTexts());
    }
    const QString output = arguments.size() > 1 ? arguments.at(1).trimmed() : QString();
    QString outputPath;
    // As in the export, the default path depends on the loaded definition, while a given path is
    // resolved by absoluteCleaned.
    if (state.errors.isEmpty())
        outputPath = output.isEmpty() ? defaultAutomationImportPath(inputPath, definition) : absoluteCleaned(output);
    QString writeError;
    // Writes the definition's JSON form only if everything before succeeded; a failure puts its
    // reason into writeError, which then turns the result into a failure.
    if (state.errors.isEmpty() && !writeJsonObjectFile(outputPath, definition.toJson(), &writeError))
        state.errors.append(writeError);
    QJsonObject data;
    data.insert(QStringLiteral("source_path"), jsonStringOrNull(inputPath));
    data.insert(QStringLiteral("output_path"), jsonStringOrNull(outputPath));
    data.insert(QStringLiteral("validation"), validation.toJson());
    addDefinition(data, definition);
    QString text = definitionHeader(definition);
    if (state.errors.isEmpty())
        text += QStringLiteral("Imported Automation IR definition:\n- %1").arg(outputPath);
    emitCommandResult(call, state.repoPath, data, text, state.warnings, state.errors,
                      imported && state.errors.isEmpty());
    return true;
}

} // namespace

void installDefinitionCommands(ConsoleExecutor& executor, const ConsoleAutomationContext& context) {
    // Every one of them reads `--repo` (automationCommandState).
    const auto bind = [&](const char* name, AutomationHandler handler) {
        // The same name registers the handler and its option, so it must be the canonical command
        // name in both calls.
        bindAutomationHandler(executor, context, name, handler);
        executor.acceptOptions(QLatin1String(name), {QStringLiteral("repo")});
    };
    bind("automation list", runList);
    bind("automation nodes", runNodes);
    bind("automation describe", runDescribe);
    bind("automation validate", runValidate);
    bind("automation ezflow-export", runEzFlowExport);
    bind("automation ezflow-import", runEzFlowImport);
}

} // namespace brantel::console
