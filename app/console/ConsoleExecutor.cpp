/*
 * Turns a typed line into a command run or a prompt for the local model. A line arrives from the
 * dialog's signals or by a direct call to executeConsoleCommand, is parsed and matched to a
 * command spec, echoed, and passed to the handler registered under the spec's name. Without a
 * matching spec it becomes a prompt, or an error when headless, where options are also checked
 * before anything runs. Handlers share one output context per line, which carries the format, the
 * timer and the failure mark. The return value and lastFailed are separate: a line can be dealt
 * with, returning true, and still count as failed.
 */
#include "ConsoleExecutor.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>

#include "ConsoleDialog.h"
#include "ConsoleHelp.h"
#include "ConsoleLlamaPrompt.h"
#include "Log.h"

namespace brantel::console {

namespace {

// Words are rejoined with single spaces, so the spacing as typed is lost; no arguments give an
// empty string.
QString joinedArguments(const ConsoleInvocation& invocation) {
    return invocation.arguments.join(QLatin1Char(' ')).trimmed();
}

} // namespace

ConsoleExecutor::ConsoleExecutor(QObject* parent) : QObject(parent) {
    setHandler(QStringLiteral("help"), [this](const ConsoleCommandCall& call) { return runHelp(call); });
    setHandler(QStringLiteral("commands"),
               [this](const ConsoleCommandCall& call) { return runCommands(call); });
    setHandler(QStringLiteral("search"), [this](const ConsoleCommandCall& call) { return runSearch(call); });
}

// The name must equal the spec's name, because dispatch looks handlers up by that and not by the
// typed text. A second handler for the same name replaces the first, including the ones the
// constructor sets.
void ConsoleExecutor::setHandler(const QString& commandName, Handler handler) {
    handlers.insert(commandName, std::move(handler));
}

// Tells whether an entry exists, even one holding an empty handler, which dispatch treats as not
// available.
bool ConsoleExecutor::hasHandler(const QString& commandName) const {
    return handlers.contains(commandName);
}

// Takes the place of runLocalModelPrompt for every prompt; an empty handler brings that default
// back.
void ConsoleExecutor::setPromptHandler(PromptHandler handler) {
    promptHandler = std::move(handler);
}

// Adds to the names accepted earlier for the command. Names are given without the leading dashes,
// and only refuseUnknownOptions reads them.
void ConsoleExecutor::acceptOptions(const QString& commandName, const QStringList& names) {
    handlerOptions[commandName].append(names);
}

// Call it once per dialog: the connections add up, so a second call with the same one would run
// each command twice. Null clears the stored console but does not undo earlier connections.
void ConsoleExecutor::connectConsole(ConsoleDialog* dialog) {
    console = dialog;
    if (!dialog)
        return;
    connect(dialog->inputBox(), &QComboBox::activated, this, &ConsoleExecutor::consoleCommandActivated);
    connect(dialog, &ConsoleDialog::commandSubmitted, this, &ConsoleExecutor::consoleCommand);
}

// The input is emptied only when the command returns true; after false the text stays, ready to be
// corrected.
void ConsoleExecutor::consoleCommand(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (executeConsoleCommand(Vantorel::Str(bytes.constData())) && console)
        console->inputBox()->setCurrentText(QString());
}

// The index is ignored, since the current text holds the command whether it was typed or picked.
void ConsoleExecutor::consoleCommandActivated(int) {
    if (!console)
        return;
    const QByteArray bytes = console->inputBox()->currentText().toUtf8();
    executeConsoleCommand(Vantorel::Str(bytes.constData()));
}

// Parsing uses the trimmed line, while the echo and a prompt made from the whole line use it as
// received. Blank input returns true without an echo and leaves lastFailed false.
bool ConsoleExecutor::executeConsoleCommand(const Vantorel::Str& line) {
    const QString received = QString::fromUtf8(line.c_str());
    const QString trimmed = received.trimmed();
    lastFailed = false;
    if (trimmed.isEmpty())
        return true;

    const ConsoleInvocation invocation = parseConsoleInput(trimmed);
    const ConsoleCommandSpec* spec =
        invocation.matched ? findConsoleCommand(invocation.commandName) : nullptr;

    // A line that becomes a prompt of the local model is shown, never written to the log files.
    const bool prompt = (!spec && !headless) || (spec && (spec->name == QLatin1String("llama") ||
                                                          spec->name == QLatin1String("test")));
    // Only the echo goes through withoutUrlUserInfo. It is printed as an argument of "%s", so
    // percent signs in the line are not read as format codes.
    const QByteArray echo = (withoutUrlUserInfo(received) + QLatin1Char('\n')).toUtf8();
    if (prompt)
        Vantorel::Log::printf("%s", echo.constData());
    else
        Vantorel::Log::info(Vantorel::Str(echo.constData()));

    ConsoleOutputContext output;
    output.format = invocation.format;
    // Changes the context, not the invocation, so handlers have to read call.output.format;
    // invocation.format still says json after the fallback.
    if (spec && output.format == QLatin1String("json") && !spec->supports_json) {
        printConsoleText(
            QStringLiteral("Command `%1` does not support `--format json` yet. Falling back to human "
                           "output.")
                .arg(spec->name));
        output.format = QStringLiteral("human");
    }
    output.timer.start();

    // True here means the line was dealt with; the failure shows in lastFailed alone.
    if (!spec && headless) {
        reportUnknownCommand(readUnrecognisedInput(invocation));
        lastFailed = true;
        return true;
    }
    if (!spec) {
        runPrompt(received);
        return true;
    }
    // Has to come before the llama branch and the handlers, so that a refused line has no effect.
    // In the interactive console unknown options are let through to the handler.
    if (headless && refuseUnknownOptions(invocation, *spec, output)) {
        lastFailed = true;
        return true;
    }
    if (spec->name == QLatin1String("llama")) {
        const QString words = joinedArguments(invocation);
        runPrompt(words.isEmpty() ? QString::fromLatin1(llamaGreeting) : words);
        return true;
    }

    const ConsoleCommandCall call{invocation, *spec, output, line};
    bool result = true;
    const auto handler = handlers.constFind(spec->name);
    // A registered but empty handler must not be called, hence the second test. On the
    // not-available path the result stays true, so the input line is still cleared.
    if (handler != handlers.constEnd() && *handler)
        result = (*handler)(call);
    else
        reportNotAvailable(call);

    // This command does both: its handler has already run, and now the whole line also goes out as
    // a prompt, without changing the result.
    if (spec->name == QLatin1String("test"))
        runPrompt(received);
    // Both signs are needed, because runHelp returns true for an unknown topic and reports the
    // failure only through call.output.
    lastFailed = output.failed || !result;
    return result;
}

// Fills in the command name and scope from the call's spec, so a handler supplies just its own
// data, texts and outcome.
void emitCommandResult(const ConsoleCommandCall& call, const QString& repoPath, const QJsonObject& data,
                       const QString& humanText, const QStringList& warnings, const QStringList& errors,
                       bool ok) {
    emitConsoleResult(call.output, call.spec.name, consoleScopeText(call.spec.scope), repoPath, data,
                      humanText, warnings, errors, ok);
}

void ConsoleExecutor::reportNotAvailable(const ConsoleCommandCall& call) {
    QJsonObject data;
    data.insert(QStringLiteral("available"), false);
    emitConsoleResult(
        call.output, call.spec.name, consoleScopeText(call.spec.scope), QString(), data, QString(), {},
        {QStringLiteral("Command `%1` is not available in this build yet.").arg(call.spec.name)}, false);
}

// Runs without a spec, so it builds its own context and reports under the global scope. For `foo
// bar` the hint suggests `search foo`, while the error names both words.
void ConsoleExecutor::reportUnknownCommand(const ConsoleInvocation& invocation) {
    ConsoleOutputContext output;
    output.format = invocation.format;
    output.timer.start();
    const QString words = invocation.commandText.trimmed();
    QJsonObject data;
    data.insert(QStringLiteral("command"), words);
    const QString firstWord = words.section(QLatin1Char(' '), 0, 0);
    emitConsoleResult(output, words, consoleScopeText(ConsoleCommandScope::Global), QString(), data,
                      QStringLiteral("Try `help` or `search %1`; `llama <prompt>` asks the local model.").arg(firstWord),
                      {}, {helpTopicNotFoundError(words)}, false);
}

// Collects every objection to the line first and emits them as one result, so the caller sees all
// mistakes at once. Returns true when the line was refused and already answered, false when it may
// run.
bool ConsoleExecutor::refuseUnknownOptions(const ConsoleInvocation& invocation, const ConsoleCommandSpec& spec,
                                           const ConsoleOutputContext& output) const {
    const QStringList known = consoleCommandOptionNames(spec) + handlerOptions.value(spec.name);
    QStringList unknown;
    for (const QString& name : invocation.options.keys() + invocation.flags) {
        if (!known.contains(name) && !unknown.contains(QStringLiteral("--") + name))
            unknown.append(QStringLiteral("--") + name);
    }
    // "--json" and "--human" select the output only as written: "--JSON" would be read as a
    // switch of that name and the answer would come in the other form.
    for (const QString& token : invocation.tokens) {
        // The name is cut at `=` but the whole token is compared below, so `--json=1` is refused
        // as well as `--JSON`. Tokens shorter than two characters give an empty name and drop out.
        const QString name = token.mid(2).section(QLatin1Char('='), 0, 0);
        const bool outputSwitch = name.compare(QLatin1String("json"), Qt::CaseInsensitive) == 0 ||
                                  name.compare(QLatin1String("human"), Qt::CaseInsensitive) == 0;
        if (token.startsWith(QLatin1String("--")) && outputSwitch && token != QLatin1String("--json") &&
            token != QLatin1String("--human") && !unknown.contains(token))
            unknown.append(token);
    }
    unknown.sort();
    QStringList errors;
    for (const QString& name : unknown)
        errors.append(QStringLiteral("`%1` has no option `%2`. Usage: %3").arg(spec.name, name, spec.displayUsage()));
    // A second value would answer for another repository (or limit, or time) than the first asked.
    for (const QString& name : invocation.repeatedOptions)
        errors.append(QStringLiteral("`%1` takes `--%2` once. Usage: %3").arg(spec.name, name, spec.displayUsage()));
    // A negative limit means any number of words. With a limit of 1, the arguments `a b c` leave
    // `b` and `c` as stray, one error each; with 0 every argument is stray.
    const int words = consoleCommandWordLimit(spec);
    const QStringList stray = words < 0 ? QStringList() : invocation.arguments.mid(words);
    for (const QString& word : stray)
        errors.append(QStringLiteral("`%1` does not take `%2`. Usage: %3").arg(spec.name, word, spec.displayUsage()));
    // Case and outer spaces do not matter here: `--format JSON` passes and `--format yaml` is
    // refused, with the value quoted as it was written.
    const QString format = invocation.optionValue(QStringLiteral("format"), QString()).trimmed().toLower();
    if (invocation.hasOption(QStringLiteral("format")) && format != QLatin1String("json") &&
        format != QLatin1String("human"))
        errors.append(QStringLiteral("`--format %1` is no output format: use `--format human` or `--format json`.")
                          .arg(invocation.optionValue(QStringLiteral("format"), QString())));
    if (errors.isEmpty())
        return false;
    QJsonObject data;
    // Present even when empty, unlike the two lists below, which are added only if they have
    // entries.
    data.insert(QStringLiteral("unknown_options"), QJsonArray::fromStringList(unknown));
    if (!invocation.repeatedOptions.isEmpty())
        data.insert(QStringLiteral("repeated_options"), QJsonArray::fromStringList(invocation.repeatedOptions));
    if (!stray.isEmpty())
        data.insert(QStringLiteral("unexpected_arguments"), QJsonArray::fromStringList(stray));
    emitConsoleResult(output, spec.name, consoleScopeText(spec.scope), QString(), data, QString(), {}, errors, false);
    return true;
}

void ConsoleExecutor::runPrompt(const QString& prompt) {
    if (promptHandler)
        promptHandler(prompt);
    else
        runLocalModelPrompt(prompt);
    // The command history goes after every prompt, answered or not.
    if (console)
        console->inputBox()->clear();
}

// The arguments together form one topic, so a command name of several words can be looked up.
// Without a topic the whole guide or catalog is printed.
bool ConsoleExecutor::runHelp(const ConsoleCommandCall& call) {
    const QString scope = consoleScopeText(call.spec.scope);
    const bool json = call.output.format == QLatin1String("json");
    const QString topic = joinedArguments(call.invocation);
    if (topic.isEmpty()) {
        if (json)
            printConsoleJson(consoleEnvelopeJson(call.spec.name, scope, QString(), commandCatalogJson(), {},
                                                 {}, call.output.timer.elapsed(), true));
        else
            printConsoleText(renderCommandGuide());
        return true;
    }
    const ConsoleCommandSpec* found = findConsoleCommand(topic);
    if (found) {
        if (json) {
            QJsonObject data = commandHelpJson(*found);
            data.insert(QStringLiteral("topic"), found->name);
            printConsoleJson(consoleEnvelopeJson(call.spec.name, scope, QString(), data, {}, {},
                                                 call.output.timer.elapsed(), true));
        } else {
            printConsoleText(renderCommandHelp(*found));
        }
        return true;
    }
    call.output.failed = true;
    if (json) {
        QJsonObject data;
        data.insert(QStringLiteral("topic"), topic);
        printConsoleJson(consoleEnvelopeJson(call.spec.name, scope, QString(), data, {},
                                             {helpTopicNotFoundError(topic)}, call.output.timer.elapsed(),
                                             false));
    } else {
        printConsoleText(helpTopicNotFoundText(topic));
    }
    return true;
}

// The verbose flag affects only the human output; JSON carries the full catalog either way.
bool ConsoleExecutor::runCommands(const ConsoleCommandCall& call) {
    if (call.output.format == QLatin1String("json")) {
        printConsoleJson(consoleEnvelopeJson(call.spec.name, consoleScopeText(call.spec.scope), QString(),
                                             commandCatalogJson(), {}, {}, call.output.timer.elapsed(),
                                             true));
        return true;
    }
    printConsoleText(call.invocation.hasFlag(QStringLiteral("verbose")) ? renderCommandGuide()
                                                                        : renderCommandList());
    return true;
}

// A search without matches is not a failure: the empty list is rendered like any other and the
// method returns true.
bool ConsoleExecutor::runSearch(const ConsoleCommandCall& call) {
    const QString term = joinedArguments(call.invocation);
    const QList<ConsoleCommandSpec> matches = searchConsoleCommands(term);
    if (call.output.format == QLatin1String("json")) {
        printConsoleJson(consoleEnvelopeJson(call.spec.name, consoleScopeText(call.spec.scope), QString(),
                                             commandSearchJson(term, matches), {}, {},
                                             call.output.timer.elapsed(), true));
        return true;
    }
    printConsoleText(renderCommandSearch(term, matches));
    return true;
}

} // namespace brantel::console
