/*
 * Checks the parts around an AI request: which model name, time-out and commit style the settings
 * give, which provider the menu returns, how a time-out is told from a cancel, how a review is
 * written into a document, and which addresses may receive a key. The settings are read again at
 * each call, so tests change the stores and ask at once. The network test uses a local server that
 * never answers. The last two tests need no window and run without the fixture.
 */
#include "AiNetworkErrors.h"
#include "RequestGuard.h"
#include "AiProviderMenu.h"
#include "AiRequestSettings.h"
#include "CommitMessageStyle.h"
#include "ReviewRenderer.h"

#include <QFontMetrics>
#include <QJsonDocument>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

#include "AiTestSupport.h"
#include "AppTestSupport.h"
#include "DicVar.h"
#include "IconFont.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"

using namespace brantel;
using namespace brantel::ai;

namespace {

class AiRequestSettingsTest : public ::testing::Test {
protected:
    // The home member is already constructed here, so the stores load after it is in place.
    AiRequestSettingsTest() { loadSettingsStores(); }
    // Writes into the "AI" entry of the credentials store, in memory; the functions under test see
    // the value at their next call.
    static void setAi(const char* key, const char* value) {
        credentialsDocument.getVar("AI")->get(key)->setString(value);
    }
    test::TempHome home;
    test::OffscreenApp app;
};

// One combination of settings and the model name expected for each of the two providers. The
// pointers keep "not set" (null) apart from "set but empty" ("").
struct ModelRow {
    const char* aiModel;
    const char* own;   // null: not set
    const char* shared; // model_name; null: not set
    const char* openAi;
    const char* claude;
};

// A provider's own name wins, then the shared model_name, then the built-in default. The shared
// name counts only if ai_model spells the provider exactly: "OpenAI" passes "my-model" on, while
// "chatGPT" or "claude" falls through to the default.
TEST_F(AiRequestSettingsTest, ModelNamesFallBackThroughModelNameOnlyForTheExactProvider) {
    const ModelRow rows[] = {
        {nullptr, nullptr, nullptr, "gpt-5.2-chat-latest", "claude-sonnet-4-6"},
        {"OpenAI", "(null)", "my-model", "my-model", "claude-sonnet-4-6"},
        {"chatGPT", "(null)", "my-model", "gpt-5.2-chat-latest", "claude-sonnet-4-6"},
        {"Claude", nullptr, " sonnet-x ", "gpt-5.2-chat-latest", "sonnet-x"},
        {"claude", nullptr, "sonnet-x", "gpt-5.2-chat-latest", "claude-sonnet-4-6"},
        {"OpenAI", "  own-name  ", "my-model", "own-name", "own-name"},
        {"OpenAI", "", "(null)", "gpt-5.2-chat-latest", "claude-sonnet-4-6"},
    };
    for (const ModelRow& row : rows) {
        // Keys set by the row before are removed, since a null in this row means that the key must
        // be missing.
        for (const char* key : {"ai_model", "model_name", "openai_model_name", "claude_model_name"})
            credentialsDocument.getVar("AI")->remove(key);
        if (row.aiModel)
            setAi("ai_model", row.aiModel);
        if (row.shared)
            setAi("model_name", row.shared);
        // Both providers get the same own name, so one row covers both lookups. Empty and "(null)"
        // values count as not set, and spaces around a name are cut.
        if (row.own) {
            setAi("openai_model_name", row.own);
            setAi("claude_model_name", row.own);
        }
        EXPECT_EQ(openAiModelName(), QString::fromUtf8(row.openAi)) << (row.aiModel ? row.aiModel : "-");
        EXPECT_EQ(claudeModelName(), QString::fromUtf8(row.claude)) << (row.aiModel ? row.aiModel : "-");
    }
}

TEST_F(AiRequestSettingsTest, TimeOutsPromptsAndCleanupReadTheSettingsAtEachCall) {
    // With nothing stored the defaults apply: two minutes for a commit message and three for an
    // analysis.
    EXPECT_EQ(commitMessageTimeoutMs(), 120000);
    EXPECT_EQ(analysisTimeoutMs(), 180000);
    // Spaces around the number are accepted.
    setAi("commit_message_timeout_ms", " 45000 ");
    setAi("analysis_timeout_ms", "20000");
    EXPECT_EQ(commitMessageTimeoutMs(), 45000);
    // The stored 20000 lies under the smallest allowed analysis time-out and is raised to 30000.
    EXPECT_EQ(analysisTimeoutMs(), 30000);
    setAi("commit_message_timeout_ms", "(null)");
    EXPECT_EQ(commitMessageTimeoutMs(), 120000);

    const QString reply = "Fix the reader\n\n- Guard empty input";
    EXPECT_EQ(commitMessageSystemPrompt(), commitMessageSystemPromptFor("extended"));
    EXPECT_EQ(cleanGeneratedCommitMessage(reply), reply);
    // The same reply is now cut to its subject line, because the clean-up follows the style in
    // force when it is called.
    settingsDocument.getVar("agentic_ai")->get("commit_message_style")->setString("One-Liner");
    EXPECT_EQ(commitMessageSystemPrompt(), commitMessageSystemPromptFor("one_liner"));
    EXPECT_EQ(cleanGeneratedCommitMessage(reply), "Fix the reader");
    EXPECT_EQ(finalizeCommitMessage(reply), "Fix the reader");
    // The value in the credentials goes before the "One-Liner" still stored in the settings, so
    // the token limit is the one for "balanced".
    setAi("commit_message_style", "balanced");
    EXPECT_EQ(styleTokenLimit(resolveCommitMessageStyle()), 1200);
    // A usable message is taken out of the model's thinking: the words after "focus on" become the
    // subject, and the bullet loses its "Cache:" label and gets a capital letter.
    EXPECT_EQ(salvageMessageFromReasoning("I need to say: the changes focus on caching.\n- Cache: keeps files read"),
              "Caching\n\n- Keeps files read");
}

TEST_F(AiRequestSettingsTest, ProviderMenuChecksTheSettingAndLeavesItAsItWas) {
    // Stands in for the user: it records each menu as text and picks the entry given to answer().
    test::ScriptedPrompts prompts;
    QWidget panel;
    // The stored setting and the menu expected for it, where "[x]" marks the checked entry. Spaces
    // around the setting are ignored, and a name that matches nothing leaves all entries
    // unchecked.
    const std::pair<const char*, const char*> checked[] = {
        {"chatGPT", "Llama Server\n[x] chatGPT\nClaude\nBrantel AI (disabled)\nLocal (disabled)"},
        {"Brantel AI", "Llama Server\nchatGPT\nClaude\n[x] Brantel AI (disabled)\nLocal (disabled)"},
        {" local llama ", "Llama Server\nchatGPT\nClaude\nBrantel AI (disabled)\n[x] Local (disabled)"},
        {"Llama Server", "[x] Llama Server\nchatGPT\nClaude\nBrantel AI (disabled)\nLocal (disabled)"},
        {"mystery", "Llama Server\nchatGPT\nClaude\nBrantel AI (disabled)\nLocal (disabled)"},
    };
    for (const auto& [setting, shown] : checked) {
        setAi("ai_model", setting);
        prompts.answer(QString("chatGPT"));
        // The caller gets the provider name "OpenAI" and not the label "chatGPT" that was picked.
        EXPECT_EQ(chooseAiProvider(&panel, QPoint(10, 10)), "OpenAI");
        ASSERT_FALSE(prompts.shown.isEmpty());
        EXPECT_EQ(prompts.shown.last().kind, "menu");
        EXPECT_EQ(prompts.shown.last().text, QString::fromUtf8(shown)) << setting;
        // Picking chatGPT must not write ai_model, otherwise one request would change the default
        // for later ones.
        EXPECT_EQ(readAiSetting("ai_model"), QString::fromUtf8(setting).trimmed()) << "the choice is for one request";
    }
    prompts.answer(QString("Claude"));
    EXPECT_EQ(chooseAiProvider(&panel, QPoint()), "Claude");
    prompts.answer(QString("Brantel AI"));
    EXPECT_EQ(chooseAiProvider(&panel, QPoint()), "") << "a disabled entry cannot be chosen";
    // No answer is waiting any more, so the menu closes without a pick.
    EXPECT_EQ(chooseAiProvider(&panel, QPoint()), "") << "closed without a choice";
    EXPECT_TRUE(panel.findChildren<QMenu*>().isEmpty()) << "the menu lives only while it is shown";
}

// A reply that failed with another error whose text speaks of a time-out.
class TextTimeoutReply final : public QNetworkReply {
public:
    // setError is protected in QNetworkReply, so a subclass is the way to build a reply with a
    // chosen code and text.
    TextTimeoutReply(NetworkError error, const QString& text) { setError(error, text); }
    void abort() override {}
    // Needed because readData is pure virtual; -1 says that there is nothing to read.
    qint64 readData(char*, qint64) override { return -1; }
};

TEST_F(AiRequestSettingsTest, TimeoutRepliesFromARealSocketAndAnAbort) {
    QTcpServer silent; // accepts and never answers
    // No port is given, so the system picks a free one and serverPort() below tells which.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    // The sockets belong to the server and go with it; the list only shows that a connection came
    // in.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.append(silent.nextPendingConnection()); });
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(silent.serverPort()));

    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // The transfer time-out of 300 ms ends the request, well inside the 10 seconds waited below.
    request.setTransferTimeout(300);
    QNetworkReply* timedOut = network.get(request);
    QSignalSpy finished(timedOut, &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(isTimeoutReply(timedOut)) << timedOut->error() << " " << timedOut->errorString().toStdString();
    EXPECT_FALSE(held.isEmpty()) << "the request reached the socket";

    // Qt reports its transfer time-out as a cancel; a cancel on purpose is no time-out.
    QNetworkReply* aborted = network.get(request);
    QSignalSpy abortedFinished(aborted, &QNetworkReply::finished);
    // Leaves time for the request to start, yet stays well under the 300 ms after which it would
    // time out by itself.
    QTest::qWait(50);
    abortAiReply(aborted);
    // finished may already have been emitted inside the abort; waiting alone would then run for 5
    // seconds and fail.
    EXPECT_TRUE(abortedFinished.count() == 1 || abortedFinished.wait(5000));
    EXPECT_EQ(aborted->error(), QNetworkReply::OperationCanceledError);
    EXPECT_FALSE(isTimeoutReply(aborted)) << aborted->errorString().toStdString();
    // This request is built from the address alone and so carries no transfer time-out.
    QNetworkReply* plainAbort = network.get(QNetworkRequest(url));
    QTest::qWait(20);
    plainAbort->abort();
    EXPECT_FALSE(isTimeoutReply(plainAbort)) << "without a transfer time-out a cancel is only a cancel";
    plainAbort->deleteLater();

    EXPECT_FALSE(isTimeoutReply(nullptr));
    // The error code says nothing about time, so the text decides, whatever its case. The
    // temporary reply lives until the end of the statement, which keeps get() valid during the
    // call.
    EXPECT_TRUE(isTimeoutReply(std::make_unique<TextTimeoutReply>(QNetworkReply::UnknownNetworkError,
                                                                  "Socket operation TIMED OUT").get()));
    EXPECT_FALSE(isTimeoutReply(std::make_unique<TextTimeoutReply>(QNetworkReply::OperationCanceledError,
                                                                   "Operation canceled").get()));
    // The replies are released through the event loop, as Qt advises for objects that may still
    // have signals pending.
    timedOut->deleteLater();
    aborted->deleteLater();
}

// A stretch of text with one format. An empty colour or family means that the format does not set
// it, which is how default formatting is recognised.
struct ReviewRun {
    QString text;
    QString colour;
    QString family;
    int weight = 0;
};

// Walks the blocks and then the fragments inside each. Qt merges neighbouring text of equal format
// into one fragment, so a new run marks a change of format. Empty blocks add no run, which is why
// blank lines are checked through the plain text instead.
QList<ReviewRun> documentRuns(const QTextDocument& document) {
    QList<ReviewRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // foreground() would return a default brush when none is set, so hasProperty is asked
            // first to tell "no colour" from a real one.
            runs.append({fragment.text(),
                         format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name(QColor::HexRgb).toUpper()
                                                                          : QString(),
                         format.fontFamilies().toStringList().join(","), format.fontWeight()});
        }
    }
    return runs;
}

