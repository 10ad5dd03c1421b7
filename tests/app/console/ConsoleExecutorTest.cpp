#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include "ConsoleCommand.h"
#include "ConsoleExecutor.h"
#include "ConsoleLogCapture.h"
#include "ConsoleResult.h"
#include "ConsoleTestPrint.h"
#include "TempHome.h"

using namespace brantel::console;

namespace {

class ConsoleExecutorTest : public ::testing::Test {
protected:
    // Runs one line and returns what it logged; the executor's result goes to `result`.
    QStringList run(const char* line, bool* result = nullptr) {
        ConsoleLogCapture::clear();
        const bool ok = executor.executeConsoleCommand(Vantorel::Str(line));
        if (result)
            *result = ok;
        return ConsoleLogCapture::messages();
    }

    // The one JSON envelope a line printed after its echo.
    QJsonObject envelope(const char* line) {
        const QStringList logged = run(line);
        EXPECT_EQ(logged.size(), 2) << line;
        if (logged.size() != 2)
            return {};
        EXPECT_EQ(logged.at(0), QString::fromUtf8(line) + QLatin1Char('\n'));
        const QString& text = logged.at(1);
        EXPECT_TRUE(text.endsWith(QLatin1String("}\n")) && !text.endsWith(QLatin1String("\n\n"))) << line;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
        return document.object();
    }

