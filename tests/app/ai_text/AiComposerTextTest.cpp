/*
 * Pins down the text functions around the AI features with tables of inputs and exact outputs:
 * provider names, time-outs, prompts, error descriptions, message cleanup and the rendering of
 * review replies. Most tests walk a row table and print the input on a mismatch, so one run shows
 * all the rows that fail. The cleanup corpus is used twice, once for exact results and once as raw
 * material for cut and mutated replies. Review renderings are flattened to one string by
 * fragmentsText() before they are compared. The random tests use fixed seeds and check only
 * general rules, since their inputs have no known answer.
 */
#include "AiErrorText.h"
#include "AiProviders.h"
#include "CommitMessageCleanup.h"
#include "ReviewFragments.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <random>

using namespace brantel::ai;

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty object, which the
// callers then treat like "{}".
QJsonObject jsonObject(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// One input feeds two functions: canonical is what normalizeAiProvider() returns, label what
// aiProviderLabel() returns for the same raw text.
struct ProviderRow {
    const char* text;
    const char* canonical;
    const char* label;
};

TEST(AiProviders, NamesAliasesAndLabels) {
    // Aliases match without regard to case or outer spaces. A name without aliases is only
    // trimmed, so " claude " becomes "claude" and not "Claude". The label is found from the raw
    // text too, as "OPENAI" gives "chatGPT" without being normalised first. The "%2" row shows
    // that unknown names pass through with placeholder signs intact.
    const ProviderRow rows[] = {
        {" chatgpt ", "OpenAI", "chatGPT"},
        {"OPENAI", "OpenAI", "chatGPT"},
        {" local llama ", "Local Llama", "Local"},
        {"LOCAL", "Local Llama", "Local"},
        {"brantel ai", "Brantel AI Server", "Brantel AI"},
        {"Brantel AI Server", "Brantel AI Server", "Brantel AI"},
        {"Llama Server", "Llama Server", "Llama Server"},
        {"llama server", "llama server", "llama server"}, // no aliases: only the exact form
        {"Claude", "Claude", "Claude"},
        {" claude ", "claude", "claude"},
        {"", "", ""},
        {"  Mystery %2 ", "Mystery %2", "Mystery %2"},
    };
    for (const ProviderRow& row : rows) {
        EXPECT_EQ(normalizeAiProvider(QString::fromUtf8(row.text)), QString::fromUtf8(row.canonical)) << row.text;
        EXPECT_EQ(aiProviderLabel(QString::fromUtf8(row.text)), QString::fromUtf8(row.label)) << row.text;
    }
    // Each entry becomes "text=provider", with " off" for a disabled one, so a single comparison
    // covers order, wording and state. Disabled entries stay in the menu.
    QStringList menu;
    for (const AiProviderMenuEntry& entry : aiProviderMenuEntries())
        menu << entry.text + "=" + entry.provider + (entry.enabled ? "" : " off");
    EXPECT_EQ(menu, QStringList({"Llama Server=Llama Server", "chatGPT=OpenAI", "Claude=Claude",
                                 "Brantel AI=Brantel AI Server off", "Local=Local Llama off"}));
}

TEST(AiProviders, TimeOutsAndTheirMessage) {
    // A whole positive number is held between 30000 and 900000, so "1000" rises to 30000. Zero,
    // negative numbers, units and fractions count as no setting and give the default of 120000.
    // "99999999999999" does not fit 32 bits but must still end at the upper limit, not at the
    // default.
    const std::pair<const char*, int> commitRows[] = {
        {"letters", 120000}, {"0", 120000},       {"-5", 120000},      {"1000", 30000},  {"999999", 900000},
        {"45000", 45000},    {" 45000 ", 45000},  {"45000ms", 120000}, {"", 120000},     {"45000.5", 120000},
        {"99999999999999", 900000},
    };
    for (const auto& [text, expected] : commitRows)
        EXPECT_EQ(aiTimeoutFromSetting(QString::fromUtf8(text), 120000), expected) << text;
    // The default belongs to the caller, while the lower limit of 30000 holds whatever the default
    // is.
    EXPECT_EQ(aiTimeoutFromSetting("", 180000), 180000);
    EXPECT_EQ(aiTimeoutFromSetting("20000", 180000), 30000);

    EXPECT_EQ(aiTimeoutMessage("OpenAI", "commit message generation", 120000),
              "chatGPT commit message generation timed out after 120 seconds. The request was accepted by the "
              "network stack, but no complete response arrived in time. Try again, reduce the diff size, or increase "
              "the AI timeout setting `commit_message_timeout_ms`.");
    // Seconds are whole and rounded down: 45500 ms reads as 45.
    EXPECT_TRUE(aiTimeoutMessage("Claude", "commit message generation", 45500)
                    .startsWith("Claude commit message generation timed out after 45 seconds."));
    // The provider is shown by its label, so "local" turns into "Local", while the operation keeps
    // its spelling. The operation also decides which setting the message names at its end.
    EXPECT_TRUE(aiTimeoutMessage("local", "SECURITY ANALYSIS", 180000).startsWith("Local SECURITY ANALYSIS timed"));
    EXPECT_TRUE(aiTimeoutMessage("local", "SECURITY ANALYSIS", 180000).endsWith("`analysis_timeout_ms`."));
    // Chained QString::arg() calls would replace a "%2" brought in by the provider name with the
    // next argument, which this row would catch.
    EXPECT_TRUE(aiTimeoutMessage("odd %2 %3", "op %4", 1000).startsWith("odd %2 %3 op %4 timed out after 1 seconds"))
        << "placeholders inside the arguments stay as they are";
}

TEST(AiProviders, StylesAndPrompts) {
    // The style picks both the token limit and the instruction, so the two must agree for each
    // alias. An empty or unknown style counts as the extended one with 1800 tokens. Only the start
    // of the instruction is compared, which leaves its later wording free to change.
    const std::tuple<const char*, int, const char*> rows[] = {
        {"One-Liner", 256, "Use a simple one-line commit message"},
        {"balanced", 1200, "Use a GitHub-style commit message"},
        {"medium", 1200, "Use a GitHub-style commit message"},
        {"", 1800, "Use an extended commit message"},
        {"verbose", 1800, "Use an extended commit message"},
    };
    for (const auto& [style, limit, instruction] : rows) {
        EXPECT_EQ(styleTokenLimit(QString::fromUtf8(style)), limit) << style;
        EXPECT_TRUE(styleInstruction(QString::fromUtf8(style)).startsWith(QString::fromUtf8(instruction))) << style;
    }
    // The prompt is built with "oneline" but compared with the instruction for "one_liner", so it
    // also shows that both spellings lead to the same style.
    EXPECT_EQ(commitMessageSystemPromptFor("oneline"),
              "You are a professional assistant for generating Git commit messages. " + styleInstruction("one_liner") +
                  " Return only the final commit message. Do not include reasoning, analysis prose, labels, JSON, "
                  "Markdown fences, or thinking text.");
    // Diffs often hold percent signs, and this one must reach the prompt unchanged, with no
    // placeholder filled in.
    const QString source = "diff --git a/%1 b/%2\n+printf(\"%1%2\");\n";
    EXPECT_EQ(commitMessageUserPrompt(source),
              "/no_think\nGenerate a Git commit message for this diff using the requested format. Return only the "
              "commit message:\n\n" +
                  source);
}

TEST(AiErrorText, ContextLengthPhrases) {
    const char* const phrases[] = {"context length exceeded", "context_length_exceeded", "exceeded context",
                                   "exceeds the context", "exceed the context", "maximum context length",
                                   "max context length", "context window", "context size", "available context",
                                   "prompt is too long", "input is too long", "request too large", "too many tokens",
                                   "token limit exceeded", "tokens exceeds", "requested tokens", "reduce the length",
                                   "n_ctx", "num_ctx"};
    for (const char* phrase : phrases) {
        // The phrase is put in upper case and inside other text, so the search has to ignore case
        // and look for a part of the message.
        EXPECT_TRUE(isContextLengthError(QString("Error: ") + QString::fromLatin1(phrase).toUpper() + ".")) << phrase;
    }
    EXPECT_TRUE(isContextLengthError("the request (4200 tokens) exceeds n_ctx of 4096"));
    // The bare word "context" is too little, and so is "context length" without a word that tells
    // of an excess.
    EXPECT_FALSE(isContextLengthError("context"));
    EXPECT_FALSE(isContextLengthError(""));
    EXPECT_FALSE(isContextLengthError("context length is fine"));
}

TEST(AiErrorText, ErrorTextOfJsonReplies) {
    // "error" may be a string or an object. From an object the trimmed texts are joined by one
    // space: a numeric code such as 429 adds nothing, and an empty type leaves no double space. An
    // error of another kind, such as the number 5, gives an empty text.
    const std::pair<const char*, const char*> rows[] = {
        {R"({"error": "  model crashed  "})", "model crashed"},
        {R"({"error": {"message": " quota ", "type": "insufficient_quota", "code": 429}})", "quota insufficient_quota"},
        {R"({"error": {"message": "m", "type": "", "code": "c"}})", "m c"},
        {R"({"error": {}})", ""},
        {R"({"error": 5})", ""},
        {R"({"choices": []})", ""},
    };
    for (const auto& [reply, expected] : rows)
        EXPECT_EQ(errorTextFromJson(jsonObject(reply)), QString::fromUtf8(expected)) << reply;
}

// Shared by the OpenAI and Claude tests. The error column holds the inner error object, not the
// whole reply around it.
struct DescribeRow {
    int status;
    const char* error;
    // Stands in for the general "request failed" line when no rule holds. It is searched for rule
    // words too, so "unknown project" with status 400 gives the access message.
    const char* fallback;
    const char* expected;
};

TEST(AiErrorText, OpenAiErrorsByTheFirstRuleThatHolds) {
    // Status 429 splits three ways: a quota type, a rate limit code, and a general text for the
    // rest. Below the first line come the message, type and code, each only if it is a string, so
    // {"code": 42, "type": 7} adds no lines. Type and code are put in lower case, as
    // "RATE_LIMIT_exceeded" shows, but the message keeps its case.
    const DescribeRow rows[] = {
        {429, R"({"message": "You exceeded your current quota.", "type": "insufficient_quota"})", "",
         "OpenAI API credit or quota issue. Check billing balance, project budget, or usage limits.\nOpenAI: You "
         "exceeded your current quota.\nType: insufficient_quota"},
        {429, R"({"message": "Slow down", "code": "RATE_LIMIT_exceeded"})", "",
         "OpenAI rate limit reached. Retry shortly or reduce request frequency.\nOpenAI: Slow down\nCode: "
         "rate_limit_exceeded"},
        {429, R"({"message": "model gpt-x busy"})", "",
         "OpenAI rejected the request with HTTP 429. This is usually quota or rate-limit related.\nOpenAI: model "
         "gpt-x busy"},
        {400, R"({"message": "This model's maximum context length is 128000 tokens."})", "",
         "chatGPT reported that the AI request exceeded the model context length.\nOpenAI: This model's maximum "
         "context length is 128000 tokens."},
        {500, "{}", "", "OpenAI request failed."},
        {500, "{}", "Server said no", "Server said no"},
        {0, R"({"message": "The model `gpt-9` does not exist"})", "",
         "OpenAI model not found or not available for this account.\nOpenAI: The model `gpt-9` does not exist"},
        {401, "{}", "", "OpenAI API key is invalid or not accepted by the selected project."},
        {400, R"({"code": "invalid_api_key"})", "", "OpenAI API key is invalid or not accepted by the selected "
                                                    "project.\nCode: invalid_api_key"},
        {403, "{}", "", "OpenAI organization or project access issue. Verify the active org/project and model access."},
        {400, "{}", "unknown project", "OpenAI organization or project access issue. Verify the active org/project "
                                       "and model access."},
        {404, "{}", "", "OpenAI model not found or not available for this account."},
        {400, R"({"code": 42, "type": 7})", "", "OpenAI request failed."},
    };
    for (const DescribeRow& row : rows)
        EXPECT_EQ(describeOpenAiError(row.status, jsonObject(row.error), QString::fromUtf8(row.fallback)),
                  QString::fromUtf8(row.expected))
            << row.status << " " << row.error;
}

TEST(AiErrorText, ClaudeErrorsByTheFirstRuleThatHolds) {
    // A rule can hold through the status or through the type alone: 401 and "authentication_error"
    // give the same first line, and "Billing_Error" is recognised even with status 200. Unlike the
    // OpenAI text, the overloaded row shows no line for its code "x".
    const DescribeRow rows[] = {
        {529, "{}", "", "Claude API is temporarily overloaded. Retry shortly."},
        {400, R"({"message": "prompt is too long: 210000 tokens > 200000 maximum", "type": "invalid_request_error"})",
         "",
         "Claude reported that the AI request exceeded the model context length.\nClaude: prompt is too long: 210000 "
         "tokens > 200000 maximum\nType: invalid_request_error"},
        {200, R"({"type": "Billing_Error"})", "",
         "Claude billing issue. Check Anthropic Console billing and workspace spend limits.\nType: billing_error"},
        {401, "{}", "", "Claude API key is invalid or not accepted."},
        {400, R"({"type": "authentication_error"})", "", "Claude API key is invalid or not accepted.\nType: "
                                                         "authentication_error"},
        {402, "{}", "", "Claude billing issue. Check Anthropic Console billing and workspace spend limits."},
        {400, "{}", "payment required", "Claude billing issue. Check Anthropic Console billing and workspace spend "
                                        "limits."},
        {403, "{}", "", "Claude API key does not have permission to use this resource or model."},
        {404, "{}", "", "Claude model or endpoint not found."},
        {429, "{}", "", "Claude rate limit reached. Retry shortly or reduce request frequency."},
        {400, R"({"type": "overloaded_error", "code": "x"})", "",
         "Claude API is temporarily overloaded. Retry shortly.\nType: overloaded_error"},
        {500, "{}", "", "Claude request failed."},
        {500, "{}", "gateway", "gateway"},
    };
    for (const DescribeRow& row : rows)
        EXPECT_EQ(describeClaudeError(row.status, jsonObject(row.error), QString::fromUtf8(row.fallback)),
                  QString::fromUtf8(row.expected))
            << row.status << " " << row.error;
}

// The style matters only in the exact comparison; the mutation test reads just the reply and sets
// its own styles.
struct CleanupRow {
    const char* reply;
    const char* style;
    const char* expected;
};

// Model replies as they come: think blocks, labels, fenced JSON, drafts, reasoning prose.
const CleanupRow cleanupCorpus[] = {
    {"<think>I should look at the diff.</think>", "extended", ""},
    {"<think>hmm</think>\nFix the parser", "extended", "Fix the parser"},
    {"<THINK>one\ntwo\n</THINK>\n\nAdd a button", "extended", "Add a button"},
    {"Commit Message:\nFix crash on empty diff\n\n- Guard the reader\n- Test it\nNotes: I kept it short\nmore notes",
     "extended", "Fix crash on empty diff\n\n- Guard the reader\n- Test it"},
    {"Final Commit Message -\n\n\"Tidy the log\"", "extended", "Tidy the log"},
    {"```json\n{\"commit_message\": \"Add JSON replies\\n\\n- Parse them\"}\n```", "extended",
     "Add JSON replies\n\n- Parse them"},
    {"{\"title\": \"**Rework** `cache`\", \"body\": \"- Faster\\n\\n\\n- Smaller\"}", "extended",
     "Rework cache\n\n- Faster\n\n- Smaller"},
    {"{\"title\": \"Only a title\"}", "extended", "Only a title"},
    {"{\"body\": \"Just a body\"}", "extended", "{\"body\": \"Just a body\"}"},
    {"{\"commit_message\": 5, \"subject\": \"Subject wins\"}", "extended", "Subject wins"},
    {"Draft Header: `Add retry to fetch`\nDraft Body:\n* Retry three times\n* Skip step 2 here\n* Log each try\n"
     "* Keep the timeout\n\nDraft Footer: none",
     "extended", "Add retry to fetch\n\n- Retry three times\n- Log each try\n- Keep the timeout"},
    {"The user wants me to write a commit message. The changes focus on `improving` the loader in src/a.c.\n"
     "Key areas of change:\n1. Loader: handles missing files gracefully now\n2. Tests: short\n- Docs\n"
     "3. I need to mention this\n4. Return only the subject\n5. Cache: keeps parsed files in memory\n"
     "6. Fifth: never reached because four is the most",
     "extended",
     "Improve the loader\n\n- Handles missing files gracefully now\n- Tests: short\n- Docs\n- Keeps parsed files in "
     "memory"},
    {"The user wants me to summarise. The diff centers on handling of tabs.\n- a: bullet text long enough", "one_liner",
     "Handle of tabs"},
    {"I need to describe this diff. It fixes the tokenizer for unicode input.", "extended",
     "Fixes the tokenizer for unicode input"},
    {"I should think harder about it", "extended", ""},
    {"'Quoted subject'", "extended", "Quoted subject"},
    {"```\n\"Fenced and quoted\"\n```", "extended", "Fenced and quoted"},
    {"Subject   \n\n\n\nBody line   \n  - bullet  ", "extended", "Subject\n\nBody line\n- bullet"},
    {"Line one\nLine two\nLine three", "one_liner", "Line one"},
    {"\n\n   \r\n", "extended", ""},
    {"Title: Add login\r\n\r\nDetails: - form\r\n", "extended", "Add login\n\n- form"},
    // Mended: labels count only where they open a line, "reasoning" only as a label.
    {"Fix commit message parsing", "extended", "Fix commit message parsing"},
    {"Refactor reasoning engine\n\n- Split the planner", "extended", "Refactor reasoning engine\n\n- Split the planner"},
    {"Update changes: view and title: bar", "extended", "Update changes: view and title: bar"},
    {"## Commit Message: Add tags", "extended", "## Add tags"},
    {"Add tags\n\nReasoning: the user asked", "extended", ""},
    {"Add tags\n\n**Reasoning**: the user asked", "extended", ""},
    {"Add tags\nMy thinking process was", "extended", ""},
};

// In the longest reasoning reply, "focus on `improving` the loader in src/a.c" becomes the subject
// "Improve the loader". Items that talk about the task are dropped, and the list stops at four
// bullets, so the item numbered 6 is lost. "Loader:" is cut from its item because enough text
// follows, while "Tests: short" stays whole.
TEST(CommitMessageCleanup, CorpusOfModelReplies) {
    for (const CleanupRow& row : cleanupCorpus)
        EXPECT_EQ(cleanGeneratedCommitMessage(QString::fromUtf8(row.reply), QString::fromUtf8(row.style)),
                  QString::fromUtf8(row.expected))
            << row.reply;
}

TEST(CommitMessageCleanup, ShapingSteps) {
    // Quotes go only in pairs around a line. A line that is just one quote becomes empty, and a
    // quote on one side, as in b" or "c, stays.
    EXPECT_EQ(unquoteLines("\"a\"\n\"\nb\"\n\"c"), "a\n\nb\"\n\"c");
    // Wrappers are peeled off layer by layer: first the fence with its language word, then the
    // single quotes, then the double ones.
    EXPECT_EQ(stripWrappers("```text\n'\"nested\"'\n```"), "nested");
    EXPECT_EQ(stripWrappers("```"), "");
    EXPECT_EQ(cleanInlineText("`__Bold__ `code``"), "Bold code");
    EXPECT_EQ(normalizeMessageText("A\n```\n\n\nB\n```markdown"), "A\n\nB\n") << "folded, not trimmed";
    // The first line that is not blank counts, not the first line of the text.
    EXPECT_EQ(finalizeCommitMessage("\n  \nFirst\nSecond", "one-liner"), "First");

    const QString longSubject = "The changes focus on " + QString(100, 'x');
    // The subject is limited to 72 characters including the dots: 1 capital + 68 letters + 3 dots.
    EXPECT_EQ(reasoningSubject(longSubject), "X" + QString(68, 'x') + "...");
    const QStringList bullets = reasoningBullets("- " + QString(200, 'y') + "\n1) Area: more than eleven");
    ASSERT_EQ(bullets.size(), 2);
    // A bullet holds at most 110 characters after its "- ": 1 + 106 + 3. Both "-" and "1)" are
    // accepted as list marks.
    EXPECT_EQ(bullets.at(0), "- Y" + QString(106, 'y') + "...");
    EXPECT_EQ(bullets.at(1), "- More than eleven");
    // The boundary for dropping a label: "eleven char" has exactly 11 characters, so "Area:"
    // stays, while the 16 characters of "more than eleven" above let it go.
    EXPECT_EQ(reasoningBullets("1. Area: eleven char"), QStringList({"- Area: eleven char"}));
    EXPECT_EQ(reasoningBullets("- # Heading (12 lines) item"), QStringList({"- Heading item"}));
    EXPECT_TRUE(looksLikeReasoning("Let's craft the message"));
    EXPECT_FALSE(looksLikeReasoning("Add a reason field"));
    // Without a subject or bullets to rescue, the result is empty, so reasoning prose never passes
    // for a message here.
    EXPECT_EQ(salvageMessageFromReasoning("nothing useful", "extended"), "");
}

// Truncated and mutated corpus replies, and random reviews: no crash (the sanitizer build runs
// this too), one line for one-liners, and the renderer always says something for every finding.
TEST(CommitMessageCleanup, TruncatedAndMutatedRepliesAreSafe) {
    std::mt19937 random(28);
    for (const CleanupRow& row : cleanupCorpus) {
        const QByteArray reply(row.reply);
        // The bound is inclusive, so both the empty reply and the uncut one are tried.
        for (int cut = 0; cut <= reply.size(); ++cut) {
            const QString text = QString::fromUtf8(reply.left(cut));
            const QString message = cleanGeneratedCommitMessage(text, "one_liner");
            // Whatever the damage, a one-liner has no line break and no outer white space. For the
            // other styles a call that returns is enough.
            EXPECT_FALSE(message.contains('\n'));
            EXPECT_EQ(message, message.trimmed());
            cleanGeneratedCommitMessage(text, "medium");
        }
        for (int round = 0; round < 40; ++round) {
            // Up to four bytes change in each round, as a position can be drawn twice. The test
            // for an empty reply keeps the modulo from dividing by zero.
            QByteArray mutated = reply;
            for (int i = 0; i < 4 && !mutated.isEmpty(); ++i)
                mutated[int(random() % mutated.size())] = char(random() % 256);
            cleanGeneratedCommitMessage(QString::fromUtf8(mutated), "extended");
            // Called directly as well, so that the JSON reader meets the damaged text before any
            // cleaning step has changed it.
            extractJsonMessage(QString::fromUtf8(mutated));
        }
    }
}

// Writes each fragment as "kind:colour:text|". The kind is its enum number, so reordering
// ReviewFragment's kinds changes the expected strings of these tests although nothing looks
// different on screen.
QString fragmentsText(const ReviewRendering& rendering) {
    QString text;
    for (const ReviewFragment& fragment : rendering.fragments)
        text += QString::number(int(fragment.kind)) + ":" + fragment.colour + ":" + fragment.text + "|";
    return text;
}

TEST(ReviewFragments, BannerFindingsAndSuggestions) {
    // A glyph is one code point, which can take two UTF-16 units. The length of 1 is required
    // because no terminator follows the constant.
    const QString warning = QString::fromUcs4(&reviewWarningGlyph, 1);
    const QString check = QString::fromUcs4(&reviewCheckGlyph, 1);
    const QString cross = QString::fromUcs4(&reviewCrossGlyph, 1);
    const QString gear = QString::fromUcs4(&reviewGearGlyph, 1);
    // The banner ignores case, since "CRITICAL" is recognised. The clean status is repeated in the
    // text, while the other two get a fixed sentence.
    EXPECT_EQ(fragmentsText(renderReview(jsonObject(R"({"security_status": "CRITICAL"})"))),
              "0:#D9534F:" + warning + "|1:#D9534F:  Critical security issues found\n\n|");
    EXPECT_EQ(fragmentsText(renderReview(jsonObject(R"({"security_status": "Warning"})"))),
              "0:#FFD700:" + warning + "|1:#FFD700:  Security warnings detected\n\n|");
    EXPECT_EQ(fragmentsText(renderReview(jsonObject(R"({"security_status": "No issues detected"})"))),
              "0:#32CD32:" + check + "|1:#32CD32:  Security Risk: No issues detected\n\n|");

    // The six security entries cover the gaps a model leaves. A missing issue becomes "Unknown
    // Issue" and a missing severity "Unspecified". The bare 7 is handled like an empty object
    // rather than skipped, and an issue that is present but not text gives an empty title.
    const ReviewRendering findings = renderReview(jsonObject(
        R"({"security": [{"issue": "Key in code", "description": "AKIA123 leaked", "severity": "High"},
                         {"issue": "Weak hash", "severity": "Medium"},
                         {"description": "d", "severity": "Low"},
                         {"issue": "No severity"}, 7, {"issue": 5}],
            "optimization": [{"issue": "Loop"}, {"suggestion": "Cache it"}]})"));
    // Each finding gives three fragments: glyph, heading and body. High is red, Medium yellow, and
    // any other severity here gets the green check. Security findings come before the optimization
    // ones.
    EXPECT_EQ(fragmentsText(findings),
              "0:#D9534F:" + cross + "|2:#D9534F:  High: Key in code\n|4::AKIA123 leaked\n\n|" +
                  "0:#FFD700:" + warning + "|2:#FFD700:  Medium: Weak hash\n|4::No description provided.\n\n|" +
                  "0:#32CD32:" + check + "|2:#32CD32:  Low: Unknown Issue\n|4::d\n\n|" +
                  "0:#32CD32:" + check + "|2:#32CD32:  Unspecified: No severity\n|4::No description provided.\n\n|" +
                  "0:#32CD32:" + check + "|2:#32CD32:  Unspecified: Unknown Issue\n|4::No description provided.\n\n|" +
                  "0:#32CD32:" + check + "|2:#32CD32:  Unspecified: \n|4::No description provided.\n\n|" +
                  "0:#4682B4:" + gear + "|3:#4682B4:  Loop\n|4::No suggestion provided.\n\n|" + "0:#4682B4:" + gear +
                  "|3:#4682B4:  Unknown Issue\n|4::Cache it\n\n|");
    // One line is logged for each security entry, but suggestions are only counted: 2 + 6 + 2
    // makes 10 lines.
    EXPECT_EQ(findings.logLines,
              QStringList({"Found security\n", "Found security array with 6 issues\n", "Found security severity High\n",
                           "Found security severity Medium\n", "Found security severity Low\n",
                           "Found security severity Unspecified\n", "Found security severity Unspecified\n",
                           "Found security severity Unspecified\n", "Found code review\n",
                           "Found code review array with 2 optimization\n"}));
    EXPECT_FALSE(findings.logLines.join("").contains("AKIA123")) << "what a finding quotes stays out of the log";

    // A value that is not an array is shown as text with its angle brackets untouched. An object
    // has no text, yet it still yields one empty fragment.
    EXPECT_EQ(fragmentsText(renderReview(jsonObject(R"({"security": "<b>x</b>", "optimization": {"a": 1}})"))),
              "5::<b>x</b>|5::|");
    // An empty array gives the same as a missing key: no fragments, not even a heading.
    EXPECT_TRUE(renderReview(jsonObject(R"({"other": 1})")).fragments.isEmpty());
    EXPECT_TRUE(renderReview(jsonObject(R"({"security": [], "optimization": []})")).fragments.isEmpty());
}

