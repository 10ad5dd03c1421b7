#include <gtest/gtest.h>

#include <QJsonArray>

#include "ConsoleCommand.h"
#include "ConsoleHelp.h"
#include "ConsoleInput.h"
#include "ConsoleTestPrint.h"

using namespace brantel::console;

namespace {

QString spaces(int count) {
    return QString(count, QLatin1Char(' '));
}

QStringList lines(const QString& page) {
    return page.split(QLatin1Char('\n'));
}

// Group headings of the full guide: a line followed by a line of as many "-".
QStringList guideHeadings(const QStringList& page) {
    QStringList headings;
    for (qsizetype i = 0; i + 1 < page.size(); ++i) {
        const QString& next = page.at(i + 1);
        if (!page.at(i).isEmpty() && next == QString(page.at(i).size(), QLatin1Char('-')))
            headings << page.at(i);
    }
    return headings;
}

const ConsoleCommandSpec& command(const char* name) {
    const ConsoleCommandSpec* spec = findConsoleCommand(QString::fromUtf8(name));
    EXPECT_NE(spec, nullptr) << name;
    return *spec;
}

} // namespace

TEST(ConsoleHelpPages, ShortCatalogRepeatsGroupsThatComeBack) {
    const QStringList expected{
        "Command List",
        "============",
        "Short form command catalog. Use `help` for the full guide or `commands --verbose` for summaries.",
        "Discovery   : help  commands  search",
        "Automation  : scheduler",
        "UI          : onboarding dialogs",
        "Automation  : automation list  automation nodes  automation describe  automation validate  "
        "automation ezflow-export  automation ezflow-import  automation run  automation runs  "
        "automation active  automation cancel  automation trace",
        "Repository  : repo status",
        "Sync        : sync status  sync fetch",
        "Remote      : remote list",
        "Branch      : branch list  branch switch",
        "Stash       : stash list",
        "Fleet       : fleet status  fleet find  fleet fetch",
        "Rescue      : rescue status  rescue abort-rebase  rescue abort-cherry-pick  rescue undo-last-merge",
        "Repository  : printInfo",
        "UI          : awesomeFonts",
        "AI          : embed",
        "UI          : download  git3d",
        "Repository  : privacy-audit  codecheck  privacy-display",
        "Diagnostics : glinfo",
        "AI          : lminfo",
        "Diagnostics : lm",
        "UI          : aisecurity",
        "Developer   : test",
        "AI          : llama",
        "",
        "Examples",
        "========",
        "  commands",
        "  commands --verbose",
        "  help scheduler",
        "  search privacy",
    };
    EXPECT_EQ(lines(renderCommandList()), expected);
}

