/*
 * Pins how AI review replies become text for the user: cutting the review JSON out of prose,
 * removing fences, reading content and token usage from provider bodies, and choosing view text
 * and box title. Most tests are tables that name the row on failure. The shared `review` sample
 * goes through them bare, fenced or inside a provider envelope, and extraction must give it back
 * character for character. `reply` runs the whole path from raw body to outcome, and a usable
 * answer continues from finishText into parseAnalysisPayload. The closing tests feed damaged
 * replies and measure how extraction time grows with length.
 */
#include "AiErrorText.h"
#include "AiProviders.h"
#include "ReviewText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>

using namespace brantel::ai;

namespace {

// The brace in the description is there on purpose. A scanner that ignored strings would be at
// depth 2 inside the finding, drop to 1 at that brace and to 0 at the finding's own end, and so
// cut the object before its closing bracket. Comparisons are on exact text, so spacing and key
// order matter.
const QString review = QStringLiteral(
    R"({"security":[{"issue":"Hard-coded key","description":"a } in text","severity":"High"}],"optimization":[],"security_status":"Critical"})");

// Malformed text gives an empty object and no error, so a typo in a literal shows up as missing
// fields in the checks that follow.
QJsonObject objectOf(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

// `expected` is the exact slice of `text` that must come back, not an equivalent JSON value.
struct ExtractRow {
    const char* name;
    QString text;
    QString expected;
};

// A block counts only when it holds security, optimization and security_status. The search goes on
// past a block that lacks one, and the first full block wins even if another follows.
TEST(ReviewText, ExtractAnalysisJsonFindsTheFirstReviewObject) {
    // Its status differs from the one in `review`, so the row with two candidates can tell which
    // was picked.
    const QString second = QStringLiteral(R"({"security":[],"optimization":[],"security_status":"Warning"})");
    const ExtractRow rows[] = {
        {"bare", review, review},
        {"json fence", "```json\n" + review + "\n```", review},
        {"JSON fence in capitals", "```JSON\n" + review + "\n```", review},
        {"one pair of quotes", "\"" + review + "\"", review},
        {"single quotes and CRLF", "'\r\n" + review + "\r\n'", review},
        {"prose around", "Here it is: " + review + " hope it helps", review},
        {"first of two with all keys", "{\"security\":[]} then " + second + " and " + review, second},
        {"brace inside a string does not end the block", "x " + review, review},
        {"escaped quote in a string", R"(a {"security":"\"}","optimization":[],"security_status":"x"} b)",
         R"({"security":"\"}","optimization":[],"security_status":"x"})"},
        {"a block without all keys", R"({"security":[],"optimization":[]})", ""},
        {"unclosed", "{\"security\":[],", ""},
        {"empty", "", ""},
        {"only fences", "```\n```", ""},
    };
    for (const ExtractRow& row : rows)
        EXPECT_EQ(extractAnalysisJson(row.text), row.expected) << row.name;
}

// Fence markers go together with their language word, whatever its case, but the spaces around
// them stay. That is why "a ```plaintext b" becomes "a  b" with two spaces. In the first line the
// quotes go too, though they only become the outermost characters once the fence and line breaks
// are gone.
TEST(ReviewText, NormalizeAndStripFences) {
    EXPECT_EQ(normalizeAnalysisReply("```markdown\n\"x\"\n```"), "x");
    EXPECT_EQ(normalizeAnalysisReply("a ```plaintext b ```PlainText c ``` d"), "a  b  c  d");
    EXPECT_EQ(normalizeAnalysisReply("```"), "");
    // Unlike the normalizer, this keeps the outer line breaks. Spaces beside a break are dropped
    // and the run of four breaks shrinks to two, so one blank line is left between a and b.
    EXPECT_EQ(stripAnalysisFences("```json\n  a  \n\n\n\n b\n```"), "\na\n\nb\n");
    EXPECT_EQ(stripAnalysisFences("x"), "x");
}