TEST_F(AiRequestSettingsTest, ReviewGoesIntoTheDocumentWithColoursAndTheIconFont) {
    test::EngineLogText log;
    const QFont iconFont = loadFontAwesomeFont();
    QTextDocument document;
    QTextCursor cursor(&document);
    const QJsonObject review = QJsonDocument::fromJson(R"({"security_status": "critical",
        "security": [{"issue": "Token in config", "description": "ghp_secret123", "severity": "High"}],
        "optimization": [{"issue": "Loop", "suggestion": "Hoist it"}]})")
                                   .object();
    insertReview(cursor, review, iconFont);
    const QList<ReviewRun> runs = documentRuns(document);
    // Guards the fixed indexes used below.
    ASSERT_GE(runs.size(), 7);
    // The warning icon is a run of its own here, because the heading after it has another format.
    EXPECT_EQ(runs.at(0).text, QString(QChar(0xF071)));
    EXPECT_EQ(runs.at(0).colour, "#D9534F");
    EXPECT_EQ(runs.at(0).family, iconFont.family());
    EXPECT_EQ(runs.at(1).text, "  Critical security issues found");
    EXPECT_EQ(runs.at(1).weight, 600);
    EXPECT_EQ(runs.at(1).colour, "#D9534F");
    const QString plain = document.toPlainText();
    // The order is fixed: the heading, the security findings, then the optimizations, each
    // followed by an empty line.
    EXPECT_EQ(plain, QString(QChar(0xF071)) + "  Critical security issues found\n\n" + QChar(0xF00D) +
                         "  High: Token in config\nghp_secret123\n\n" + QChar(0xF013) + "  Loop\nHoist it\n\n");
    bool gearSeen = false;
    for (const ReviewRun& run : runs) {
        if (run.text == "  High: Token in config") {
            EXPECT_EQ(run.colour, "#D9534F");
        }
        if (run.text == "ghp_secret123") {
            EXPECT_TRUE(run.colour.isEmpty() && run.family.isEmpty()) << "descriptions in the default format";
        }
        // Icon and issue form one run, which shows that they share one format; the suggestion
        // below them is not part of it.
        if (run.text == QChar(0xF013) + QString("  Loop")) {
            EXPECT_EQ(run.colour, "#4682B4");
            EXPECT_EQ(run.family, iconFont.family()) << "the issue continues in the icon's format";
            gearSeen = true;
        }
    }
    // The checks in the loop run only for matching texts, so without this flag a missing run would
    // pass unnoticed.
    EXPECT_TRUE(gearSeen);
    // Waits for the line before the whole log is read, so the check for the absent description is
    // not made on a log still to be filled.
    ASSERT_TRUE(log.waitFor("Found code review array with 1 optimization"));
    EXPECT_TRUE(log.all().contains("Found security array with 1 issues\n"));
    EXPECT_FALSE(log.all().contains("ghp_secret123"));

    // The cursor stands at the end of the first review, so the second follows directly after it.
    insertReview(cursor, review, iconFont);
    EXPECT_EQ(document.toPlainText(), plain + plain) << "two renderings stack";

    QTextDocument literal;
    QTextCursor literalCursor(&literal);
    literalCursor.insertText("before");
    // The value is a string and not an array of findings. Its tags must appear as typed, so it is
    // not read as HTML.
    insertReview(literalCursor, QJsonDocument::fromJson(R"({"security": "<b>x</b>"})").object(), iconFont);
    EXPECT_EQ(literal.toPlainText(), "before\n<b>x</b>") << "a plain value is a paragraph of plain text";
}

