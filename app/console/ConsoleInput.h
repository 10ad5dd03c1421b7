#pragma once

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace brantel::console {

// One documented global option. The parser accepts any option name; this list only documents.
struct ConsoleGlobalOption {
    QString name;       // with its two dashes: "--format"
    QString value_name; // "human|json"; empty for a switch
    QString description;
};

// The twelve documented global options, in their fixed order.
const QList<ConsoleGlobalOption>& consoleGlobalOptions();

// [{"name", "value_name" (null for a switch), "description"}, ...] in list order.
QJsonArray consoleGlobalOptionsJson();

// One parsed console line. When `matched` is false, `options` and `flags` are empty and
// `format` is "human".
struct ConsoleInvocation {
    QString rawInput;
    QStringList tokens;
    QString commandText; // the command words as typed, joined by single spaces
    QString commandName; // canonical name of the recognised record; empty when none
    QStringList arguments;
    QHash<QString, QString> options; // lower-cased names without dashes; values as typed
    QStringList flags;               // value-less options, lower-cased, in input order
    QStringList repeatedOptions;     // names given a value more than once (the last one holds)
    QString format = QStringLiteral("human");
    bool matched = false;

    bool hasFlag(const QString& name) const;
    bool hasOption(const QString& name) const;
    QString optionValue(const QString& name, const QString& fallback) const;
};

// True when some element equals the text once both are trimmed and lower-cased.
bool containsNormalized(const QStringList& list, const QString& text);

// Never fails; input that names no command comes back with `matched` false.
ConsoleInvocation parseConsoleInput(const QString& line);

// An unrecognised invocation read the way a command's line is: the tokens before the first
// option are `commandText` (joined by single spaces), the rest its arguments, options and
// format. `matched` stays false.
ConsoleInvocation readUnrecognisedInput(const ConsoleInvocation& unmatched);

// `--limit`: the default when absent; invalid or below 1 gives the default with a warning;
// above 100 gives 100 with a warning.
int resolveLimitOption(const ConsoleInvocation& invocation, QStringList& warnings, int defaultLimit);

// `--timeout` in whole seconds: the default when absent; invalid or not positive gives the
// default with a warning. No upper bound.
int resolveTimeoutOption(const ConsoleInvocation& invocation, int defaultSeconds, QStringList& warnings);

} // namespace brantel::console
