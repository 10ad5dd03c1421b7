/*
 * Builds the fixed list of console commands that lookup, search, option and JSON code reads
 * through consoleCommands(). The first call runs CommandTableBuilder::build(), which makes one
 * add() call per command; add() unpacks the flag bits into a ConsoleCommandSpec and appends it.
 * The finished list then stays in a function-local static. Record order is list order, which
 * decides what findConsoleCommand returns if two records answer to the same text. Usage, scope,
 * backend, safety level and flags together decide the options and word limit derived in
 * ConsoleCommand.cpp, so change them as a set.
 */
#include "ConsoleCommand.h"

namespace brantel::console {

namespace {

// Packs the six bool fields of a record into one argument of add(). The enum is unscoped, so bits
// combine with | into a plain unsigned: Json | DryRun | Repo is 1 + 2 + 8 = 11. A new value needs
// a bit of its own and a line in add() that unpacks it.
enum CommandFlag : unsigned {
    None = 0,
    // Brings "--format <human|json>" into the relevant options.
    Json = 1u << 0,
    DryRun = 1u << 1,
    Async = 1u << 2,
    // Brings "--repo" even to a Global record; for the other scopes the scope already does so.
    Repo = 1u << 3,
    // Brings "--timeout" whatever the backend is.
    Network = 1u << 4,
    // Brings "--yes" whatever the safety level is; GuardedWrite and Destructive bring it without
    // this bit.
    Confirm = 1u << 5,
};

// Collects the records while the list is being made. It lives just for the first consoleCommands()
// call, which copies the table out of it.
class CommandTableBuilder {
public:
    QList<ConsoleCommandSpec> table;

    // Fills one record from positional arguments and appends it. The order differs from that of
    // the struct: aliases come second, and usage follows the flags. The scope, backend and safety
    // arguments have types of their own, so the compiler catches a swap of those. Two neighbouring
    // texts, such as summary and description, or the examples and tags lists, can change places
    // without an error. Nothing here checks for a duplicate name or alias.
    void add(const QString& name, const QStringList& aliases, const QString& group, const QString& action,
             ConsoleCommandScope scope, ConsoleCommandBackend backend, ConsoleSafetyLevel safety,
             unsigned flags, const QString& usage, const QString& summary, const QString& description,
             const QStringList& examples, const QStringList& tags) {
        ConsoleCommandSpec spec;
        spec.name = name;
        spec.group = group;
        spec.action = action;
        spec.usage = usage;
        spec.aliases = aliases;
        spec.summary = summary;
        spec.description = description;
        spec.examples = examples;
        spec.tags = tags;
        spec.scope = scope;
        spec.backend = backend;
        spec.safety_level = safety;
        // Each test gives zero or the bit itself, which becomes false or true. With flags 25,
        // which is 1 + 8 + 16, JSON, repository and network are set and the other three stay
        // false.
        spec.supports_json = flags & Json;
        spec.supports_dry_run = flags & DryRun;
        spec.supports_async = flags & Async;
        spec.requires_repo = flags & Repo;
        spec.requires_network = flags & Network;
        spec.requires_confirmation = flags & Confirm;
        // Appending at the end makes the order of the calls in build() the order of the list.
        table.append(spec);
    }

