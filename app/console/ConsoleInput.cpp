#include "ConsoleInput.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>

#include <algorithm>

#include "ConsoleCommand.h"

namespace brantel::console {

namespace {

QString normalized(const QString& text) {
    return text.trimmed().toLower();
}

// Switches that never take the next token as a value: otherwise "sync fetch --dry-run origin"
// would read "origin" as the value of "dry-run" and run a real fetch.
bool isValueLessSwitch(const QString& name) {
    static const QStringList switches{
        QStringLiteral("dry-run"),   QStringLiteral("yes"),       QStringLiteral("verbose"),
        QStringLiteral("quiet"),     QStringLiteral("async"),     QStringLiteral("watch"),
        QStringLiteral("all-repos"), QStringLiteral("json"),      QStringLiteral("human"),
        QStringLiteral("dirty"),     QStringLiteral("ahead"),     QStringLiteral("behind"),
        QStringLiteral("offline"),   QStringLiteral("conflicts"), QStringLiteral("license-only"),
        QStringLiteral("credentials-only"),
    };
    return switches.contains(name);
}

const ConsoleCommandSpec* recognise(const QString& candidate) {
    for (const ConsoleCommandSpec& spec : consoleCommands()) {
        if (spec.name.compare(candidate, Qt::CaseInsensitive) == 0 ||
            containsNormalized(spec.aliases, candidate))
            return &spec;
    }
    return nullptr;
}

void readOptions(ConsoleInvocation& invocation, qsizetype first) {
    const QStringList& tokens = invocation.tokens;
    QStringList given; // names that took a value of their own
    for (qsizetype i = first; i < tokens.size(); ++i) {
        const QString& token = tokens.at(i);
        if (token == QLatin1String("--json") || token == QLatin1String("--human")) {
            const QString format = token.mid(2);
            invocation.flags.append(format);
            invocation.options.insert(QStringLiteral("format"), format);
            invocation.format = format;
            continue;
        }
        if (!token.startsWith(QLatin1String("--"))) {
            invocation.arguments.append(token);
            continue;
        }

        const QString body = token.mid(2);
        QString name;
        QString value;
        const qsizetype equals = body.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            name = normalized(body.left(equals));
            value = body.mid(equals + 1);
        } else {
            name = normalized(body);
            if (!isValueLessSwitch(name) && i + 1 < tokens.size() &&
                !tokens.at(i + 1).startsWith(QLatin1String("--")))
                value = tokens.at(++i);
        }

        if (value.isEmpty()) {
            invocation.flags.append(name);
            continue;
        }
        if (given.contains(name) && !invocation.repeatedOptions.contains(name))
            invocation.repeatedOptions.append(name);
        given.append(name);
        invocation.options.insert(name, value);
        if (name == QLatin1String("format")) {
            const QString format = normalized(value);
            if (format == QLatin1String("json") || format == QLatin1String("human"))
                invocation.format = format;
        }
    }
}

} // namespace

const QList<ConsoleGlobalOption>& consoleGlobalOptions() {
    static const QList<ConsoleGlobalOption> options{
        {QStringLiteral("--format"), QStringLiteral("human|json"),
         QStringLiteral("Select pretty human output or stable JSON output when supported.")},
        {QStringLiteral("--verbose"), QString(),
         QStringLiteral("Request richer human output when supported.")},
        {QStringLiteral("--quiet"), QString(), QStringLiteral("Reduce extra human output when supported.")},
        {QStringLiteral("--dry-run"), QString(),
         QStringLiteral("Preview mutating behavior without applying it when supported.")},
        {QStringLiteral("--yes"), QString(),
         QStringLiteral("Skip confirmation prompts for guarded commands when supported.")},
        {QStringLiteral("--timeout"), QStringLiteral("seconds"),
         QStringLiteral("Override the default timeout for network or external commands.")},
        {QStringLiteral("--async"), QString(),
         QStringLiteral("Run the command asynchronously when supported.")},
        {QStringLiteral("--watch"), QString(),
         QStringLiteral("Keep updating output while the command remains active when supported.")},
        {QStringLiteral("--limit"), QStringLiteral("count"),
         QStringLiteral("Limit the number of returned items when the command supports result "
                        "history or listing.")},
        {QStringLiteral("--repo"), QStringLiteral("path|name"),
         QStringLiteral("Target a specific repository when the command can operate outside the "
                        "current selection.")},
        {QStringLiteral("--all-repos"), QString(),
         QStringLiteral("Target all repositories in the current tree root when supported.")},
        {QStringLiteral("--json"), QString(), QStringLiteral("Convenience alias for `--format json`.")},
    };
    return options;
}