    brantel::test::TempHome home;
    ConsoleLogCapture capture;
    ConsoleExecutor executor;
};

QStringList texts(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list.append(item.toString());
    return list;
}

TEST_F(ConsoleExecutorTest, HelpAsJsonCarriesTheWholeCatalogInTheEnvelope) {
    const QJsonObject result = envelope("help --format json");
    EXPECT_EQ(result.keys(),
              (QStringList{"command", "data", "duration_ms", "errors", "ok", "repo", "scope", "warnings"}));
    EXPECT_EQ(result.value("command").toString(), "help");
    EXPECT_TRUE(result.value("ok").toBool());
    EXPECT_EQ(result.value("scope").toString(), "global");
    EXPECT_TRUE(result.value("repo").isNull());
    EXPECT_TRUE(result.value("warnings").toArray().isEmpty());
    EXPECT_TRUE(result.value("errors").toArray().isEmpty());
    EXPECT_TRUE(result.value("duration_ms").isDouble());
    EXPECT_GE(result.value("duration_ms").toInteger(-1), 0);

    const QJsonObject data = result.value("data").toObject();
    const QJsonArray commands = data.value("commands").toArray();
    ASSERT_EQ(commands.size(), 44);
    EXPECT_EQ(commands.first().toObject().value("id").toString(), "help");
    const QJsonArray options = data.value("global_options").toArray();
    ASSERT_EQ(options.size(), 12);
    EXPECT_EQ(options.first().toObject().value("name").toString(), "--format");
    EXPECT_EQ(options.last().toObject().value("name").toString(), "--json");
    EXPECT_EQ(data.value("fallbacks").toArray().first().toObject().value("type").toString(), "ai_prompt");
}

TEST_F(ConsoleExecutorTest, HelpTopicsResolveToCanonicalNamesOrFail) {
    const QJsonObject found = envelope("help Automation Run --json");
    EXPECT_TRUE(found.value("ok").toBool());
    EXPECT_EQ(found.value("data").toObject().value("topic").toString(), "automation run");
    EXPECT_EQ(found.value("data").toObject().value("command").toObject().value("id").toString(),
              "automation run");

    const QJsonObject missing = envelope("help nosuch --json");
    EXPECT_EQ(missing.value("command").toString(), "help");
    EXPECT_FALSE(missing.value("ok").toBool());
    EXPECT_EQ(missing.value("data").toObject(), (QJsonObject{{"topic", "nosuch"}}));
    EXPECT_EQ(texts(missing.value("errors")), QStringList{"No registered command matched `nosuch`."});
    EXPECT_TRUE(missing.value("repo").isNull());

    bool result = false;
    const QStringList human = run("help nosuch", &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(human,
              (QStringList{"help nosuch\n", "No registered command matched `nosuch`.\nTry `help` or `search "
                                            "nosuch`.\n"}));
}

TEST_F(ConsoleExecutorTest, SearchAndCommandsAnswerInBothFormats) {
    const QJsonObject search = envelope("search privacy --json");
    EXPECT_EQ(search.value("command").toString(), "search");
    EXPECT_TRUE(search.value("ok").toBool());
    const QJsonObject data = search.value("data").toObject();
    EXPECT_EQ(data.value("query").toString(), "privacy");
    EXPECT_EQ(data.value("match_count").toInt(), 3);
    EXPECT_EQ(data.value("matches").toArray().size(), 3);

    const QJsonObject catalog = envelope("commands --json");
    EXPECT_EQ(catalog.value("command").toString(), "commands");
    EXPECT_EQ(catalog.value("data").toObject().value("commands").toArray().size(), 44);

    EXPECT_TRUE(run("commands").value(1).startsWith("Command List\n============\n"));
    EXPECT_TRUE(run("commands --verbose").value(1).startsWith("Console Commands\n"));
    EXPECT_TRUE(
        run("search privacy").value(1).startsWith("Command Search\n==============\nQuery   : privacy\n"));
}

TEST_F(ConsoleExecutorTest, JsonRequestForAPlainCommandPrintsTheFallbackNoticeFirst) {
    const QStringList logged = run("printInfo --format json");
    ASSERT_EQ(logged.size(), 3);
    EXPECT_EQ(logged.at(0), "printInfo --format json\n");
    EXPECT_EQ(logged.at(1),
              "Command `printInfo` does not support `--format json` yet. Falling back to human output.\n");
    EXPECT_EQ(logged.at(2), "Errors:\n- Command `printInfo` is not available in this build yet.\n");
}

struct UnbuiltCase {
    const char* line;
    const char* command;
    const char* scope;
};

TEST_F(ConsoleExecutorTest, CommandsOfUnbuiltFamiliesAnswerNotAvailable) {
    const UnbuiltCase cases[] = {
        {"repo status --json", "repo status", "any_repo"},
        {"automations --json", "automation list", "any_repo"},
        {"fleet status --json", "fleet status", "multi_repo"},
        {"rescue undo-last-merge --yes --json", "rescue undo-last-merge", "any_repo"},
        {"scheduler --json", "scheduler", "global"},
    };
    for (const UnbuiltCase& c : cases) {
        SCOPED_TRACE(c.line);
        const QJsonObject result = envelope(c.line);
        EXPECT_EQ(result.value("command").toString(), c.command);
        EXPECT_EQ(result.value("scope").toString(), c.scope);
        EXPECT_FALSE(result.value("ok").toBool());
        EXPECT_TRUE(result.value("repo").isNull());
        EXPECT_EQ(
            texts(result.value("errors")),
            QStringList{QStringLiteral("Command `%1` is not available in this build yet.").arg(c.command)});
    }
}

TEST_F(ConsoleExecutorTest, RegisteredHandlersRunWithTheirContextAndResult) {
    QString seenFormat;
    executor.setHandler("repo status", [&](const ConsoleCommandCall& call) {
        seenFormat = call.output.format;
        emitConsoleResult(call.output, call.spec.name, consoleScopeText(call.spec.scope), " /tmp/r ", {},
                          "done", {"w"}, {}, true);
        return false;
    });
    bool result = true;
    const QStringList logged = run("Repo Status --format=JSON", &result);
    EXPECT_FALSE(result);
    EXPECT_EQ(seenFormat, "json");
    ASSERT_EQ(logged.size(), 2);
    const QJsonObject object = QJsonDocument::fromJson(logged.at(1).toUtf8()).object();
    EXPECT_EQ(object.value("repo").toString(), " /tmp/r ");
    EXPECT_EQ(texts(object.value("warnings")), QStringList{"w"});
}

TEST_F(ConsoleExecutorTest, PromptPathGetsUnknownInputLlamaArgumentsAndTheTestLine) {
    QStringList prompts;
    executor.setPromptHandler([&](const QString& prompt) { prompts.append(prompt); });

    // A line that becomes a prompt is shown, not logged.
    bool result = false;
    EXPECT_EQ(run("  what is  --json", &result), QStringList{});
    EXPECT_TRUE(result);
    run("llama   tell me ");
    const QStringList testLogged = run("test  one");
    run("llama");
    run("llama    ");
    EXPECT_EQ(prompts, (QStringList{"  what is  --json", "tell me", "test  one", "Hello, how are you?",
                                    "Hello, how are you?"}));
    EXPECT_EQ(testLogged.value(0), "Errors:\n- Command `test` is not available in this build yet.\n");

    EXPECT_TRUE(run("   ", &result).isEmpty());
    EXPECT_TRUE(result);
    EXPECT_EQ(prompts.size(), 5);

    // Without a handler the shared local model answers; none can be loaded here.
    ConsoleExecutor plain;
    ConsoleLogCapture::clear();
    EXPECT_TRUE(plain.executeConsoleCommand(Vantorel::Str("hello there")));
    const QStringList logged = ConsoleLogCapture::messages();
    EXPECT_EQ(logged.value(0), "Prompt: 11 characters\n");
    EXPECT_EQ(logged.count("Error loading AI Llama model\n"), 1);
}

// Headless, what names no command or carries an option its command does not take fails before
// anything runs; what a handler declares it reads passes; only `llama` reaches the model.
TEST_F(ConsoleExecutorTest, HeadlessRefusesUnknownCommandsAndOptionsBeforeAnyHandlerRuns) {
    QStringList prompts;
    executor.setPromptHandler([&](const QString& prompt) { prompts.append(prompt); });
    int handled = 0;
    executor.setHandler("repo status", [&](const ConsoleCommandCall& call) {
        ++handled;
        emitConsoleResult(call.output, call.spec.name, consoleScopeText(call.spec.scope), {}, {}, "done", {}, {},
                          true);
        return true;
    });
    executor.setHeadless(true);

    const QJsonObject unknown = envelope("repo stats --repo /r --json");
    EXPECT_FALSE(unknown.value("ok").toBool(true));
    EXPECT_EQ(unknown.value("command").toString(), "repo stats");
    EXPECT_EQ(texts(unknown.value("errors")), QStringList{"No registered command matched `repo stats`."});
    EXPECT_TRUE(executor.lastCommandFailed());

    struct Row {
        const char* line;
        QStringList unknownOptions;
        int errors;
    };
    const std::vector<Row> refused = {
        {"repo status --bogusflag --json", {"--bogusflag"}, 1},
        {"repo status --zeta --alpha=1 --json", {"--alpha", "--zeta"}, 2},
        {"repo status --format YAML", {}, 1},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.line);
        const QStringList logged = run(row.line);
        ASSERT_EQ(logged.size(), 2);
        EXPECT_TRUE(executor.lastCommandFailed());
        const QJsonObject object = QJsonDocument::fromJson(logged.at(1).toUtf8()).object();
        if (object.isEmpty()) {
            EXPECT_TRUE(logged.at(1).contains("- `--format YAML` is no output format")) << logged.at(1).toStdString();
            continue;
        }
        EXPECT_EQ(texts(object.value("data").toObject().value("unknown_options")), row.unknownOptions);
        EXPECT_EQ(texts(object.value("errors")).size(), row.errors);
    }
    EXPECT_EQ(handled, 0);

    // The last format given counts: "--format yaml --json" asks for JSON.
    run("repo status --repo /r --verbose --quiet --format yaml --human --json");
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(executor.lastCommandFailed());
    executor.acceptOptions("repo status", {"bogusflag"});
    run("repo status --bogusflag");
    EXPECT_EQ(handled, 2);

    run("llama tell me");
    EXPECT_EQ(prompts, QStringList{"tell me"});
}

TEST_F(ConsoleExecutorTest, UrlUserInfoNeverReachesTheLog) {
    const QStringList logged = run("repo status --repo https://alice:s3cr%40t@example.com/x.git");
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_EQ(logged.at(0), "repo status --repo https://example.com/x.git\n");
    for (const QString& line : logged)
        EXPECT_FALSE(line.contains("alice")) << line.toStdString();

    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"ssh://git@host:22/r a https://u:p@w@h/p?q", "ssh://git@host:22/r a https://h/p?q"},
        {"\"url\": \"https://tok@github.com\"", "\"url\": \"https://github.com\""},
        {"mail me@host.org, see http://host/@x", "mail me@host.org, see http://host/@x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brantel::withoutUrlUserInfo(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
}

struct ResultTextCase {
    QString text;
    QStringList warnings;
    QStringList errors;
    QString expected;
};

TEST(ConsoleResultText, JoinsTextWarningsAndErrors) {
    const ResultTextCase cases[] = {
        {"done", {}, {"x"}, "done\n\nErrors:\n- x"},
        {"  ", {}, {"x"}, "Errors:\n- x"},
        {" t ", {"w1", "w2"}, {"e"}, "t\n\nWarnings:\n- w1\n- w2\n\nErrors:\n- e"},
        {"", {"w"}, {}, "Warnings:\n- w"},
        {"", {}, {}, ""},
    };
    for (const ResultTextCase& c : cases)
        EXPECT_EQ(consoleResultText(c.text, c.warnings, c.errors), c.expected);
}

TEST(ConsoleResultEmit, FormatIsComparedExactlyAndEmptyResultsPrintOneLineFeed) {
    ConsoleLogCapture capture;
    ConsoleOutputContext context;
    context.timer.start();
    context.format = "JSON";
    emitConsoleResult(context, "x", "global", "", {}, "", {}, {}, true);
    context.format = "json";
    emitConsoleResult(context, "x", "global", "", {{"k", 1}}, "ignored", {}, {}, true);
    const QStringList logged = ConsoleLogCapture::messages();
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged.at(0), "\n");
    EXPECT_TRUE(logged.at(1).startsWith("{\n    \"command\": \"x\",\n    \"data\": {\n        \"k\": 1\n"));
    EXPECT_FALSE(logged.at(1).contains("ignored"));

    EXPECT_TRUE(jsonStringOrNull(" \t").isNull());
    EXPECT_EQ(jsonStringOrNull(" a "), QJsonValue(" a "));
}

} // namespace