TEST(ReviewText, ReplyContentAndReasoningRecovery) {
    // Starts as true so that the check after the call proves the flag is written for ordinary
    // content too, not just on recovery.
    bool fromReasoning = true;
    QString finish;
    const QJsonObject content = objectOf(R"({"choices":[{"message":{"content":"  {x}  "},"finish_reason":" stop "}]})");
    EXPECT_EQ(analysisReplyContent(content, &fromReasoning, &finish), "{x}");
    EXPECT_FALSE(fromReasoning);
    EXPECT_EQ(finish, "stop");

    // Blank content makes the reader fall back to the reasoning text. Only the JSON block is taken
    // from there, so the words around it must not reach the result.
    QJsonObject message{{"content", ""}, {"reasoning_content", "I think the answer is " + review + " indeed"}};
    const QJsonObject reasoning{{"choices", QJsonArray{QJsonObject{{"message", message}, {"finish_reason", "length"}}}}};
    EXPECT_EQ(analysisReplyContent(reasoning, &fromReasoning, &finish), review);
    EXPECT_TRUE(fromReasoning);
    EXPECT_EQ(finish, "length");

    // Only the first non-empty reasoning field is tried.
    message = QJsonObject{{"reasoning_content", "no json here"}, {"reasoning", review}};
    // The finish reason is optional, hence the null pointer. The flag is still true from the call
    // before, so the next check shows that a failed recovery resets it.
    EXPECT_EQ(analysisReplyContent({{"choices", QJsonArray{QJsonObject{{"message", message}}}}}, &fromReasoning, nullptr),
              "");
    EXPECT_FALSE(fromReasoning);
}

TEST(ReviewText, TokenUsageAndStructuredOutputErrors) {
    // A count of zero is still reported because the key is present, while a usage object with no
    // known counter gives no text.
    EXPECT_EQ(describeTokenUsage(objectOf(R"({"usage":{"total_tokens":0}})")), "total_tokens=0");
    EXPECT_EQ(describeTokenUsage(objectOf(R"({"usage":{"x":"y"}})")), "");
    // reasoning_tokens sits one level deeper, in completion_tokens_details, yet is listed flat
    // after the others.
    EXPECT_EQ(describeTokenUsage(objectOf(R"({"usage":{"prompt_tokens":5,"completion_tokens":7,"total_tokens":12,"completion_tokens_details":{"reasoning_tokens":3}}})")),
              "prompt_tokens=5, completion_tokens=7, total_tokens=12, reasoning_tokens=3");
    // The %1 and %2 belong to the provider's message and must come out unchanged. Inserting the
    // message with QString::arg and then calling arg again would replace them.
    const QJsonObject error = objectOf(R"({"message":"Invalid json_schema: %1 %2","type":"invalid_request_error"})");
    EXPECT_EQ(describeStructuredOutputError(400, error, "fallback"),
              "The selected OpenAI model does not support structured JSON output for AI Analysis. Choose a model with "
              "Structured outputs support, such as gpt-5.4-mini.\nOpenAI: Invalid json_schema: %1 %2");
    // The status decides as well as the message: the same error object under 401 gets the general
    // OpenAI description.
    EXPECT_EQ(describeStructuredOutputError(401, error, "fallback"), describeOpenAiError(401, error, "fallback"));
}

TEST(ReviewText, RequestLimitsAndSchema) {
    // Positive numbers are clamped to 512..16000, so 100 becomes 512 and 20000 becomes 16000. Text
    // that is no number, zero and negatives take the default 4096 instead of the lower bound.
    const std::pair<const char*, int> rows[] = {{"100", 512},  {"20000", 16000}, {"2048", 2048}, {"abc", 4096},
                                                {"0", 4096},   {"-5", 4096},     {"", 4096}};
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(analysisMaxTokensFrom(text), expected) << text;
    const QJsonObject schema = securityAnalysisJsonSchema();
    // The fallback of true makes a missing key fail, since a JSON schema without
    // additionalProperties accepts extra keys.
    EXPECT_FALSE(schema.value("additionalProperties").toBool(true));
    EXPECT_EQ(schema.value("required").toArray().size(), 3);
    const QJsonObject finding = schema["properties"]["security"]["items"].toObject();
    EXPECT_FALSE(finding.value("additionalProperties").toBool(true));
    // Severity stays free text, while the overall security_status is limited to three values.
    EXPECT_FALSE(finding["properties"].toObject()["severity"].toObject().contains("enum"));
    EXPECT_EQ(schema["properties"]["security_status"]["enum"].toArray().size(), 3);
    EXPECT_TRUE(securityReviewInstruction().endsWith("performance suggestions."));
}

