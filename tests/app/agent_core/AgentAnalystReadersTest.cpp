// What the analyst makes of git's output and of a model's reply, read from outputs recorded from
// git 2.39 and llama-server: the status, diff, ls-remote, log and rev-list readers, the integrity
// review, the local-evidence answer, the reply reader and the workflow texts. The damaged
// rounds run in the sanitizer build with the rest of the agent core's tests.
#include "AgentCoreFixture.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include "AgentGitReaders.h"
#include "AgentIntegrityReview.h"
#include "AgentOpenAIReply.h"
#include "AgentProvider.h"
#include "AgentToolResults.h"
#include "AgentWorkflow.h"
#include "SeededDamage.h"

using namespace Agentic;
using brantel::test::damaged;

namespace {

// `git status --porcelain=v1 -b` of a work tree in a merge: "AM", "UU", " D", " M", a staged
// rename, a quoted name with a space and quotes, an untracked folder and "é.txt".
const QByteArray recordedStatus = "## main...origin/main [ahead 1]\n"
                                  "AM added.txt\n"
                                  "UU conflict.txt\n"
                                  " D gone.txt\n"
                                  " M keep.txt\n"
                                  "R  old.txt -> new.txt\n"
                                  "?? \"a \\\"q\\\" b.txt\"\n"
                                  "?? untr/\n"
                                  "?? \"\\303\\251.txt\"\n";

// Each line is a hash, a tab and the full ref name. One branch name contains a slash, which the
// reader has to keep.
const QByteArray recordedHeads = "04020d232c0f632496f6e0620a0fda70b612ab75\trefs/heads/feature/x\n"
                                 "04020d232c0f632496f6e0620a0fda70b612ab75\trefs/heads/main\n";

// Fields are split by 0x1f and each record ends with 0x1e. The literals are broken after `\x1f`
// because a hex escape takes in every hex digit that follows, such as the A of "Ann" or the 2 of
// the date. The second subject holds a 0x1f of its own.
const QByteArray recordedLog = "56716a4252c05c804045d3ae773e1c42937d9ea6\x1f" "Ann Lee\x1f" "2026-01-02T03:04:05+01:00\x1f"
                               "main change\x1e\n"
                               "04020d232c0f632496f6e0620a0fda70b612ab75\x1f" "Ann Lee\x1f" "2026-01-02T03:04:05+01:00\x1f"
                               "side \x1f sep\x1e";

// A /v1/responses reply of llama-server: a reasoning item first, then the message.
const QByteArray recordedReply =
    R"({"completed_at":1767225600,"created_at":1767225600,"id":"resp_2b1d7c0e","model":"tiny","object":"response",)"
    R"("output":[{"id":"rs_1","summary":[],"type":"reasoning","content":[{"text":"think","type":"reasoning_text"}]},)"
    R"({"content":[{"annotations":[],"logprobs":[],"text":"### Direct Answer\nAll clear.","type":"output_text"}],)"
    R"("id":"msg_1","role":"assistant","status":"completed","type":"message"}],"status":"completed",)"
    R"("usage":{"input_tokens":812,"output_tokens":9,"total_tokens":821}})";

// toArray() gives an empty array for a missing key or another type, so an absent list and an empty
// one compare equal here. Tests that care about presence look at keys() instead.
QStringList texts(const QJsonValue& value) {
    return jsonStringList(value.toArray());
}

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The first column of a code is the index, the second the work tree, so "MD" is both staged and
// deleted. Conflict codes go to the conflicts list alone, even "DD" and "AA", whose letters would
// otherwise mean deleted or added. " A" and " R" belong to no list.
TEST(AgentGitReaders, StatusCodesFallIntoTheirLists) {
    struct Case {
        const char* code;
        const char* lists; // s staged, a added, m modified, d deleted, u untracked, c conflicts
    };
    const Case cases[] = {{" M", "m"},  {" T", "m"},  {" D", "d"},  {" A", ""},   {" R", ""},   {"M ", "s"},
                          {"T ", "s"},  {"R ", "s"},  {"C ", "s"},  {"MM", "sm"}, {"RT", "sm"}, {"MD", "sd"},
                          {"A ", "sa"}, {"AM", "sam"}, {"AD", "sad"}, {"D ", "sd"}, {"DD", "c"},  {"AU", "c"},
                          {"UD", "c"},  {"UA", "c"},  {"DU", "c"},  {"AA", "c"},  {"UU", "c"},  {"??", "u"}};
    const std::pair<char, const char*> lists[] = {{'s', "staged"},    {'a', "added"},     {'m', "modified"},
                                                  {'d', "deleted"},   {'u', "untracked"}, {'c', "conflicts"}};
    for (const Case& c : cases) {
        const QJsonObject snapshot = readStatusSnapshot(QString::fromLatin1(c.code) + " p.txt\n", true);
        int listed = 0;
        for (const auto& [letter, key] : lists) {
            // Each list is checked for every code, so a path that turns up in a list it doesn't
            // belong to fails as well as one that is absent.
            const bool expected = std::string(c.lists).find(letter) != std::string::npos;
            EXPECT_EQ(texts(snapshot[key]), expected ? QStringList{"p.txt"} : QStringList()) << c.code << " " << key;
            listed += expected;
        }
        // An added path stands in both the staged and the added list but counts once for the two.
        // "AM" is in three lists, staged, added and modified, and so counts 2.
        EXPECT_EQ(snapshot["changed_path_count"].toInt(), listed - (std::string(c.lists).find('a') != std::string::npos))
            << c.code;
        EXPECT_EQ(snapshot["clean_worktree"].toBool(), listed == 0) << c.code;
    }
}

TEST(AgentGitReaders, AStatusListingOfAMergeInProgress) {
    // The rename is listed under its new name only. The conflicted path appears in neither the
    // staged nor the modified list, although both of its columns are filled.
    const QJsonObject snapshot = readStatusSnapshot(QString::fromUtf8(recordedStatus), true);
    EXPECT_EQ(texts(snapshot["staged"]), (QStringList{"added.txt", "new.txt"}));
    EXPECT_EQ(texts(snapshot["added"]), QStringList{"added.txt"});
    EXPECT_EQ(texts(snapshot["modified"]), (QStringList{"added.txt", "keep.txt"}));
    EXPECT_EQ(texts(snapshot["deleted"]), QStringList{"gone.txt"});
    // Git's quoting is undone: the escaped quotes become plain ones, and the octal bytes 303 251
    // are joined and decoded as UTF-8 to "é". A folder keeps its trailing slash.
    EXPECT_EQ(texts(snapshot["untracked"]), (QStringList{"a \"q\" b.txt", "untr/", utf8("é.txt")}));
    EXPECT_EQ(texts(snapshot["conflicts"]), QStringList{"conflict.txt"});
    // Staged, modified, deleted, untracked and conflicts, in that order, make 9. The added list is
    // left out because its path is already counted as staged.
    EXPECT_EQ(snapshot["changed_path_count"].toInt(), 2 + 2 + 1 + 3 + 1);
    EXPECT_FALSE(snapshot["clean_worktree"].toBool());

    // The line "x" is too short to hold a code and a path, and the blank line and the branch
    // header name no path, so all three add nothing.
    const QJsonObject repeated = readStatusSnapshot(" M a\n M a\n?? a\nx\n\n## HEAD (no branch)\n", true);
    EXPECT_EQ(texts(repeated["modified"]), QStringList{"a"}) << "later duplicates are dropped";
    EXPECT_EQ(repeated["changed_path_count"].toInt(), 2) << "a path in two lists counts twice";
    // The second argument tells whether the git command succeeded. The same header with no changed
    // paths is clean when it is true and not clean when it is false.
    const QJsonObject header = readStatusSnapshot("## No commits yet on main\n", false);
    EXPECT_EQ(header["changed_path_count"].toInt(), 0);
    EXPECT_FALSE(header["clean_worktree"].toBool()) << "a failed status is never clean";
    EXPECT_TRUE(readStatusSnapshot("## No commits yet on main\n", true)["clean_worktree"].toBool());
}

TEST(AgentGitReaders, TheLiveDiffIsCutWhereItsLimitsFall) {
    // A diff made only of white space counts as no diff, so the source is "none" and no section
    // heading is written.
    const QJsonObject none = readLiveDiff("", " \n", "", "");
    EXPECT_FALSE(none["has_diff"].toBool());
    EXPECT_EQ(none["source"].toString(), "none");
    EXPECT_EQ(none["character_count"].toInt(), 0);
    EXPECT_EQ(none["diff_excerpt"].toString(), "");

    // The combined excerpt and stat trim each part and put a heading before it, while the separate
    // staged excerpt keeps git's text as it came.
    const QJsonObject staged = readLiveDiff("", "diff S\n", "", " 1 file\n");
    EXPECT_EQ(staged["source"].toString(), "staged");
    EXPECT_EQ(staged["diff_excerpt"].toString(), "Staged diff:\ndiff S");
    EXPECT_EQ(staged["stat"].toString(), "Staged:\n1 file");
    EXPECT_EQ(staged["staged_diff_excerpt"].toString(), "diff S\n") << "untrimmed";

    // Unstaged comes first in both the diff and the stat, with a blank line between the sections.
    const QJsonObject both = readLiveDiff(" diff U\n", "diff S", "u stat", "s stat");
    EXPECT_EQ(both["source"].toString(), "working_tree_and_staged");
    EXPECT_EQ(both["diff_excerpt"].toString(), "Unstaged diff:\ndiff U\n\nStaged diff:\ndiff S");
    EXPECT_EQ(both["stat"].toString(), "Unstaged:\nu stat\n\nStaged:\ns stat");
    EXPECT_EQ(both["character_count"].toInt(), both["diff_excerpt"].toString().size());

    // "Unstaged diff:\n" is 15 characters: a body of 11986 makes 12001.
    const QString body = QString(11985, QLatin1Char('x')) + QChar(0xe9);
    // Three limits apply separately: 12000 for the combined excerpt, 6000 for a single one and
    // 4000 for the stat. The count is taken before the cut, hence 12001. The closing é is one
    // character but two bytes in UTF-8, so a limit measured in bytes would give other numbers.
    const QJsonObject cut = readLiveDiff(body, "", QString(5000, 's'), "");
    EXPECT_EQ(cut["character_count"].toInt(), 12001);
    EXPECT_TRUE(cut["truncated"].toBool());
    EXPECT_EQ(cut["diff_excerpt"].toString(), QString("Unstaged diff:\n" + body).left(12000));
    EXPECT_EQ(cut["unstaged_diff_excerpt"].toString(), body.left(6000));
    EXPECT_EQ(cut["stat"].toString().size(), 4000);
    // One character less makes 15 + 11985 = 12000, exactly the limit, which is not yet a cut.
    EXPECT_FALSE(readLiveDiff(body.left(11985), "", "", "")["truncated"].toBool());
}

TEST(AgentGitReaders, HeadsCommitsAndCounts) {
    // The refs/heads/ prefix is removed and the rest of the name kept whole. A space separates as
    // well as a tab, and "lonely" is skipped for want of a ref.
    const QJsonObject heads = readRemoteHeads(QString::fromUtf8(recordedHeads) + "abc refs/heads/main\nlonely\n\n");
    EXPECT_EQ(heads.keys(), (QStringList{"feature/x", "main"}));
    EXPECT_EQ(heads["main"].toString(), "abc") << "a later line of the same name wins";
    EXPECT_EQ(heads["feature/x"].toString(), "04020d232c0f632496f6e0620a0fda70b612ab75");

    // The added third record has only two fields and is dropped, so two commits remain.
    const QJsonArray commits = readRecentCommits(QString::fromUtf8(recordedLog) + "\nshort\x1f only");
    ASSERT_EQ(commits.size(), 2);
    EXPECT_EQ(commits[0]["sha"].toString(), "56716a4252c05c804045d3ae773e1c42937d9ea6");
    EXPECT_EQ(commits[0]["sha_short"].toString(), "56716a42");
    EXPECT_EQ(commits[0]["author"].toString(), "Ann Lee");
    EXPECT_EQ(commits[0]["timestamp"].toString(), "2026-01-02T03:04:05+01:00");
    EXPECT_EQ(commits[1]["sha"].toString(), "04020d232c0f632496f6e0620a0fda70b612ab75") << "the line feed is trimmed";
    // Only the first three separators split a record. Whatever follows is the subject, including a
    // separator inside it.
    EXPECT_EQ(commits[1]["message_subject"].toString(), QString("side ") + QChar(0x1f) + " sep");

    EXPECT_EQ(readRemoteNames(" origin\n\tbackup  \n"), (QStringList{"origin", "backup"}));
    struct Count {
        const char* text;
        int ahead;
        int behind;
    };
    // The left number is ahead, the right one behind. A single number is not a pair and gives 0
    // for both. With two fields each is read on its own: "x" becomes 0 beside a valid 4, and
    // 99999999999, too large for an int, becomes 0 beside a valid 1.
    for (const Count& c : {Count{"2\t3\n", 2, 3}, Count{"7", 0, 0}, Count{"x 4", 0, 4}, Count{"", 0, 0},
                           Count{"99999999999 1", 0, 1}}) {
        const AheadBehind counts = readAheadBehind(c.text);
        EXPECT_EQ(counts.ahead, c.ahead) << c.text;
        EXPECT_EQ(counts.behind, c.behind) << c.text;
    }
}

TEST(AgentToolResults, LabelsSummariesAndGitRecords) {
    EXPECT_EQ(syncLabelText(0, 0), "Current");
    EXPECT_EQ(syncLabelText(3, 0), "Ahead by 3");
    EXPECT_EQ(syncLabelText(3, 2), "Diverged (3 ahead / 2 behind)");
    // A negative count is treated as none, so the label speaks of the other side only and not of
    // divergence.
    EXPECT_EQ(syncLabelText(-1, 4), "Behind by 4");

    // The summary is compact JSON cut to 1200 characters, so a long one is no longer parseable.
    // QJsonObject keeps its keys sorted, which puts "a" before "text", and é is written as itself
    // and not as an escape.
    const QJsonObject big{{"text", QString(2000, 'x')}, {"a", utf8("é")}};
    EXPECT_EQ(toolSummaryText(big).size(), 1200);
    EXPECT_TRUE(toolSummaryText(big).startsWith(utf8("{\"a\":\"é\",\"text\":\"xxx")));

    // The record leaves out the standard output, as the key list below shows, and trims the
    // standard error and the error text. The exit code is never set here, so -1 is its initial
    // value.
    GitToolResult run;
    run.stdout_text = "out";
    run.stderr_text = " warn\n";
    run.error = " e ";
    run.git_args = {"-C", "/r", "status"};
    const QJsonObject json = run.toJson();
    EXPECT_EQ(json.keys(), (QStringList{"duration_ms", "error", "exit_code", "git_args", "ok", "stderr", "timed_out"}));
    EXPECT_EQ(json["stderr"].toString(), "warn");
    EXPECT_EQ(json["error"].toString(), "e");
    EXPECT_EQ(json["exit_code"].toInt(), -1);
}

// Builds the evidence in the shape that the review and the local provider read: tool name to
// result object. A name given twice would keep the last result, since insert replaces.
QJsonObject results(std::initializer_list<std::pair<const char*, QJsonObject>> tools) {
    QJsonObject object;
    for (const auto& [name, result] : tools)
        object.insert(QLatin1String(name), result);
    return object;
}

// Joins severity, title and detail into one line per finding, so a single comparison covers the
// texts and their order.
QStringList findingLines(const QJsonObject& review) {
    QStringList lines;
    for (const QJsonValue& finding : review["findings"].toArray())
        lines.append(finding["severity"].toString() + "|" + finding["title"].toString() + "|" +
                     finding["detail"].toString());
    return lines;
}

TEST(AgentIntegrityReview, RulesApplyInTheirOrder) {
    // Without evidence the counts read as 0 and the missing clean_worktree as false. The tree
    // therefore "needs review" with zeros in its detail, while no rule adds a recommendation and
    // the healthy text stands alone.
    const QJsonObject empty = executeRepositoryIntegrityReview({});
    EXPECT_EQ(empty.keys(), (QStringList{"findings", "recommendations", "summary", "warnings"}));
    EXPECT_EQ(texts(empty["warnings"]), QStringList());
    EXPECT_EQ(texts(empty["recommendations"]),
              QStringList{"Repository evidence looks healthy. Continue normal work or monitor as needed."});
    EXPECT_EQ(findingLines(empty), QStringList{"warning|Working tree needs review|0 modified, 0 untracked, 0 conflict(s)."});
    EXPECT_EQ(empty["summary"].toString(), "Sync state unknown; working tree needs review");

    // Each condition is set at once to fix the order. A repository both ahead and behind gets
    // three findings, not just the divergence. The truncated diff adds a warning but no
    // recommendation, and untracked files add a recommendation but no warning. The %1 in the
    // remote error must come through as text.
    const QJsonObject busy = executeRepositoryIntegrityReview(results(
        {{"repository.get_summary", {{"ahead", 2}, {"behind", 3}, {"sync_label", "Diverged (2 ahead / 3 behind)"}}},
         {"repository.get_status_snapshot",
          {{"conflict_count", 1}, {"untracked_count", 4}, {"modified_count", 5}, {"clean_worktree", false}}},
         {"repository.get_remote_heads", {{"remote_error", "  fatal: unable to access %1  "}}},
         {"repository.get_live_diff", {{"truncated", true}}}}));
    EXPECT_EQ(texts(busy["warnings"]), (QStringList{"Remote head evidence is unavailable: fatal: unable to access %1",
                                                    "1 conflict file(s) detected in the working tree.",
                                                    "The live diff evidence was truncated for prompt safety."}));
    EXPECT_EQ(texts(busy["recommendations"]),
              (QStringList{"Verify remote connectivity and credentials before relying on remote comparisons.",
                           "Resolve conflicts before synchronization or further review.",
                           "Review untracked files before assuming the repository is ready to publish.",
                           "Push local commits when branch policy allows.",
                           "Fetch or pull upstream changes after reviewing branch policy."}));
    EXPECT_EQ(findingLines(busy), (QStringList{"info|Repository has unpublished commits|Branch is ahead by 2 commit(s).",
                                               "warning|Repository is behind remote|Branch is behind by 3 commit(s).",
                                               "danger|Local and remote histories diverged|The branch is both ahead and behind.",
                                               "warning|Working tree needs review|5 modified, 4 untracked, 1 conflict(s)."}));
    EXPECT_EQ(busy["summary"].toString(), "Diverged (2 ahead / 3 behind); working tree needs review");

    // The "9" is a string, and toInt() on a JSON string gives 0, so no finding about unpublished
    // commits appears.
    const QJsonObject clean = executeRepositoryIntegrityReview(
        results({{"repository.get_summary", {{"sync_label", "Current"}, {"ahead", "9"}}},
                 {"repository.get_status_snapshot", {{"clean_worktree", true}}},
                 {"repository.get_remote_heads", {{"remote_error", "  "}}}}));
    EXPECT_EQ(findingLines(clean),
              QStringList{"success|Working tree is clean|No changed paths were detected by the read-only status snapshot."});
    EXPECT_EQ(clean["summary"].toString(), "Current; working tree clean");
    EXPECT_EQ(texts(clean["warnings"]), QStringList()) << "blanks are no remote error; a text is no count";
}

TEST(LocalEvidenceAgentProvider, TheAnswerIsWrittenFromTheEvidence) {
    // The evidence is handed over at construction, and respond() is called with an empty request.
    // With nothing collected each value falls back to its default, and the answer still counts as
    // ok.
    LocalEvidenceAgentProvider empty{QJsonObject()};
    const AgentProviderResult fallback = empty.respond({});
    EXPECT_TRUE(fallback.ok);
    EXPECT_EQ(fallback.provider_id, "local_evidence");
    EXPECT_EQ(fallback.model, "local-evidence-v1");
    EXPECT_EQ(fallback.output_text,
              "# Repository Analysis\n\n## Direct Answer\nRepository on `unknown` is `Unknown`; the working tree is not "
              "clean.\n\n## Evidence Checked\n- Repository summary: local Git evidence\n- Working tree status: `0` "
              "changed path(s)\n- Remote heads: checked\n- Recent commits: `0` item(s)\n\n## Risks / Uncertainties\n- No "
              "high-risk warning was detected from the available local evidence.\n\n## Recommended Next Actions\n- "
              "Continue normal work or ask a narrower repository question.\n\n## Note\nThis answer was generated locally "
              "from Corvane evidence because no external model response was used.");
    EXPECT_EQ(fallback.output_text.split('\n').size(), 19);

    // The empty name is a present string and is kept, so the direct answer begins with a blank.
    // The %1 in the branch must survive the filling of the template.
    LocalEvidenceAgentProvider filled{results(
        {{"repository.get_summary", {{"name", ""}, {"branch", "fix/%1"}, {"sync_label", "Ahead by 1"}}},
         {"repository.get_status_snapshot", {{"clean_worktree", true}, {"changed_path_count", 12}}},
         {"repository.get_remote_heads", {{"remote_error", "x"}}},
         {"repository.list_recent_commits", {{"count", 10}}},
         {"workflow.execute_repository_integrity_review", {{"warnings", QJsonArray{"w1", 7, "w2"}}}}})};
    const QStringList lines = filled.respond({}).output_text.split('\n');
    EXPECT_EQ(lines[3], " on `fix/%1` is `Ahead by 1`; the working tree is clean.");
    EXPECT_EQ(lines[7], "- Working tree status: `12` changed path(s)");
    EXPECT_EQ(lines[8], "- Remote heads: limited");
    EXPECT_EQ(lines[9], "- Recent commits: `10` item(s)");
    EXPECT_EQ(lines.mid(12, 3), (QStringList{"- w1", "- ", "- w2"}));
    EXPECT_EQ(lines[17], "- Continue normal work or ask a narrower repository question.");

    // Unlike an empty name, a name that is not a string falls back to "Repository", just as a
    // missing one does.
    LocalEvidenceAgentProvider numeric{results({{"repository.get_summary", {{"name", 5}}}})};
    EXPECT_TRUE(numeric.respond({}).output_text.contains("\nRepository on `unknown`"));
}

// The reader fills a result passed in by the caller; this wrapper returns it for use in one
// expression. The default arguments describe a transfer that went through, with no network error
// text.
AgentProviderResult replyOf(const QByteArray& body, int status, bool failed = false, const QString& network = {}) {
    AgentProviderResult result;
    readOpenAIReply(result, body, status, failed, network);
    return result;
}

TEST(OpenAIReply, WhatAReplyMeans) {
    // The reasoning item comes first and has a text of its own, "think", which must not reach the
    // answer.
    const AgentProviderResult recorded = replyOf(recordedReply, 200);
    EXPECT_TRUE(recorded.ok);
    EXPECT_EQ(recorded.output_text, "### Direct Answer\nAll clear.");
    EXPECT_EQ(recorded.response_id, "resp_2b1d7c0e");
    EXPECT_EQ(recorded.raw["status"].toString(), "completed");

    // The blank top-level output_text doesn't count, so the output list is read. Only message
    // items contribute, and from them the "output_text" and "text" parts whose text is a non-blank
    // string. Each is trimmed and they are joined by a blank line. The stray string and the
    // content that isn't a list are passed over.
    const QByteArray mixed = R"({"id":"r2","output_text":"  ","output":[
        {"type":"reasoning","content":[{"type":"output_text","text":"hidden"}]},
        {"type":"message","content":[{"type":"output_text","text":" one "},{"type":"refusal","text":"no"},
                                     {"type":"text","text":"two"},{"type":"output_text","text":"  "},
                                     {"type":"output_text","text":5}]},
        "stray", {"type":"message","content":"not a list"}]})";
    EXPECT_EQ(replyOf(mixed, 200).output_text, "one\n\ntwo");
    EXPECT_EQ(extractResponseText(QJsonDocument::fromJson(R"({"output_text":" top ","output":[]})").object()), "top");

    struct Failure {
        QByteArray body;
        int status;
        bool failed;
        const char* error;
    };
    // After a failed transfer the message in the JSON error body is used, trimmed; without one the
    // status and the network text are shown. After a successful transfer an empty body is a JSON
    // error, while "[]" parses but holds no assistant text.
    const Failure failures[] = {
        {R"({"error":{"message":" Invalid API Key ","type":"authentication_error"}})", 401, true, "Invalid API Key"},
        {"<html><body>Internal Server Error</body></html>", 500, true,
         "OpenAI request failed (500): Error transferring - server replied: Internal Server Error"},
        {"", 0, true, "OpenAI request failed (0): Operation canceled"},
        {"", 200, false, "OpenAI returned invalid JSON: illegal value"},
        {"[]", 200, false, "OpenAI returned no assistant text."},
        {R"({"id":"r3","output":[]})", 200, false, "OpenAI returned no assistant text."},
    };
    for (const Failure& f : failures) {
        // The 401 case also gets "Operation canceled" as its network text. Its expected error
        // shows that the service's own message goes first.
        const QString network = f.status == 500 ? "Error transferring - server replied: Internal Server Error"
                                                : QStringLiteral("Operation canceled");
        const AgentProviderResult result = replyOf(f.body, f.status, f.failed, network);
        EXPECT_FALSE(result.ok) << f.body.constData();
        EXPECT_EQ(result.error, f.error) << f.body.constData();
        EXPECT_EQ(result.output_text, "") << f.body.constData();
    }
    // The response id is filled in even when the reply holds no text and the result is an error.
    EXPECT_EQ(replyOf(R"({"id":"r3","output":[]})", 200).response_id, "r3");
}

