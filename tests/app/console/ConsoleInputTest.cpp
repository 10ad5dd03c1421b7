#include <gtest/gtest.h>

#include <QJsonObject>

#include "ConsoleInput.h"
#include "ConsoleTestPrint.h"

using namespace brantel::console;

namespace {

struct ParseCase {
    const char* line;
    const char* commandName; // empty: not recognised
    const char* commandText;
    QStringList arguments;
    QHash<QString, QString> options;
    QStringList flags;
    const char* format;
};

void expectParsed(const ParseCase& c) {
    const ConsoleInvocation invocation = parseConsoleInput(QString::fromUtf8(c.line));
    SCOPED_TRACE(c.line);
    EXPECT_EQ(invocation.commandName, QString::fromUtf8(c.commandName));
    EXPECT_EQ(invocation.matched, *c.commandName != '\0');
    EXPECT_EQ(invocation.commandText, QString::fromUtf8(c.commandText));
    EXPECT_EQ(invocation.arguments, c.arguments);
    EXPECT_EQ(invocation.options, c.options);
    EXPECT_EQ(invocation.flags, c.flags);
    EXPECT_EQ(invocation.format, QString::fromUtf8(c.format));
}

} // namespace

TEST(ConsoleInputParse, CommandWordsQuotesAndOptions) {
    const std::vector<ParseCase> cases = {
        {"HELP scheduler", "help", "HELP", {"scheduler"}, {}, {}, "human"},
        {"  Sync    Status  ", "sync status", "Sync Status", {}, {}, {}, "human"},
        {"\"repo status\" --json", "repo status", "repo status", {}, {{"format", "json"}}, {"json"}, "json"},
        {"automation describe sync-all-safely",
         "automation describe",
         "automation describe",
         {"sync-all-safely"},
         {},
         {},
         "human"},
        {"repo-status --json", "repo status", "repo-status", {}, {{"format", "json"}}, {"json"}, "json"},
        {"repo status --repo \"/tmp/my repo\" --format=JSON",
         "repo status",
         "repo status",
         {},
         {{"repo", "/tmp/my repo"}, {"format", "JSON"}},
         {},
         "json"},
        {"commands --format yaml", "commands", "commands", {}, {{"format", "yaml"}}, {}, "human"},
        {"commands --verbose=2", "commands", "commands", {}, {{"verbose", "2"}}, {}, "human"},
        {"automation runs --limit 5 --limit=7",
         "automation runs",
         "automation runs",
         {},
         {{"limit", "7"}},
         {},
         "human"},
        {"automation runs --limit -5",
         "automation runs",
         "automation runs",
         {},
         {{"limit", "-5"}},
         {},
         "human"},
        {"commands --verbose --verbose", "commands", "commands", {}, {}, {"verbose", "verbose"}, "human"},
        {"help --json --format human", "help", "help", {}, {{"format", "human"}}, {"json"}, "human"},
        {"help --format json --human", "help", "help", {}, {{"format", "human"}}, {"human"}, "human"},
        // Only lower-case "--json" selects JSON; in capitals it is a plain switch.
        {"help --JSON", "help", "help", {}, {}, {"json"}, "human"},
        {"help --Format=Json", "help", "help", {}, {{"format", "Json"}}, {}, "json"},
        // Unknown options are kept without complaint; "=" with nothing after it is a switch.
        {"stash list --colour blue --shiny= -x",
         "stash list",
         "stash list",
         {"-x"},
         {{"colour", "blue"}},
         {"shiny"},
         "human"},
        {"automation ezflow-export a.json \"out dir/b.flow\"",
         "automation ezflow-export",
         "automation ezflow-export",
         {"a.json", "out dir/b.flow"},
         {},
         {},
         "human"},
        {"llama say \"\"\"hi\"\"\" it's C:\\x",
         "llama",
         "llama",
         {"say", "\"hi\"", "it's", "C:\\x"},
         {},
         {},
         "human"},
        {"--json repo status", "", "--json", {"repo", "status"}, {}, {}, "human"},
        {"what is this --json", "", "what", {"is", "this", "--json"}, {}, {}, "human"},
        {"automation", "", "automation", {}, {}, {}, "human"},
    };
    for (const ParseCase& c : cases)
        expectParsed(c);
}

TEST(ConsoleInputParse, SwitchesNeverTakeTheNextToken) {
    // Read as a value, "origin" would turn a dry run into a real fetch.
    const std::vector<ParseCase> cases = {
        {"sync fetch --dry-run origin", "sync fetch", "sync fetch", {"origin"}, {}, {"dry-run"}, "human"},
        {"branch switch --DRY-RUN main --format json",
         "branch switch",
         "branch switch",
         {"main"},
         {{"format", "json"}},
         {"dry-run"},
         "json"},
        {"rescue undo-last-merge --yes now",
         "rescue undo-last-merge",
         "rescue undo-last-merge",
         {"now"},
         {},
         {"yes"},
         "human"},
        {"automation trace --verbose latest --quiet x --watch y --async z",
         "automation trace",
         "automation trace",
         {"latest", "x", "y", "z"},
         {},
         {"verbose", "quiet", "watch", "async"},
         "human"},
        {"fleet fetch --all-repos origin --JSON x --Human y",
         "fleet fetch",
         "fleet fetch",
         {"origin", "x", "y"},
         {},
         {"all-repos", "json", "human"},
         "human"},
        {"fleet find --dirty a --ahead b --behind c --offline d --conflicts e",
         "fleet find",
         "fleet find",
         {"a", "b", "c", "d", "e"},
         {},
         {"dirty", "ahead", "behind", "offline", "conflicts"},
         "human"},
        // Written with "=", a switch still stores what it was given.
        {"sync fetch --dry-run=origin", "sync fetch", "sync fetch", {}, {{"dry-run", "origin"}}, {}, "human"},
        // Options that take values still consume the next token.
        {"automation run hello --engine ez --timeout 15 --dry-run",
         "automation run",
         "automation run",
         {"hello"},
         {{"engine", "ez"}, {"timeout", "15"}},
         {"dry-run"},
         "human"},
        {"sync fetch --remote --dry-run", "sync fetch", "sync fetch", {}, {}, {"remote", "dry-run"}, "human"},
    };
    for (const ParseCase& c : cases)
        expectParsed(c);
}

