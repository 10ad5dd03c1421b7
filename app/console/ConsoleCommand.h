#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace brantel::console {

enum class ConsoleCommandScope : std::int32_t {
    CurrentRepo = 0,
    AnyRepo = 1,
    MultiRepo = 2,
    Global = 3,
};

enum class ConsoleCommandBackend : std::int32_t {
    Builtin = 0,
    Libgit2 = 1,
    GitCli = 2,
    Script = 3,
    Process = 4,
    Http = 5,
    Ai = 6,
};

enum class ConsoleSafetyLevel : std::int32_t {
    ReadOnly = 0,
    SafeWrite = 1,
    GuardedWrite = 2,
    Destructive = 3,
    External = 4,
};

// One console command, described completely. Metadata only: the executor dispatches on
// `name`; nothing reads `action` to decide anything.
struct ConsoleCommandSpec {
    QString name;
    QString group;
    QString action;
    QString usage; // may be empty; readers then show `name`
    QStringList aliases;
    QString summary;
    QString description;
    QStringList examples;
    QStringList tags;
    ConsoleCommandScope scope = ConsoleCommandScope::Global;
    ConsoleCommandBackend backend = ConsoleCommandBackend::Builtin;
    ConsoleSafetyLevel safety_level = ConsoleSafetyLevel::ReadOnly;
    bool supports_json = false;
    bool supports_dry_run = false;
    bool supports_async = false;
    bool requires_repo = false;
    bool requires_network = false;
    bool requires_confirmation = false;

    // `usage`, or `name` when the usage is empty.
    QString displayUsage() const;
};

// The registry, in table order; created once (thread-safe), never changed.
const QList<ConsoleCommandSpec>& consoleCommands();

// The first record, in table order, whose name (ignoring case) or one of whose aliases
// (trimmed, lower-cased) equals the trimmed text; null when none does. The pointer lives as
// long as the process.
const ConsoleCommandSpec* findConsoleCommand(const QString& text);

// Copies of the records whose joined texts contain the trimmed term (ignoring case), in table
// order; the whole table for a blank term.
QList<ConsoleCommandSpec> searchConsoleCommands(const QString& term);

// The global options that apply to the record ("--format <human|json>", "--dry-run", ...).
QStringList relevantGlobalOptions(const ConsoleCommandSpec& spec);

// The option names (lower case, without dashes) that the record's usage line and its relevant
// global options name, and those of the output form that every command takes: "format",
// "json", "human", "verbose", "quiet".
QStringList consoleCommandOptionNames(const ConsoleCommandSpec& spec);

// How many positional words the record takes: the placeholders of its usage line ("<name>",
// "[remote]"), none for a command whose usage names none; -1 (any) for the commands that read
// their words as one text (a help topic, a search term, a prompt).
int consoleCommandWordLimit(const ConsoleCommandSpec& spec);

QJsonObject consoleCommandJson(const ConsoleCommandSpec& spec);

// Out-of-range values give the last member's text ("global", "ai", "external").
QString consoleScopeText(ConsoleCommandScope scope);
QString consoleBackendText(ConsoleCommandBackend backend);
QString consoleSafetyText(ConsoleSafetyLevel level);

} // namespace brantel::console