TEST(AgentWorkflow, BlocksAndTheAnalystsPathReading) {
    // Each of these two blocks starts with a blank line of its own, so it can follow other text
    // without a separator.
    EXPECT_TRUE(unstageWorkflowRequirements().startsWith("\n\nUnstage-added-files workflow requirements:\n"));
    EXPECT_TRUE(pushWorkflowRequirements().startsWith("\n\nPush workflow requirements:\n"));
    EXPECT_TRUE(stageWorkflowRequirements().endsWith("- Do not propose committing, deleting, resetting, or modifying tracked files."));
    // The second argument selects the staging policy: false limits the commit to tracked changes,
    // true says that the user asked for new files too.
    const QString commit = commitWorkflowRequirements("one_liner", false);
    EXPECT_TRUE(commit.contains("- Commit message style: Use a single concise subject line only. Keep it under 72 "
                                "characters when practical.\n- Staging policy: tracked changes only; do not include"));
    EXPECT_TRUE(commitWorkflowRequirements("balanced", true).contains("- Staging policy: the user explicitly requested new"));

    // Triple quotes are a literal quote to command splitting.
    EXPECT_EQ(parseAnalystGitAddRequest("git add \"\"\"notes\"\"\" ./src//x.c"), (QStringList{"\"notes\"", "src/x.c"}))
        << "quotes that survive command splitting stay";
    EXPECT_EQ(parseExplicitGitAddRequest("git add \"\"\"notes\"\"\""), QStringList{"notes"});
    EXPECT_TRUE(isAnalystStageRequest("git add x"));
    EXPECT_TRUE(isAnalystStageRequest("Please stage the untracked files"));
    EXPECT_FALSE(isAnalystStageRequest("What changed?"));
    // The empty path counts as generated, and so does the bare folder name "out".
    for (const char* generated : {"node_modules/x", "build/out.log", "a/dist/b", "My.app", "x.pyc", "", "out"})
        EXPECT_TRUE(isAnalystGeneratedPath(generated)) << generated;
    // Matching is case-sensitive, so "Build" and ".LOG" don't count, and a folder has to match as
    // a whole name, which keeps "mybuild".
    for (const char* kept : {"Build/tool.exe", "x/.DS_Store", "src/main.c", "notes.LOG", "mybuild/x"})
        EXPECT_FALSE(isAnalystGeneratedPath(kept)) << kept;
}

