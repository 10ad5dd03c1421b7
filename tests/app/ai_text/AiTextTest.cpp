/*
 * Checks the path from a raw model reply to a commit message, plus the parsing behind the privacy
 * audit. extractChatCompletionText() picks the text out of a chat reply and
 * cleanGeneratedCommitMessage() strips it down to the bare message; one test chains the two.
 * Tables fix the exact results, and random input then checks rules that must hold for any reply.
 * The audit test does the same for name-status listings and audit replies.
 */
#include "CommitMessageCleanup.h"
#include "CommitMessageText.h"
#include "PrivacyAuditRecords.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <random>

using namespace brantel::ai;

namespace {

struct StyleRow {
    const char* input;
    const char* style;
};

TEST(CommitMessageStyle, AliasesNormaliseBlindToCaseSpacesUnderscoresAndHyphens) {
    // The whole text has to match an alias once case, spaces, underscores and hyphens are ignored.
    // "one liner please" therefore falls to "extended", as do empty and unknown styles.
    const StyleRow rows[] = {
        {"one_liner", "one_liner"},  {"One Liner", "one_liner"},   {" ONE-LINE ", "one_liner"},
        {"Subject-Only", "one_liner"}, {"subject_only", "one_liner"}, {"oneline", "one_liner"},
        {"medium", "medium"},         {"Balanced", "medium"},       {"github", "medium"},
        {"Git-Hub", "medium"},        {"STANDARD", "medium"},       {"extended", "extended"},
        {"", "extended"},             {"   ", "extended"},          {"verbose", "extended"},
        {"one liner please", "extended"},
    };
    for (const StyleRow& row : rows)
        EXPECT_EQ(normalizeCommitMessageStyle(QString::fromUtf8(row.input)), QString::fromUtf8(row.style)) << row.input;
    // The limit is looked up from the raw alias, so callers need not normalise the style first.
    EXPECT_EQ(commitMessageMaxTokens("Subject-Only"), 256);
    EXPECT_EQ(commitMessageMaxTokens("github"), 1200);
    EXPECT_EQ(commitMessageMaxTokens(""), 1800);
}

// The name only labels a failure; the reply and the style are the input.
struct CleanRow {
    const char* name;
    const char* reply;
    const char* style;
    const char* message;
};

TEST(CommitMessageStyle, CleaningTurnsRepliesIntoBareMessages) {
    const CleanRow rows[] = {
        {"think block, bold label, backquoted subject",
         "<think>Let me look at the diff.\nIt fixes a bug.</think>\n**Commit Message:** `fix: handle empty diff`",
         "medium", "fix: handle empty diff"},
        {"same as a one-liner", "<THINK>x</THINK>**Commit Message:** `fix: handle empty diff`\n\nMore text",
         "one_liner", "fix: handle empty diff"},
        {"draft with two bullets and a footer",
         "**Draft Header:** `feat: add parser`\n**Draft Body:**\n* handle quotes\n- handle escapes\n\nDraft Footer: none",
         "medium", "feat: add parser\n\n- handle quotes\n- handle escapes"},
        {"draft as a one-liner",
         "**Draft Header:** `feat: add parser`\n**Draft Body:**\n* handle quotes\n- handle escapes\n\nDraft Footer: none",
         "one_liner", "feat: add parser"},
        {"draft body ended by a final line", "Draft Header: fix: x\nDraft Body:\n- **a**\nFinal Commit:\n- b",
         "extended", "fix: x\n\n- a"},
        {"draft without body", "Some words\nDraft Header: `chore: bump`\nrest", "extended", "chore: bump"},
        {"draft with an empty header falls back to the text", "Draft Header: ``\nFix it", "extended",
         "Draft Header: ``\nFix it"},
        {"reasoning prose gives the subject it names", "The user wants me to write a commit message.\nfix: x", "medium",
         "Fix: x"},
        {"reasoning word", "Thinking Process: look at it", "medium", ""},
        {"reasoning phrase inside", "fix: x\n\nI need to mention the tests", "extended", "Fix: x"},
        {"label words inside the subject stay", "Fix commit message parsing", "extended", "Fix commit message parsing"},
        {"reasoning as a word stays", "Refactor reasoning engine", "extended", "Refactor reasoning engine"},
        {"a word that only contains a phrase is no prose", "fix: We needed to rename", "extended",
         "fix: We needed to rename"},
        {"only think", "<think>all of it</think>", "medium", ""},
        {"empty", "   \n ", "medium", ""},
        {"fenced block", "```text\nfix: tidy\n\n- one\n```", "medium", "fix: tidy\n\n- one"},
        {"runs of empty lines become one", "Subject\r\n\r\n\r\n  Body line  \r\n", "medium", "Subject\n\nBody line"},
        {"one-liner keeps the first line", "\n\nSubject\nBody", "one_liner", "Subject"},
        {"title label", "Title: Fix typo", "extended", "Fix typo"},
        {"backquotes around everything", "`fix: x`", "extended", "fix: x"},
        {"emphasis inside the text stays", "__init__: **x**", "extended", "__init__: **x**"},
        {"a lone fence mark", "```", "extended", ""},
    };
    for (const CleanRow& row : rows)
        EXPECT_EQ(cleanGeneratedCommitMessage(QString::fromUtf8(row.reply), QString::fromUtf8(row.style)),
                  QString::fromUtf8(row.message))
            << row.name;
}

struct ChatRow {
    const char* name;
    const char* body;
    const char* text;
};

TEST(CommitMessageStyle, ChatCompletionTextPrefersContentThenTextThenReasoning) {
    // Blank or non-text content counts as missing and lets "text" step in. Reasoning is used only
    // after no choice offers either: "b" from the second choice wins over the reasoning "a" before
    // it. Content keeps its outer white space, reasoning is trimmed.
    const ChatRow rows[] = {
        {"no choices", R"({"id":1})", ""},
        {"choices not an array", R"({"choices":{"message":{"content":"x"}}})", ""},
        {"content", R"({"choices":[{"message":{"content":"hi"}}]})", "hi"},
        {"content kept untrimmed", R"({"choices":[{"message":{"content":" hi\n"}}]})", " hi\n"},
        {"blank content, text", R"({"choices":[{"message":{"content":"  "},"text":"t"}]})", "t"},
        {"content not a text", R"({"choices":[{"message":{"content":5},"text":"x"}]})", "x"},
        {"reasoning only, trimmed", R"({"choices":[{"message":{"content":"","reasoning_content":" r "}}]})", "r"},
        {"non-objects skipped, later content wins over earlier reasoning",
         R"({"choices":[1,"s",{"message":{"reasoning_content":"a"}},{"message":{"content":"b"}}]})", "b"},
        {"first reasoning kept", R"({"choices":[{"message":{"reasoning_content":"a"}},{"message":{"reasoning_content":"b"}}]})",
         "a"},
        {"empty array", R"({"choices":[]})", ""},
    };
    for (const ChatRow& row : rows)
        EXPECT_EQ(extractChatCompletionText(QJsonDocument::fromJson(row.body).object()), QString::fromUtf8(row.text))
            << row.name;
}

TEST(CommitMessageStyle, ReasoningOnlyChatReplyIsRejectedAfterCleaning) {
    const QJsonObject reply = QJsonDocument::fromJson(
                                  R"({"choices":[{"message":{"content":"","reasoning_content":"I need to sum it up"}}]})")
                                  .object();
    EXPECT_EQ(extractChatCompletionText(reply), "I need to sum it up");
    // The extractor passes reasoning on as the last resort, and the cleaning rejects it, so the
    // user's message field would get no prose from such a reply.
    EXPECT_EQ(cleanGeneratedCommitMessage(extractChatCompletionText(reply), "medium"), "");
}

// Replies assembled at random from the pieces the pipeline looks for, and random bytes: no
// crash (the sanitizer build runs this too), and what comes out is shaped as promised.
TEST(CommitMessageStyle, RandomRepliesNeverBreakTheCleaning) {
    // Fragments of labels, marks and line ends, so that random sequences often come close to what
    // the cleaning looks for.
    const char* const pieces[] = {"Draft", " ", "Header", "Body", "Footer:", ":", "*", "**", "__", "`", "```", "\n",
                                  "\r", "\r\n", "-", "<think>", "</think>", "Commit Message", "Title:", "fix",
                                  "I need to", "\t", "é", "\xF0\x9F\x98\x80", "{", "\"choices\"", "[", "]", "}"};
    // The standard fixes the generator's numbers but not how the distributions use them, so
    // replies can differ between standard libraries.
    std::mt19937 random(26);
    std::uniform_int_distribution<int> count(0, 40);
    // Both bounds of the distribution are inclusive, hence the size minus one.
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> byte(1, 255);
    for (int round = 0; round < 3000; ++round) {
        QByteArray reply;
        const int n = count(random);
        for (int i = 0; i < n; ++i)
            reply += round % 3 == 0 ? QByteArray(1, char(byte(random))) : QByteArray(pieces[pick(random)]);
        const QString text = QString::fromUtf8(reply);
        for (const char* style : {"one_liner", "medium", "extended"}) {
            const QString message = cleanGeneratedCommitMessage(text, QString::fromLatin1(style));
            EXPECT_EQ(message, message.trimmed());
            if (QLatin1String(style) == QLatin1String("one_liner")) {
                // The reply is printed in hex because it may hold bytes that cannot be shown.
                EXPECT_FALSE(message.contains(QLatin1Char('\n'))) << reply.toHex().constData();
            }
        }
        extractChatCompletionText(QJsonDocument::fromJson(reply).object());
    }
}

TEST(PrivacyAuditRecords, NameStatusListsAndRandomRepliesAreReadSafely) {
    static const char raw[] = "M\0a.txt\0R100\0old.txt\0new.txt\0A\0a.txt\0\0C75\0x\0y\0D\0";
    // The length is passed because the data holds zero bytes; minus one leaves out the terminator
    // the literal adds.
    const QByteArray listing(raw, sizeof raw - 1); // the last status announces a path past the end
    // "R100" and "C75" are followed by two paths, of which the new one is kept. The second a.txt
    // is dropped as a duplicate, the empty field is skipped, and the final "D" without a path adds
    // nothing.
    EXPECT_EQ(parseNameStatusPaths(listing), QStringList({"a.txt", "new.txt", "y"}));
    // Both parts are trimmed and the path is cleaned, so "dir//x/../y.txt" and "dir/y.txt" lead to
    // the same key.
    EXPECT_EQ(privacyFindingKey(" abc ", " dir//x/../y.txt "), QString("abc") + QChar(0x1F) + "dir/y.txt");

    const char* const pieces[] = {"{", "}", "\"score\"", ":", "7", "7.5", "\"security\"", "[", "]", ",", "\"x\"",
                                  "null", "\0", "\xff", " ", "\"risk_level\"", "R100", "M", "1e99"};
    std::mt19937 random(140);
    for (int round = 0; round < 4000; ++round) {
        QByteArray bytes;
        const int n = int(random() % 30);
        for (int i = 0; i < n; ++i)
            bytes += QByteArray(pieces[random() % std::size(pieces)]);
        PrivacyAuditFinding finding;
        applyAuditReply(finding, QString::fromUtf8(bytes));
        // A note is present exactly when the reply could not be parsed, so neither state may
        // appear without the other.
        EXPECT_TRUE(finding.riskLevel == "Unparsed" ? !finding.parseNote.isEmpty() : finding.parseNote.isEmpty());
        // The listing parser separates fields at zero bytes, so the spaces are turned into them
        // before the same bytes are used as a listing.
        bytes.replace(' ', '\0');
        for (const QString& path : parseNameStatusPaths(bytes))
            EXPECT_FALSE(path.isEmpty());
    }
}

} // namespace