TEST_F(AiRequestSettingsTest, IconFontHoldsEveryGlyphOfThePanel) {
    const QFontMetrics metrics(loadFontAwesomeFont());
    // Icon code points used by the panel. A glyph missing from the font would show as an empty
    // box, so an icon added to the panel belongs in this list too.
    for (uint code : {0xF2DBu, 0xF086u, 0xF0E2u, 0xF24Du, 0xF0C5u, 0xF0EBu, 0xF071u, 0xF00Cu, 0xF00Du, 0xF013u})
        EXPECT_TRUE(metrics.inFontUcs4(code)) << std::hex << code;
}

} // namespace

namespace {

TEST(AiRequestGuard, AKeyTravelsOnlyOverTlsOrToThisMachine) {
    const std::pair<const char*, bool> rows[] = {
        {"https://api.example.com/v1/messages", true}, {"HTTPS://example.com", true},
        {"http://127.0.0.1:8080/v1", true},            {"http://127.9.9.9/", true},
        {"http://localhost:1234/x", true},             {"http://[::1]:99/", true},
        {"http://api.example.com/v1", false},          {"http://10.0.0.5/", false},
        {"ftp://127.0.0.1/", false},                   {"", false},
        {"not a url", false},                          {"http://127.0.0.1.example.com/", false},
    };
    for (const auto& [url, allowed] : rows)
        EXPECT_EQ(keyMayTravelTo(QUrl(QString::fromLatin1(url))), allowed) << url;
}

TEST(AiBaseAddresses, AreTrimmedWithoutATrailingSlash) {
    // Has to come before the stores are loaded, as the fixture does it elsewhere.
    test::TempHome home;
    loadSettingsStores();
    settingsDocument.setString("openai_base_url", "  http://127.0.0.1:9/  ");
    // Two slashes at the end: both must go, so that a path can be appended with a single one.
    settingsDocument.setString("anthropic_base_url", "https://claude.test//");
    EXPECT_EQ(openAiBaseUrl(), "http://127.0.0.1:9");
    EXPECT_EQ(anthropicBaseUrl(), "https://claude.test");
}

} // namespace
