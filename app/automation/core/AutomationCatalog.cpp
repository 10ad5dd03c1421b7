#include "AutomationCatalog.h"

namespace brantel::automation {

namespace {

AutomationPortSpec port(const char* name, const char* type, bool required, const char* description) {
    return {QLatin1String(name), QLatin1String(type), required, QLatin1String(description)};
}

AutomationPortSpec repoPathInput() {
    return port("repo_path", "repo", true, "Target repository path.");
}

AutomationActionSpec action(const char* id, const char* family, AutomationSafetyLevel safety, bool network,
                            bool repoScoped, QStringList tags, const char* summary, const char* description,
                            QList<AutomationPortSpec> inputs, QList<AutomationPortSpec> outputs) {
    AutomationActionSpec spec;
    spec.id = QLatin1String(id);
    spec.family = QLatin1String(family);
    spec.summary = QLatin1String(summary);
    spec.description = QLatin1String(description);
    spec.safety = safety;
    spec.network = network;
    spec.repoScoped = repoScoped;
    spec.tags = std::move(tags);
    spec.inputs = std::move(inputs);
    spec.outputs = std::move(outputs);
    return spec;
}

QList<AutomationActionSpec> buildCatalog() {
    return {
        action("repo.status", "repo", ReadOnly, false, true, {"repo", "status", "read"},
               "Inspect the working tree, branch, and sync state for a repository.",
               "Read-only repository status probe that mirrors the console repo and sync summaries.",
               {repoPathInput()}, {port("status", "json", true, "Repository status object.")}),
        action("sync.status", "sync", ReadOnly, true, true, {"sync", "status", "remote"},
               "Inspect ahead/behind and live remote availability.",
               "Read-only sync state probe for the active branch and tracked remote.", {repoPathInput()},
               {port("sync_state", "json", true, "Sync status object.")}),
        action("sync.fetch", "sync", SafeWrite, true, true, {"sync", "fetch", "network"},
               "Fetch remote refs without changing the working tree.",
               "Safe-write fetch action that refreshes refs and produces a structured result.",
               {repoPathInput(), port("remote", "string", false, "Optional remote override."),
                port("dry_run", "bool", false, "Preview without changing refs when supported.")},
               {port("fetch_result", "json", true, "Git command result and post-state.")}),
        action("sync.pull_ff_only", "sync", Guarded, true, true, {"sync", "pull", "ff-only"},
               "Fast-forward only pull for a repository.",
               "Guarded network write action intended for safe automation flows.",
               {repoPathInput(), port("remote", "string", false, "Optional remote override."),
                port("branch", "string", false, "Optional branch override.")},
               {port("pull_result", "json", true, "Pull execution result.")}),
        action("branch.list", "branch", ReadOnly, false, true, {"branch", "list"},
               "List local branches and upstream mappings.", "Read-only branch enumeration for a repository.",
               {repoPathInput()}, {port("branches", "json", true, "Branch list.")}),
        action("remote.list", "remote", ReadOnly, false, true, {"remote", "list"}, "List configured remotes and URLs.",
               "Read-only remote enumeration for a repository.", {repoPathInput()},
               {port("remotes", "json", true, "Remote list.")}),
        action("scheduler.status", "scheduler", ReadOnly, false, false, {"scheduler", "status", "automation"},
               "Read scheduler enablement, tasks, next run, and history summary.",
               "Global automation host status probe for task timing and execution summary.", {},
               {port("scheduler", "json", true, "Scheduler status payload.")}),
        action("console.output", "console", ReadOnly, false, false, {"console", "output", "display"},
               "Write structured text or JSON to the Brantel console.",
               "Useful as a terminal leaf node for flows that need human or machine-readable output.",
               {port("message", "string", false, "Human-readable text to emit."),
                port("json", "json", false, "Optional structured payload.")},
               {}),
        action("file.write_json", "file", Guarded, false, false, {"file", "json", "artifact"},
               "Write JSON output into a run artifact or file target.",
               "Guarded local write action intended for traces, summaries, and reusable automation artifacts.",
               {port("path", "path", true, "Target JSON file path."), port("data", "json", true, "Data to persist.")},
               {port("written_path", "path", true, "Resolved output path.")}),
        action("process.exec_guarded", "process", External, true, false, {"process", "external", "guarded"},
               "Run an external process behind explicit permissions.",
               "Reserved Phase 4 integration action for guarded external tooling.",
               {port("program", "string", true, "Executable path or command name."),
                port("arguments", "string[]", false, "Argument vector."),
                port("timeout_sec", "int", false, "Optional timeout override.")},
               {port("process_result", "json", true, "Exit code, output, and timing.")}),
    };
}

} // namespace

const QList<AutomationActionSpec>& automationActionCatalog() {
    // A function-local static: concurrent first callers wait for the one build.
    static const QList<AutomationActionSpec> catalog = buildCatalog();
    return catalog;
}

const AutomationActionSpec* findAutomationAction(const QString& id) {
    const QString key = id.trimmed().toLower();
    if (key.isEmpty())
        return nullptr;
    for (const AutomationActionSpec& spec : automationActionCatalog())
        if (spec.id.compare(key, Qt::CaseInsensitive) == 0)
            return &spec;
    return nullptr;
}

QString automationSafetyName(qint32 safety) {
    switch (safety) {
    case SafeWrite:
        return QStringLiteral("safe-write");
    case Guarded:
        return QStringLiteral("guarded");
    case Destructive:
        return QStringLiteral("destructive");
    case External:
        return QStringLiteral("external");
    default:
        return QStringLiteral("read-only");
    }
}

QJsonObject actionPortSpecJson(const AutomationPortSpec& port) {
    QJsonObject object;
    object.insert(QStringLiteral("name"), port.name);
    object.insert(QStringLiteral("type"), port.type);
    object.insert(QStringLiteral("required"), port.required);
    object.insert(QStringLiteral("description"), port.description);
    return object;
}

QJsonArray actionPortSpecListJson(const QList<AutomationPortSpec>& ports) {
    QJsonArray array;
    for (const AutomationPortSpec& port : ports)
        array.append(actionPortSpecJson(port));
    return array;
}

QJsonObject AutomationActionSpec::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("family"), family);
    object.insert(QStringLiteral("summary"), summary);
    object.insert(QStringLiteral("description"), description);
    object.insert(QStringLiteral("safety"), automationSafetyName(safety));
    object.insert(QStringLiteral("network"), network);
    object.insert(QStringLiteral("repo_scoped"), repoScoped);
    object.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
    object.insert(QStringLiteral("inputs"), actionPortSpecListJson(inputs));
    object.insert(QStringLiteral("outputs"), actionPortSpecListJson(outputs));
    return object;
}