TEST(ConsoleInputParse, EmptyAndQuoteOnlyLines) {
    for (const char* line : {"", "   \t "}) {
        const ConsoleInvocation invocation = parseConsoleInput(QString::fromUtf8(line));
        EXPECT_FALSE(invocation.matched);
        EXPECT_TRUE(invocation.tokens.isEmpty());
        EXPECT_TRUE(invocation.rawInput.isEmpty());
        EXPECT_EQ(invocation.format, "human");
    }

    const ConsoleInvocation quotes = parseConsoleInput("  \"\"  ");
    EXPECT_EQ(quotes.rawInput, "\"\"");
    EXPECT_EQ(quotes.tokens, QStringList{"\"\""});
    EXPECT_FALSE(quotes.matched);
    EXPECT_EQ(quotes.commandText, "\"\"");
}

TEST(ConsoleInputParse, AccessorsNormaliseTheName) {
    const ConsoleInvocation invocation =
        parseConsoleInput("branch switch main --Repo \"/Work/Repo\" --DRY-RUN --verbose=1");
    EXPECT_TRUE(invocation.hasFlag("dry-run"));
    EXPECT_TRUE(invocation.hasFlag(" DRY-RUN "));
    EXPECT_FALSE(invocation.hasFlag("verbose")); // given a value, so not a switch
    EXPECT_TRUE(invocation.hasOption("verbose"));
    EXPECT_TRUE(invocation.hasOption(" REPO"));
    EXPECT_FALSE(invocation.hasOption("dry-run"));
    EXPECT_EQ(invocation.optionValue("Repo", "x"), "/Work/Repo"); // value kept as typed
    EXPECT_EQ(invocation.optionValue("limit", "fallback"), "fallback");

    EXPECT_TRUE(containsNormalized({"a", " Tasks "}, "TASKS"));
    EXPECT_FALSE(containsNormalized({"scheduler-info"}, "scheduler"));
}

TEST(ConsoleInputOptions, LimitReader) {
    struct Case {
        const char* line;
        int expected;
        const char* warning; // empty: none
    };
    const std::vector<Case> cases = {
        {"automation runs", 10, ""},
        {"automation runs --limit", 10, ""},
        {"automation runs --limit 0", 10, "`--limit` must be a positive integer. Using 10."},
        {"automation runs --limit abc", 10, "`--limit` must be a positive integer. Using 10."},
        {"automation runs --limit -5", 10, "`--limit` must be a positive integer. Using 10."},
        {"automation runs --limit 250", 100, "`--limit` was capped at 100."},
        {"automation runs --limit 100", 100, ""},
        {"automation runs --limit 1", 1, ""},
        {"automation runs --limit \" 7 \"", 7, ""},
    };
    for (const Case& c : cases) {
        QStringList warnings{"earlier"};
        EXPECT_EQ(resolveLimitOption(parseConsoleInput(c.line), warnings, 10), c.expected) << c.line;
        QStringList expected{"earlier"};
        if (*c.warning)
            expected << c.warning;
        EXPECT_EQ(warnings, expected) << c.line;
    }
}

TEST(ConsoleInputOptions, TimeoutReader) {
    struct Case {
        const char* line;
        int expected;
        bool warns;
    };
    const std::vector<Case> cases = {
        {"sync fetch", 60, false},
        {"sync fetch --timeout", 60, false},
        {"sync fetch --timeout 0", 60, true},
        {"sync fetch --timeout abc", 60, true},
        {"sync fetch --timeout=-3", 60, true},
        {"sync fetch --timeout 5", 5, false},
        {"sync fetch --timeout 100000", 100000, false},
    };
    for (const Case& c : cases) {
        QStringList warnings;
        EXPECT_EQ(resolveTimeoutOption(parseConsoleInput(c.line), 60, warnings), c.expected) << c.line;
        EXPECT_EQ(warnings, c.warns ? QStringList{"Invalid `--timeout` value, using the default timeout."}
                                    : QStringList())
            << c.line;
    }
}

TEST(ConsoleInputOptions, GlobalOptionList) {
    const QList<ConsoleGlobalOption>& options = consoleGlobalOptions();
    QStringList names;
    for (const ConsoleGlobalOption& option : options)
        names << option.name;
    EXPECT_EQ(names, (QStringList{"--format", "--verbose", "--quiet", "--dry-run", "--yes", "--timeout",
                                  "--async", "--watch", "--limit", "--repo", "--all-repos", "--json"}));

    const QJsonArray json = consoleGlobalOptionsJson();
    ASSERT_EQ(json.size(), 12);
    const QJsonObject format = json.at(0).toObject();
    EXPECT_EQ(format.size(), 3);
    EXPECT_EQ(format["name"].toString(), "--format");
    EXPECT_EQ(format["value_name"].toString(), "human|json");
    EXPECT_EQ(format["description"].toString(),
              "Select pretty human output or stable JSON output when supported.");
    EXPECT_TRUE(json.at(1).toObject()["value_name"].isNull());
    EXPECT_EQ(json.at(11).toObject()["description"].toString(), "Convenience alias for `--format json`.");
    EXPECT_EQ(json.at(9).toObject()["value_name"].toString(), "path|name");
}
