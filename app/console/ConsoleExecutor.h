#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "ConsoleCommand.h"
#include "ConsoleInput.h"
#include "ConsoleResult.h"
#include "Str.h"

namespace brantel::console {

class ConsoleDialog;

// Everything a command handler gets for one call. `input` is the line exactly as received.
struct ConsoleCommandCall {
    const ConsoleInvocation& invocation;
    const ConsoleCommandSpec& spec;
    const ConsoleOutputContext& output;
    const Vantorel::Str& input;
};

// Prints one command result in the call's format with the record's name and scope.
void emitCommandResult(const ConsoleCommandCall& call, const QString& repoPath, const QJsonObject& data,
                       const QString& humanText, const QStringList& warnings, const QStringList& errors,
                       bool ok);

// Runs one console line: echo, parse, look up, format fallback, dispatch, print. The
// main window owns one and forwards its console slots here; command families register
// their handlers as they are built. A record without a handler answers "not available".
// GUI thread only.
class ConsoleExecutor : public QObject {
    Q_OBJECT

public:
    // Returns false only where a handler cannot reach what it needs; every other line
    // (unknown, failed, empty) gives true.
    using Handler = std::function<bool(const ConsoleCommandCall& call)>;
    // The local AI prompt path: unknown input, "llama", and what follows "test". A handler set
    // here answers in place of the shared local model.
    using PromptHandler = std::function<void(const QString& prompt)>;

    explicit ConsoleExecutor(QObject* parent = nullptr);

    bool executeConsoleCommand(const Vantorel::Str& line);
    // Whether the last line's command reported a failure (a result with ok false, or no
    // window to work on); prompts and empty lines never fail.
    bool lastCommandFailed() const { return lastFailed; }

    // Replaces the handler of the canonical command name.
    void setHandler(const QString& commandName, Handler handler);
    bool hasHandler(const QString& commandName) const;
    void setPromptHandler(PromptHandler handler);
    // Options the command's handler reads beyond those its record names
    // (consoleCommandOptionNames): lower case, without dashes.
    void acceptOptions(const QString& commandName, const QStringList& names);
    // A start that runs its command line and ends: nobody reads a prompt's answer or sees an
    // option go unused, so a line that names no command, an option its command does not take
    // (`--JSON` among them), an option given twice, a word its usage has no place for and an
    // unknown `--format` are failed commands, and nothing goes to the local model but what
    // `llama` and `test` send.
    void setHeadless(bool value) { headless = value; }

    // Binds the window's input box activation and submitted commands to the slots below.
    void connectConsole(ConsoleDialog* console);

    // The answer of a command whose family is not part of this build yet.
    static void reportNotAvailable(const ConsoleCommandCall& call);

public slots:
    void consoleCommand(const QString& text);
    void consoleCommandActivated(int index);

private:
    bool runHelp(const ConsoleCommandCall& call);
    bool runCommands(const ConsoleCommandCall& call);
    bool runSearch(const ConsoleCommandCall& call);
    void runPrompt(const QString& prompt);
    // The headless refusals; each prints one failed result.
    void reportUnknownCommand(const ConsoleInvocation& invocation);
    bool refuseUnknownOptions(const ConsoleInvocation& invocation, const ConsoleCommandSpec& spec,
                              const ConsoleOutputContext& output) const;

    QHash<QString, Handler> handlers;
    QHash<QString, QStringList> handlerOptions;
    bool headless = false;
    PromptHandler promptHandler;
    QPointer<ConsoleDialog> console;
    bool lastFailed = false;
};

} // namespace brantel::console