QJsonArray automationActionCatalogJson() {
    QJsonArray array;
    for (const AutomationActionSpec& spec : automationActionCatalog())
        array.append(spec.toJson());
    return array;
}

QString automationActionText(const AutomationActionSpec& action) {
    QStringList lines{
        QStringLiteral("Automation Action"),
        QStringLiteral("================="),
        QStringLiteral("Id      : %1").arg(action.id),
        QStringLiteral("Family  : %1").arg(textOrDash(action.family)),
        QStringLiteral("Safety  : %1").arg(automationSafetyName(action.safety)),
        QStringLiteral("Network : %1").arg(yesNo(action.network)),
        QStringLiteral("Repo    : %1").arg(yesNo(action.repoScoped)),
        QStringLiteral("Summary : %1").arg(action.summary),
        QStringLiteral("Details : %1").arg(action.description),
        QStringLiteral("Tags    : %1").arg(action.tags.isEmpty() ? QStringLiteral("-") : action.tags.join(QStringLiteral(", "))),
    };
    if (!action.inputs.isEmpty()) {
        lines << QString() << QStringLiteral("Inputs:");
        for (const AutomationPortSpec& port : action.inputs)
            lines << QStringLiteral("- %1 (%2)%3 - %4")
                         .arg(port.name, textOrDash(port.type),
                              port.required ? QString() : QStringLiteral(" optional"), textOrDash(port.description));
    }
    if (!action.outputs.isEmpty()) {
        lines << QString() << QStringLiteral("Outputs:");
        for (const AutomationPortSpec& port : action.outputs)
            lines << QStringLiteral("- %1 (%2) - %3").arg(port.name, textOrDash(port.type), textOrDash(port.description));
    }
    return lines.join(QLatin1Char('\n'));
}

QString automationActionsText(bool verbose) {
    const QList<AutomationActionSpec>& catalog = automationActionCatalog();
    QStringList lines{QStringLiteral("Automation Actions"), QStringLiteral("=================="),
                      QStringLiteral("Registered actions: %1").arg(catalog.size()), QString()};
    for (const AutomationActionSpec& spec : catalog) {
        lines << QStringLiteral("- %1 [%2] - %3").arg(spec.id, automationSafetyName(spec.safety), spec.summary);
        if (verbose)
            lines << QStringLiteral("  Family : %1").arg(textOrDash(spec.family))
                  << QStringLiteral("  Network: %1").arg(yesNo(spec.network))
                  << QStringLiteral("  Repo   : %1").arg(yesNo(spec.repoScoped));
    }
    return lines.join(QLatin1Char('\n'));
}

QString textOrDash(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

QString yesNo(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace brantel::automation
