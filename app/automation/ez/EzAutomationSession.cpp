/*
 * Takes one Ez source through a run in two recorded steps, compile and execute.
 * runEzAutomationSession copies the source into the run's bundle, compiles the copy, connects the
 * host actions and the output callback, picks an entry label and then steps the machine in slices.
 * Between slices a RunWatch serves user interface events, rewrites the status files and decides
 * whether a cancel or the time limit ends the run. Program output goes through the callback into
 * the host context and from there into the record, by heartbeat and once more at the end. Once the
 * compile step is recorded, failures become entries in the execute step and the function still
 * returns true.
 */
#include "EzAutomationSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

#include "AutomationRunStore.h"
#include "EzHostBridge.h"
#include "EzRunText.h"
#include "EzSession.h"
#include "Log.h"

namespace brantel::automation {

namespace {

using Vantorel::EzSession;
using Vantorel::Str;

const QString engineName = QStringLiteral("phase4b-ez-session-runner");
// Instructions between two looks at the clock: a clock read per instruction would cost
// several times a loop step of the program.
constexpr int64_t stepsPerSlice = 1024;
constexpr qint64 eventSliceMs = 25;
// With 25 ms of machine time between servings, 5 ms of events takes at most about a sixth of the
// run (5 of 30 ms). A single event handler that runs longer is not interrupted.
constexpr int eventBudgetMs = 5;
constexpr qint64 statusWriteMs = 250;
// The documents that hold the output (trace.json, stdout.json, result.json) grow with it: they
// are rewritten at most this often, and only when they changed.
constexpr qint64 outputWriteMs = 1000;
// Bytes of text that instructions may handle (copies, appends, comparisons, output) before the
// machine hands the slice back early, so that the clock is read after any instruction whose work
// grows with its operands.
constexpr int64_t sliceWorkBytes = 1024 * 1024;

// The status keeps the record type's default. The session code assigns only Skipped to it; a step
// that failed shows this through a non-empty errors list.
AutomationStepRecord newStep(const char* id, const char* type, const char* title) {
    AutomationStepRecord step;
    step.nodeId = QLatin1String(id);
    step.nodeType = QLatin1String(type);
    step.title = QLatin1String(title);
    return step;
}

// The run's limits while the machine runs: the cancel marker and the time limit, the events
// the user interface waits for, and the heartbeat that rewrites the status files.
class RunWatch {
public:
    // The first reason found is final: a time-out noticed after a cancel does not replace it, nor
    // the other way round.
    enum Reason { None, Cancelled, TimedOut };

    // A limit of 2 seconds becomes 2000 ms; zero or a negative number becomes -1, which means no
    // limit. The value is widened before the multiplication, because 3000000 seconds would already
    // give 3000000000 ms, more than 32 bits hold. The clocks start with construction, so the
    // object has to be created right before the machine starts.
    RunWatch(AutomationRunRecord& record, EzSession& session)
        : record(record), session(session), limitMs(record.timeoutSec > 0 ? qint64(record.timeoutSec) * 1000 : -1) {
        runTimer.start();
        eventTimer.start();
        heartbeatTimer.start();
        outputTimer.start();
    }

    // True once the run must end (the reason is kept, the record says so and the machine is
    // halted): a cancel request when testCancel, else the time limit.
    bool stop(bool testCancel) {
        // Repeated calls must stay cheap and change nothing: the bridge and the main loop both
        // ask, and the record is written and the machine halted only the first time.
        if (why != None)
            return true;
        // The cancel request is tested before the clock, so a run that is both cancelled and over
        // its time counts as cancelled. With testCancel false only the clock is read and the file
        // test is saved.
        if (testCancel && isAutomationCancelRequested(record.runId)) {
            record.cancelRequested = true;
            record.status = QStringLiteral("cancelling");
            record.endReason = QStringLiteral("cancel-requested");
            why = Cancelled;
        } else if (limitMs >= 0 && runTimer.elapsed() > limitMs) {
            record.status = QStringLiteral("timed-out");
            record.endReason = QStringLiteral("timeout");
            why = TimedOut;
        } else {
            return false;
        }
        // Reached only when a reason was just set. The halt makes the machine stop running, and
        // the caller sees the same decision through stopped() and reason().
        session.halt();
        return true;
    }
    bool stopped() const { return why != None; }
    Reason reason() const { return why; }