// Models an HTTP error as a network error that still carries a status and a body. It cannot
// express a time-out, as it leaves timedOut alone.
AnalysisReplyOutcome reply(const char* provider, int status, const QByteArray& body, bool networkError = false) {
    AnalysisReplyInput input;
    input.provider = QLatin1String(provider);
    input.reply.status = status;
    input.reply.body = body;
    input.reply.networkError = networkError;
    input.reply.errorString = networkError ? QStringLiteral("Error transferring - server replied: Bad") : QString();
    input.timeoutMs = 30000;
    return readAnalysisReply(input);
}

// viewStart is a prefix, viewContains a substring and boxTitle a whole match. An empty viewStart
// still demands that the view is set; only null means it stays untouched.
struct OutcomeRow {
    const char* name;
    AnalysisReplyOutcome outcome;
    const char* viewStart;  // null: view untouched
    const char* boxTitle;   // "" : no box
    const char* viewContains;
};

// Replies flagged as network errors put "Failed to analyze commit diff." before the reason, while
// bad bodies under status 200 do not. Box titles differ by cause: time-outs and context overflows
// carry the bare display name, such as chatGPT or Claude, and the other boxes add "Error". The
// Llama row spells LENGTH in capitals to show that the finish reason is matched without regard to
// case.
TEST(ReviewText, FailureTableOfReviewReplies) {
    // Built by hand with no status set, which the HTTP check at the end of this test depends on.
    AnalysisReplyInput timeout;
    timeout.provider = "OpenAI";
    timeout.reply.networkError = true;
    timeout.reply.timedOut = true;
    timeout.timeoutMs = 30000;
    const OutcomeRow rows[] = {
        {"not JSON", reply("OpenAI", 200, "<html>busy</html>"), "Failed to parse JSON response: ", "", ""},
        {"context in a good reply", reply("Llama Server", 200, R"({"error":"n_ctx exceeded"})"),
         "Llama Server reported that the AI request exceeded the model context length.\nn_ctx exceeded", "Llama Server", ""},
        {"Llama without choices", reply("Llama Server", 200, R"({"error":"bad"})"),
         "Llama Server response did not contain final analysis content.", "", ""},
        {"Llama length", reply("Llama Server", 200, R"({"choices":[{"message":{"content":""},"finish_reason":"LENGTH"}],"usage":{"total_tokens":9}})"),
         "Llama Server response did not contain final analysis content.\nLlama Server stopped because the response output token limit",
         "Llama Server Error", "LM Studio"},
        {"OpenAI empty", reply("OpenAI", 200, R"({"choices":[{"message":{"content":""},"finish_reason":"length"}]})"),
         "", "OpenAI Error", "\nchatGPT stopped because the response output token limit was reached."},
        {"Claude empty", reply("Claude", 200, R"({"content":[]})"), "", "Claude Error", ""},
        {"time-out", readAnalysisReply(timeout), "Failed to analyze commit diff.\n\n", "chatGPT", "analysis_timeout_ms"},
        {"context on an HTTP error", reply("Claude", 400, R"({"error":{"message":"prompt is too long"}})", true),
         "Failed to analyze commit diff.\n\nClaude reported that the AI request exceeded", "Claude", "HTTP: 400"},
        {"OpenAI quota", reply("OpenAI", 429, R"({"error":{"message":"You exceeded your current quota","type":"insufficient_quota","code":"insufficient_quota"}})", true),
         "Failed to analyze commit diff.\n\n", "OpenAI Error", "\nOpenAI: "},
        {"OpenAI schema refused", reply("OpenAI", 400, R"({"error":{"message":"Invalid parameter: 'response_format' of type 'json_schema' is not supported"}})", true),
         "Failed to analyze commit diff.\n\nThe selected OpenAI model does not support structured JSON output", "OpenAI Error", ""},
        {"Claude overloaded", reply("Claude", 529, R"({"error":{"type":"overloaded_error","message":"Overloaded"}})", true),
         "Failed to analyze commit diff.\n\n", "Claude Error", ""},
        {"other provider HTTP error", reply("Llama Server", 500, "oops", true),
         "Failed to analyze commit diff.\n\nNetwork Error: Error transferring", "", ""},
        {"no error object", reply("OpenAI", 502, "gateway", true), "Failed to analyze commit diff.\n\nNetwork Error: ",
         "OpenAI Error", " (HTTP 502)"},
    };
    for (const OutcomeRow& row : rows) {
        // Compares the flag in both directions, so a view set unexpectedly fails as well as one
        // left out.
        EXPECT_EQ(row.outcome.setView, row.viewStart != nullptr) << row.name;
        if (row.viewStart) {
            EXPECT_TRUE(row.outcome.viewText.startsWith(QString::fromUtf8(row.viewStart)))
                << row.name << ": " << row.outcome.viewText.toStdString();
        }
        EXPECT_EQ(row.outcome.boxTitle, QString::fromUtf8(row.boxTitle)) << row.name;
        EXPECT_TRUE(row.outcome.viewText.contains(QString::fromUtf8(row.viewContains)))
            << row.name << ": " << row.outcome.viewText.toStdString();
        // A failed reply must leave this empty, because finishText is what gets parsed as a review
        // afterwards.
        EXPECT_TRUE(row.outcome.finishText.isEmpty()) << row.name;
    }
    // The LM Studio hint belongs to Llama Server. The same finish reason from OpenAI must not show
    // it.
    EXPECT_FALSE(reply("OpenAI", 200, R"({"choices":[{"message":{"content":""},"finish_reason":"length"}]})")
                     .viewText.contains("LM Studio"));
    EXPECT_FALSE(readAnalysisReply(timeout).viewText.contains("HTTP:"));
}