QJsonArray consoleGlobalOptionsJson() {
    QJsonArray array;
    for (const ConsoleGlobalOption& option : consoleGlobalOptions()) {
        QJsonObject json;
        json.insert(QStringLiteral("name"), option.name);
        json.insert(QStringLiteral("value_name"), option.value_name.isEmpty()
                                                      ? QJsonValue(QJsonValue::Null)
                                                      : QJsonValue(option.value_name));
        json.insert(QStringLiteral("description"), option.description);
        array.append(json);
    }
    return array;
}

bool ConsoleInvocation::hasFlag(const QString& name) const {
    return containsNormalized(flags, name);
}

bool ConsoleInvocation::hasOption(const QString& name) const {
    return options.contains(normalized(name));
}

QString ConsoleInvocation::optionValue(const QString& name, const QString& fallback) const {
    const auto it = options.constFind(normalized(name));
    return it == options.constEnd() ? fallback : it.value();
}

bool containsNormalized(const QStringList& list, const QString& text) {
    const QString wanted = normalized(text);
    return std::any_of(list.cbegin(), list.cend(),
                       [&](const QString& entry) { return normalized(entry) == wanted; });
}

ConsoleInvocation parseConsoleInput(const QString& line) {
    ConsoleInvocation invocation;
    invocation.rawInput = line.trimmed();
    if (invocation.rawInput.isEmpty())
        return invocation;

    invocation.tokens = QProcess::splitCommand(invocation.rawInput);
    if (invocation.tokens.isEmpty())
        invocation.tokens = QStringList{invocation.rawInput};
    const QStringList& tokens = invocation.tokens;

    for (qsizetype words = std::min<qsizetype>(3, tokens.size()); words >= 1; --words) {
        const QString typed = tokens.mid(0, words).join(QLatin1Char(' '));
        const QString candidate = typed.trimmed();
        if (candidate.isEmpty())
            continue;
        if (const ConsoleCommandSpec* spec = recognise(candidate)) {
            invocation.commandText = typed;
            invocation.commandName = spec->name;
            invocation.matched = true;
            readOptions(invocation, words);
            return invocation;
        }
    }

    invocation.commandText = tokens.first();
    invocation.arguments = tokens.mid(1);
    return invocation;
}

ConsoleInvocation readUnrecognisedInput(const ConsoleInvocation& unmatched) {
    ConsoleInvocation invocation;
    invocation.rawInput = unmatched.rawInput;
    invocation.tokens = unmatched.tokens;
    qsizetype words = 0;
    while (words < invocation.tokens.size() && !invocation.tokens.at(words).startsWith(QLatin1String("--")))
        ++words;
    invocation.commandText = invocation.tokens.mid(0, words).join(QLatin1Char(' '));
    readOptions(invocation, words);
    return invocation;
}

int resolveLimitOption(const ConsoleInvocation& invocation, QStringList& warnings, int defaultLimit) {
    bool converted = false;
    const int limit =
        invocation.optionValue(QStringLiteral("limit"), QString()).trimmed().toInt(&converted, 10);
    if (!invocation.hasOption(QStringLiteral("limit")))
        return defaultLimit;
    if (!converted || limit < 1) {
        warnings.append(QStringLiteral("`--limit` must be a positive integer. Using %1.").arg(defaultLimit));
        return defaultLimit;
    }
    if (limit > 100) {
        warnings.append(QStringLiteral("`--limit` was capped at 100."));
        return 100;
    }
    return limit;
}

int resolveTimeoutOption(const ConsoleInvocation& invocation, int defaultSeconds, QStringList& warnings) {
    bool converted = false;
    const int seconds = invocation.optionValue(QStringLiteral("timeout"), QString()).toInt(&converted, 10);
    if (!invocation.hasOption(QStringLiteral("timeout")))
        return defaultSeconds;
    if (converted && seconds > 0)
        return seconds;
    warnings.append(QStringLiteral("Invalid `--timeout` value, using the default timeout."));
    return defaultSeconds;
}

} // namespace brantel::console