    // Events for at most 5 ms after every 25 ms, the manifest at most every 250 ms, and the
    // documents with the output so far at most every second. True when events were served (a
    // cancel may have been written meanwhile).
    bool serve(EzHostContext& context, AutomationStepRecord& step) {
        bool served = false;
        if (eventTimer.elapsed() >= eventSliceMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, eventBudgetMs);
            // Restarted after the events were handled, so the next 25 ms belong to the machine
            // however long the handlers took.
            eventTimer.restart();
            served = true;
        }
        if (heartbeatTimer.elapsed() >= statusWriteMs) {
            // The output has its own timer inside the heartbeat's, so roughly every fourth status
            // write also carries the output documents.
            const bool outputDue = outputTimer.elapsed() >= outputWriteMs;
            if (outputDue) {
                // The revision tells whether text came in since the last copy. Without this test a
                // silent program would have its whole output converted to JSON again every second.
                if (context.output.revision() != publishedOutput) {
                    record.stdout = QJsonArray::fromStringList(context.output.texts());
                    publishedOutput = context.output.revision();
                }
                outputTimer.restart();
            }
            record.lastUpdatedAtUtc = automationUtcNow();
            QString writeError;
            // The same write error would return with every heartbeat, about 240 times in a minute,
            // so a text the step already holds is not added again. A failed status write never
            // ends the run.
            if (!record.writeProgressBundle(&writeError, outputDue) && !writeError.trimmed().isEmpty() &&
                !step.warnings.contains(writeError))
                step.warnings.append(writeError);
            // Counted from the end of the write, so that a slow disk does not cause one write
            // right after the other.
            heartbeatTimer.restart();
        }
        return served;
    }

private:
    AutomationRunRecord& record;
    EzSession& session;
    const qint64 limitMs;
    QElapsedTimer runTimer;
    QElapsedTimer eventTimer;
    QElapsedTimer heartbeatTimer;
    QElapsedTimer outputTimer;
    // Revision of the output last copied into the record; 0 stands for nothing copied yet.
    quint64 publishedOutput = 0;
    Reason why = None;
};

// The process's current directory is the run's while the compiler runs, so that files it
// writes beside the current directory land in the bundle.
class CurrentDirectory {
public:
    // The old directory is remembered before the switch, so the destructor puts it back after a
    // failed switch too. When enter was never called, previous is empty and the destructor does
    // nothing.
    bool enter(const QString& path) {
        previous = QDir::currentPath();
        return QDir::setCurrent(path);
    }
    ~CurrentDirectory() {
        if (!previous.isEmpty())
            QDir::setCurrent(previous);
    }

private:
    QString previous;
};

} // namespace

QString compileDiagnosticText(const Vantorel::CompileError& diagnostic, const QString& sourcePath) {
    if (!diagnostic.failed)
        return QString();
    QStringList parts;
    for (const QString& line : QString::fromUtf8(diagnostic.message).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            parts.append(line.trimmed());
    }
    if (parts.isEmpty())
        return QString();
    const QString place = diagnostic.line > 0 ? QStringLiteral("%1:%2").arg(sourcePath).arg(diagnostic.line) : sourcePath;
    return QStringLiteral("%1: %2").arg(place, parts.join(QLatin1Char(' ')));
}

// Names are trimmed, and duplicates are dropped without regard to case, with the first spelling
// kept. For the base name "Demo", a blank request gives MAIN, Demo; "main" gives main, Demo;
// "Setup" gives Setup, Demo. A named entry that does not exist therefore never falls back to MAIN,
// unless that is the base name.
QStringList ezEntryCandidates(const QString& requestedEntry, const QString& sourceBaseName) {
    QStringList candidates;
    const auto add = [&](const QString& name) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !candidates.contains(trimmed, Qt::CaseInsensitive))
            candidates.append(trimmed);
    };
    const QString requested = requestedEntry.trimmed();
    add(requested);
    if (requested.isEmpty() || requested.compare(QLatin1String("MAIN"), Qt::CaseInsensitive) == 0)
        add(QStringLiteral("MAIN"));
    add(sourceBaseName);
    return candidates;
}

