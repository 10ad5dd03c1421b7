/*
 * Runs recorded provider replies and sample diffs through the code that turns them into a commit
 * message, an error text or a chunk summary. Tables of JSON bodies test the plain text readers
 * first and later readCommitMessageReply and readChunkCompletionReply, which take a whole reply
 * with status, error string and body. Between them come tests of cutting a long diff into chunks
 * and of cleaning chunk summaries. Replies are built in memory, so no network is needed. The last
 * test has no expectations: it feeds cut and altered bodies to the readers and fails only by a
 * crash or a sanitizer report.
 */
#include "AiProviders.h"
#include "AiReplyText.h"
#include "CommitMessageReply.h"
#include "DiffChunks.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <random>

using namespace brantel::ai;

// Named, not anonymous: the test sources of one program compile in shared batches.
namespace commit_message_reply_test {

// Text that is not JSON, or whose top level is not an object, gives an empty object here and no
// error, so a typing mistake in a body shows up only as missing text.
QJsonObject recordedReplyObject(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// One body with the results of two readers. text may come from reasoning fields, and fromReasoning
// then says so; strictText leaves reasoning out and is therefore empty in exactly those rows.
struct ReplyChatRow {
    const char* body;
    const char* text;
    bool fromReasoning;
    const char* finishReason;
    const char* strictText; // extractChatCompletionText
};

TEST(AiReplyText, ChatCompletionsAsATable) {
    const ReplyChatRow rows[] = {
        {R"({"choices":[{"message":{"content":"  fix: a  "},"finish_reason":"stop"}]})", "fix: a", false, "stop",
         "fix: a"},
        // A number first: the second choice answers, and its finish reason is taken.
        {R"({"choices":[7,{"message":{"content":"b"},"finish_reason":"LENGTH"}]})", "b", false, "LENGTH", "b"},
        {R"({"choices":[{"message":{"content":"","reasoning_content":" think "}}]})", "think", true, "", ""},
        // An answer of a later choice wins over reasoning of an earlier one.
        {R"({"choices":[{"message":{"reasoning":"r"}},{"text":"t"}]})", "t", false, "", "t"},
        {R"({"choices":[{"message":{"thinking":"first"}},{"message":{"reasoning":"second"}}]})", "first", true, "",
         ""},
        {R"({"choices":[{"message":{"content":5,"output_text":"o"}}]})", "o", false, "", "o"},
        {R"({"choices":[{"output_text":"own"}]})", "own", false, "", "own"},
        {R"({"choices":{"message":{"content":"x"}}})", "", false, "", ""},
        {R"({"content":"native"})", "", false, "", ""},
        {R"({})", "", false, "", ""},
    };
    for (const ReplyChatRow& row : rows) {
        const QJsonObject reply = recordedReplyObject(row.body);
        // Both outputs start with a value the row does not expect, so the reader has to write them
        // each time, even when there is no reasoning or no finish reason to report.
        bool fromReasoning = !row.fromReasoning;
        QString finishReason = QStringLiteral("unset");
        EXPECT_EQ(replies::chatCompletionText(reply, &fromReasoning, &finishReason), row.text) << row.body;
        EXPECT_EQ(fromReasoning, row.fromReasoning) << row.body;
        EXPECT_EQ(finishReason, row.finishReason) << row.body;
        EXPECT_EQ(replies::extractChatCompletionText(reply), row.strictText) << row.body;
        // The two output pointers are optional, and leaving them out must not change the text.
        EXPECT_EQ(replies::chatCompletionText(reply), row.text) << row.body;
    }
    // Only the first entry is looked at here: it is a number, so the result is empty although the
    // second has a finish reason. chatCompletionText differs, as it reports the reason of the
    // choice that answered.
    EXPECT_EQ(replies::firstChoiceFinishReason(recordedReplyObject(R"({"choices":[3,{"finish_reason":"stop"}]})")), "");
    EXPECT_EQ(replies::jsonTrimmedString(recordedReplyObject(R"({"a":" x ","b":1})"), "a"), "x");
    EXPECT_EQ(replies::jsonTrimmedString(recordedReplyObject(R"({"a":" x ","b":1})"), "b"), "");
}

TEST(AiReplyText, AnthropicTextBlocksAreJoined) {
    // Text blocks are joined by a newline and the tool_use block between them is skipped, even
    // though it has a text member. The trailing blank of the second block is gone from the result.
    EXPECT_EQ(replies::claudeContentText(recordedReplyObject(
                  R"({"content":[{"type":"text","text":"one"},{"type":"tool_use","text":"no"},{"type":"text","text":"two "}]})")),
              "one\ntwo");
    // The block type is compared with case, so TEXT does not count, and a number is not turned
    // into text.
    EXPECT_EQ(replies::claudeContentText(recordedReplyObject(R"({"content":[{"type":"text","text":7},{"type":"TEXT","text":"x"}]})")),
              "");
    EXPECT_EQ(replies::claudeContentText(recordedReplyObject(R"({"content":"plain"})")), "");
}

TEST(DiffChunks, LimitsFromTheContextSize) {
    // The numeric rows fit twice the context size held between 4000 and 16000: 1000 is raised to
    // 4000, 5000 gives 10000 and 9000 is capped. Empty, non-numeric, zero and negative input falls
    // back to 12000. The last value is too large for a 32-bit int and must still reach the cap,
    // not the fallback.
    const std::pair<const char*, int> rows[] = {{"1000", 4000}, {"5000", 10000}, {"9000", 16000}, {"", 12000},
                                                {"many", 12000}, {"0", 12000}, {"-5", 12000}, {"99999999999", 16000}};
    for (const auto& [text, limit] : rows)
        EXPECT_EQ(chunkLimitFromContextSize(QString::fromLatin1(text)), limit) << text;
}

TEST(DiffChunks, SectionsShareChunksAndOversizeOnesAreCut) {
    // One section has 22 characters, so the limit below is 45. Two sections take 44, and the
    // header of the third no longer fits, which closes the first chunk. Chunks closed at a
    // boundary are trimmed, hence the trimmed() in the expectations.
    const QString small = QStringLiteral("diff --git a/a b/a\n+1\n");
    // Several small sections share one chunk until the next header would overflow it.
    QStringList chunks = splitDiffIntoChunks(small + small + small, 2 * small.size() + 1);
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_EQ(chunks[0], (small + small).trimmed());
    EXPECT_EQ(chunks[1], small.trimmed());

    // A section growing past the limit is closed at the first line after the limit and cut into
    // pieces of exactly the limit (the last one shorter), untrimmed.
    QString big = QStringLiteral("diff --git a/b b/b\n");
    for (int i = 0; i < 30; ++i)
        big += QStringLiteral(" line %1 \n").arg(i, 2, 10, QLatin1Char('0'));
    chunks = splitDiffIntoChunks(big + small, 50);
    ASSERT_GE(chunks.size(), 3);
    EXPECT_EQ(chunks[0], big.left(50));
    EXPECT_EQ(chunks[1], big.mid(50, 9));
    EXPECT_TRUE(chunks[1].endsWith('\n'));
    for (const QString& chunk : chunks)
        EXPECT_LE(chunk.size(), 50);

    // "# New files:" and "# - " lines are boundaries; "# Artifact generated:" is not.
    const QString first = QStringLiteral("+") + QString(19, 'x') + QStringLiteral("\n");
    // This line and the artifact line below both have 23 characters, and the line before them has
    // 21 with its newline. Either pair passes the limit of 30, so the different results come from
    // the prefix alone, not from the length.
    const QString listed = QStringLiteral("# - ") + QString(19, 'y');
    EXPECT_EQ(splitDiffIntoChunks(first + listed, 30), QStringList({first.trimmed(), listed}));
    EXPECT_EQ(splitDiffIntoChunks(first + QStringLiteral("# New files: a b c d e f g"), 30),
              QStringList({first.trimmed(), QStringLiteral("# New files: a b c d e f g")}));
    const QString artifact = QStringLiteral("# Artifact generated: ") + QString(1, 'y');
    chunks = splitDiffIntoChunks(first + artifact, 30);
    // The splitter ends the last line with a newline even if the input had none. That makes 45
    // characters here, cut into 30 and 15.
    EXPECT_EQ(chunks, QStringList({(first + artifact + QStringLiteral("\n")).left(30),
                                   (first + artifact + QStringLiteral("\n")).mid(30)}));

    EXPECT_TRUE(splitDiffIntoChunks(QStringLiteral("\n\n  \n"), 4000).isEmpty());
    EXPECT_TRUE(splitDiffIntoChunks(QString(), 4000).isEmpty());
}

TEST(DiffChunks, ACutNeverSplitsASurrogatePair) {
    EXPECT_TRUE(splitOversizeChunk(QString(), 4).isEmpty());
    EXPECT_EQ(splitOversizeChunk(QStringLiteral("abcdefghij"), 4), QStringList({"abcd", "efgh", "ij"}));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const QString text = QStringLiteral("abc") + emoji + QStringLiteral("defg") + emoji;
    // A cut after four units would fall inside the first emoji, so the piece ends one unit early.
    // The result is abc, then the emoji with de, then fg with the second emoji. Joined together,
    // the pieces must give the input back without loss.
    const QStringList pieces = splitOversizeChunk(text, 4);
    EXPECT_EQ(pieces.join(QString()), text);
    for (const QString& piece : pieces) {
        EXPECT_LE(piece.size(), 4);
        EXPECT_FALSE(piece.front().isLowSurrogate()) << piece.toStdString();
        EXPECT_FALSE(piece.back().isHighSurrogate()) << piece.toStdString();
    }
    EXPECT_EQ(pieces.first(), "abc");
    // A pair cannot fit a limit of 1. It is kept whole and the piece exceeds the limit, since
    // backing off further would leave an empty piece and no progress.
    EXPECT_EQ(splitOversizeChunk(emoji + emoji, 1), QStringList({emoji, emoji}));
}

TEST(DiffChunks, SummariesLoseThinkingAndFences) {
    // The thinking tag is matched without regard to case and across lines, and both CRLF and a
    // lone CR become a newline. A language word goes with the fence that opens the text, but a
    // fence later in a line loses its backticks only, which is why json stays in the third case.
    EXPECT_EQ(cleanChunkSummary("<THINK>a\nb</think>\r\n```Markdown\n- x\r- y\n```"), "- x\n- y");
    EXPECT_EQ(cleanChunkSummary("<think>only</think>"), "");
    EXPECT_EQ(cleanChunkSummary("```PlainText\nkept ```json"), "kept json");
}

// Builds a failed request. The body may still hold the provider's own error object, which the
// readers prefer to errorString when they can use it. Status 0 stands for a failure without an
// HTTP answer, and the messages then have no HTTP line.
FinishedAiReply recordedNetworkFailure(int status, const QByteArray& body, const char* error = "Server replied: Error") {
    FinishedAiReply reply;
    reply.networkError = true;
    reply.status = status;
    reply.body = body;
    reply.errorString = QString::fromLatin1(error);
    return reply;
}

// Leaves networkError and timedOut at their defaults, so a body that holds an error object has to
// be recognized from its content, despite status 200.
FinishedAiReply recordedAnswer(const QByteArray& body) {
    FinishedAiReply reply;
    reply.status = 200;
    reply.body = body;
    return reply;
}

// title is filled for Failure rows only; a message and a context overflow both expect it to be
// empty.
struct ReplyOutcomeRow {
    const char* provider;
    FinishedAiReply reply;
    CommitMessageReplyOutcome::Kind kind;
    const char* title;
    const char* text; // the box text, the overflow text or the message
};

TEST(CommitMessageReply, EachFailureAndAnswerAsATable) {
    // A timeout also arrives as a network error with its own error string. timedOut has to win, so
    // the row leaves its text empty and the loop builds the expected one with aiTimeoutMessage.
    FinishedAiReply timedOut = recordedNetworkFailure(0, {}, "Operation canceled");
    timedOut.timedOut = true;
    using K = CommitMessageReplyOutcome;
    // Known error types get an explanation and no HTTP line, while other failures show the raw
    // error and the status. An overflow is found by its wording, both in failed requests and in an
    // answer with status 200. The rows with %1 and %2 make sure that server text is not taken for
    // placeholders when a message is put together. For OpenAI the title depends on the case: an
    // empty content field gives chatGPT, a reply without choices gives OpenAI Error.
    const ReplyOutcomeRow rows[] = {
        {"OpenAI", timedOut, K::Failure, "chatGPT", ""},
        {"OpenAI",
         recordedNetworkFailure(429, R"({"error":{"message":"You exceeded your current quota","type":"insufficient_quota"}})"),
         K::Failure, "OpenAI Error",
         "OpenAI request failed.\n\nOpenAI API credit or quota issue. Check billing balance, project budget, or usage "
         "limits.\nOpenAI: You exceeded your current quota\nType: insufficient_quota"},
        {"OpenAI", recordedNetworkFailure(429, R"({"error":{"message":"slow down","type":"rate_limit_exceeded"}})"), K::Failure,
         "OpenAI Error",
         "OpenAI request failed.\n\nOpenAI rate limit reached. Retry shortly or reduce request frequency.\nOpenAI: slow "
         "down\nType: rate_limit_exceeded"},
        {"OpenAI", recordedNetworkFailure(502, "<html>bad gateway</html>"), K::Failure, "OpenAI Error",
         "OpenAI request failed.\n\nServer replied: Error\n\nHTTP: 502"},
        {"Claude", recordedNetworkFailure(402, R"({"error":{"type":"billing_error","message":"no credit"}})"), K::Failure,
         "Claude Error",
         "Claude request failed.\n\nClaude billing issue. Check Anthropic Console billing and workspace spend "
         "limits.\nClaude: no credit\nType: billing_error"},
        {"Claude", recordedNetworkFailure(529, R"({"error":{"type":"overloaded_error","message":"Overloaded"}})"), K::Failure,
         "Claude Error",
         "Claude request failed.\n\nClaude API is temporarily overloaded. Retry shortly.\nClaude: Overloaded\nType: "
         "overloaded_error"},
        // An n_ctx body is an overflow without an error object.
        {"Llama Server", recordedNetworkFailure(400, "the request exceeds the available context size, n_ctx 512"),
         K::ContextLength, "",
         "Llama Server reported that the AI request exceeded the model context length.\nServer replied: Error\nHTTP: 400"},
        {"Llama Server", recordedNetworkFailure(0, {}, "Connection refused"), K::Failure, "Llama Server",
         "Llama Server request failed.\n\nConnection refused"},
        {"Brantel AI Server", recordedNetworkFailure(500, R"({"error":"%1 broke %2"})"), K::Failure, "Brantel AI",
         "Brantel AI request failed.\n\nServer replied: Error\n%1 broke %2\n\nHTTP: 500"},
        {"Brantel AI Server", recordedAnswer(R"({"error":"the context window is full"})"), K::ContextLength, "",
         "Brantel AI reported that the AI request exceeded the model context length.\nthe context window is full"},
        {"Brantel AI Server", recordedAnswer(R"({"error":"busy"})"), K::Failure, "Brantel AI",
         "AI response did not contain a commit message.\nbusy"},
        {"Brantel AI Server", recordedAnswer(R"({"commit_message":7})"), K::Failure, "Brantel AI",
         "AI response did not contain a usable commit message."},
        {"Brantel AI Server", recordedAnswer(R"({"commit_message":"fix: keep %1 and %2"})"), K::Message, "",
         "fix: keep %1 and %2"},
        {"Llama Server", recordedAnswer("<html><body>502</body></html>"), K::Failure, "Llama Server",
         "Llama Server response did not contain a commit message."},
        {"Llama Server", recordedAnswer(R"({"content":"feat: native"})"), K::Message, "", "feat: native"},
        {"Llama Server", recordedAnswer(R"({"choices":[{"message":{"content":""},"finish_reason":"length"}]})"), K::Failure,
         "Llama Server",
         "Llama Server response did not contain final commit-message content.\nThe model also stopped at the token "
         "limit before returning final content."},
        {"OpenAI", recordedAnswer(R"({"choices":[{"message":{"content":"{\"commit_message\":\"fix: schema\"}"}}]})"),
         K::Message, "", "fix: schema"},
        {"OpenAI", recordedAnswer(R"({"commit_message":"x"})"), K::Failure, "OpenAI Error",
         "Commit message generation failed.\n\nOpenAI response did not contain a commit message."},
        {"OpenAI", recordedAnswer(R"({"choices":[{"message":{"content":""}}]})"), K::Failure, "chatGPT",
         "OpenAI response did not contain a usable commit message."},
        {"Claude", recordedAnswer(R"({"content":[{"type":"text","text":"fix: one"},{"type":"text","text":"- two"}]})"),
         K::Message, "", "fix: one\n- two"},
        {"Claude", recordedAnswer(R"({"content":[]})"), K::Failure, "Claude Error",
         "Commit message generation failed.\n\nClaude response did not contain a commit message."},
    };
    for (const ReplyOutcomeRow& row : rows) {
        const CommitMessageReplyOutcome outcome = readCommitMessageReply(row.provider, row.reply, "medium", 30000);
        const QString context = QString::fromLatin1(row.provider) + " " + QString::fromUtf8(row.reply.body);
        EXPECT_EQ(outcome.kind, row.kind) << context.toStdString();
        EXPECT_EQ(outcome.title.toStdString(), row.title) << context.toStdString();
        // The timeout text is built from the same provider and limit that were passed to the
        // reader, as it would differ otherwise.
        const QString expected = row.reply.timedOut ? QStringLiteral("Commit message generation failed.\n\n") +
                                                          aiTimeoutMessage(row.provider, "commit message generation", 30000)
                                                    : QString::fromUtf8(row.text);
        EXPECT_EQ((row.kind == K::Message ? outcome.message : outcome.text).toStdString(), expected.toStdString()) << context.toStdString();
        // Bodies are logged by size alone.
        for (const AiLogLine& line : outcome.log)
            EXPECT_FALSE(!row.reply.body.isEmpty() && line.text.contains(QString::fromUtf8(row.reply.body)))
                << line.text.toStdString();
    }
}