TEST(AgentWorkflow, RequestedPathStatesAndTheirReport) {
    struct Case {
        const char* listing;
        bool tracked;
        bool exists;
        const char* state;
    };
    // A work tree change decides first: "MM" is eligible although part of it is staged. An ignored
    // entry counts as clean once the path is tracked. A requested folder can collect several
    // states from its lines. With no usable line, a path that is tracked or exists is clean, and
    // one that is neither is missing.
    const Case cases[] = {
        {" M a\n", true, true, "eligible"},     {"MM a\n", true, true, "eligible"},
        {"M  a\n", true, true, "staged"},       {"A  a\n", true, true, "staged"},
        {" D a\n", true, false, "eligible"},    {"?? a\n", false, true, "eligible"},
        {"!! a\n", false, true, "ignored"},     {"!! a\n", true, true, "clean"},
        {"UU a\n", true, true, "conflicted"},   {"?? d/x\nUU d/y\n", true, true, "eligible+conflicted"},
        {"", true, true, "clean"},              {"", false, true, "clean"},
        {"", false, false, "missing"},          {"x\n", false, false, "missing"},
    };
    for (const Case& c : cases) {
        RequestedPathState state;
        readRequestedPathState(state, c.listing, c.tracked, c.exists);
        // The flags are joined in this fixed order, and one comparison then also proves that every
        // flag not named in the case is unset.
        QStringList set;
        if (state.eligible)
            set << "eligible";
        if (state.alreadyStaged)
            set << "staged";
        if (state.clean)
            set << "clean";
        if (state.ignored)
            set << "ignored";
        if (state.missing)
            set << "missing";
        if (state.conflicted)
            set << "conflicted";
        EXPECT_EQ(set.join('+'), c.state) << c.listing;
    }

    // The pointer to member picks the one flag to set, so each report entry is in exactly one
    // state. Being generated is separate and can go with any of them.
    const auto state = [](const char* path, bool RequestedPathState::*flag, bool generated = false) {
        RequestedPathState s;
        s.path = path;
        s.*flag = true;
        s.generated = generated;
        return s;
    };
    // The generated path is listed twice, under its state and under the generated heading. An
    // empty eligible group is written as (none), while the empty clean, ignored and conflicted
    // groups have no line. The count is passed in separately from the list.
    const QString report = scopedPathInspectionReport(
        {state("docs/guide.md", &RequestedPathState::alreadyStaged), state("build/out.log", &RequestedPathState::missing, true),
         state("*", &RequestedPathState::missing)},
        3);
    EXPECT_EQ(report, "\n\nLocal scoped path inspection for the pasted `git add` request:\n- Requested path count: 3\n- "
                      "Eligible now (git add would change the index): (none)\n- Already staged / no-op: docs/guide.md\n- "
                      "Missing or not found: build/out.log, *\n- Generated/build-like requested paths: build/out.log\n- "
                      "Important: do not describe clean or already staged requested paths as missing merely because they "
                      "are absent from the untracked list.");
    // The %1 stands both in the error and in a path, so filling one value must not disturb the
    // other.
    EXPECT_EQ(scopedPathInspectionFailure("Unsafe requested path: ../n %1", {"../n %1", "a.txt"}),
              "\n\nLocal scoped path inspection for the pasted `git add` request could not complete.\n- Error: Unsafe "
              "requested path: ../n %1\n- Requested paths:\n- ../n %1\n- a.txt\n- If inspection data is missing, say so "
              "plainly instead of assuming the path is absent.");
}

