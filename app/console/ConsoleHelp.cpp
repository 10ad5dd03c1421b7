#include "ConsoleHelp.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>

#include "ConsoleInput.h"

namespace brantel::console {

namespace {

QString padded(const QString& text, qsizetype width) {
    return text.leftJustified(width, QLatin1Char(' '), false);
}

QString yesNo(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QJsonArray commandArray(const QList<ConsoleCommandSpec>& commands) {
    QJsonArray array;
    for (const ConsoleCommandSpec& spec : commands)
        array.append(consoleCommandJson(spec));
    return array;
}

} // namespace

QString renderCommandList() {
    QStringList lines{
        QStringLiteral("Command List"),
        QStringLiteral("============"),
        QStringLiteral("Short form command catalog. Use `help` for the full guide or `commands "
                       "--verbose` for summaries."),
    };

    QString group;
    QStringList names;
    const auto emitGroup = [&] {
        if (!group.isEmpty())
            lines << QStringLiteral("%1: %2").arg(padded(group, 12), names.join(QStringLiteral("  ")));
    };
    for (const ConsoleCommandSpec& spec : consoleCommands()) {
        if (spec.group != group) {
            emitGroup();
            group = spec.group;
            names.clear();
        }
        names << spec.name;
    }
    emitGroup();

    lines << QString() << QStringLiteral("Examples") << QStringLiteral("========")
          << QStringLiteral("  commands") << QStringLiteral("  commands --verbose")
          << QStringLiteral("  help scheduler") << QStringLiteral("  search privacy");
    return lines.join(QLatin1Char('\n'));
}

QString renderCommandGuide() {
    const QList<ConsoleCommandSpec>& commands = consoleCommands();

    // Column width per group over the whole table, so that a group that comes back later in
    // the table keeps the width of its first block.
    QHash<QString, qsizetype> groupWidth;
    for (const ConsoleCommandSpec& spec : commands) {
        qsizetype& width = groupWidth[spec.group];
        width = std::max(width, spec.displayUsage().size());
    }

    QStringList lines{
        QStringLiteral("Console Commands"),
        QStringLiteral("================"),
        QStringLiteral("Phase 1 command registry: pretty help, aliases, structured parsing, and "
                       "automation-friendly metadata."),
    };
    QString group;
    qsizetype column = 16;
    for (const ConsoleCommandSpec& spec : commands) {
        if (spec.group != group) {
            group = spec.group;
            column = std::max<qsizetype>(16, groupWidth.value(group));
            lines << QString() << group << QString(group.size(), QLatin1Char('-'));
        }
        lines << QStringLiteral("  %1  %2").arg(padded(spec.displayUsage(), column), spec.summary);
    }

    lines << QString() << QStringLiteral("Global Options") << QStringLiteral("==============");
    for (const ConsoleGlobalOption& option : consoleGlobalOptions()) {
        const QString label = option.value_name.isEmpty()
                                  ? option.name
                                  : QStringLiteral("%1 <%2>").arg(option.name, option.value_name);
        lines << QStringLiteral("  %1  %2").arg(padded(label, 26), option.description);
    }

    lines << QString() << QStringLiteral("Notes") << QStringLiteral("=====")
          << QStringLiteral("  Any input that does not match a registered command is sent to the "
                            "local AI prompt path.")
          << QStringLiteral("  Use `commands` for the short list, `commands --verbose` for "
                            "summaries, and `help <command>` for focused details.")
          << QStringLiteral("  Use `search <term>` to discover commands by capability.")
          << QStringLiteral("  Run with `-command <line>` and `-exitaftercommands`, Brantel exits with code 1 "
                            "when any command failed (a result with `ok` false), else 0; there a line that "
                            "names no command, or an option its command does not take, is a failed command.");
    return lines.join(QLatin1Char('\n'));
}

QString renderCommandHelp(const ConsoleCommandSpec& spec) {
    const QString dash = QStringLiteral("-");
    QStringList lines{
        QStringLiteral("Console Help"),
        QStringLiteral("============"),
        QStringLiteral("Command   : ") + spec.displayUsage(),
        QStringLiteral("Aliases   : ") +
            (spec.aliases.isEmpty() ? dash : spec.aliases.join(QStringLiteral(", "))),
        QStringLiteral("Summary   : ") + spec.summary,
        QStringLiteral("Group     : ") + spec.group,
        QStringLiteral("Action    : ") + (spec.action.isEmpty() ? dash : spec.action),
        QStringLiteral("Scope     : ") + consoleScopeText(spec.scope),
        QStringLiteral("Backend   : ") + consoleBackendText(spec.backend),
        QStringLiteral("Safety    : ") + consoleSafetyText(spec.safety_level),
        QStringLiteral("JSON      : ") + yesNo(spec.supports_json),
        QStringLiteral("Dry Run   : ") + yesNo(spec.supports_dry_run),
        QStringLiteral("Async     : ") + yesNo(spec.supports_async),
        QStringLiteral("Needs Repo: ") + yesNo(spec.requires_repo),
        QStringLiteral("Network   : ") + yesNo(spec.requires_network),
    };

    if (!spec.description.trimmed().isEmpty())
        lines << QString() << QStringLiteral("Description") << QStringLiteral("-----------")
              << spec.description;

    const QStringList options = relevantGlobalOptions(spec);
    if (!options.isEmpty()) {
        lines << QString() << QStringLiteral("Relevant Global Options")
              << QStringLiteral("-----------------------");
        for (const QString& option : options)
            lines << QStringLiteral("  ") + option;
    }

    if (!spec.examples.isEmpty()) {
        lines << QString() << QStringLiteral("Examples") << QStringLiteral("--------");
        for (const QString& example : spec.examples)
            lines << QStringLiteral("  ") + example;
    }

    if (!spec.tags.isEmpty())
        lines << QString() << QStringLiteral("Tags      : ") + spec.tags.join(QStringLiteral(", "));
    return lines.join(QLatin1Char('\n'));
}

QString renderCommandSearch(const QString& query, const QList<ConsoleCommandSpec>& matches) {
    const QString shownQuery = query.trimmed();
    QStringList lines{
        QStringLiteral("Command Search"),
        QStringLiteral("=============="),
        QStringLiteral("Query   : ") + (shownQuery.isEmpty() ? QStringLiteral("*") : shownQuery),
        QStringLiteral("Matches : ") + QString::number(matches.size()),
        QString(),
    };

    if (matches.isEmpty()) {
        lines << QStringLiteral("No registered commands matched the query.");
        return lines.join(QLatin1Char('\n'));
    }

    qsizetype column = 16;
    for (const ConsoleCommandSpec& spec : matches)
        column = std::max(column, spec.displayUsage().size());
    for (const ConsoleCommandSpec& spec : matches)
        lines << QStringLiteral("  %1  %2 [%3]")
                     .arg(padded(spec.displayUsage(), column), spec.summary, spec.group);
    return lines.join(QLatin1Char('\n'));
}

QJsonObject commandCatalogJson() {
    QJsonObject fallback;
    fallback.insert(QStringLiteral("type"), QStringLiteral("ai_prompt"));
    fallback.insert(QStringLiteral("summary"),
                    QStringLiteral("Any unrecognized console input is sent to the local AI "
                                   "prompt path."));

    QJsonObject json;
    json.insert(QStringLiteral("commands"), commandArray(consoleCommands()));
    json.insert(QStringLiteral("global_options"), consoleGlobalOptionsJson());
    json.insert(QStringLiteral("fallbacks"), QJsonArray{fallback});
    return json;
}

QJsonObject commandHelpJson(const ConsoleCommandSpec& spec) {
    QJsonObject json;
    json.insert(QStringLiteral("command"), consoleCommandJson(spec));
    json.insert(QStringLiteral("global_options"), consoleGlobalOptionsJson());
    return json;
}

QJsonObject commandSearchJson(const QString& query, const QList<ConsoleCommandSpec>& matches) {
    QJsonObject json;
    json.insert(QStringLiteral("query"), query);
    json.insert(QStringLiteral("matches"), commandArray(matches));
    json.insert(QStringLiteral("match_count"), static_cast<qint64>(matches.size()));
    return json;
}

QString helpTopicNotFoundText(const QString& topic) {
    return QStringLiteral("No registered command matched `%1`.\nTry `help` or `search %1`.").arg(topic);
}

QString helpTopicNotFoundError(const QString& topic) {
    return QStringLiteral("No registered command matched `%1`.").arg(topic);
}

} // namespace brantel::console