TEST(CommitMessageReply, ReasoningOnlyContentIsRecoveredAndWarned) {
    // This body has two oddities at once, an answer found only in the reasoning and a stop at the
    // token limit, and two warnings are expected in the log. The leading label is removed, so the
    // message starts with fix.
    const QByteArray body =
        R"({"choices":[{"message":{"content":"","reasoning_content":"Commit message: fix: guard the parser"},"finish_reason":"length"}]})";
    const CommitMessageReplyOutcome outcome = readCommitMessageReply("OpenAI", recordedAnswer(body), "one_liner", 30000);
    ASSERT_EQ(outcome.kind, CommitMessageReplyOutcome::Message);
    EXPECT_EQ(outcome.message, "fix: guard the parser");
    int warnings = 0;
    for (const AiLogLine& line : outcome.log)
        warnings += line.level == AiLogLine::Warning;
    EXPECT_EQ(warnings, 2);

    // The reasoning consists of a thinking block alone, so nothing is left after cleaning. That
    // must be a failure with its own explanation, not an empty message.
    const CommitMessageReplyOutcome none = readCommitMessageReply(
        "Llama Server", recordedAnswer(R"({"choices":[{"message":{"reasoning_content":"<think>x</think>"}}]})"), "medium", 30000);
    EXPECT_EQ(none.kind, CommitMessageReplyOutcome::Failure);
    EXPECT_EQ(none.text, "Llama Server response did not contain final commit-message content.\nThe model returned "
                         "reasoning metadata but no usable final commit message.");
}

