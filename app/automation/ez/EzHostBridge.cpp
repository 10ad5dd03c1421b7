/*
 * Lets an Ez program call the application's repository actions. Each action is an instruction that
 * works out the repository, checks whether the program may use it, calls the bound host function
 * and passes the result to recordEzActionResult. That keeps a JSON record for the run and
 * publishes the outcome to extern variables, from which the program can read it. All calls of a
 * run share one EzHostContext, which gathers results, warnings and errors until mergeInto hands
 * them to the step.
 */
#include "EzHostBridge.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include "AutomationCatalog.h"
#include "AutomationRunStore.h"
#include "EzRunText.h"
#include "EzSession.h"
#include "Log.h"

namespace brantel::automation {

namespace {

using Vantorel::EzValue;
using Vantorel::Str;
using Vantorel::VM;

QJsonArray textArray(const QStringList& texts) {
    return QJsonArray::fromStringList(texts);
}

// Errors outrank warnings: a result with both has the status "error".
QString statusOf(const QStringList& warnings, const QStringList& errors) {
    if (!errors.isEmpty())
        return QStringLiteral("error");
    return warnings.isEmpty() ? QStringLiteral("ok") : QStringLiteral("warning");
}

// The folder with links resolved, or the cleaned path when it does not exist.
QString resolvedFolder(const QString& path) {
    // Resolving links lets two spellings of one folder compare equal, and judges a link by the
    // place it leads to. canonicalFilePath is empty for a path that does not exist.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? cleanAutomationPath(path) : canonical;
}

// The comparison includes the separator, so "/work/a" contains "/work/a/x" but not "/work/ab". A
// root that already ends in a slash, such as "/", gets no second one. An empty root contains
// nothing.
bool isWithin(const QString& path, const QString& root) {
    return !root.isEmpty() && (path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')));
}

// A program may name any folder; one other than the run's repository is used only when it is a
// repository of the repository tree or the run is confirmed.
bool mayUseRepository(const EzHostContext& context, const QString& path) {
    // Both sides of each comparison below must be resolved in the same way, or a linked folder
    // would not match itself.
    const QString resolved = resolvedFolder(path);
    if (!context.defaultRepoPath.isEmpty() && resolved == resolvedFolder(context.defaultRepoPath))
        return true;
    if (context.bindings.confirmed)
        return true;
    const QString tree = context.bindings.treeRootPath.trimmed();
    // The ".git" entry may be a folder or a file, as in a linked worktree. The tree's root itself
    // qualifies too when it has one.
    return !tree.isEmpty() && isWithin(resolved, resolvedFolder(tree)) &&
           QFileInfo::exists(resolved + QStringLiteral("/.git"));
}

// The cell of a declared extern, created when the program never assigned it; null (with a
// message when the extern exists) when there is none.
EzValue* externForWrite(Vantorel::EzSession* session, const QString& name, QString* message) {
    // The cell still belongs to the machine. An extern the program does not declare is no error
    // and leaves no message, so a program declares only those it wants to read.
    const int index = findEzExternIndex(session, name);
    if (index < 0)
        return nullptr;
    Vantorel::EzVM& vm = *session->vm();
    EzValue* cell = vm.externStorage(index);
    if (!cell) {
        const Vantorel::EzExtern& binding = vm.externs()[size_t(index)];
        VM& state = vm.machine();
        // A cell lies at its scope's base plus its offset: base 100 and offset 7 give 107. A scope
        // out of range gives -1, and the sum is formed in 64 bits so that the range check sees the
        // true value before it is narrowed.
        const qint64 address = binding.scope >= 0 && binding.scope < VM::scopeCount
                                   ? qint64(state.scopeBases[binding.scope]) + binding.offset
                                   : -1;
        if (address >= 0 && address < VM::maxCells)
            cell = &state.cellForWrite(int32_t(address));
    }
    if (!cell && message)
        *message = QStringLiteral("Extern `%1` is bound but has no runtime storage.").arg(name);
    return cell;
}

// One class serves all six actions; the instances differ only in their names, the message for a
// call without a repository and the host function.
class EzBridgeActionCallback : public Vantorel::EzJMP {
public:
    EzBridgeActionCallback(const QString& function, const QString& action, const QString& missing,
                           HostActionFunction host)
        : EzJMP(ezText(function)), functionName(function), actionId(action), missingMessage(missing), hostAction(host) {}

    // The program is not aborted when an action fails. Each branch fills output, summary and
    // errors, and these are recorded the same way, so the program can test BRANTEL_LAST_OK and go
    // on. The permission check has to precede the host call.
    void execute(VM& vm) override {
        auto* context = static_cast<EzHostContext*>(vm.userData);
        if (!context)
            return;
        const AutomationHostRequest request = resolveRequest(vm, context);
        QJsonObject output;
        QString summary;
        QStringList warnings;
        QStringList errors;
        if (request.repoPath.isEmpty()) {
            output.insert(QStringLiteral("repo_path"), QJsonValue::Null);
            summary = missingMessage;
            errors.append(missingMessage);
        } else if (!mayUseRepository(*context, request.repoPath)) {
            output.insert(QStringLiteral("repo_path"), request.repoPath);
            summary = QStringLiteral("Repository `%1` is neither the run's repository nor a repository of the "
                                     "repository tree; confirm the run with `--yes` to use it.")
                          .arg(request.repoPath);
            errors.append(summary);
        } else if (!hostAction) {
            output.insert(QStringLiteral("repo_path"), request.repoPath);
            summary = QStringLiteral("Action `%1` is not available.").arg(actionId);
            errors.append(QStringLiteral("No host bridge was registered for `%1`.").arg(actionId));
        } else {
            AutomationHostResult result;
            const bool ok = hostAction(request, result, context->bindings.hostContext);
            output = result.output;
            summary = result.summary;
            warnings = result.warnings;
            errors = result.errors;
            // A failure without any error text would be recorded as "ok", because the status
            // depends on the lists alone. One error is therefore added.
            if (!ok && errors.isEmpty()) {
                output.insert(QStringLiteral("repo_path"), request.repoPath);
                errors.append(QStringLiteral("Action `%1` failed without a detailed error.").arg(actionId));
                if (summary.trimmed().isEmpty())
                    summary = QStringLiteral("Action `%1` failed.").arg(actionId);
            }
        }
        if (summary.trimmed().isEmpty())
            summary = QStringLiteral("Executed `%1`.").arg(actionId);
        // Recorded before the stop request is looked at, so the result of an action that finished
        // is kept even when the run ends right after it.
        recordEzActionResult(*context, functionName, actionId, request, summary, output, warnings, errors);
        // An action can take long (a fetch waits for its remote): the run's time limit and a
        // cancel request are looked at once more before the program goes on.
        if (context->stopRequested && context->stopRequested())
            vm.endRun();
    }

    // An empty result means that no path was given, and resolveRequest then falls back to the
    // default repository. All the early returns lead there.
    QString readPathArgument(VM& vm) {
        // The label's position is looked up on the first call and kept in codeIndex for later
        // ones; the first label with the routine's name is used.
        if (codeIndex == -1 && !routineName.isEmpty()) {
            for (const Vantorel::EzLabel& label : vm.program.labels()) {
                if (label.name == routineName) {
                    codeIndex = label.codeIndex;
                    break;
                }
            }
        }
        if (codeIndex < 0)
            return QString();
        // For a label at index 40 the instruction at 41 is examined, and a path is read only when
        // it has the expected opcode kind. The bounds test comes first because the label may be
        // the last instruction.
        const size_t pop = size_t(codeIndex) + 1;
        if (pop >= vm.program.code().size() || vm.program.code()[pop]->opcodeKind() != 10)
            return QString();
        if (vm.stack.size() < 2)
            return QString();
        // The path is the value just below the top: with five values on the stack it is the one at
        // index 3.
        const EzValue& value = vm.stack[vm.stack.size() - 2];
        if (value.kind() != EzValue::String) {
            Vantorel::Log::errorf("getArgString expecting type string on stack but found type %d\n", int(value.kind()));
            return QString();
        }
        const std::string_view text = value.text();
        return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
    }

    AutomationHostRequest resolveRequest(VM& vm, const EzHostContext* context) {
        AutomationHostRequest request;
        // On Windows this turns "C:\work\repo" into "C:/work/repo", the form in which the paths
        // are compared.
        request.repoPath = cleanAutomationPath(QDir::fromNativeSeparators(readPathArgument(vm).trimmed()));
        if (request.repoPath.isEmpty() && context)
            request.repoPath = cleanAutomationPath(QDir::fromNativeSeparators(context->defaultRepoPath.trimmed()));
        if (context) {
            request.dryRun = context->bindings.dryRun;
            request.confirmed = context->bindings.confirmed;
            // Passed along so that a host action can notice a stop while it is still waiting.
            request.stopRequested = context->stopRequested;
        }
        return request;
    }

private:
    QString functionName;
    QString actionId;
    QString missingMessage;
    HostActionFunction hostAction;
};

} // namespace

// The record is held by address and has to outlive the context. The repository named in the
// bindings wins over the record's own; a blank one does not count.
EzHostContext makeEzHostContext(Vantorel::EzSession* session, AutomationRunRecord& record,
                                const AutomationHostBindings& bindings) {
    EzHostContext context;
    context.session = session;
    context.record = &record;
    context.bindings = bindings;
    context.defaultRepoPath = cleanAutomationPath(bindings.repoPath.trimmed().isEmpty() ? record.repoPath
                                                                                         : bindings.repoPath);
    return context;
}

// Without any action call the "callbacks" keys are absent rather than empty. Warnings and errors
// go to the step only, the results also to the run's outputs.
void EzHostContext::mergeInto(AutomationStepRecord& step, AutomationRunRecord& run) const {
    if (!results.isEmpty()) {
        step.output.insert(QStringLiteral("callbacks"), results);
        run.outputs.insert(QStringLiteral("ez_callbacks"), results);
    }
    step.warnings.append(warnings);
    step.errors.append(errors);
}

// The caller owns the instructions. An action without a host function gets one too, so a program
// calling it receives "not available" as an ordinary action error.
std::vector<std::unique_ptr<Vantorel::EzCODE>> createEzBridgeInstructions(const AutomationHostBindings& bindings) {
    const struct {
        const char* function;
        const char* action;
        HostActionFunction host;
    } table[] = {
        {"BRANTEL_REPO_STATUS", "repo.status", bindings.repoStatus},
        {"BRANTEL_SYNC_STATUS", "sync.status", bindings.syncStatus},
        {"BRANTEL_SYNC_FETCH", "sync.fetch", bindings.syncFetch},
        {"BRANTEL_SYNC_PULL_FF_ONLY", "sync.pull_ff_only", bindings.syncPullFfOnly},
        {"BRANTEL_REMOTE_LIST", "remote.list", bindings.remoteList},
        {"BRANTEL_BRANCH_LIST", "branch.list", bindings.branchList},
    };
    std::vector<std::unique_ptr<Vantorel::EzCODE>> instructions;
    for (const auto& row : table) {
        const QString function = QLatin1String(row.function);
        instructions.push_back(std::make_unique<EzBridgeActionCallback>(
            function, QLatin1String(row.action), QStringLiteral("`%1` requires a repository context.").arg(function),
            row.host));
    }
    return instructions;
}

void recordEzActionResult(EzHostContext& context, const QString& functionName, const QString& actionId,
                          const AutomationHostRequest& request, const QString& summary, const QJsonObject& output,
                          const QStringList& warnings, const QStringList& errors) {
    const QString status = statusOf(warnings, errors);
    QJsonObject record;
    record.insert(QStringLiteral("function"), functionName);
    record.insert(QStringLiteral("action"), actionId);
    record.insert(QStringLiteral("repo_path"),
                  request.repoPath.trimmed().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(request.repoPath));
    record.insert(QStringLiteral("dry_run"), request.dryRun);
    record.insert(QStringLiteral("confirmed"), request.confirmed);
    // An action id that the catalog does not know is still recorded, only without these four
    // descriptive fields.
    if (const AutomationActionSpec* action = findAutomationAction(actionId)) {
        record.insert(QStringLiteral("family"), action->family);
        record.insert(QStringLiteral("safety"), automationSafetyName(action->safety));
        record.insert(QStringLiteral("network"), action->network);
        record.insert(QStringLiteral("repo_scoped"), action->repoScoped);
    }
    record.insert(QStringLiteral("status"), status);
    record.insert(QStringLiteral("summary"), summary);
    record.insert(QStringLiteral("output"), output);
    record.insert(QStringLiteral("warnings"), textArray(warnings));
    record.insert(QStringLiteral("errors"), textArray(errors));
    // Appended to, unlike the externs, which show only the latest action: three calls leave three
    // records in the run.
    context.results.append(record);
    context.warnings.append(warnings);
    context.errors.append(errors);
    if (context.session)
        publishEzActionExterns(context, actionId, status, summary, output, warnings, errors);
}

// Each call overwrites the BRANTEL_LAST_ values, with empty texts when there are no warnings or
// errors, so nothing of the previous action remains in them. The action's own JSON extern keeps
// its value until the same action runs again.
void publishEzActionExterns(EzHostContext& context, const QString& actionId, const QString& status,
                            const QString& summary, const QJsonObject& output, const QStringList& warnings,
                            const QStringList& errors) {
    Vantorel::EzSession* session = context.session;
    const QString json = QString::fromUtf8(QJsonDocument(output).toJson(QJsonDocument::Compact));
    // A wrong-typed extern would otherwise be lost without a trace: the run says so once.
    const auto report = [&](const QString& name, const QString& message) {
        // The name is remembered after its first warning, so a loop of calls does not repeat it.
        if (message.isEmpty() || context.reportedExterns.contains(name))
            return;
        context.reportedExterns.insert(name);
        context.warnings.append(message);
    };
    const auto text = [&](const QString& name, const QString& value) {
        QString message;
        setEzStringExtern(session, name, value, &message);
        report(name, message);
    };
    text(QStringLiteral("BRANTEL_LAST_ACTION"), actionId);
    text(QStringLiteral("BRANTEL_LAST_STATUS"), status);
    text(QStringLiteral("BRANTEL_LAST_SUMMARY"), summary);
    text(QStringLiteral("BRANTEL_LAST_JSON"), json);
    text(QStringLiteral("BRANTEL_LAST_WARNING"), warnings.join(QStringLiteral(" | ")));
    text(QStringLiteral("BRANTEL_LAST_ERROR"), errors.join(QStringLiteral(" | ")));
    QString message;
    // Warnings alone still count as success here, while BRANTEL_LAST_STATUS tells them apart.
    setEzIntegerExtern(session, QStringLiteral("BRANTEL_LAST_OK"), errors.isEmpty() ? 1 : 0, &message);
    report(QStringLiteral("BRANTEL_LAST_OK"), message);
    // "sync.pull_ff_only" becomes SYNC_PULL_FF_ONLY, and its result goes to
    // SYNC_PULL_FF_ONLY_JSON.
    const QString upper = actionId.trimmed().toUpper().replace(QLatin1Char('.'), QLatin1Char('_'));
    if (!upper.isEmpty())
        text(upper + QStringLiteral("_JSON"), json);
}

int findEzExternIndex(Vantorel::EzSession* session, const QString& name) {
    if (!session || !session->vm())
        return -1;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return -1;
    // The name is tried as given, then in upper and in lower case, and the first hit wins.
    for (const QString& candidate : {trimmed, trimmed.toUpper(), trimmed.toLower()}) {
        const int index = session->vm()->findExtern(ezText(candidate));
        if (index >= 0)
            return index;
    }
    return -1;
}

bool setEzStringExtern(Vantorel::EzSession* session, const QString& name, const QString& text, QString* message) {
    EzValue* cell = externForWrite(session, name, message);
    if (!cell)
        return false;
    // A cell without a value has no type to respect yet and becomes a string. One that holds a
    // value must already be a string; a number is never replaced by text.
    if (cell->isNull()) {
        const QByteArray bytes = text.toUtf8();
        *cell = EzValue::ofText(std::string_view(bytes.constData(), size_t(bytes.size())));
        return true;
    }
    if (cell->kind() != EzValue::String) {
        if (message)
            *message = QStringLiteral("Extern `%1` must be declared as STRING for Ez callback output.").arg(name);
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    return cell->setText(std::string_view(bytes.constData(), size_t(bytes.size())));
}

bool setEzIntegerExtern(Vantorel::EzSession* session, const QString& name, qint64 value, QString* message) {
    EzValue* cell = externForWrite(session, name, message);
    if (!cell)
        return false;
    // A cell without a value becomes an Int, while a Long stays a Long. The value published above
    // is only ever 0 or 1, which fits both.
    if (cell->isNull() || cell->kind() == EzValue::Int) {
        cell->setInt(int32_t(value));
        return true;
    }
    if (cell->kind() == EzValue::Long) {
        cell->setLong(value);
        return true;
    }
    if (message)
        *message = QStringLiteral("Extern `%1` must be declared as INTEGER or LONG for numeric Ez callback output.")
                       .arg(name);
    return false;
}

} // namespace brantel::automation