// The returned pointer refers to the machine's own label and is not owned by the caller. It is
// null when there is no machine or no candidate matches; available is filled in the latter case
// too, so that the error can list what the program offers.
const Vantorel::EzLabel* chooseEzEntryLabel(EzSession& session, const QStringList& candidates, QString& chosen,
                                            QStringList& available) {
    available.clear();
    chosen.clear();
    if (!session.vm())
        return nullptr;
    // Runs parallel to available: the same index means the same label in both lists, so each must
    // grow together with the other.
    std::vector<const Vantorel::EzLabel*> labels;
    QSet<QString> seen;
    for (const Vantorel::EzLabel& label : session.vm()->labels()) {
        const QString name = fromEzText(label.name).trimmed();
        // A name may label several lines; the first is the one a jump reaches.
        if (name.isEmpty() || seen.contains(name))
            continue;
        // The set compares with case, so "Main" and "main" both stay in the list; the search
        // below, which ignores case, then takes the one that comes first in the program.
        seen.insert(name);
        available.append(name);
        labels.push_back(&label);
    }
    // Candidates form the outer loop, so their order decides and not the order of labels in the
    // program: with candidates MAIN, Demo and labels Demo, Main the result is Main.
    for (const QString& candidate : candidates) {
        for (size_t i = 0; i < labels.size(); ++i) {
            if (available[qsizetype(i)].compare(candidate, Qt::CaseInsensitive) == 0) {
                chosen = available[qsizetype(i)];
                return labels[i];
            }
        }
    }
    return nullptr;
}

// The message is set only on failure. With an object given, false may also mean that the file was
// written but could not be read back as a JSON object; the object is then left unchanged.
bool saveEzVmState(EzSession& session, const QString& path, QJsonObject* object, QString& message) {
    Vantorel::EzVM* vm = session.vm();
    if (!vm) {
        message = QStringLiteral("Ez session has no active VM.");
        return false;
    }
    if (!vm->saveState(ezText(path), &vm->symbols, nullptr, nullptr)) {
        message = QStringLiteral("Failed to save Ez VM state to `%1`.").arg(path);
        return false;
    }
    if (!object)
        return true;
    // The state is taken from the file just written, so the step's output and the artifact in the
    // bundle hold the same data.
    QJsonValue value;
    QString readError;
    if (readJsonFile(path, &value, &readError) && value.isObject()) {
        *object = value.toObject();
        return true;
    }
    message = readError.trimmed().isEmpty() ? QStringLiteral("State file `%1` did not contain a JSON object.").arg(path)
                                            : readError;
    return false;
}

// Called by the session for text the program prints; data is the context registered beside it.
// Empty texts are dropped and do not count as output.
void ezRunOutputCallback(const Str& text, void* data) {
    auto* context = static_cast<EzHostContext*>(data);
    if (!context || !context->record)
        return;
    if (text.length() <= 0)
        return;
    // Kept bounded, and handed to the record by the heartbeat and at the end; never logged text
    // by text, which a program printing in a loop would turn into a flood.
    context->output.append(std::string_view(text.c_str(), size_t(text.length())));
}