    // Meant for one call per builder: a second would append all records again.
    void build();
};

// Registers the commands. The derived values rest on how a usage is written: it starts with the
// exact name, since consoleCommandWordLimit cuts off that many characters; optional options stand
// in brackets that open with "[--"; placeholders hold no spaces; option names are lower case, as
// the pattern in consoleCommandOptionNames matches no capitals. A usage such as "x <a b>" would
// count 2 words, not 1.
void CommandTableBuilder::build() {
    // The name is on the text list of consoleCommandWordLimit, so the limit is -1 and a topic of
    // two words, such as "help sync fetch", fits. Counting the usage would give 1 for "[command]".
    add(QStringLiteral("help"), {QStringLiteral("?")}, QStringLiteral("Discovery"),
        QStringLiteral("describe"), ConsoleCommandScope::Global, ConsoleCommandBackend::Builtin,
        ConsoleSafetyLevel::ReadOnly, Json, QStringLiteral("help [command] [--format human|json]"),
        QStringLiteral("Show help for all registered console commands or one focused command."),
        QStringLiteral(
            "Use plain `help` for the full command catalog or `help scheduler` for command-level guidance."),
        {QStringLiteral("help"), QStringLiteral("help scheduler"),
         QStringLiteral("help scheduler --format json")},
        {QStringLiteral("discovery"), QStringLiteral("docs")});
    // Once the name and the bracketed option are gone, nothing is left of the usage, so the word
    // limit is 0. The Json bit makes "--format" the one relevant option.
    add(QStringLiteral("commands"), {}, QStringLiteral("Discovery"), QStringLiteral("list"),
        ConsoleCommandScope::Global, ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, Json,
        QStringLiteral("commands [--format human|json]"),
        QStringLiteral("List every registered console command with group and summary."),
        QStringLiteral(
            "Useful when you want the full command catalog without the extra notes shown by `help`."),
        {QStringLiteral("commands"), QStringLiteral("commands --format json")},
        {QStringLiteral("discovery"), QStringLiteral("catalog")});
    // Has no word limit, so a term of several words fits, where "<term>" would count as 1.
    add(QStringLiteral("search"), {}, QStringLiteral("Discovery"), QStringLiteral("search"),
        ConsoleCommandScope::Global, ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, Json,
        QStringLiteral("search <term> [--format human|json]"),
        QStringLiteral("Search command names, aliases, summaries, and tags."),
        QStringLiteral("This is the quickest way to discover commands by capability instead of remembering "
                       "exact names."),
        {QStringLiteral("search scheduler"), QStringLiteral("search privacy --format json")},
        {QStringLiteral("discovery"), QStringLiteral("lookup")});
    // An alias has to equal the whole trimmed text in findConsoleCommand: "tasks" finds this
    // record, "tasks --format json" does not. Options must be split off before the lookup.
    add(QStringLiteral("scheduler"), {QStringLiteral("scheduler-info"), QStringLiteral("tasks")},
        QStringLiteral("Automation"), QStringLiteral("status"), ConsoleCommandScope::Global,
        ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, Json,
        QStringLiteral("scheduler [--format human|json]"),
        QStringLiteral("Print scheduler state, active tasks, next run, and last run."),
        QStringLiteral("Reads the current scheduler configuration and reports each task with timing and "
                       "execution details."),
        {QStringLiteral("scheduler"), QStringLiteral("scheduler --format json")},
        {QStringLiteral("automation"), QStringLiteral("tasks"), QStringLiteral("status")});
    // The two choices share one bracket, which the word count removes whole, so the limit is 0.
    // The option names still gain both "license-only" and "credentials-only", because that pattern
    // looks for each pair of dashes. SafeWrite does not bring "--yes".
    add(QStringLiteral("onboarding dialogs"),
        {QStringLiteral("first-login"), QStringLiteral("first-run"), QStringLiteral("first-run-dialogs"),
         QStringLiteral("show-first-run-dialogs")},
        QStringLiteral("UI"), QStringLiteral("open"), ConsoleCommandScope::Global,
        ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::SafeWrite, Json,
        QStringLiteral("onboarding dialogs [--license-only|--credentials-only] [--format human|json]"),
        QStringLiteral("Open the first-launch EULA and credentials dialogs on demand."),
        QStringLiteral("Developer and QA utility for reviewing the first-run dialog sequence without "
                       "resetting local application settings."),
        {QStringLiteral("onboarding dialogs"), QStringLiteral("first-login"),
         QStringLiteral("onboarding dialogs --license-only"),
         QStringLiteral("onboarding dialogs --credentials-only")},
        {QStringLiteral("ui"), QStringLiteral("first-run"), QStringLiteral("credentials"),
         QStringLiteral("eula")});
    // The Repo bit is not set, so the JSON gives requires_repo as false, but the AnyRepo scope is
    // enough to make "--repo" a relevant option. The usage names it too; the option name is
    // collected once.
    add(QStringLiteral("automation list"), {QStringLiteral("automations")}, QStringLiteral("Automation"),
        QStringLiteral("list"), ConsoleCommandScope::AnyRepo, ConsoleCommandBackend::Builtin,
        ConsoleSafetyLevel::ReadOnly, Json,
        QStringLiteral("automation list [--repo <path>] [--format human|json]"),
        QStringLiteral(
            "Discover automation definitions, search roots, and current automation host capabilities."),
        QStringLiteral("Scans the current repo `.brantel/automation` roots plus the roaming automation "
                       "definition root and reports the shared run-artifact layout."),
        {QStringLiteral("automation list"), QStringLiteral("automation list --repo /path/to/repo"),
         QStringLiteral("automation list --format json")},
        {QStringLiteral("automation"), QStringLiteral("definitions"), QStringLiteral("phase4")});
    // Global scope and no Repo bit, so "--repo" is not among its options, unlike "automation
    // list".
    add(QStringLiteral("automation nodes"), {QStringLiteral("automation-actions")},
        QStringLiteral("Automation"), QStringLiteral("nodes"), ConsoleCommandScope::Global,
        ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, Json,
        QStringLiteral("automation nodes [--format human|json]"),
        QStringLiteral("List the built-in automation action catalog for the current automation runtime."),
        QStringLiteral("Shows the node/action contracts Brantel plans to expose to Ez, EzFlow, and future "
                       "integrations."),
        {QStringLiteral("automation nodes"), QStringLiteral("automation nodes --format json")},
        {QStringLiteral("automation"), QStringLiteral("nodes"), QStringLiteral("actions")});
    // "<id>" is the one piece left of the usage, so the word limit is 1. An id with a dot, such as
    // "repo.status", is still one word.
    add(QStringLiteral("automation describe"), {QStringLiteral("automation-info")},
        QStringLiteral("Automation"), QStringLiteral("describe"), ConsoleCommandScope::Global,
        ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, Json,
        QStringLiteral("automation describe <id> [--format human|json]"),
        QStringLiteral("Show detailed metadata for an automation action or discovered definition."),
        QStringLiteral("The identifier can match a built-in automation action id such as `repo.status` or a "
                       "discovered workflow definition id."),
        {QStringLiteral("automation describe repo.status"),
         QStringLiteral("automation describe sync-all-safely --format json")},
        {QStringLiteral("automation"), QStringLiteral("describe"), QStringLiteral("metadata")});
    // "<path>" stands outside any option here, so it counts as a positional word and the limit is
    // 1. In "[--repo <path>]" the same placeholder would go away with its bracket.
    add(QStringLiteral("automation validate"), {QStringLiteral("automation-check")},
        QStringLiteral("Automation"), QStringLiteral("validate"), ConsoleCommandScope::Global,
        ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, Json,
        QStringLiteral("automation validate <path> [--format human|json]"),
        QStringLiteral("Validate a JSON or EzFlow automation definition against the shared Automation IR."),
        QStringLiteral("Use this to validate either `*.automation.json` or `*.automation.flow` files from "
                       "the Brantel console."),
        {QStringLiteral("automation validate ./my-flow.automation.json"),
         QStringLiteral("automation validate ./my-flow.automation.flow"),
         QStringLiteral("automation validate ./my-flow.automation.json --format json")},
        {QStringLiteral("automation"), QStringLiteral("validate"), QStringLiteral("ir")});
    // The word limit is 2. "<definition-id|path>" has no space and stays one piece, and
    // "[output.automation.flow]" is kept because its bracket does not open with dashes. The usage
    // does not show "--repo"; the AnyRepo scope supplies it.
    add(QStringLiteral("automation ezflow-export"), {QStringLiteral("automation-flow-export")},
        QStringLiteral("Automation"), QStringLiteral("export"), ConsoleCommandScope::AnyRepo,
        ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, Json,
        QStringLiteral(
            "automation ezflow-export <definition-id|path> [output.automation.flow] [--format human|json]"),
        QStringLiteral("Export a shared Automation IR definition into an EzFlow authoring file."),
        QStringLiteral("This is the first bridge into EzFlow as an editing layer. It writes a "
                       "`.automation.flow` graph with automation metadata and action nodes."),
        {QStringLiteral("automation ezflow-export repo-audit"),
         QStringLiteral("automation ezflow-export ./my-flow.automation.json"),
         QStringLiteral("automation ezflow-export ./my-flow.automation.json ./my-flow.automation.flow")},
        {QStringLiteral("automation"), QStringLiteral("ezflow"), QStringLiteral("export")});
    // Takes 2 words like the export, but the Global scope gives it no "--repo". The usage is made
    // of two literals that the compiler joins in the middle of the last option. The space that
    // ends the first one must stay: without it the option name would be read as "formathuman".
    add(QStringLiteral("automation ezflow-import"), {QStringLiteral("automation-flow-import")},
        QStringLiteral("Automation"), QStringLiteral("import"), ConsoleCommandScope::Global,
        ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, Json,
        QStringLiteral("automation ezflow-import <input.automation.flow> [output.automation.json] [--format "
                       "human|json]"),
        QStringLiteral("Import an EzFlow authoring file back into the shared Automation IR JSON format."),
        QStringLiteral("This converts `AutomationDefinition` and `AutomationAction` nodes into the current "
                       "Brantel Automation IR."),
        {QStringLiteral("automation ezflow-import ./my-flow.automation.flow"),
         QStringLiteral("automation ezflow-import ./my-flow.automation.flow ./my-flow.automation.json")},
        {QStringLiteral("automation"), QStringLiteral("ezflow"), QStringLiteral("import")});
    // relevantGlobalOptions compares this exact name to add "--timeout", since neither the Builtin
    // backend nor the flags ask for it; a renamed record would lose it from that list.
    // GuardedWrite adds "--yes" without the Confirm bit. The word limit is 1, for "<id|path>". The
    // option names are the five common ones plus repo, engine, entry, timeout, dry-run and yes, 11
    // in all.
    add(QStringLiteral("automation run"), {QStringLiteral("automation-exec")}, QStringLiteral("Automation"),
        QStringLiteral("run"), ConsoleCommandScope::AnyRepo, ConsoleCommandBackend::Builtin,
        ConsoleSafetyLevel::GuardedWrite, Json | DryRun,
        QStringLiteral("automation run <id|path> [--repo <path>] [--engine auto|json|ez] [--entry <name>] "
                       "[--timeout <seconds>] [--dry-run] [--yes] [--format human|json]"),
        QStringLiteral(
            "Run a discovered automation definition or direct Ez source through the Phase 4B local runner."),
        QStringLiteral("Executes either the shared JSON Automation IR runner or the first isolated Ez "
                       "backend slice, creates a run artifact bundle, and emits machine-readable step "
                       "results. The timeout applies to the overall automation run."),
        {QStringLiteral("automation run hello-automation"),
         QStringLiteral("automation run ./hello-automation.automation.json --dry-run"),
         QStringLiteral("automation run ./scripts/hello.ez --engine ez"),
         QStringLiteral("automation run ./scripts/hello.ez --engine ez --timeout 15"),
         QStringLiteral("automation run ./scripts/hello.ez --engine ez --entry MAIN --format json"),
         QStringLiteral("automation run ./scripts/safe-sync.ez --engine ez --yes"),
         QStringLiteral("automation run sync-all-safely --repo /path/to/repo --format json")},
        {QStringLiteral("automation"), QStringLiteral("run"), QStringLiteral("phase4b"),
         QStringLiteral("ez")});
    // No flag stands for "--limit", so the usage is the one place from which
    // consoleCommandOptionNames learns it; a usage without it would drop the name. The bracket
    // also hides "<count>" from the word count, which is 0.
    add(QStringLiteral("automation runs"), {QStringLiteral("automation-history")},
        QStringLiteral("Automation"), QStringLiteral("runs"), ConsoleCommandScope::Global,
        ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, Json,
        QStringLiteral("automation runs [--limit <count>] [--format human|json]"),
        QStringLiteral("List recent automation runs created by the Phase 4B runner."),
        QStringLiteral("Reads the shared automation run bundle root and reports recent runs, statuses, "
                       "repositories, and artifact directories."),
        {QStringLiteral("automation runs"), QStringLiteral("automation runs --limit 5"),
         QStringLiteral("automation runs --format json")},
        {QStringLiteral("automation"), QStringLiteral("runs"), QStringLiteral("history")});
    // Here "active" is part of the name and the word limit is 0. In "automation cancel active" the
    // same word fills a placeholder and counts as a positional word.
    add(QStringLiteral("automation active"), {QStringLiteral("automation-running")},
        QStringLiteral("Automation"), QStringLiteral("active"), ConsoleCommandScope::Global,
        ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, Json,
        QStringLiteral("automation active [--limit <count>] [--format human|json]"),
        QStringLiteral("List currently active automation runs."),
        QStringLiteral(
            "Reads the run bundle root and filters for runs still marked pending, running, or cancelling."),
        {QStringLiteral("automation active"), QStringLiteral("automation active --limit 5"),
         QStringLiteral("automation active --format json")},
        {QStringLiteral("automation"), QStringLiteral("active"), QStringLiteral("control")});
    // GuardedWrite makes "--yes" a relevant option, so "yes" is among the option names although
    // the usage does not show it. The three choices in the placeholder are joined by bars without
    // spaces and count as 1 word.
    add(QStringLiteral("automation cancel"), {QStringLiteral("automation-stop")},
        QStringLiteral("Automation"), QStringLiteral("cancel"), ConsoleCommandScope::Global,
        ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::GuardedWrite, Json,
        QStringLiteral("automation cancel <run-id|latest|active> [--format human|json]"),
        QStringLiteral("Request cancellation for an active automation run."),
        QStringLiteral("Creates a cancel request marker in the target run bundle. The runner notices it on "
                       "its next control poll and exits as cancelled."),
        {QStringLiteral("automation cancel active"), QStringLiteral("automation cancel latest"),
         QStringLiteral("automation cancel 20260419-120000-123-abcd1234 --format json")},
        {QStringLiteral("automation"), QStringLiteral("cancel"), QStringLiteral("control")});
    // The usage names "--verbose", which the list of option names already starts with, so the
    // check for repeats leaves that list at its five common names. The word limit is 1.
    add(QStringLiteral("automation trace"), {QStringLiteral("automation-show")}, QStringLiteral("Automation"),
        QStringLiteral("trace"), ConsoleCommandScope::Global, ConsoleCommandBackend::Builtin,
        ConsoleSafetyLevel::ReadOnly, Json,
        QStringLiteral("automation trace <run-id|latest> [--format human|json] [--verbose]"),
        QStringLiteral("Inspect the trace, result, and artifact bundle for one automation run."),
        QStringLiteral("Loads an existing run bundle by id, `latest`, or run directory path and prints the "
                       "recorded steps, outputs, and artifact locations."),
        {QStringLiteral("automation trace latest"),
         QStringLiteral("automation trace 20260419-120000-123-abcd1234"),
         QStringLiteral("automation trace latest --format json"),
         QStringLiteral("automation trace latest --verbose")},
        {QStringLiteral("automation"), QStringLiteral("trace"), QStringLiteral("artifacts")});
    // Libgit2 without the Network bit brings no "--timeout", which leaves "--format" and "--repo".
    // The Repo bit and the AnyRepo scope both ask for "--repo", but one condition tests them, so
    // it appears once.
    add(QStringLiteral("repo status"), {QStringLiteral("repo-status")}, QStringLiteral("Repository"),
        QStringLiteral("status"), ConsoleCommandScope::AnyRepo, ConsoleCommandBackend::Libgit2,
        ConsoleSafetyLevel::ReadOnly, Json | Repo,
        QStringLiteral("repo status [--repo <path>] [--format human|json]"),
        QStringLiteral("Summarize the working tree, branch, remote, and conflict state for a repository."),
        QStringLiteral("Uses the currently selected repository by default, or a specific local repository "
                       "path when `--repo` is provided."),
        {QStringLiteral("repo status"), QStringLiteral("repo status --repo /path/to/repo"),
         QStringLiteral("repo status --format json")},
        {QStringLiteral("repo"), QStringLiteral("status"), QStringLiteral("working-tree")});
    // Differs from "repo status" by the Network bit, and that bit is what brings "--timeout" to a
    // Libgit2 record. The flags are 1 + 8 + 16 = 25.
    add(QStringLiteral("sync status"), {QStringLiteral("sync-status")}, QStringLiteral("Sync"),
        QStringLiteral("status"), ConsoleCommandScope::AnyRepo, ConsoleCommandBackend::Libgit2,
        ConsoleSafetyLevel::ReadOnly, Json | Repo | Network,
        QStringLiteral("sync status [--repo <path>] [--format human|json]"),
        QStringLiteral("Show ahead/behind state, tracked remote refs, and live remote availability."),
        QStringLiteral("Reports whether the current branch is up to date, ahead, behind, diverged, missing "
                       "an upstream, or unable to reach its remote."),
        {QStringLiteral("sync status"), QStringLiteral("sync status --repo /path/to/repo"),
         QStringLiteral("sync status --format json")},
        {QStringLiteral("sync"), QStringLiteral("remote"), QStringLiteral("ahead-behind")});
    // "[remote]" is positional, so the word limit is 1. The "--all" in the description does not
    // become an option name, because names are read from the usage and the relevant options. Those
    // are "--format", "--dry-run", "--timeout" and "--repo"; SafeWrite adds no "--yes".
    add(QStringLiteral("sync fetch"), {QStringLiteral("fetch")}, QStringLiteral("Sync"),
        QStringLiteral("fetch"), ConsoleCommandScope::AnyRepo, ConsoleCommandBackend::GitCli,
        ConsoleSafetyLevel::SafeWrite, Json | DryRun | Repo | Network,
        QStringLiteral("sync fetch [remote] [--repo <path>] [--dry-run] [--format human|json]"),
        QStringLiteral("Fetch remote refs for the current repository without changing the working tree."),
        QStringLiteral("Uses the tracked remote by default, falls back to `--all` when no upstream remote is "
                       "configured, and refreshes the tree/explorer state after completion."),
        {QStringLiteral("sync fetch"), QStringLiteral("sync fetch origin"),
         QStringLiteral("sync fetch --dry-run --format json")},
        {QStringLiteral("sync"), QStringLiteral("fetch"), QStringLiteral("network")});
    // Neither the backend nor the flags ask for "--timeout". Setting the Network bit would add it
    // and turn requires_network true in the JSON.
    add(QStringLiteral("remote list"), {QStringLiteral("remotes")}, QStringLiteral("Remote"),
        QStringLiteral("list"), ConsoleCommandScope::AnyRepo, ConsoleCommandBackend::Libgit2,
        ConsoleSafetyLevel::ReadOnly, Json | Repo,
        QStringLiteral("remote list [--repo <path>] [--format human|json]"),
        QStringLiteral("List configured remotes and their URLs for a repository."),
        QStringLiteral("Marks the remote currently tracked by the active branch when one is configured."),
        {QStringLiteral("remote list"), QStringLiteral("remote list --repo /path/to/repo"),
         QStringLiteral("remote list --format json")},
        {QStringLiteral("remote"), QStringLiteral("list"), QStringLiteral("url")});
    // The GitCli backend brings "--timeout" although the Network bit is not set, so the option
    // applies to a purely local listing as well. The usage does not show it.
    add(QStringLiteral("branch list"), {QStringLiteral("branches")}, QStringLiteral("Branch"),
        QStringLiteral("list"), ConsoleCommandScope::AnyRepo, ConsoleCommandBackend::GitCli,
        ConsoleSafetyLevel::ReadOnly, Json | Repo,
        QStringLiteral("branch list [--repo <path>] [--format human|json]"),
        QStringLiteral("List local branches and their tracked upstreams."),
        QStringLiteral(
            "Uses the selected Git executable so the console and GUI stay aligned on branch behavior."),
        {QStringLiteral("branch list"), QStringLiteral("branch list --repo /path/to/repo"),
         QStringLiteral("branch list --format json")},
        {QStringLiteral("branch"), QStringLiteral("list"), QStringLiteral("upstream")});
    // Without aliases the record is found by its full name alone, in any case. "<name>" gives a
    // word limit of 1. Five options are relevant: "--format", "--dry-run", "--yes" from
    // GuardedWrite, "--timeout" from GitCli, and "--repo". The usage leaves out "--yes" and
    // "--timeout".
    add(QStringLiteral("branch switch"), {}, QStringLiteral("Branch"), QStringLiteral("switch"),
        ConsoleCommandScope::AnyRepo, ConsoleCommandBackend::GitCli, ConsoleSafetyLevel::GuardedWrite,
        Json | DryRun | Repo,
        QStringLiteral("branch switch <name> [--repo <path>] [--dry-run] [--format human|json]"),
        QStringLiteral("Switch the current repository to another local branch."),
        QStringLiteral("Runs through the selected Git executable, then refreshes the explorer and tree item "
                       "in place without changing the current selection."),
        {QStringLiteral("branch switch main"), QStringLiteral("branch switch feature/new-ui --dry-run"),
         QStringLiteral("branch switch release/1.2 --format json")},
        {QStringLiteral("branch"), QStringLiteral("checkout"), QStringLiteral("switch")});
    // Gets "--format" and "--repo", as "remote list" does. The word "wip" stands in the tags
    // alone, so a search for it reaches this record through them.
    add(QStringLiteral("stash list"), {QStringLiteral("stashes")}, QStringLiteral("Stash"),
        QStringLiteral("list"), ConsoleCommandScope::AnyRepo, ConsoleCommandBackend::Libgit2,
        ConsoleSafetyLevel::ReadOnly, Json | Repo,
        QStringLiteral("stash list [--repo <path>] [--format human|json]"),
        QStringLiteral("List stash entries for a repository with commit and author details."),
        QStringLiteral("Useful when you want a quick scriptable view of the stash stack without opening the "
                       "stash tree widget."),
        {QStringLiteral("stash list"), QStringLiteral("stash list --repo /path/to/repo"),
         QStringLiteral("stash list --format json")},
        {QStringLiteral("stash"), QStringLiteral("list"), QStringLiteral("wip")});
    // MultiRepo is the scope that adds "--all-repos", and it adds "--repo" too without the Repo
    // bit. The filters, such as "--dirty", have no flags and become option names through the
    // usage. The Network bit brings "--timeout" despite the Builtin backend.
    add(QStringLiteral("fleet status"), {QStringLiteral("fleet-status")}, QStringLiteral("Fleet"),
        QStringLiteral("status"), ConsoleCommandScope::MultiRepo, ConsoleCommandBackend::Builtin,
        ConsoleSafetyLevel::ReadOnly, Json | Network,
        QStringLiteral("fleet status [--all-repos] [--dirty] [--ahead] [--behind] [--offline] [--conflicts] "
                       "[--format human|json]"),
        QStringLiteral("Summarize the repositories currently loaded in the tree root."),
        QStringLiteral(
            "Builds a multi-repository view using the repositories already present in the current tree, with "
            "optional filtering for dirty, ahead, behind, offline, or conflicted repos."),
        {QStringLiteral("fleet status"), QStringLiteral("fleet status --dirty"),
         QStringLiteral("fleet status --format json")},
        {QStringLiteral("fleet"), QStringLiteral("status"), QStringLiteral("multi-repo")});
    // The usage leaves out "--all-repos", but the scope supplies it, so the option names are the
    // same 13 as for "fleet status", in another order.
    add(QStringLiteral("fleet find"), {}, QStringLiteral("Fleet"), QStringLiteral("find"),
        ConsoleCommandScope::MultiRepo, ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly,
        Json | Network,
        QStringLiteral(
            "fleet find [--dirty] [--ahead] [--behind] [--offline] [--conflicts] [--format human|json]"),
        QStringLiteral("Filter the current tree root to matching repositories."),
        QStringLiteral("Use this when you want a targeted list such as only dirty repos, only offline repos, "
                       "or only repos with conflicts."),
        {QStringLiteral("fleet find --dirty"), QStringLiteral("fleet find --offline --format json"),
         QStringLiteral("fleet find --ahead")},
        {QStringLiteral("fleet"), QStringLiteral("find"), QStringLiteral("filter")});
    // The Network bit and the GitCli backend both call for "--timeout", which is added once. The
    // usage names no filters, so "dirty" and the like are not among its option names.
    add(QStringLiteral("fleet fetch"), {}, QStringLiteral("Fleet"), QStringLiteral("fetch"),
        ConsoleCommandScope::MultiRepo, ConsoleCommandBackend::GitCli, ConsoleSafetyLevel::SafeWrite,
        Json | DryRun | Network,
        QStringLiteral("fleet fetch [--all-repos] [--dry-run] [--format human|json]"),
        QStringLiteral("Fetch remote refs across the repositories currently loaded in the tree root."),
        QStringLiteral("Runs fetch sequentially for each repository in the current tree, refreshing matching "
                       "UI rows in place after successful fetches."),
        {QStringLiteral("fleet fetch"), QStringLiteral("fleet fetch --dry-run"),
         QStringLiteral("fleet fetch --format json")},
        {QStringLiteral("fleet"), QStringLiteral("fetch"), QStringLiteral("multi-repo")});
    // The records that begin with "rescue" stand on their own, and none is named by that word
    // alone, so findConsoleCommand gives null for a bare "rescue".
    add(QStringLiteral("rescue status"), {}, QStringLiteral("Rescue"), QStringLiteral("status"),
        ConsoleCommandScope::AnyRepo, ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly,
        Json | Repo, QStringLiteral("rescue status [--repo <path>] [--format human|json]"),
        QStringLiteral("Show whether merge, rebase, cherry-pick, or revert recovery actions are available."),
        QStringLiteral("Inspects the current repository for Git recovery state such as MERGE_HEAD, "
                       "CHERRY_PICK_HEAD, ORIG_HEAD, and rebase metadata."),
        {QStringLiteral("rescue status"), QStringLiteral("rescue status --repo /path/to/repo"),
         QStringLiteral("rescue status --format json")},
        {QStringLiteral("rescue"), QStringLiteral("status"), QStringLiteral("recovery")});
    // GuardedWrite is enough for "--yes". Confirm is not set, so the JSON gives
    // requires_confirmation as false while relevant_global_options lists "--yes". A reader that
    // wants to know whether the option applies should use the latter.
    add(QStringLiteral("rescue abort-rebase"), {}, QStringLiteral("Rescue"), QStringLiteral("abort-rebase"),
        ConsoleCommandScope::AnyRepo, ConsoleCommandBackend::GitCli, ConsoleSafetyLevel::GuardedWrite,
        Json | DryRun | Repo,
        QStringLiteral("rescue abort-rebase [--repo <path>] [--dry-run] [--format human|json]"),
        QStringLiteral("Abort an in-progress rebase for the current repository."),
        QStringLiteral("Runs `git rebase --abort` through the selected Git executable and refreshes the "
                       "repository row when it succeeds."),
        {QStringLiteral("rescue abort-rebase"), QStringLiteral("rescue abort-rebase --dry-run"),
         QStringLiteral("rescue abort-rebase --format json")},
        {QStringLiteral("rescue"), QStringLiteral("rebase"), QStringLiteral("abort")});
    // Scope, backend, safety level and flags equal those of "rescue abort-rebase", so both derive
    // the same five options. A change to one of the two makes them differ.
    add(QStringLiteral("rescue abort-cherry-pick"), {}, QStringLiteral("Rescue"),
        QStringLiteral("abort-cherry-pick"), ConsoleCommandScope::AnyRepo, ConsoleCommandBackend::GitCli,
        ConsoleSafetyLevel::GuardedWrite, Json | DryRun | Repo,
        QStringLiteral("rescue abort-cherry-pick [--repo <path>] [--dry-run] [--format human|json]"),
        QStringLiteral("Abort an in-progress cherry-pick for the current repository."),
        QStringLiteral("Runs `git cherry-pick --abort` through the selected Git executable and refreshes the "
                       "repository row when it succeeds."),
        {QStringLiteral("rescue abort-cherry-pick"), QStringLiteral("rescue abort-cherry-pick --dry-run"),
         QStringLiteral("rescue abort-cherry-pick --format json")},
        {QStringLiteral("rescue"), QStringLiteral("cherry-pick"), QStringLiteral("abort")});
    // The one record that is Destructive and the one that sets Confirm. Either would bring
    // "--yes"; Confirm also turns requires_confirmation true in the JSON. The flags are 1 + 2 + 8
    // + 32 = 43.
    add(QStringLiteral("rescue undo-last-merge"), {}, QStringLiteral("Rescue"),
        QStringLiteral("undo-last-merge"), ConsoleCommandScope::AnyRepo, ConsoleCommandBackend::GitCli,
        ConsoleSafetyLevel::Destructive, Json | DryRun | Repo | Confirm,
        QStringLiteral("rescue undo-last-merge [--repo <path>] [--dry-run] [--yes] [--format human|json]"),
        QStringLiteral("Reset the repository back to ORIG_HEAD to undo the last merge-style transition."),
        QStringLiteral("This is a guarded recovery command intended for users who want an explicit, "
                       "previewable way to roll back to ORIG_HEAD."),
        {QStringLiteral("rescue undo-last-merge --dry-run"), QStringLiteral("rescue undo-last-merge --yes"),
         QStringLiteral("rescue undo-last-merge --format json")},
        {QStringLiteral("rescue"), QStringLiteral("merge"), QStringLiteral("orig-head")});
    // The lookup ignores case, so "printinfo" finds it, while the JSON "id" keeps the spelling
    // given here. There is no Json bit, so "--format" is not a relevant option, yet "format" stays
    // among the option names because those start with the common five.
    add(QStringLiteral("printInfo"), {}, QStringLiteral("Repository"), QStringLiteral("inspect"),
        ConsoleCommandScope::CurrentRepo, ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, Repo,
        QStringLiteral("printInfo"),
        QStringLiteral("Print information for the current repository and explorer view."),
        QStringLiteral("Uses the repository currently selected in the main Git explorer window."),
        {QStringLiteral("printInfo")}, {QStringLiteral("repo"), QStringLiteral("selection")});
    // With no flags, Global scope, a Builtin backend and ReadOnly, relevantGlobalOptions returns
    // an empty list. The option names are then just the common five.
    add(QStringLiteral("awesomeFonts"), {}, QStringLiteral("UI"), QStringLiteral("open"),
        ConsoleCommandScope::Global, ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, None,
        QStringLiteral("awesomeFonts"), QStringLiteral("Open the Font Awesome reference viewer."),
        QStringLiteral("Convenience utility for icon browsing while building or polishing UI."),
        {QStringLiteral("awesomeFonts")}, {QStringLiteral("ui"), QStringLiteral("icons")});
    // External does not bring "--yes", since that condition names GuardedWrite and Destructive.
    // The one relevant option is "--timeout", which the Http backend would bring even without the
    // Network bit.
    add(QStringLiteral("embed"), {}, QStringLiteral("AI"), QStringLiteral("test"),
        ConsoleCommandScope::Global, ConsoleCommandBackend::Http, ConsoleSafetyLevel::External, Network,
        QStringLiteral("embed"), QStringLiteral("Send a local embedding test request."),
        QStringLiteral("Targets the local embeddings endpoint configured inside the app."),
        {QStringLiteral("embed")}, {QStringLiteral("ai"), QStringLiteral("diagnostics")});
    // The Network bit is not set, so the record has no "--timeout" and the JSON gives
    // requires_network as false.
    add(QStringLiteral("download"), {}, QStringLiteral("UI"), QStringLiteral("open"),
        ConsoleCommandScope::Global, ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, None,
        QStringLiteral("download"), QStringLiteral("Open the downloader window."),
        QStringLiteral("Launches the built-in download manager window."), {QStringLiteral("download")},
        {QStringLiteral("ui"), QStringLiteral("downloads")});
    // Search looks at the description too, so "graph" finds this record although its name and tags
    // do not hold the word.
    add(QStringLiteral("git3d"), {}, QStringLiteral("UI"), QStringLiteral("open"),
        ConsoleCommandScope::Global, ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, None,
        QStringLiteral("git3d"), QStringLiteral("Open Git 3D settings."),
        QStringLiteral("Shows the Git 3D settings dialog for graph rendering and related options."),
        {QStringLiteral("git3d")}, {QStringLiteral("ui"), QStringLiteral("settings")});
    // The Async bit adds "--async", and the scope adds "--repo". The Ai backend falls to the
    // default branch of the time-out switch, so without the Network bit there is no "--timeout".
    add(QStringLiteral("privacy-audit"), {}, QStringLiteral("Repository"), QStringLiteral("analyze"),
        ConsoleCommandScope::CurrentRepo, ConsoleCommandBackend::Ai, ConsoleSafetyLevel::ReadOnly,
        Async | Repo, QStringLiteral("privacy-audit"),
        QStringLiteral("Run a threaded security and privacy preflight on repository history."),
        QStringLiteral("Opens History Publishing Review, analyzes historical file changes, and stores "
                       "findings per commit and file."),
        {QStringLiteral("privacy-audit")},
        {QStringLiteral("repo"), QStringLiteral("ai"), QStringLiteral("privacy")});
    // The flags are 4 + 8 = 12, as for "privacy-audit". The usage is the bare name, so "async" and
    // "repo" become option names through the relevant options alone.
    add(QStringLiteral("codecheck"), {}, QStringLiteral("Repository"), QStringLiteral("analyze"),
        ConsoleCommandScope::CurrentRepo, ConsoleCommandBackend::Ai, ConsoleSafetyLevel::ReadOnly,
        Async | Repo, QStringLiteral("codecheck"),
        QStringLiteral("Run the pre-commit AI code check on the current repository."),
        QStringLiteral("Requires a repository to be selected in the main explorer."),
        {QStringLiteral("codecheck")},
        {QStringLiteral("repo"), QStringLiteral("ai"), QStringLiteral("review")});
    // Without the Async bit "--repo" is the only relevant option. A search for "privacy" returns
    // this record, "privacy-audit" and also "search", whose example holds the word.
    add(QStringLiteral("privacy-display"), {}, QStringLiteral("Repository"), QStringLiteral("open"),
        ConsoleCommandScope::CurrentRepo, ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, Repo,
        QStringLiteral("privacy-display"),
        QStringLiteral("Open stored security and privacy findings for the current repository."),
        QStringLiteral(
            "Opens History Publishing Review in cache-only display mode without rerunning AI analysis."),
        {QStringLiteral("privacy-display")},
        {QStringLiteral("repo"), QStringLiteral("ui"), QStringLiteral("privacy")});
    // The lookup needs the whole name: "info" finds no record through findConsoleCommand, while a
    // search for it does return this one.
    add(QStringLiteral("glinfo"), {}, QStringLiteral("Diagnostics"), QStringLiteral("print"),
        ConsoleCommandScope::Global, ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, None,
        QStringLiteral("glinfo"), QStringLiteral("Print OpenGL information."),
        QStringLiteral("Useful when diagnosing rendering issues or validating driver capabilities."),
        {QStringLiteral("glinfo")}, {QStringLiteral("diagnostics"), QStringLiteral("graphics")});
    // "lmstat" stands among both the aliases and the examples. The alias is what makes
    // findConsoleCommand accept it; an example is merely searched and listed.
    add(QStringLiteral("lminfo"), {QStringLiteral("lmstat")}, QStringLiteral("AI"), QStringLiteral("status"),
        ConsoleCommandScope::Global, ConsoleCommandBackend::Ai, ConsoleSafetyLevel::ReadOnly, None,
        QStringLiteral("lminfo"), QStringLiteral("Print local Llama model and context information."),
        QStringLiteral("Shows the current local Llama runtime context details if a model is available."),
        {QStringLiteral("lminfo"), QStringLiteral("lmstat")},
        {QStringLiteral("ai"), QStringLiteral("llama"), QStringLiteral("status")});
    // The lookup compares whole texts, so this short name does not hide "lminfo", whatever their
    // order. A search for "lm" returns both, as it matches parts of words.
    add(QStringLiteral("lm"), {}, QStringLiteral("Diagnostics"), QStringLiteral("modules"),
        ConsoleCommandScope::Global, ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, None,
        QStringLiteral("lm"), QStringLiteral("List loaded modules for the current process."),
        QStringLiteral("Developer-facing process inspection utility."), {QStringLiteral("lm")},
        {QStringLiteral("diagnostics"), QStringLiteral("process")});
    // The backend is Builtin, so the JSON reports "builtin" although the tags hold "ai". A search
    // for "ai" is not limited to such tags; it also matches inside words such as "details".
    add(QStringLiteral("aisecurity"), {}, QStringLiteral("UI"), QStringLiteral("open"),
        ConsoleCommandScope::Global, ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, None,
        QStringLiteral("aisecurity"), QStringLiteral("Open AI security settings."),
        QStringLiteral("Launches the AI security settings dialog."), {QStringLiteral("aisecurity")},
        {QStringLiteral("ui"), QStringLiteral("settings"), QStringLiteral("ai")});
    // The name is on the text list of consoleCommandWordLimit, so the limit is -1, where the bare
    // usage would give 0. "embed" has the action "test", but the lookup does not compare actions,
    // so the two do not collide.
    add(QStringLiteral("test"), {}, QStringLiteral("Developer"), QStringLiteral("open"),
        ConsoleCommandScope::Global, ConsoleCommandBackend::Builtin, ConsoleSafetyLevel::ReadOnly, None,
        QStringLiteral("test"), QStringLiteral("Open the Kanban AI review test dialog."),
        QStringLiteral("Developer-facing test utility for AI review flows."), {QStringLiteral("test")},
        {QStringLiteral("developer"), QStringLiteral("test")});
    // A prompt may have any number of words: the limit is -1 because consoleCommandWordLimit lists
    // this name. Under another name "<prompt>" would count as 1, so a rename has to be made in
    // that list as well.
    add(QStringLiteral("llama"), {}, QStringLiteral("AI"), QStringLiteral("prompt"),
        ConsoleCommandScope::Global, ConsoleCommandBackend::Ai, ConsoleSafetyLevel::ReadOnly, None,
        QStringLiteral("llama <prompt>"), QStringLiteral("Send a prompt to the local Llama model."),
        QStringLiteral("If the console input does not match a registered command, the full text is also "
                       "routed to the local AI prompt path."),
        {QStringLiteral("llama summarize the current repo"),
         QStringLiteral("llama explain the latest status output")},
        {QStringLiteral("ai"), QStringLiteral("llama"), QStringLiteral("prompt")});
}

} // namespace

// The language guarantees that a local static is initialised once even when threads make the first
// call together; the others wait until the table is complete. Callers get a reference to this one
// list, and findConsoleCommand returns pointers into it, which stay valid because the list is
// const and is never rebuilt. build() must not call this function, directly or through a lookup,
// since entering the initialisation again on the same thread is undefined behaviour.
const QList<ConsoleCommandSpec>& consoleCommands() {
    static const QList<ConsoleCommandSpec> table = [] {
        CommandTableBuilder builder;
        builder.build();
        // QList shares its data on copy, so handing out the member does not copy the records one
        // by one. The builder is then destroyed and the static list is left as the owner.
        return builder.table;
    }();
    return table;
}

} // namespace brantel::console