TEST(ConsoleHelpPages, GuidePadsEachGroupToItsWidestUsageOverTheWholeTable) {
    const QString guide = renderCommandGuide();
    EXPECT_FALSE(guide.endsWith(QLatin1Char('\n')));
    const QStringList page = lines(guide);
    ASSERT_GE(page.size(), 4);
    EXPECT_EQ(page.mid(0, 5),
              (QStringList{"Console Commands", "================",
                           "Phase 1 command registry: pretty help, aliases, structured parsing, and "
                           "automation-friendly metadata.",
                           "", "Discovery"}));
    EXPECT_EQ(
        guideHeadings(page),
        (QStringList{"Discovery",   "Automation", "UI",        "Automation", "Repository",  "Sync",
                     "Remote",      "Branch",     "Stash",     "Fleet",      "Rescue",      "Repository",
                     "UI",          "AI",         "UI",        "Repository", "Diagnostics", "AI",
                     "Diagnostics", "UI",         "Developer", "AI"}));

    // Discovery's widest usage is help's (36 characters).
    EXPECT_TRUE(page.contains("  help [command] [--format human|json]  Show help for all registered console "
                              "commands or one focused command."));
    EXPECT_TRUE(page.contains("  commands [--format human|json]" + spaces(6) +
                              "  List every registered console command with group and summary."));
    // "awesomeFonts" sits in a later UI block but takes the width of onboarding's usage (76).
    EXPECT_TRUE(page.contains("  awesomeFonts" + spaces(64) + "  Open the Font Awesome reference viewer."));
    // A group of short usages is padded to 16.
    EXPECT_TRUE(page.contains("  glinfo" + spaces(10) + "  Print OpenGL information."));

    const qsizetype options = page.indexOf("Global Options");
    ASSERT_GT(options, 0);
    EXPECT_EQ(page.at(options - 1), "");
    EXPECT_EQ(page.at(options + 1), "==============");
    EXPECT_EQ(page.at(options + 2), "  --format <human|json>" + spaces(5) +
                                        "  Select pretty human output or stable JSON output when supported.");
    EXPECT_EQ(page.at(options + 3),
              "  --verbose" + spaces(17) + "  Request richer human output when supported.");
    EXPECT_EQ(page.mid(options + 14),
              (QStringList{"", "Notes", "=====",
                           "  Any input that does not match a registered command is sent to the local AI "
                           "prompt path.",
                           "  Use `commands` for the short list, `commands --verbose` for summaries, and "
                           "`help <command>` for focused details.",
                           "  Use `search <term>` to discover commands by capability.",
                           "  Run with `-command <line>` and `-exitaftercommands`, Brantel exits with code 1 "
                           "when any command failed (a result with `ok` false), else 0; there a line that names "
                           "no command, or an option its command does not take, is a failed command."}));
}

TEST(ConsoleHelpPages, HelpPageOfOneCommand) {
    EXPECT_EQ(lines(renderCommandHelp(command("llama"))),
              (QStringList{
                  "Console Help",
                  "============",
                  "Command   : llama <prompt>",
                  "Aliases   : -",
                  "Summary   : Send a prompt to the local Llama model.",
                  "Group     : AI",
                  "Action    : prompt",
                  "Scope     : global",
                  "Backend   : ai",
                  "Safety    : readonly",
                  "JSON      : no",
                  "Dry Run   : no",
                  "Async     : no",
                  "Needs Repo: no",
                  "Network   : no",
                  "",
                  "Description",
                  "-----------",
                  "If the console input does not match a registered command, the full text is also "
                  "routed to the local AI prompt path.",
                  "",
                  "Examples",
                  "--------",
                  "  llama summarize the current repo",
                  "  llama explain the latest status output",
                  "",
                  "Tags      : ai, llama, prompt",
              }));

    const QStringList fetch = lines(renderCommandHelp(command("fetch")));
    EXPECT_EQ(fetch.at(2),
              "Command   : sync fetch [remote] [--repo <path>] [--dry-run] [--format human|json]");
    EXPECT_EQ(fetch.at(3), "Aliases   : fetch");
    EXPECT_EQ(fetch.at(8), "Backend   : git_cli");
    EXPECT_EQ(fetch.at(9), "Safety    : safe_write");
    EXPECT_EQ(fetch.at(11), "Dry Run   : yes");
    EXPECT_EQ(fetch.at(13), "Needs Repo: yes");
    const qsizetype options = fetch.indexOf("Relevant Global Options");
    ASSERT_GT(options, 0);
    EXPECT_EQ(fetch.mid(options + 1, 6),
              (QStringList{"-----------------------", "  --format <human|json>", "  --dry-run",
                           "  --timeout <seconds>", "  --repo <path|name>", ""}));

    ConsoleCommandSpec bare;
    bare.name = "bare";
    bare.group = "Developer";
    bare.description = "  \n ";
    const QStringList page = lines(renderCommandHelp(bare));
    ASSERT_EQ(page.size(), 15);
    EXPECT_EQ(page.at(2), "Command   : bare");
    EXPECT_EQ(page.at(3), "Aliases   : -");
    EXPECT_EQ(page.at(6), "Action    : -");
    EXPECT_EQ(page.at(14), "Network   : no");
}

