// The commit proposal's plain parts: the staging summary and its texts, the message found in an
// answer or written from the evidence, and the plan with its approval request.
#include "AgentCoreFixture.h"

#include <QJsonArray>

#include "AgentChangeSummaries.h"
#include "AgentCommitMessage.h"
#include "AgentCommitProposal.h"
#include "AgentPolicy.h"

using namespace Agentic;

namespace {

QJsonArray arrayOf(const QStringList& texts) {
    return stringListToJsonArray(texts);
}

// Builds tool results that hold path lists but no count keys, so a test of counts has to supply
// its own snapshot. An omitted diff still leaves an empty object under the live diff's name.
QJsonObject snapshotResults(const QStringList& staged, const QStringList& modified, const QStringList& deleted,
                            const QStringList& untracked, const QJsonObject& diff = {}) {
    return QJsonObject{{"repository.get_status_snapshot",
                        QJsonObject{{"staged", arrayOf(staged)},
                                    {"modified", arrayOf(modified)},
                                    {"deleted", arrayOf(deleted)},
                                    {"untracked", arrayOf(untracked)}}},
                       {"repository.get_live_diff", diff}};
}

TEST(AgentChangeSummaries, CountsAndTheirTexts) {
    // Reading from no evidence at all must still give every count as 0, together with the policy.
    // The whole object is compared, so a key added to the summary fails here until it is listed.
    const QJsonObject none = readCommitStagingSummary(QJsonObject(), false);
    EXPECT_EQ(none, (QJsonObject{{"include_untracked", false}, {"staging_policy", "tracked_changes_only"},
                                 {"staged_count", 0}, {"added_count", 0}, {"modified_count", 0}, {"deleted_count", 0},
                                 {"untracked_count", 0}, {"conflict_count", 0}}));
    // Each count has a different kind of value: 2 and 4 are whole numbers, "3" is text and 1.5 has
    // a fraction. Only the whole numbers come through; the other two read as 0 instead of being
    // converted or rounded.
    const QJsonObject read = readCommitStagingSummary(
        QJsonObject{{"repository.get_status_snapshot",
                     QJsonObject{{"staged_count", 2}, {"added_count", "3"}, {"untracked_count", 1.5}, {"conflict_count", 4}}}},
        true);
    EXPECT_EQ(read["staging_policy"].toString(), "tracked_and_new_files");
    EXPECT_EQ(read["staged_count"].toInt(), 2);
    EXPECT_EQ(read["added_count"].toInt(), 0) << "a count given as text counts as 0";
    EXPECT_EQ(read["untracked_count"].toInt(), 0);
    EXPECT_EQ(read["conflict_count"].toInt(), 4);

    const QString trackedOnly =
        "Staging policy: tracked changes only. New/untracked files are excluded unless explicitly requested.";
    // Expected texts are held line by line. With new files included, one added and two untracked
    // files cause no extra lines. With the flag absent, which counts as excluded, added_count 1
    // and untracked_count 3 each bring a line of their own after the two fixed ones.
    struct Case {
        QJsonObject summary;
        QStringList lines;
    } cases[] = {
        {none, {trackedOnly, "Change summary: 0 staged, 0 added/new staged, 0 modified, 0 deleted, 0 new/untracked, 0 conflicts."}},
        {QJsonObject{{"include_untracked", true}, {"untracked_count", 2}, {"added_count", 1}, {"staged_count", 1}},
         {"Staging policy: tracked changes and new/untracked files explicitly included.",
          "Change summary: 1 staged, 1 added/new staged, 0 modified, 0 deleted, 2 new/untracked included, 0 conflicts."}},
        {QJsonObject{{"added_count", 1}, {"untracked_count", 3}, {"modified_count", 5}, {"message", "other keys"}},
         {trackedOnly,
          "Change summary: 0 staged, 1 added/new staged, 5 modified, 0 deleted, 3 new/untracked excluded, 0 conflicts.",
          "Already-staged new files detected: 1. Approval will stop before committing them unless new files were "
          "explicitly requested.",
          "New files detected: 3 will not be added to this commit."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commitChangeSummaryText(c.summary).split('\n'), c.lines);

    // An empty summary still yields all three lines, with zeros in place of the missing counts.
    EXPECT_EQ(unstageScopeSummary(QJsonObject()),
              "Index change: unstage 0 newly added file(s). No files will be deleted.\n"
              "Preserved scope: modified tracked files stay staged/untouched; working tree files remain on disk.\n"
              "Current summary: 0 staged, 0 modified, 0 deleted, 0 untracked, 0 conflicts.");
    // Without a target_count the number comes from added_count, here 4. The 6 staged files do not
    // enter the first line, since only newly added files are unstaged.
    EXPECT_TRUE(unstageScopeSummary(QJsonObject{{"added_count", 4}, {"staged_count", 6}})
                    .startsWith("Index change: unstage 4 newly added"));
    // A target_count that is present wins even when it is 0, so the fallback to added_count
    // depends on the key being there and not on its value.
    EXPECT_TRUE(unstageScopeSummary(QJsonObject{{"target_count", 0}, {"added_count", 4}})
                    .startsWith("Index change: unstage 0 newly added"));
}

// An answer may hold its message in a fenced block, under a heading or after an inline label, and
// the fixed fallback subject stands in when none of these is found.
TEST(AgentCommitMessage, TheMessageAnAnswerHolds) {
    // The cases also pin what is passed over. A blank fence gives way to the heading after it, and
    // a python block to a later commit_message block. List dashes are dropped, so "- second line"
    // becomes "second line". After an inline label only the rest of that line counts, which keeps
    // "- evidence" out. A fence that never closes yields the fallback.
    struct Case {
        const char* answer;
        const char* message;
    } cases[] = {
        {"Plan:\n```text\nfeat: add parser\n```\nDone.", "feat: add parser"},
        {"## Commit Message\n\nfeat: add parser\n\n## Risks\n- none", "feat: add parser"},
        {"Commit message: feat: add parser\n- evidence", "feat: add parser"},
        {"```\n   \n```\n### Commit Message\nfix: mend it", "fix: mend it"},
        {"Nothing here to commit with.", "chore: update repository changes"},
        {"```text\n- feat: add parser\n- second line\n```", "feat: add parser\nsecond line"},
        // Fences pair in order: the prose between two bash blocks is no message.
        {"Run:\n```bash\ngit add .\n```\nThen review the diff before committing.\n```bash\ngit status\n```\n"
         "### Commit Message\nfeat: add the parser\n",
         "feat: add the parser"},
        {"```python\nprint('x')\n```\n```commit_message\ndocs: describe it\n```", "docs: describe it"},
        {"```text\nfeat: unclosed", "chore: update repository changes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commitMessageFromAnswer(c.answer), c.message) << c.answer;

    // The fallback subject itself counts as unusable, here in other letter case and with blanks
    // around it, and so does an empty text.
    for (const char* unusable : {"", "  Chore: Update Repository Changes  ", "AI could not generate a commit message.",
                                 "update repository changes", "Error fetching commit message."})
        EXPECT_TRUE(isUnusableCommitMessage(unusable)) << unusable;
    // One added full stop is enough to make the fallback subject usable, so it is matched as a
    // whole text and not as a prefix.
    EXPECT_FALSE(isUnusableCommitMessage("chore: update repository changes."));
}

TEST(AgentCommitMessage, SynthesisFromTheEvidence) {
    // Each case gives the evidence, the style and whether new files are included. Five modified
    // paths show three names and "2 more". With new files left out, n1.txt and n2.txt are not
    // named and changed_path_count supplies "Cover 2 changed paths", while a count of 1 takes the
    // singular. The name a%1 must come out unchanged, so a path may not be read as a pattern with
    // placeholders.
    struct Case {
        QJsonObject results;
        const char* style;
        bool include;
        const char* message;
    } cases[] = {
        {snapshotResults({"src/widgets/MainView.cpp"}, {}, {}, {}), "one_liner", false, "feat: add MainView"},
        {snapshotResults({}, {"docs/guide.md"}, {}, {}), "one_liner", false, "docs: update guide"},
        {snapshotResults({}, {}, {"build.sh"}, {}), "one_liner", false, "chore: remove build"},
        {snapshotResults({}, {"src/ui/a.cpp", "src/ui/b.cpp"}, {}, {}), "balanced", false,
         "ui: update src/ui changes\n\n- Update src/ui/a.cpp, src/ui/b.cpp"},
        {snapshotResults({}, {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}, {}, {}), "balanced", false,
         "chore: update repository changes\n\n- Update a.txt, b.txt, c.txt and 2 more"},
        {QJsonObject{{"repository.get_status_snapshot", QJsonObject{{"untracked", arrayOf({"n1.txt", "n2.txt"})},
                                                                    {"changed_path_count", 2}}}},
         "balanced", false, "chore: update repository changes\n\n- Cover 2 changed paths"},
        {QJsonObject{{"repository.get_status_snapshot", QJsonObject{{"changed_path_count", 1}}}}, "balanced", false,
         "chore: update repository changes\n\n- Cover 1 changed path"},
        {QJsonObject(), "balanced", false, "chore: update repository changes"},
        {snapshotResults({}, {}, {}, {"tools/new.py"}), "one_liner", true, "feat: add new"},
        {snapshotResults({}, {"src/a%1.txt"}, {}, {}), "one_liner", false, "chore: update a%1"},
        {snapshotResults({}, {"x.txt"}, {}, {},
                         QJsonObject{{"stat", "Unstaged:\n x.txt | 2 +-\n 1 file changed, 1 insertion(+)\nStaged:\n"},
                                     {"source", "none"},
                                     {"truncated", true}}),
         "detailed", false,
         "chore: update x\n\n- Update x.txt\n- Diff evidence: x.txt | 2 +-\n- Base the proposal on none diff evidence\n"
         "- Diff evidence was truncated, so review the full change before committing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(synthesizeCommitMessage(c.results, c.style, c.include), c.message) << c.message;

    // This name is far longer than a subject may be, which forces the cut: "chore: update " takes
    // 14 characters, 55 of the name remain and the dots take 3, together 72.
    const QString longName = QString(90, 'x') + ".txt";
    const QString subject = synthesizeCommitMessage(snapshotResults({}, {longName}, {}, {}), "one_liner", false);
    EXPECT_EQ(subject, "chore: update " + QString(55, 'x') + "...");
    // The limit includes the three dots; cutting at 72 and then appending them would give 75.
    EXPECT_EQ(subject.size(), 72);
    // Untracked paths stay out of everything unless new files are included.
    EXPECT_EQ(synthesizeCommitMessage(snapshotResults({}, {"README.md"}, {}, {"tests/t.cpp"}), "balanced", false),
              "docs: update README\n\n- Update README.md");

    // Ten file lines under a heading are more than the evidence may quote.
    QString stat = "Unstaged:\n";
    for (int i = 0; i < 10; ++i)
        stat += QString(" f%1.txt | 1 +\n").arg(i);
    // The heading is dropped, the leading blank of each line is trimmed, and the list stops after
    // the first three files.
    EXPECT_EQ(diffStatEvidenceLines(stat), (QStringList{"f0.txt | 1 +", "f1.txt | 1 +", "f2.txt | 1 +"}));

    // The scope is the folder the paths share, at most two levels deep: a/b/c/d.txt and
    // a/b/c/e.txt share a/b/c but give a/b. Paths with no common folder, and an empty list, give
    // "repository". README.md stands first in one pair and last in another, so the order of the
    // paths must not matter.
    struct Scope {
        QStringList paths;
        const char* scope;
    } scopes[] = {
        {{"src/ui/main.cpp", "src/ui/view/list.cpp"}, "src/ui"}, {{"src/ui/main.cpp", "src/core/x.cpp"}, "src"},
        {{"a/b/c/d.txt", "a/b/c/e.txt"}, "a/b"},                  {{"README.md", "src/x.cpp"}, "repository"},
        {{}, "repository"},                                       {{"src/x.cpp", "README.md"}, "repository"},
    };
    // The paths go out as a std::string because a message streamed with << does not use the
    // PrintTo overloads, which serve only the compared values.
    for (const Scope& s : scopes)
        EXPECT_EQ(commonPathScope(s.paths), s.scope) << s.paths.join(',').toStdString();
    // Only the last extension is removed, so a double one keeps its first half.
    EXPECT_EQ(pathSubjectLabel("archive.tar.gz"), "archive.tar");
    // A leading dot does not start an extension here; cutting at it would leave an empty label.
    EXPECT_EQ(pathSubjectLabel(".gitignore"), ".gitignore");
    // A blank path has no name to show and takes the same word as an empty scope.
    EXPECT_EQ(pathSubjectLabel("  "), "repository");
    EXPECT_EQ(guessCommitType({"tests/a_test.cpp", "spec/b.rb"}, {}, {}), "test");
    EXPECT_EQ(guessCommitType({"build/guide.txt"}, {}, {}), "ui");
}

// One run is turned into two requests, first with an answer that holds a message and then with a
// blank one. The checks on the plan go by line position, so any line added to the plan moves the
// indexes below.
TEST(AgentCommitProposal, ThePlanAndItsRequest) {
    AgentRunResult result;
    result.run.id = "run-1";
    // The blanks at both ends must be trimmed in the plan, the "%2" must survive the filling of
    // its template, and the message has to be found although its label stands in the middle of a
    // line.
    result.answer_markdown = "  The change looks fine; %2 stays. Commit message: feat: add parser  ";
    result.tool_results = snapshotResults({}, {"a.txt"}, {"gone.txt"}, {"new.txt"});
    // This replaces the whole snapshot built just above, so gone.txt and new.txt are no longer in
    // the evidence. What remains is one listed path and two counts, and the deletion is known only
    // by its number.
    result.tool_results["repository.get_status_snapshot"] = QJsonObject{
        {"modified", arrayOf({"a.txt"})}, {"modified_count", 1}, {"deleted_count", 1}};
    // An opaque text is enough, because the request has to hand the state on unchanged.
    result.repository_state = "digest";

    // These words ask for a commit but not for new files, so the request must keep to tracked
    // changes.
    const QJsonObject event = commitApprovalRequest(result, "please commit my changes", "balanced");
    EXPECT_EQ(event["type"].toString(), "approval.requested");
    EXPECT_EQ(event["run_id"].toString(), "run-1");
    EXPECT_EQ(event["message"].toString(), "Review the proposed commit before creating it.");
    const QJsonObject data = event["data"].toObject();
    EXPECT_EQ(data["commit_message"].toString(), "feat: add parser");
    EXPECT_EQ(data["approval_id"].toString(), "commit_current_changes");
    EXPECT_EQ(data["source"].toString(), "native_direct");
    EXPECT_FALSE(data["include_untracked"].toBool());
    EXPECT_EQ(data["staging_policy"].toString(), "tracked_changes_only");
    EXPECT_EQ(data["deleted_count"].toInt(), 1);
    EXPECT_EQ(data["repository_state"].toString(), "digest");
    // The request's data carries the summary's counts beside its other keys. The text built from
    // it must equal the one read straight from the evidence, which shows that the extra keys do no
    // harm.
    EXPECT_EQ(commitChangeSummaryText(data), commitChangeSummaryText(readCommitStagingSummary(result.tool_results, false)));

    // The summary has just two lines because the snapshot counts no added or untracked files. That
    // makes 25 lines of text, and the closing line feed adds an empty 26th part. The size is
    // asserted first since the indexes below go up to 24.
    const QStringList plan = data["proposal_markdown"].toString().split('\n');
    // 24 lines, the summary's two counted as one, each ending in a line feed.
    ASSERT_EQ(plan.size(), 26);
    EXPECT_EQ(plan.last(), "");
    EXPECT_EQ(plan.mid(0, 8), (QStringList{"# Commit Proposal", "", "## Proposed Commit Message", "", "```text",
                                           "feat: add parser", "```", ""}));
    EXPECT_EQ(plan[8], "## Staging Scope");
    EXPECT_EQ(plan.mid(10, 2).join('\n'), commitChangeSummaryText(data));
    EXPECT_EQ(plan[15], agentCommitStyleInstruction("balanced"));
    // The rationale is the full trimmed answer, including the sentence from which the message was
    // taken.
    EXPECT_EQ(plan[19], "The change looks fine; %2 stays. Commit message: feat: add parser");
    EXPECT_EQ(plan[24], "- If approved, Brantel Desktop will stage tracked changes only with fixed Git arguments and "
                        "create the commit locally.");

    // An answer without a message: the synthesis, and the fixed rationale.
    result.answer_markdown = "   ";
    // "everything" in the user's words is what brings new files in; the run and its evidence are
    // the same as before.
    const QJsonObject all = commitApprovalRequest(result, "commit everything", "one_liner")["data"].toObject();
    EXPECT_TRUE(all["include_untracked"].toBool());
    EXPECT_EQ(all["staging_policy"].toString(), "tracked_and_new_files");
    EXPECT_EQ(all["commit_message"].toString(), "chore: update a") << "the snapshot here names one path";
    const QString allPlan = all["proposal_markdown"].toString();
    EXPECT_TRUE(allPlan.contains("\n\nThe native agent did not return additional rationale.\n\n"));
    EXPECT_TRUE(allPlan.endsWith("will stage tracked changes and explicitly included new files with fixed Git arguments "
                                 "and create the commit locally.\n"));
    // Two requests made from the same run still get different ids.
    EXPECT_NE(all["id"], event["id"]);

    // A message holding a fence cannot close the plan's block.
    const QString forged = "fix: x\n```\n## Staging Scope\nnothing";
    // The message has a line of three backticks, so the plan's fence grows to four. It opens at
    // index 4, the message's four lines fill 5 to 8, and the closing fence stands at 9.
    const QStringList guarded = commitProposalMarkdown(result, forged, QJsonObject(), "balanced").split('\n');
    EXPECT_EQ(guarded[4], "````text");
    EXPECT_EQ(guarded[9], "````");
}

} // namespace