TEST(CommitMessageReply, ChunkRepliesAsATable) {
    FinishedAiReply timedOut = recordedNetworkFailure(0, {}, "Operation canceled");
    timedOut.timedOut = true;
    struct Row {
        const char* provider;
        FinishedAiReply reply;
        const char* text;
        const char* error;
        bool contextLength;
    };
    // Unlike the full reader, this one reports malformed JSON as such. Those rows hold only the
    // start of the error, because the parser's own wording follows it; the loop checks the start
    // and that something comes after. An overflow sets contextLength in addition to the error
    // text.
    const Row rows[] = {
        {"Llama Server", recordedAnswer(R"({"choices":[{"message":{"content":" - a "}}]})"), "- a", "", false},
        {"Claude", recordedAnswer(R"({"content":[{"type":"text","text":"- b"}]})"), "- b", "", false},
        {"Llama Server", timedOut, "", "", false},
        {"Llama Server", recordedNetworkFailure(400, R"({"error":{"message":"exceeds the available context size"}})"), "",
         "Llama Server reported that the AI request exceeded the model context length.\nexceeds the available context "
         "size\nHTTP: 400",
         true},
        {"OpenAI", recordedNetworkFailure(401, R"({"error":{"message":"bad key","code":"invalid_api_key"}})"), "",
         "OpenAI API key is invalid or not accepted by the selected project.\nOpenAI: bad key\nCode: invalid_api_key",
         false},
        {"Claude", recordedAnswer("{\"content\": [tru"), "", "Claude returned invalid JSON: ", false},
        {"OpenAI", recordedAnswer("<html>"), "", "chatGPT returned invalid JSON: ", false},
        {"OpenAI", recordedAnswer(R"({"choices":[]})"), "", "chatGPT response did not contain text content.", false},
        {"Llama Server", recordedNetworkFailure(0, {}, ""), "", "Llama Server request failed.", false},
    };
    for (const Row& row : rows) {
        const ChunkCompletion result = readChunkCompletionReply(row.provider, row.reply, 30000);
        EXPECT_EQ(result.text.toStdString(), row.text) << row.reply.body.constData();
        if (QByteArray(row.error).endsWith("invalid JSON: "))
            EXPECT_TRUE(result.error.startsWith(row.error) && result.error.size() > int(strlen(row.error)))
                << result.error.toStdString();
        else if (row.reply.timedOut)
            EXPECT_EQ(result.error, aiTimeoutMessage(row.provider, "commit message generation", 30000));
        else
            EXPECT_EQ(result.error.toStdString(), row.error) << row.reply.body.constData();
        EXPECT_EQ(result.contextLength, row.contextLength) << row.reply.body.constData();
    }
    // Reasoning is accepted as a chunk summary, but exactly one log line has to say so.
    const ChunkCompletion reasoning = readChunkCompletionReply(
        "Llama Server", recordedAnswer(R"({"choices":[{"message":{"reasoning_content":"- c"}}]})"), 30000);
    EXPECT_EQ(reasoning.text, "- c");
    ASSERT_EQ(reasoning.log.size(), 1);
    EXPECT_EQ(reasoning.log[0].text, "Llama Server returned reasoning metadata during chunked fallback.\n");
}