TEST(ConsoleHelpPages, SearchPage) {
    EXPECT_EQ(lines(renderCommandSearch(" privacy ", searchConsoleCommands("privacy"))),
              (QStringList{
                  "Command Search",
                  "==============",
                  "Query   : privacy",
                  "Matches : 3",
                  "",
                  "  search <term> [--format human|json]  Search command names, aliases, summaries, and "
                  "tags. [Discovery]",
                  "  privacy-audit" + spaces(22) +
                      "  Run a threaded security and privacy preflight on repository history. [Repository]",
                  "  privacy-display" + spaces(20) +
                      "  Open stored security and privacy findings for the current repository. [Repository]",
              }));

    EXPECT_EQ(lines(renderCommandSearch("zzz", {})),
              (QStringList{"Command Search", "==============", "Query   : zzz", "Matches : 0", "",
                           "No registered commands matched the query."}));

    const QStringList all = lines(renderCommandSearch("", searchConsoleCommands("")));
    EXPECT_EQ(all.at(2), "Query   : *");
    EXPECT_EQ(all.at(3), "Matches : 44");
    EXPECT_EQ(all.size(), 5 + 44);
    // Short matches are padded to 16.
    EXPECT_EQ(lines(renderCommandSearch("lm", {command("lm")})).last(),
              "  lm" + spaces(14) + "  List loaded modules for the current process. [Diagnostics]");
}

TEST(ConsoleHelpJson, CatalogHelpAndSearchObjects) {
    const QJsonObject catalog = commandCatalogJson();
    EXPECT_EQ(catalog.keys(), (QStringList{"commands", "fallbacks", "global_options"}));
    const QJsonArray commands = catalog["commands"].toArray();
    ASSERT_EQ(commands.size(), 44);
    EXPECT_EQ(commands.first().toObject()["id"].toString(), "help");
    EXPECT_EQ(commands.last().toObject()["id"].toString(), "llama");
    EXPECT_EQ(catalog["global_options"].toArray(), consoleGlobalOptionsJson());
    const QJsonArray fallbacks = catalog["fallbacks"].toArray();
    ASSERT_EQ(fallbacks.size(), 1);
    EXPECT_EQ(fallbacks.first().toObject()["type"].toString(), "ai_prompt");
    EXPECT_EQ(fallbacks.first().toObject()["summary"].toString(),
              "Any unrecognized console input is sent to the local AI prompt path.");

    const QJsonObject help = commandHelpJson(command("scheduler"));
    EXPECT_EQ(help.keys(), (QStringList{"command", "global_options"}));
    EXPECT_EQ(help["command"].toObject(), consoleCommandJson(command("scheduler")));
    EXPECT_EQ(help["global_options"].toArray().size(), 12);

    const QJsonObject search = commandSearchJson("privacy", searchConsoleCommands("privacy"));
    EXPECT_EQ(search.keys(), (QStringList{"match_count", "matches", "query"}));
    EXPECT_EQ(search["query"].toString(), "privacy");
    EXPECT_EQ(search["match_count"].toInt(), 3);
    const QJsonArray matches = search["matches"].toArray();
    ASSERT_EQ(matches.size(), 3);
    EXPECT_EQ(matches.at(1).toObject()["id"].toString(), "privacy-audit");

    const QJsonObject empty = commandSearchJson("", searchConsoleCommands(""));
    EXPECT_EQ(empty["query"].toString(), "");
    EXPECT_EQ(empty["match_count"].toInt(), empty["matches"].toArray().size());
    EXPECT_EQ(empty["match_count"].toInt(), 44);
}

TEST(ConsoleHelpTopic, UnknownTopicTexts) {
    EXPECT_EQ(findConsoleCommand("nosuch"), nullptr);
    EXPECT_EQ(helpTopicNotFoundText("nosuch"),
              "No registered command matched `nosuch`.\nTry `help` or `search nosuch`.");
    EXPECT_EQ(helpTopicNotFoundError("nosuch"), "No registered command matched `nosuch`.");
    // A topic that itself holds a placeholder is printed as typed.
    EXPECT_EQ(helpTopicNotFoundText("%1 %2"),
              "No registered command matched `%1 %2`.\nTry `help` or `search %1 %2`.");
}