// Covers two routes. A provider's answer is passed on in finishText for parsing, while a body that
// is itself the review object is rendered into viewText at once.
TEST(ReviewText, AnswersGoOnToBeFinishedAndTheServerReplyIsText) {
    const AnalysisReplyOutcome openAi =
        reply("OpenAI", 200, QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", "```json\n" + review + "\n```"}}}}}}}).toJson());
    EXPECT_EQ(openAi.finishProvider, "OpenAI");
    EXPECT_TRUE(parseAnalysisPayload(openAi.finishText, "OpenAI").ok);
    // Logs name the reply's size only.
    for (const QString& line : openAi.infoLines)
        EXPECT_FALSE(line.contains("Hard-coded")) << line.toStdString();

    // An empty security list still gets a line of its own, whereas an empty optimization list
    // leaves out its whole section. The status travels in `statuses`, not in the text.
    const AnalysisReplyOutcome server =
        reply("Brantel AI Server", 200, R"({"security":[],"optimization":[],"security_status":"Warning"})");
    EXPECT_EQ(server.viewText, "Security: Nothing to report\n");
    EXPECT_EQ(server.statuses, QStringList{"Warning"});
    // The body lists issue before description, but the text shows them alphabetically because
    // QJsonObject keeps its keys sorted.
    const AnalysisReplyOutcome findings = reply(
        "", 200,
        R"({"security":[{"issue":"i","description":"d","severity":"s"}],"optimization":[{"issue":"o","suggestion":"g"}],"security_status":"Critical"})");
    EXPECT_EQ(findings.viewText, "Security:\n    description: d\n    issue: i\n    severity: s\n"
                                 "\nOptimization:\n    issue: o\n    suggestion: g\n");
    // One accumulator serves all three calls, and no result may contain text from the call before.
    // A whole double prints without a fraction, and null prints nothing.
    QString accumulator;
    EXPECT_EQ(analysisValueText(QJsonValue(3.0), accumulator, 1, {}), "3\n");
    EXPECT_EQ(analysisValueText(QJsonValue(true), accumulator, 1, {}), "true\n");
    EXPECT_EQ(analysisValueText(QJsonValue(), accumulator, 1, {}), "");

    // The failure message quotes the reply in full, so the percent markers in it have to survive
    // the building of the message.
    const AnalysisPayload bad = parseAnalysisPayload("numbers %1 %2 {\"security\":1}", "Claude");
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.failure.startsWith("Failed to parse Claude analysis JSON: ")) << bad.failure.toStdString();
    EXPECT_TRUE(bad.failure.endsWith("\n\nResponse:\nnumbers %1 %2 {\"security\":1}")) << bad.failure.toStdString();
    // This is valid JSON without the review keys. It is refused for its shape, yet the reason
    // shown is still the JSON parser's own text.
    EXPECT_TRUE(parseAnalysisPayload("{\"a\":1}", "OpenAI").failure.startsWith(
        "Failed to parse OpenAI analysis JSON: no error occurred"));
}