// Truncated and mutated recorded replies through every reader (the sanitizer build runs this).
TEST(CommitMessageReply, TruncatedAndMutatedRepliesAreSafe) {
    // Covers a chat completion, a content block reply, an error object, a native content reply and
    // a commit message nested as JSON in a string.
    const QByteArray corpus[] = {
        R"({"id":"chatcmpl-1","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":"fix: a\n\n- b","reasoning_content":"why"},"finish_reason":"stop"}],"usage":{"prompt_tokens":9}})",
        R"({"id":"msg_1","type":"message","role":"assistant","content":[{"type":"text","text":"feat: x"},{"type":"tool_use","id":"t"}],"stop_reason":"end_turn"})",
        R"({"error":{"message":"This model's maximum context length is 8192 tokens","type":"invalid_request_error","code":"context_length_exceeded"}})",
        R"({"content":"fix: native","stop":true,"tokens_predicted":4})",
        R"({"commit_message":"{\"commit_message\":\"nested\"}"})",
    };
    std::mt19937 random(29);
    const char* providers[] = {"Llama Server", "OpenAI", "Claude", "Brantel AI Server"};
    for (const QByteArray& body : corpus) {
        // Both ends are included, so the readers see an empty body, each partial one and the
        // complete reply. Every body also goes to providers whose format it does not have.
        for (int cut = 0; cut <= body.size(); ++cut) {
            for (const char* provider : providers) {
                readCommitMessageReply(provider, recordedAnswer(body.left(cut)), "extended", 30000);
                readCommitMessageReply(provider, recordedNetworkFailure(400, body.left(cut)), "one_liner", 30000);
                readChunkCompletionReply(provider, recordedAnswer(body.left(cut)), 30000);
            }
        }
        for (int round = 0; round < 60; ++round) {
            // Each round starts again from the intact body, so damage does not add up. Four writes
            // put in characters that matter to JSON, and may hit the same place twice. The
            // remainder of 11 matches the 11 characters of the literal, which keeps its
            // terminating zero out.
            QByteArray mutated = body;
            for (int i = 0; i < 4; ++i)
                mutated[int(random() % mutated.size())] = "{}[]\",: x0\\"[random() % 11];
            // If the change broke the JSON this is an empty object, so the two direct calls see
            // damage only where the text still parses. The reply readers below get the raw bytes.
            const QJsonObject object = QJsonDocument::fromJson(mutated).object();
            replies::chatCompletionText(object);
            replies::claudeContentText(object);
            for (const char* provider : providers) {
                readCommitMessageReply(provider, recordedAnswer(mutated), "medium", 30000);
                readChunkCompletionReply(provider, recordedNetworkFailure(500, mutated), 30000);
            }
        }
    }
}

} // namespace commit_message_reply_test
