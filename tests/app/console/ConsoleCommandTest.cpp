/*
 * Checks the command table and the functions that read it: lookup, search, option lists, JSON and
 * enumeration texts. The expected names and options stand in one table here, in the order the
 * program must keep, and several totals in the tests follow from its 44 rows. Adding, moving or
 * renaming a command therefore touches more than one test. Two tests build records by hand
 * instead, to show which fields bring which options.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>

#include "ConsoleCommand.h"
#include "ConsoleTestPrint.h"

using namespace brantel::console;

namespace {

// These seven are declared in the order in which options are expected in a list. The lists are
// compared element by element, so a row that names them in another order fails even with the right
// options.
const char* const kFormat = "--format <human|json>";
const char* const kDryRun = "--dry-run";
const char* const kAsync = "--async";
const char* const kYes = "--yes";
const char* const kTimeout = "--timeout <seconds>";
const char* const kRepo = "--repo <path|name>";
const char* const kAllRepos = "--all-repos";

// One expected row: the exact spelling of the name and the global options in order. An empty list
// means that the command takes none of them.
struct TableRow {
    const char* name;
    std::vector<const char*> options;
};

// Table order with each record's documented global options.
const std::vector<TableRow> kTable = {
    {"help", {kFormat}},
    {"commands", {kFormat}},
    {"search", {kFormat}},
    {"scheduler", {kFormat}},
    {"onboarding dialogs", {kFormat}},
    {"automation list", {kFormat, kRepo}},
    {"automation nodes", {kFormat}},
    {"automation describe", {kFormat}},
    {"automation validate", {kFormat}},
    {"automation ezflow-export", {kFormat, kRepo}},
    {"automation ezflow-import", {kFormat}},
    {"automation run", {kFormat, kDryRun, kYes, kTimeout, kRepo}},
    {"automation runs", {kFormat}},
    {"automation active", {kFormat}},
    {"automation cancel", {kFormat, kYes}},
    {"automation trace", {kFormat}},
    {"repo status", {kFormat, kRepo}},
    {"sync status", {kFormat, kTimeout, kRepo}},
    {"sync fetch", {kFormat, kDryRun, kTimeout, kRepo}},
    {"remote list", {kFormat, kRepo}},
    {"branch list", {kFormat, kTimeout, kRepo}},
    {"branch switch", {kFormat, kDryRun, kYes, kTimeout, kRepo}},
    {"stash list", {kFormat, kRepo}},
    {"fleet status", {kFormat, kTimeout, kRepo, kAllRepos}},
    {"fleet find", {kFormat, kTimeout, kRepo, kAllRepos}},
    {"fleet fetch", {kFormat, kDryRun, kTimeout, kRepo, kAllRepos}},
    {"rescue status", {kFormat, kRepo}},
    {"rescue abort-rebase", {kFormat, kDryRun, kYes, kTimeout, kRepo}},
    {"rescue abort-cherry-pick", {kFormat, kDryRun, kYes, kTimeout, kRepo}},
    {"rescue undo-last-merge", {kFormat, kDryRun, kYes, kTimeout, kRepo}},
    {"printInfo", {kRepo}},
    {"awesomeFonts", {}},
    {"embed", {kTimeout}},
    {"download", {}},
    {"git3d", {}},
    {"privacy-audit", {kAsync, kRepo}},
    {"codecheck", {kAsync, kRepo}},
    {"privacy-display", {kRepo}},
    {"glinfo", {}},
    {"lminfo", {}},
    {"lm", {}},
    {"aisecurity", {}},
    {"test", {}},
    {"llama", {}},
};

// Reduces records to their names, so that a failed search comparison prints readable lists and
// also checks the order of the hits.
QStringList names(const QList<ConsoleCommandSpec>& specs) {
    QStringList result;
    for (const ConsoleCommandSpec& spec : specs)
        result << spec.name;
    return result;
}

QStringList toList(const std::vector<const char*>& texts) {
    QStringList result;
    for (const char* text : texts)
        result << QString::fromUtf8(text);
    return result;
}

} // namespace

TEST(ConsoleCommandTable, HoldsAllCommandsInOrderWithTheirGlobalOptions) {
    const QList<ConsoleCommandSpec>& table = consoleCommands();
    // Stops the test on a different size, because the loop below indexes both tables with the same
    // position.
    ASSERT_EQ(table.size(), qsizetype(kTable.size()));
    for (size_t i = 0; i < kTable.size(); ++i) {
        const ConsoleCommandSpec& spec = table.at(qsizetype(i));
        EXPECT_EQ(spec.name, QString::fromUtf8(kTable[i].name)) << "position " << i + 1;
        EXPECT_EQ(relevantGlobalOptions(spec), toList(kTable[i].options)) << kTable[i].name;
        // JSON support is tied to position: the first 30 rows, "help" to "rescue undo-last-merge",
        // have it and the other 14 do not. They are the same rows that list --format. A new
        // command with JSON output placed among them moves this bound, and the count in the search
        // for "json" as well.
        EXPECT_EQ(spec.supports_json, i < 30) << kTable[i].name;
        EXPECT_FALSE(spec.group.isEmpty());
        EXPECT_FALSE(spec.usage.isEmpty());
        EXPECT_FALSE(spec.examples.isEmpty());
    }
    // Two calls must give the same object, not equal copies. Lookups hand out pointers that are
    // compared with the addresses of records in this table, which works only while there is a
    // single table.
    EXPECT_EQ(&consoleCommands(), &table);
}

// Counts the table in several ways, so that an edit to one record which upsets names, aliases or
// groups shows up here. The group numbers add up to the 44 records.
TEST(ConsoleCommandTable, CountsFollowFromTheRows) {
    int twoWordNames = 0;
    int recordsWithAliases = 0;
    int aliasCount = 0;
    QHash<QString, int> groups;
    QSet<QString> spellings;
    for (const ConsoleCommandSpec& spec : consoleCommands()) {
        twoWordNames += spec.name.contains(QLatin1Char(' ')) ? 1 : 0;
        recordsWithAliases += spec.aliases.isEmpty() ? 0 : 1;
        aliasCount += int(spec.aliases.size());
        ++groups[spec.group];
        // Names and aliases go into one set in lower case because lookup ignores case: two
        // spellings that differ only in case would compete for the same input.
        spellings.insert(spec.name.toLower());
        for (const QString& alias : spec.aliases)
            spellings.insert(alias.toLower());
    }
    EXPECT_EQ(twoWordNames, 26);
    EXPECT_EQ(recordsWithAliases, 22);
    EXPECT_EQ(aliasCount, 26);
    // The set drops repeats, so 44 names and 26 aliases give 70 entries only if no alias equals
    // another alias or a name. One clash would give 69.
    EXPECT_EQ(spellings.size(), 44 + 26) << "a name or alias repeats";
    const QHash<QString, int> expected{
        {"Discovery", 3}, {"Automation", 12}, {"UI", 5},        {"Repository", 5}, {"Sync", 2},
        {"Remote", 1},    {"Branch", 2},      {"Stash", 1},     {"Fleet", 3},      {"Rescue", 4},
        {"AI", 3},        {"Diagnostics", 2}, {"Developer", 1},
    };
    EXPECT_EQ(groups, expected);

    // Destructive commands carry both a safety level and a confirmation flag; this record pins the
    // two together.
    const ConsoleCommandSpec* undo = findConsoleCommand("rescue undo-last-merge");
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->requires_confirmation);
    EXPECT_EQ(undo->safety_level, ConsoleSafetyLevel::Destructive);
    EXPECT_EQ(undo->backend, ConsoleCommandBackend::GitCli);
}

TEST(ConsoleCommandLookup, MatchesNamesAndAliasesWholeAndInAnyCase) {
    struct Case {
        const char* text;
        const char* expected; // null: no record
    };
    // Outer blanks and case are ignored, but the rest must match as a whole. "repo  status" fails
    // on its second inner space, "repo" is only a prefix, and "sync fetch origin" carries an
    // argument, which a caller has to split off before looking up. "automation run" and
    // "automation runs" show that a name which begins another one is not confused with it.
    const std::vector<Case> cases = {
        {"  REPO STATUS  ", "repo status"},
        {"LMSTAT", "lminfo"},
        {"tasks", "scheduler"},
        {"?", "help"},
        {"fetch", "sync fetch"},
        {"first-login", "onboarding dialogs"},
        {" Automation-Exec ", "automation run"},
        {"automation run", "automation run"},
        {"automation runs", "automation runs"},
        {"printinfo", "printInfo"},
        {"", nullptr},
        {"   ", nullptr},
        {"repo  status", nullptr},
        {"repo", nullptr},
        {"automation", nullptr},
        {"sync fetch origin", nullptr},
    };
    for (const Case& c : cases) {
        const ConsoleCommandSpec* spec = findConsoleCommand(QString::fromUtf8(c.text));
        if (!c.expected) {
            EXPECT_EQ(spec, nullptr) << '"' << c.text << '"';
            // Without a record there is no name to compare, so the case ends before spec is
            // dereferenced.
            continue;
        }
        ASSERT_NE(spec, nullptr) << '"' << c.text << '"';
        EXPECT_EQ(spec->name, QString::fromUtf8(c.expected)) << '"' << c.text << '"';
    }
}

TEST(ConsoleCommandLookup, EveryAliasFindsItsOwnRecord) {
    for (const ConsoleCommandSpec& spec : consoleCommands()) {
        for (const QString& alias : spec.aliases) {
            for (const QString& typed : {alias, alias.toUpper()}) {
                const ConsoleCommandSpec* found = findConsoleCommand(typed);
                ASSERT_NE(found, nullptr) << typed.toStdString();
                // Compares addresses rather than names: the alias has to lead to the very record
                // that lists it, also when typed in upper case.
                EXPECT_EQ(found, &spec) << typed.toStdString();
            }
        }
    }
}

// Search matches a piece of text anywhere in a record's joined texts, unlike lookup, which wants
// the whole name. The expected lists are in table order, so a ranking of the hits would fail here.
TEST(ConsoleCommandSearch, FindsWhatTheJoinedTextsContain) {
    struct Case {
        const char* term;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"privacy", {"search", "privacy-audit", "privacy-display"}},
        {"PRIVACY", {"search", "privacy-audit", "privacy-display"}},
        {"scheduler", {"help", "search", "scheduler"}},
        {"--yes",
         {"automation run", "automation cancel", "branch switch", "rescue abort-rebase",
          "rescue abort-cherry-pick", "rescue undo-last-merge"}},
        {"ORIG_HEAD", {"rescue status", "rescue undo-last-merge"}},
        {"--all-repos", {"fleet status", "fleet find", "fleet fetch"}},
        // Across the boundary of name and usage: "stash list" followed by "stash list [...".
        {"list stash", {"stash list"}},
        {"no command has this", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(searchConsoleCommands(QString::fromUtf8(c.term))), c.expected) << c.term;

    // Only membership is checked, since this term may also occur in the texts of other records.
    EXPECT_TRUE(names(searchConsoleCommands("repo status --repo")).contains("repo status"));
    // As many hits as there are records with JSON support.
    EXPECT_EQ(searchConsoleCommands("json").size(), 30);
    // An empty or blank term filters nothing and returns the whole table in its order.
    EXPECT_EQ(names(searchConsoleCommands("")), names(consoleCommands()));
    EXPECT_EQ(names(searchConsoleCommands("  \t ")), names(consoleCommands()));
}

// Changes one record step by step and watches its options. Flags set earlier stay set, so each
// expected list depends on the lines before it.
TEST(ConsoleCommandRecord, TimeoutRuleComparesTheRunnerNameExactly) {
    ConsoleCommandSpec spec;
    spec.name = "Automation Run";
    spec.backend = ConsoleCommandBackend::Builtin;
    spec.scope = ConsoleCommandScope::Global;
    // A global builtin gets no options, and the capitals keep the name from counting as the
    // runner. Lookup ignores case, but this rule does not.
    EXPECT_EQ(relevantGlobalOptions(spec), QStringList());
    spec.name = "automation run";
    // Only the name has changed, so --timeout comes from the name alone.
    EXPECT_EQ(relevantGlobalOptions(spec), QStringList{kTimeout});

    spec.name = "tool";
    spec.backend = ConsoleCommandBackend::Process;
    spec.requires_confirmation = true;
    spec.supports_async = true;
    // The name no longer matters here: the Process backend is what brings --timeout.
    EXPECT_EQ(relevantGlobalOptions(spec), (QStringList{kAsync, kYes, kTimeout}));
    spec.backend = ConsoleCommandBackend::Script;
    spec.requires_repo = true;
    // With the Script backend --timeout disappears again, while --async and --yes remain from the
    // flags set above and requires_repo adds --repo.
    EXPECT_EQ(relevantGlobalOptions(spec), (QStringList{kAsync, kYes, kRepo}));
}

TEST(ConsoleCommandRecord, JsonCarriesEveryFieldAndFillsEmptyUsageWithTheName) {
    ConsoleCommandSpec spec;
    spec.name = "probe";
    spec.group = "Developer";
    spec.scope = ConsoleCommandScope::MultiRepo;
    spec.backend = ConsoleCommandBackend::Script;
    spec.safety_level = ConsoleSafetyLevel::GuardedWrite;
    spec.requires_network = true;
    const QJsonObject json = consoleCommandJson(spec);
    // A field added to or removed from the JSON changes this count, even if no line below reads
    // it.
    EXPECT_EQ(json.size(), 19);
    EXPECT_EQ(json["id"].toString(), "probe");
    // The record has no usage text, so its name takes that place.
    EXPECT_EQ(json["usage"].toString(), "probe");
    // The type is checked first because toArray() also returns an empty array for a missing key.
    EXPECT_TRUE(json["aliases"].isArray());
    EXPECT_TRUE(json["aliases"].toArray().isEmpty());
    EXPECT_TRUE(json["examples"].isArray());
    EXPECT_TRUE(json["tags"].isArray());
    EXPECT_EQ(json["scope"].toString(), "multi_repo");
    EXPECT_EQ(json["backend"].toString(), "script");
    EXPECT_EQ(json["safety_level"].toString(), "guarded_write");
    EXPECT_TRUE(json["requires_network"].toBool());
    EXPECT_FALSE(json["requires_confirmation"].toBool());
    // --yes is listed although requires_confirmation is false, so that flag is not its only
    // source. Nor can --timeout come from the Script backend alone, which gave none in the test
    // before.
    EXPECT_EQ(json["relevant_global_options"].toArray(), (QJsonArray{kYes, kTimeout, kRepo, kAllRepos}));

    // A record of the real table, reached through its alias: the id is still the full name, and a
    // usage text that exists is kept as it is.
    const QJsonObject fetch = consoleCommandJson(*findConsoleCommand("fetch"));
    EXPECT_EQ(fetch["id"].toString(), "sync fetch");
    EXPECT_EQ(fetch["usage"].toString(),
              "sync fetch [remote] [--repo <path>] [--dry-run] [--format human|json]");
    EXPECT_EQ(fetch["aliases"].toArray(), QJsonArray{"fetch"});
    EXPECT_EQ(fetch["backend"].toString(), "git_cli");
    EXPECT_EQ(fetch["safety_level"].toString(), "safe_write");
    EXPECT_TRUE(fetch["supports_dry_run"].toBool());
}

TEST(ConsoleCommandRecord, TextsOfEnumerationsIncludingOutOfRange) {
    EXPECT_EQ(consoleScopeText(ConsoleCommandScope::CurrentRepo), "current_repo");
    EXPECT_EQ(consoleScopeText(ConsoleCommandScope::AnyRepo), "any_repo");
    EXPECT_EQ(consoleScopeText(ConsoleCommandScope::MultiRepo), "multi_repo");
    EXPECT_EQ(consoleScopeText(ConsoleCommandScope::Global), "global");
    // Numbers outside the enumeration, below or above, fall back to "global" instead of an empty
    // text.
    EXPECT_EQ(consoleScopeText(static_cast<ConsoleCommandScope>(-1)), "global");
    EXPECT_EQ(consoleScopeText(static_cast<ConsoleCommandScope>(9)), "global");

    const QStringList backends{"builtin", "libgit2", "git_cli", "script", "process", "http", "ai"};
    // The index is cast to the enumeration, so this also fixes the numeric order of the values: 0
    // is "builtin" and 6 is "ai". Inserting a value in the middle shifts the later texts and fails
    // here.
    for (int i = 0; i < backends.size(); ++i)
        EXPECT_EQ(consoleBackendText(static_cast<ConsoleCommandBackend>(i)), backends[i]);
    // 7 is the first number past the seven names. It and negative numbers read as the last name,
    // so a new value without a text of its own would show up as "ai".
    EXPECT_EQ(consoleBackendText(static_cast<ConsoleCommandBackend>(7)), "ai");
    EXPECT_EQ(consoleBackendText(static_cast<ConsoleCommandBackend>(-3)), "ai");

    const QStringList levels{"readonly", "safe_write", "guarded_write", "destructive", "external"};
    for (int i = 0; i < levels.size(); ++i)
        EXPECT_EQ(consoleSafetyText(static_cast<ConsoleSafetyLevel>(i)), levels[i]);
    EXPECT_EQ(consoleSafetyText(static_cast<ConsoleSafetyLevel>(12)), "external");
}