bool runEzAutomationSession(const QString& sourcePath, const QString& entry, AutomationRunRecord& record,
                            const AutomationHostBindings& bindings, QString& error) {
    const QFileInfo source(sourcePath);
    if (!source.isFile()) {
        error = QStringLiteral("Ez source `%1` was not found.").arg(sourcePath);
        return false;
    }
    // Lower-casing lets "Demo.EZ" through and names the copy compiled.ez. Only the part after the
    // last dot counts, so "a.b.d" is a ".d" source.
    const QString suffix = source.suffix().trimmed().toLower();
    if (suffix != QLatin1String("ez") && suffix != QLatin1String("d")) {
        error = QStringLiteral("Ez backend currently supports `.ez` and `.d` source files only.");
        return false;
    }
    record.engine = engineName;
    const auto bundleFile = [&](const QString& name) { return joinAutomationPath(record.runDir, name); };
    const QString copyPath = bundleFile(QStringLiteral("compiled.") + suffix);
    const QString objectPath = bundleFile(QStringLiteral("compiled.ezo"));
    const QString opcodePath = bundleFile(QStringLiteral("opcode.json"));
    const QString symbolsPath = bundleFile(QStringLiteral("symbols.json"));
    const QString beforePath = bundleFile(QStringLiteral("state-before.json"));
    const QString afterPath = bundleFile(QStringLiteral("state-after.json"));

    AutomationStepRecord compile = newStep("compile", "ez.compile", "Compile Ez Source");
    // These are planned paths. A dry run reports them as well, although it copies and compiles
    // nothing, so a listed path does not prove that the file exists.
    compile.output = QJsonObject{
        {QStringLiteral("source"), source.fileName()},
        {QStringLiteral("engine"), engineName},
        {QStringLiteral("kind"), QStringLiteral("ez-source")},
        {QStringLiteral("artifact_paths"),
         QJsonObject{{QStringLiteral("source_path"), copyPath},
                     {QStringLiteral("compiled_object_path"), objectPath},
                     {QStringLiteral("llvm_path"), bundleFile(QStringLiteral("compiled.ll"))},
                     {QStringLiteral("symbols_json_path"), symbolsPath},
                     {QStringLiteral("opcode_json_path"), opcodePath},
                     {QStringLiteral("state_before_path"), beforePath},
                     {QStringLiteral("state_after_path"), afterPath}}},
    };
    // The session works on the copy, not on the user's file, which is why its messages name the
    // bundle path.
    EzSession session(ezText(copyPath));
    QElapsedTimer compileTimer;
    compileTimer.start();
    bool compiled = false;
    if (record.dryRun) {
        compile.status = AutomationStepStatus::Skipped;
        compile.summary = QStringLiteral("Would compile `%1` into the isolated run bundle.").arg(source.fileName());
    } else {
        // QFile::copy refuses to overwrite an existing file, so a copy left in the bundle must be
        // removed first.
        QFile::remove(copyPath);
        if (!QFile::copy(source.absoluteFilePath(), copyPath)) {
            error = QStringLiteral("Could not copy Ez source `%1` into `%2`.").arg(source.absoluteFilePath(), copyPath);
            return false;
        }
        {
            // The current directory belongs to the whole process, so the block is kept as short as
            // the compile itself. Leaving it, also by the early return, restores the old directory
            // before anything else uses a relative path.
            CurrentDirectory directory;
            if (!directory.enter(record.runDir)) {
                error = QStringLiteral("Could not switch the working directory to `%1` for Ez compilation.")
                            .arg(record.runDir);
                return false;
            }
            compiled = session.compile();
        }
        // Success takes both the compiler's word and the object file on disk. When the file is
        // absent, compiled is reset so that the execute step is skipped.
        if (compiled && QFileInfo::exists(objectPath)) {
            compile.summary = QStringLiteral("Compiled `%1` into `%2`.").arg(source.fileName(), QStringLiteral("compiled.ezo"));
        } else if (compiled) {
            compile.errors.append(
                QStringLiteral("Ez compilation completed without producing `%1`.").arg(QStringLiteral("compiled.ezo")));
            compiled = false;
        } else {
            const QString text = fromEzText(session.errorText()).trimmed();
            compile.errors.append(text.isEmpty() ? QStringLiteral("Ez compilation failed for `%1`.").arg(source.fileName())
                                                 : text);
            // The text above names the run's copy; the compiler's reason goes with the user's file.
            const QString reason = compileDiagnosticText(session.compileDiagnostic(), source.absoluteFilePath());
            if (!reason.isEmpty())
                compile.errors.append(reason);
        }
    }
    // Includes the copying of the source, since the timer started before it.
    compile.durationMs = compileTimer.elapsed();
    record.addStep(compile.nodeId, compile);

    AutomationStepRecord execute = newStep("execute", "ez.execute", "Execute Ez Entry");
    const QString requested = entry.trimmed();
    execute.output.insert(QStringLiteral("requested_entry"),
                          requested.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(requested));
    execute.output.insert(QStringLiteral("timeout_sec"), record.timeoutSec);
    QElapsedTimer executeTimer;
    executeTimer.start();
    // Every return from here on goes through this function, so the execute step is recorded
    // exactly once, with its duration. It returns true because the run was set up; what went wrong
    // is in the step.
    const auto finishStep = [&]() {
        execute.durationMs = executeTimer.elapsed();
        record.addStep(execute.nodeId, execute);
        return true;
    };
    // Must come before the test of compiled, which is false in a dry run as well; otherwise the
    // step would blame a compilation that was never tried.
    if (record.dryRun) {
        execute.status = AutomationStepStatus::Skipped;
        execute.summary = QStringLiteral("Would execute Ez source entry `%1`.")
                              .arg(requested.isEmpty() ? QStringLiteral("MAIN") : requested);
        return finishStep();
    }
    if (!compiled) {
        execute.status = AutomationStepStatus::Skipped;
        execute.summary = QStringLiteral("Skipped because Ez compilation did not succeed.");
        return finishStep();
    }

    // The session receives plain pointers to this context and to the instructions below. Both
    // therefore have to stay alive, at the same address, for as long as the machine can call them.
    EzHostContext context = makeEzHostContext(&session, record, bindings);
    session.setUserData(&context);
    session.setOutputCallback(&ezRunOutputCallback, &context);
    const std::vector<std::unique_ptr<Vantorel::EzCODE>> bridge = createEzBridgeInstructions(bindings);
    for (const auto& instruction : bridge)
        session.addCallback(instruction.get());
    // The machine's settings, its state files and its labels are all used after this point,
    // because they need the VM that a successful initialization provides.
    if (!session.initialize(false, false)) {
        const QString text = fromEzText(session.errorText()).trimmed();
        execute.errors.append(text.isEmpty() ? QStringLiteral("Failed to initialize Ez session.") : text);
        return finishStep();
    }
    // Program text reaches the run through ezRunOutputCallback, so the machine's own echo and
    // capture are turned off.
    session.vm()->setOutputEcho(false);
    session.vm()->setOutputCapture(false);
    session.vm()->setSliceWorkLimit(sliceWorkBytes);
    // The opcode, symbol and state files are diagnostic extras: when one cannot be written the
    // step gets a warning and the program still runs.
    if (session.saveState(ezText(opcodePath), nullptr)) {
        const QString state = fromEzText(session.stateText());
        if (!state.trimmed().isEmpty())
            Vantorel::Log::debugf("Ez IR [%s]\n%s\n", source.fileName().toUtf8().constData(),
                                  state.toUtf8().constData());
    } else {
        execute.warnings.append(QStringLiteral("Failed to save Ez opcode artifact to `%1`.").arg(opcodePath));
    }
    QString message;
    if (!saveEzVmState(session, symbolsPath, nullptr, message) && !message.trimmed().isEmpty())
        execute.warnings.append(message);
    QJsonObject stateBefore;
    message.clear();
    if (saveEzVmState(session, beforePath, &stateBefore, message))
        execute.output.insert(QStringLiteral("state_before"), stateBefore);
    else if (!message.trimmed().isEmpty())
        execute.warnings.append(message);

    const QStringList candidates = ezEntryCandidates(entry, source.completeBaseName());
    QString chosen;
    QStringList available;
    const Vantorel::EzLabel* label = chooseEzEntryLabel(session, candidates, chosen, available);
    // Inserted before the label is checked, so the list is in the step's output when no entry was
    // found, too.
    execute.output.insert(QStringLiteral("available_labels"), QJsonArray::fromStringList(available));
    if (!label) {
        execute.errors.append(QStringLiteral("No Ez entry point was found. Tried `%1`. Available labels: %2")
                                  .arg(candidates.join(QStringLiteral("`, `")),
                                       available.isEmpty() ? QStringLiteral("-") : available.join(QStringLiteral(", "))));
        return finishStep();
    }
    execute.output.insert(QStringLiteral("entry"), chosen);

    // The time limit starts counting here, so compilation and the artifacts above do not use up
    // any of it.
    RunWatch watch(record, session);
    // While an action waits for git, and after every action, the bridge asks the watch.
    context.stopRequested = [&watch, &context, &execute] {
        // Serving comes first because the events may deliver the user's cancel request, which the
        // following test then sees at once. That test always looks for the cancel marker, since
        // this function is called far less often than slices run.
        watch.serve(context, execute);
        return watch.stop(true);
    };
    qint64 instructionCount = 0;
    const bool started = session.start(label);
    if (!started) {
        const QString text = fromEzText(session.errorText()).trimmed();
        execute.errors.append(text.isEmpty() ? QStringLiteral("Failed to begin Ez execution.") : text);
    } else {
        // The cancel marker is a file test: before the first instruction and after each slice
        // that served events; the clock after every slice, which ends early after bulk work.
        bool testCancel = true;
        while (!watch.stop(testCancel)) {
            // A program of 2500 instructions takes slices of 1024, 1024 and 452, unless bulk work
            // hands one back early. Only between slices does the loop regain control.
            instructionCount += session.run(stepsPerSlice);
            // A host action that found the run stopped ended the machine's run early.
            if (!session.vm()->running() || watch.stopped())
                break;
            testCancel = watch.serve(context, execute);
        }
    }
    // The function refers to the local watch, which is destroyed before context. Clearing it also
    // keeps the closing work below from serving events or changing the reason.
    context.stopRequested = nullptr;
    const bool cancelled = watch.reason() == RunWatch::Cancelled;
    const bool timedOut = watch.reason() == RunWatch::TimedOut;
    // A session that never started must not be finished, so the call is skipped then.
    const bool finished = started && session.finish();
    execute.output.insert(QStringLiteral("instruction_count"), instructionCount);
    // Takes in what was printed after the last heartbeat, which may be up to a second of output.
    if (!context.output.isEmpty()) {
        execute.output.insert(QStringLiteral("stdout_text"), context.output.joined());
        record.stdout = QJsonArray::fromStringList(context.output.texts());
    }
    // The run still succeeds (the program did), but nobody may take the kept output for all of it.
    if (context.output.wasCut())
        execute.warnings.append(QStringLiteral("The program's output was cut to its first and last parts: %1 bytes in %2 "
                                               "texts were left out.")
                                    .arg(context.output.leftOutBytes())
                                    .arg(context.output.leftOutTexts()));
    // Warnings and errors of the host actions join the step here, so a program that ran to its end
    // can still leave a step with errors.
    context.mergeInto(execute, record);
    QJsonObject stateAfter;
    message.clear();
    if (saveEzVmState(session, afterPath, &stateAfter, message))
        execute.output.insert(QStringLiteral("state_after"), stateAfter);
    else if (!message.trimmed().isEmpty())
        execute.warnings.append(message);

    // The two stop reasons are tested before finished, since a halted machine must be reported
    // neither as a success nor as a runtime error. A cancel was asked for and leaves a warning; a
    // time-out is an error.
    if (cancelled) {
        record.status = QStringLiteral("cancelled");
        record.endReason = QStringLiteral("cancel-requested");
        execute.warnings.append(QStringLiteral("Ez automation execution was cancelled by request."));
        execute.summary = QStringLiteral("Cancelled Ez entry `%1`.").arg(chosen);
    } else if (timedOut) {
        record.status = QStringLiteral("timed-out");
        record.endReason = QStringLiteral("timeout");
        execute.errors.append(QStringLiteral("Ez automation execution timed out after %1 seconds.").arg(record.timeoutSec));
        execute.summary = QStringLiteral("Timed out while executing Ez entry `%1`.").arg(chosen);
    } else if (finished) {
        execute.summary = QStringLiteral("Executed Ez entry `%1`.").arg(chosen);
    } else {
        QString text = fromEzText(session.errorText()).trimmed();
        if (text.isEmpty() && session.vm())
            text = fromEzText(session.vm()->errorText()).trimmed();
        if (text.isEmpty())
            text = QStringLiteral("Unknown Ez runtime error.");
        execute.errors.append(session.vm() ? QStringLiteral("%1 (line %2)").arg(text).arg(session.vm()->errorLine()) : text);
    }
    return finishStep();
}

} // namespace brantel::automation
