/*
 * Looks up and searches the records of consoleCommands(), and derives from a record its options,
 * its word limit and its JSON form. relevantGlobalOptions is the centre: search, option names and
 * JSON all build on its list, so a change there shows in all three. The functions keep no state of
 * their own beyond constant patterns and names, and read the record they are given without
 * changing it.
 */
#include "ConsoleCommand.h"

#include <QJsonArray>
#include <QRegularExpression>

#include "ConsoleInput.h"

namespace brantel::console {

namespace {

// An empty list gives an empty JSON array, not null, so the key keeps its type.
QJsonArray stringArray(const QStringList& list) {
    QJsonArray array;
    for (const QString& text : list)
        array.append(text);
    return array;
}

bool matchesCommand(const ConsoleCommandSpec& spec, const QString& text) {
    return spec.name.compare(text, Qt::CaseInsensitive) == 0 || containsNormalized(spec.aliases, text);
}

} // namespace

QString ConsoleCommandSpec::displayUsage() const {
    return usage.isEmpty() ? name : usage;
}

const ConsoleCommandSpec* findConsoleCommand(const QString& text) {
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return nullptr;
    for (const ConsoleCommandSpec& spec : consoleCommands()) {
        if (matchesCommand(spec, wanted))
            return &spec;
    }
    return nullptr;
}

// Also finds derived options: "--async" matches records that merely have supports_async set,
// because relevantGlobalOptions is part of the searched text.
QList<ConsoleCommandSpec> searchConsoleCommands(const QString& term) {
    const QString wanted = term.trimmed();
    const QList<ConsoleCommandSpec>& table = consoleCommands();
    if (wanted.isEmpty())
        return table;

    QList<ConsoleCommandSpec> matches;
    for (const ConsoleCommandSpec& spec : table) {
        QStringList parts{spec.name,   spec.displayUsage(), spec.group,
                          spec.action, spec.summary,        spec.description};
        parts << spec.aliases << spec.tags << spec.examples << relevantGlobalOptions(spec);
        // The parts are joined into one text, so a term may span the end of one part and the start
        // of the next.
        if (parts.join(QLatin1Char(' ')).contains(wanted, Qt::CaseInsensitive))
            matches.append(spec);
    }
    return matches;
}

QStringList relevantGlobalOptions(const ConsoleCommandSpec& spec) {
    QStringList options;
    if (spec.supports_json)
        options << QStringLiteral("--format <human|json>");
    if (spec.supports_dry_run)
        options << QStringLiteral("--dry-run");
    if (spec.supports_async)
        options << QStringLiteral("--async");
    // Any one of the three conditions is enough, and the option is added once. External alone does
    // not add it.
    if (spec.requires_confirmation || spec.safety_level == ConsoleSafetyLevel::GuardedWrite ||
        spec.safety_level == ConsoleSafetyLevel::Destructive)
        options << QStringLiteral("--yes");

    bool timeout = spec.requires_network;
    if (!timeout) {
        switch (spec.backend) {
        case ConsoleCommandBackend::GitCli:
        case ConsoleCommandBackend::Process:
        case ConsoleCommandBackend::Http:
            timeout = true;
            break;
        default:
            // The automation runner is built-in but bounded by its own overall time-out.
            timeout = spec.name == QLatin1String("automation run");
            break;
        }
    }
    if (timeout)
        options << QStringLiteral("--timeout <seconds>");

    // A record with the Global scope still gets this option when requires_repo is set.
    if (spec.requires_repo || spec.scope != ConsoleCommandScope::Global)
        options << QStringLiteral("--repo <path|name>");
    if (spec.scope == ConsoleCommandScope::MultiRepo)
        options << QStringLiteral("--all-repos");
    return options;
}

QStringList consoleCommandOptionNames(const ConsoleCommandSpec& spec) {
    QStringList names{QStringLiteral("format"), QStringLiteral("json"), QStringLiteral("human"),
                      QStringLiteral("verbose"), QStringLiteral("quiet")};
    // The group leaves out the two dashes but keeps inner hyphens: "--dry-run" gives "dry-run".
    // From "--format <human|json>" it takes "format" alone.
    static const QRegularExpression option(QStringLiteral("--([a-z0-9][a-z0-9-]*)"));
    const QString named = spec.usage + QLatin1Char(' ') + relevantGlobalOptions(spec).join(QLatin1Char(' '));
    for (auto match = option.globalMatch(named); match.hasNext();) {
        const QString name = match.next().captured(1);
        // The usage and the global options often name the same option; this check keeps the first
        // and drops repeats.
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

int consoleCommandWordLimit(const ConsoleCommandSpec& spec) {
    static const QStringList readAsText{QStringLiteral("help"), QStringLiteral("search"), QStringLiteral("llama"),
                                        QStringLiteral("test")};
    // Compares the record's own name, with case, so input that came through an alias gets the same
    // answer.
    if (readAsText.contains(spec.name))
        return -1;
    // The usage without the command's words, its bracketed options and options with their values.
    static const QRegularExpression options(QStringLiteral("\\[--[^\\]]*\\]|--[a-z0-9-]+(\\s+<[^>]*>)?"));
    // Cuts by length, so a usage must begin with the exact name. An empty usage is replaced by the
    // name, leaves nothing and gives 0.
    QString rest = spec.displayUsage().mid(spec.name.size());
    // For "sync fetch [remote] [--repo <path>]" the bracketed option goes and "[remote]" stays,
    // which gives 1. The space put in keeps neighbours apart.
    rest.replace(options, QStringLiteral(" "));
    // Counts pieces between spaces, so a placeholder that held a space would count twice.
    return int(rest.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

// QJsonObject keeps its keys sorted, so the order of these inserts does not show in the output.
// Derived values, such as the display usage and the relevant options, are worked out on each call.
QJsonObject consoleCommandJson(const ConsoleCommandSpec& spec) {
    QJsonObject json;
    json.insert(QStringLiteral("id"), spec.name);
    json.insert(QStringLiteral("group"), spec.group);
    json.insert(QStringLiteral("action"), spec.action);
    json.insert(QStringLiteral("usage"), spec.displayUsage());
    json.insert(QStringLiteral("aliases"), stringArray(spec.aliases));
    json.insert(QStringLiteral("summary"), spec.summary);
    json.insert(QStringLiteral("description"), spec.description);
    json.insert(QStringLiteral("examples"), stringArray(spec.examples));
    json.insert(QStringLiteral("tags"), stringArray(spec.tags));
    json.insert(QStringLiteral("scope"), consoleScopeText(spec.scope));
    json.insert(QStringLiteral("backend"), consoleBackendText(spec.backend));
    json.insert(QStringLiteral("safety_level"), consoleSafetyText(spec.safety_level));
    json.insert(QStringLiteral("supports_json"), spec.supports_json);
    json.insert(QStringLiteral("supports_dry_run"), spec.supports_dry_run);
    json.insert(QStringLiteral("supports_async"), spec.supports_async);
    json.insert(QStringLiteral("requires_repo"), spec.requires_repo);
    json.insert(QStringLiteral("requires_network"), spec.requires_network);
    json.insert(QStringLiteral("requires_confirmation"), spec.requires_confirmation);
    json.insert(QStringLiteral("relevant_global_options"), stringArray(relevantGlobalOptions(spec)));
    return json;
}

QString consoleScopeText(ConsoleCommandScope scope) {
    switch (scope) {
    case ConsoleCommandScope::CurrentRepo:
        return QStringLiteral("current_repo");
    case ConsoleCommandScope::AnyRepo:
        return QStringLiteral("any_repo");
    case ConsoleCommandScope::MultiRepo:
        return QStringLiteral("multi_repo");
    default:
        return QStringLiteral("global");
    }
}

// Ai has no case of its own and takes the default, so a new backend without a case would be
// reported as "ai".
QString consoleBackendText(ConsoleCommandBackend backend) {
    switch (backend) {
    case ConsoleCommandBackend::Builtin:
        return QStringLiteral("builtin");
    case ConsoleCommandBackend::Libgit2:
        return QStringLiteral("libgit2");
    case ConsoleCommandBackend::GitCli:
        return QStringLiteral("git_cli");
    case ConsoleCommandBackend::Script:
        return QStringLiteral("script");
    case ConsoleCommandBackend::Process:
        return QStringLiteral("process");
    case ConsoleCommandBackend::Http:
        return QStringLiteral("http");
    default:
        return QStringLiteral("ai");
    }
}

QString consoleSafetyText(ConsoleSafetyLevel level) {
    switch (level) {
    case ConsoleSafetyLevel::ReadOnly:
        return QStringLiteral("readonly");
    case ConsoleSafetyLevel::SafeWrite:
        return QStringLiteral("safe_write");
    case ConsoleSafetyLevel::GuardedWrite:
        return QStringLiteral("guarded_write");
    case ConsoleSafetyLevel::Destructive:
        return QStringLiteral("destructive");
    default:
        return QStringLiteral("external");
    }
}

} // namespace brantel::console