// Cut short or with a byte changed, as a time-out or a hostile repository may leave them: the
// readers return their objects, and the sanitizers see nothing wrong.
TEST(AgentGitReaders, DamagedOutputsAreReadWithoutHarm) {
    // A fixed seed gives the same 400 rounds on every run, so a failure can be repeated.
    QRandomGenerator random(20260147);
    for (int round = 0; round < 400; ++round) {
        const QString status = QString::fromUtf8(damaged(random, recordedStatus, round));
        const QJsonObject snapshot = readStatusSnapshot(status, true);
        // The snapshot has the same 14 keys however little of the status could be read.
        EXPECT_EQ(snapshot.size(), 14);
        // The state is a heap object that lives until the end of this statement, which lets the
        // address sanitizer notice a write beyond it.
        readRequestedPathState(*std::make_unique<RequestedPathState>(), status, false, false);
        readRemoteHeads(QString::fromUtf8(damaged(random, recordedHeads, round)));
        const QJsonArray commits = readRecentCommits(QString::fromUtf8(damaged(random, recordedLog, round)));
        // One changed byte could add a record end, but three full records need nine field
        // separators and the recording has seven.
        EXPECT_LE(commits.size(), 2);
        readAheadBehind(QString::fromUtf8(damaged(random, "12\t3\n", round)));
        // The round number also moves the point where the text is split. Past its end left()
        // returns the whole text and mid() an empty one, so both extremes are covered.
        readLiveDiff(status, status.left(round), status, status.mid(round));
        AgentProviderResult reply;
        readOpenAIReply(reply, damaged(random, recordedReply, round), 200, false, QString());
        // Which replies survive the damage isn't fixed, so the check is a rule that holds either
        // way: a reply is ok exactly when it has text.
        EXPECT_EQ(reply.ok, !reply.output_text.isEmpty());
    }
}

} // namespace