// Truncated and mutated replies: no crash, under the sanitizers too.
TEST(ReviewText, TruncatedAndMutatedRepliesAreSafe) {
    // One sample for each shape: content recovered from reasoning, a list of text blocks, the bare
    // review, and an error with usage.
    const QByteArray corpus[] = {
        QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", ""}, {"reasoning_content", "so " + review}}}}}}}).toJson(),
        QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "```json\n" + review + "```"}}}}}).toJson(),
        review.toUtf8(),
        R"({"error":{"message":"json_schema","type":"x","code":"y"},"usage":{"total_tokens":1}})",
    };
    // The fixed seed gives the same mutations on each run, so a failure can be repeated.
    std::mt19937 random(29);
    for (const QByteArray& original : corpus) {
        for (int cut = 0; cut <= original.size(); cut += 3) {
            QByteArray mutated = original.left(cut);
            // Overwrites up to three bytes, possibly the same one twice. The 13 choices are the
            // literal's 12 characters and its terminating zero byte, so embedded nulls are tried
            // too. An empty body is left alone, which also avoids a modulo by zero.
            for (int i = 0; i < 3 && !mutated.isEmpty(); ++i)
                mutated[int(random() % mutated.size())] = "{}[]\"\\,: x`\n"[random() % 13];
            // Each damaged body takes both the success and the HTTP error route for each provider
            // name.
            for (const char* provider : {"OpenAI", "Claude", "Llama Server", ""}) {
                (void)reply(provider, 200, mutated);
                (void)reply(provider, 400, mutated, true);
            }
            // Calls the text functions directly as well, since a damaged envelope may be rejected
            // before its content reaches them.
            const QString text = QString::fromUtf8(mutated);
            (void)extractAnalysisJson(text);
            (void)stripAnalysisFences(text);
            (void)parseAnalysisPayload(text, "OpenAI");
        }
    }
    SUCCEED();
}

double secondsFor(const QString& text) {
    const auto start = std::chrono::steady_clock::now();
    (void)extractAnalysisJson(text);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ten times the text takes about ten times as long (a quadratic reader would take a hundred).
TEST(ReviewText, ExtractionStaysLinear) {
    // Three shapes that tempt a scanner to reread: deep nesting, where restarting at each opening
    // brace would scan the rest again; many small blocks to reject; and text made of fences and
    // quotes alone.
    const std::function<QString(int)> makers[] = {
        [](int n) { return QString(n / 2, '{') + QString(n / 2, '}'); },
        [](int n) {
            // Each piece is a complete block without the review keys, with braces and an escaped
            // quote inside its strings.
            QString text;
            while (text.size() < n)
                text += QStringLiteral(R"({"a":"} { \" }"} "x\"y" )");
            return text;
        },
        [](int n) {
            // There is no brace here, so the whole text must be passed without finding a block.
            QString text;
            while (text.size() < n)
                text += QStringLiteral("```\n\"'");
            return text;
        },
    };
    for (const auto& make : makers) {
        const QString small = make(1 << 20);
        const QString large = make(10 << 20);
        // Interleaved, best of three: a busy machine slows both sizes alike.
        double smallSeconds = 1e9;
        double largeSeconds = 1e9;
        for (int run = 0; run < 3; ++run) {
            smallSeconds = std::min(smallSeconds, secondsFor(small));
            largeSeconds = std::min(largeSeconds, secondsFor(large));
        }
        // Finding nothing proves that the timing covers the full text and not an early return.
        EXPECT_EQ(extractAnalysisJson(large), "");
        // The limit of 40 lies between the factor 10 of linear work and the 100 of quadratic work.
        // The floor of 1e-4 s keeps the limit at 4 ms or more, so a small run too quick to measure
        // cannot fail the test.
        EXPECT_LT(largeSeconds, 40 * std::max(smallSeconds, 1e-4)) << smallSeconds << " s vs " << largeSeconds << " s";
    }
}

} // namespace