TEST(ReviewFragments, SecurityStatusLabel) {
    // This label compares the status exactly, so "warning" in lower case is shown but gets no
    // colour, in contrast to the banner.
    const std::tuple<const char*, const char*, const char*> rows[] = {
        {"No issues detected", "Security Status: No issues detected", "color: green;"},
        {"Warning", "Security Status: Warning", "color: orange;"},
        {"Critical", "Security Status: Critical", "color: red;"},
        {"warning", "Security Status: warning", ""},
        {"", "Security Status: ", ""},
    };
    for (const auto& [status, text, style] : rows) {
        const SecurityStatusLabel label = securityStatusLabel(QString::fromUtf8(status));
        EXPECT_EQ(label.text, QString::fromUtf8(text));
        EXPECT_EQ(label.styleSheet, QString::fromUtf8(style));
        // setsStyle must be true exactly when there is a style text. The expression checks whether
        // the expected literal is non-empty.
        EXPECT_EQ(label.setsStyle, *style != '\0') << status;
    }
}

TEST(ReviewFragments, TruncatedAndMutatedReviewsAreSafe) {
    const QByteArray review =
        R"({"security_status": "Critical", "security": [{"issue": "a", "description": "b", "severity": "high"},
            "x", null, {"severity": {"n": 1}}], "optimization": [{"issue": ["i"], "suggestion": 3.5}, []]})";
    std::mt19937 random(111);
    // A cut document does not parse and reaches the renderer as an empty object; only the last
    // round passes the whole review.
    for (int cut = 0; cut <= review.size(); ++cut)
        renderReview(QJsonDocument::fromJson(review.left(cut)).object());
    for (int round = 0; round < 2000; ++round) {
        QByteArray mutated = review;
        // The replacements are mostly JSON's own signs, so some mutants still parse and arrive
        // with a changed structure. The literal has ten characters, so the index never reaches its
        // terminator.
        for (int i = 0; i < 3; ++i)
            mutated[int(random() % mutated.size())] = "{}[]\",: x0"[random() % 10];
        const ReviewRendering rendering = renderReview(QJsonDocument::fromJson(mutated).object());
        // The renderer may leave the colour empty only for these two kinds; a glyph or heading
        // without one fails.
        for (const ReviewFragment& fragment : rendering.fragments)
            EXPECT_TRUE(fragment.kind == ReviewFragment::Plain || fragment.kind == ReviewFragment::Paragraph ||
                        !fragment.colour.isEmpty());
    }
}

} // namespace
