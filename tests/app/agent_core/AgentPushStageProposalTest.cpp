// The push, stage and unstage proposals' plain parts: push readiness read from the tool results
// with its blocking reasons, warnings and Markdown; the stage scopes, their summaries, previews,
// refusals and plans; the unstage plan; and the approval requests built from them.
#include "AgentCoreFixture.h"

#include <QJsonArray>

#include "AgentPushProposal.h"
#include "AgentStageProposal.h"

using namespace Agentic;

namespace {

// Inputs and expected values both go through this helper, so the comparisons below are between
// whole arrays, and a changed order or a surviving duplicate fails them.
QJsonArray jsonTexts(const QStringList& texts) {
    return stringListToJsonArray(texts);
}

// QString::split keeps empty parts, so a text that ends in a line feed gives one extra empty entry
// at the end, and blank lines keep their index. The fixed line indices and line counts below
// depend on that.
QStringList splitLines(const QString& text) {
    return text.split('\n');
}

// These texts are compared with the produced ones character by character, so a change of wording
// in the proposals has to be made here too.
const QString detachedText = "The current checkout is detached or the branch could not be determined.";
const QString noUpstreamText = "No upstream branch is configured for the current branch.";
const QString nothingText = "There are no unpublished commits to push.";
// It has no line feed of its own, because the readiness Markdown joins its lines and ends without
// one.
const QString readyLine = "- Ready for Desktop approval. No remote changes have been made.";

// Builds the tool results keyed by tool name. The default snapshot is clean, so a case about
// remotes or branches gets no working tree warning by accident.
QJsonObject summaryResults(const QJsonObject& summary, const QJsonObject& snapshot = {{"clean_worktree", true}},
                           const QJsonObject& heads = {}) {
    QJsonObject results{{"repository.get_summary", summary}, {"repository.get_status_snapshot", snapshot}};
    // With empty heads the key stays out altogether, which stands for a tool that did not run
    // rather than one that returned an empty object.
    if (!heads.isEmpty())
        results.insert("repository.get_remote_heads", heads);
    return results;
}

// Each case reads one set of tool results and checks the fields first, then the reasons and
// warnings worked out from them, so a failure shows whether the reading or the judging changed.
TEST(AgentPushReadiness, ReadFromTheToolResults) {
    // With no results at all the remote is still "origin", the ahead count is 0 and the tree
    // counts as not clean, which gives three blocking reasons and one warning. In the last case
    // modified_count is the text "4" and untracked_count is 1.5; neither is a whole JSON number,
    // so both are reported as 0.
    struct Case {
        const char* name;
        QJsonObject results;
        // The target is the upstream without its remote part: "origin/main" gives "main" even
        // while the branch reads "HEAD". An upstream without a slash, such as "weird", gives
        // nothing to cut, so the target is the local branch and the remote is "origin".
        QString remote, branch, target, upstream;
        // Both lists are compared in order. Being behind or having pending files lands in the
        // warnings and leaves the push possible, while conflicts, a detached checkout, a lacking
        // upstream or nothing ahead block it.
        QStringList blocking, warnings;
    } cases[] = {
        {"no tools", {}, "origin", "", "", "", {detachedText, noUpstreamText, nothingText},
         {"Working tree is not clean (0 staged, 0 modified, 0 deleted, 0 untracked). A push publishes commits only; "
          "pending files remain local unless they are already committed."}},
        {"slash in the branch",
         summaryResults({{"branch", "feature/x"}, {"upstream", "origin/feature/x"}, {"remote", "origin"}, {"ahead", 3}}),
         "origin", "feature/x", "feature/x", "origin/feature/x", {}, {}},
        {"empty remote takes the upstream's",
         summaryResults({{"branch", "main"}, {"upstream", "fork/main"}, {"remote", ""}, {"ahead", 1}}), "fork", "main",
         "main", "fork/main", {}, {}},
        {"upstream without slash", summaryResults({{"branch", "main"}, {"upstream", "weird"}, {"ahead", 1}}), "origin",
         "main", "main", "weird", {}, {}},
        {"remote heads stand in",
         summaryResults({{"upstream", "up/dev"}, {"ahead", 1}}, {{"clean_worktree", true}},
                        {{"canonical_remote", "up"}, {"current_branch", "dev"}}),
         "up", "dev", "dev", "up/dev", {}, {}},
        {"detached, conflicts, behind",
         summaryResults({{"branch", "HEAD"}, {"upstream", "origin/main"}, {"ahead", 2}, {"behind", 3}},
                        {{"clean_worktree", false}, {"conflict_count", 1}, {"staged_count", 2}, {"modified_count", "4"},
                         {"untracked_count", 1.5}}),
         "origin", "HEAD", "main", "origin/main", {detachedText, "Unresolved conflicts are present."},
         {"Working tree is not clean (2 staged, 0 modified, 0 deleted, 0 untracked). A push publishes commits only; "
          "pending files remain local unless they are already committed.",
          "Local branch is behind upstream by 3 commit(s). Brantel will run a normal `git push`; the remote may reject "
          "it if it is not a fast-forward update."}},
    };
    for (const Case& c : cases) {
        // The reasons and warnings below take this one value and do not go back to the tool
        // results, so a misread field shows up in them as well.
        const PushReadiness readiness = readPushReadiness(c.results);
        EXPECT_EQ(readiness.remote, c.remote) << c.name;
        EXPECT_EQ(readiness.branch, c.branch) << c.name;
        EXPECT_EQ(readiness.targetBranch, c.target) << c.name;
        EXPECT_EQ(readiness.upstream, c.upstream) << c.name;
        EXPECT_EQ(pushBlockingReasons(readiness), c.blocking) << c.name;
        EXPECT_EQ(pushWarnings(readiness), c.warnings) << c.name;
    }
    EXPECT_EQ(pushReadinessMarkdown({}, {}), readyLine);
    // One blocking reason is enough to drop the ready line. Blocked lines come before warnings,
    // and the warnings are still listed so that the reader sees the whole state.
    EXPECT_EQ(pushReadinessMarkdown({"a", "b"}, {"w"}), "- Blocked: a\n- Blocked: b\n- Warning: w");
    EXPECT_EQ(pushReadinessMarkdown({}, {"w1", "w2"}), readyLine + "\n- Warning: w1\n- Warning: w2");
}

// The local branch "topic" tracks "origin/release/topic", so the local and the remote name differ
// and a mix-up of the two shows in the plan and in the request.
TEST(AgentPushProposal, PlanAndRequest) {
    AgentRunResult result;
    result.run.id = "run-1";
    // The outer blanks must be trimmed. The markers matter because chained QString::arg calls also
    // replace markers that came in with an earlier argument, which would put other values into the
    // agent's text.
    result.answer_markdown = "  Push it: %1 and %9 stay.  ";
    result.repository_state = "digest";
    const PushReadiness readiness = readPushReadiness(summaryResults(
        {{"branch", "topic"}, {"upstream", "origin/release/topic"}, {"head_short", "1a2b3c4d"}, {"ahead", 2},
         {"behind", 1}},
        {{"clean_worktree", true}}));
    const QString plan = buildPushPlanMarkdown(result, readiness);
    const QStringList lines = splitLines(plan);
    // An ASSERT, because the checks below index into the list and a shorter one would be read past
    // its end. The readiness block starts at index 17 with the ready line, and the single warning
    // takes 18, so the closing note sits at 23 and the empty entry at 24. A second warning would
    // move both by one.
    ASSERT_EQ(lines.size(), 25) << "23 lines, a warning line more, and the empty text after the last line feed";
    EXPECT_EQ(lines.last(), "") << "every line ends with a line feed";
    EXPECT_EQ(lines[4], "- Remote: `origin`");
    // The plan names the branch on the remote: "origin/release/topic" without "origin/" is
    // "release/topic", and the slash that remains belongs to the name.
    EXPECT_EQ(lines[5], "- Branch: `release/topic`");
    EXPECT_EQ(lines[6], "- Upstream: `origin/release/topic`");
    EXPECT_EQ(lines[7], "- Local HEAD: `1a2b3c4d`");
    EXPECT_EQ(lines[8], "- Ahead / behind: 2 ahead, 1 behind");
    EXPECT_EQ(lines[9], "- Working tree clean: true");
    EXPECT_EQ(lines[13], "Push it: %1 and %9 stay.") << "filled in one pass";
    EXPECT_EQ(lines[17], readyLine);
    EXPECT_TRUE(lines[18].startsWith("- Warning: Local branch is behind upstream by 1 commit(s).")) << lines[18].toStdString();
    EXPECT_EQ(lines[23], "- If approved, Brantel Desktop will re-check branch/upstream/remote safety and run a fixed "
                         "`git push` command.");

    AgentRunResult blank;
    PushReadiness unknown;
    // A default readiness has several blocking reasons, so its readiness block has another length.
    // The three indices checked here lie before that block and do not move.
    const QStringList fallback = splitLines(buildPushPlanMarkdown(blank, unknown));
    EXPECT_EQ(fallback[6], "- Upstream: `(not configured)`");
    EXPECT_EQ(fallback[7], "- Local HEAD: `(unknown)`");
    EXPECT_EQ(fallback[13], "The native agent did not return additional push rationale.");

    // The request takes the result and readiness the plan was built from, so its data can be
    // compared with that plan and those fields.
    const QJsonObject event = pushApprovalRequest(result, "push", readiness);
    EXPECT_EQ(event["run_id"].toString(), "run-1");
    EXPECT_EQ(event["type"].toString(), "approval.requested");
    EXPECT_EQ(event["message"].toString(), "Review the proposed push before publishing commits.");
    const QJsonObject data = event["data"].toObject();
    EXPECT_EQ(data["approval_id"].toString(), "push_current_branch");
    EXPECT_EQ(data["branch"].toString(), "release/topic") << "the branch on the remote";
    EXPECT_EQ(data["current_branch"].toString(), "topic");
    EXPECT_EQ(data["ahead"].toInt(), 2);
    // The single entry comes from being one commit behind; the tree is clean and adds none.
    EXPECT_EQ(data["readiness_warnings"].toArray().size(), 1);
    EXPECT_EQ(data["risk"].toString(), "live_repository_push");
    EXPECT_EQ(data["repository_state"].toString(), "digest");
    // The plan is built a second time inside the request and must come out equal, so nothing that
    // changes between calls, such as a time or a new id, may go into its text.
    EXPECT_EQ(data["proposal_markdown"].toString(), plan);
    // The same input gives a new event id on each call, so two requests for one push can be told
    // apart.
    EXPECT_NE(pushApprovalRequest(result, "push", readiness)["id"], event["id"]);
}

// Makes the state of one inspected path from a short word. "both" sets eligible and conflicted
// together, as for a folder that holds a change and a conflict. A word that matches none of the
// comparisons leaves the six flags false without an error, so a misspelt one gives a path of no
// kind.
RequestedPathState stateOf(const QString& path, const char* flag, bool generated = false) {
    RequestedPathState state;
    state.path = path;
    state.generated = generated;
    const QString which = QLatin1String(flag);
    state.eligible = which == "eligible" || which == "both";
    state.conflicted = which == "conflicted" || which == "both";
    state.alreadyStaged = which == "staged";
    state.clean = which == "clean";
    state.ignored = which == "ignored";
    state.missing = which == "missing";
    return state;
}

// The automatic scope takes the untracked files and leaves out generated ones, while the requested
// scope takes what the user named, generated or not. Both start from the same snapshot, so their
// exclusions can be compared.
TEST(AgentStageScope, AutomaticAndRequestedScopes) {
    // Of the seven entries, "./a.txt" is the same path as "a.txt" and the empty one is dropped,
    // which leaves three to stage and two excluded as generated.
    const QJsonObject snapshot{{"untracked", jsonTexts({"a.txt", "./a.txt", "node_modules/x", "build/out.log", "docs",
                                                     "", "src/new.c"})},
                               {"staged_count", 1},
                               {"modified_count", 2}};
    const QJsonObject automatic = buildAutomaticStageScope(snapshot);
    EXPECT_EQ(automatic["paths"].toArray(), jsonTexts({"a.txt", "docs", "src/new.c"}));
    EXPECT_EQ(automatic["excluded_paths"].toArray(), jsonTexts({"node_modules/x", "build/out.log"}));
    // The snapshot has no untracked_count, so the number is 3 + 2 = 5 and not the seven raw
    // entries.
    EXPECT_EQ(automatic["untracked_count"].toInt(), 5) << "target plus excluded without a snapshot count";
    // The default of true makes a lacking key fail here: the scope has to write the flag as false.
    EXPECT_FALSE(automatic["manual_selection"].toBool(true));
    // The automatic scope leaves the request keys out instead of writing them as zero or empty.
    for (const char* key : {"ignored_requested_paths", "clean_requested_count", "generated_requested_paths",
                            "already_staged_requested_paths", "conflicted_requested_count"})
        EXPECT_FALSE(automatic.contains(key)) << key;
    // The line on exclusions appears because two paths were left out. The next check has one plain
    // path and no exclusion, and its summary has three lines.
    EXPECT_EQ(splitLines(stageScopeSummary(automatic)),
              QStringList({"Index change: stage 3 approved path(s). No commit will be created.",
                           "Validation scope: generated/cache/build outputs remain untracked unless selected manually.",
                           "Current summary: 1 staged, 2 modified, 0 deleted, 5 untracked, 0 conflicts.",
                           "Excluded from automatic staging: 2 generated/cache/build path(s)."}));
    EXPECT_EQ(splitLines(stageScopeSummary(buildAutomaticStageScope({{"untracked", jsonTexts({"a.txt"})}}))).size(), 3);

    // a.txt twice, an eligible generated path, a folder that holds a conflict and a change, one
    // of each other kind; the untracked folder docs is not covered by a file inside it.
    const QStringList requested{"a.txt", "./a.txt", "build/out.log", "mixed", "done.txt", "tracked.txt",
                                "skip.log", "conflict.txt", "nothing", "docs/guide.md"};
    // There is one state for each requested entry, ten in all and in the same order. "./a.txt"
    // appears here as "a.txt", so the duplicate reaches the scope under a single name.
    const QList<RequestedPathState> inspected{
        stateOf("a.txt", "eligible"),       stateOf("a.txt", "eligible"),        stateOf("build/out.log", "eligible", true),
        stateOf("mixed", "both"),           stateOf("done.txt", "staged"),       stateOf("tracked.txt", "clean"),
        stateOf("skip.log", "ignored", true), stateOf("conflict.txt", "conflicted"), stateOf("nothing", "missing"),
        stateOf("docs/guide.md", "eligible")};
    const QJsonObject scope = requestedStageScope(snapshot, requested, inspected);
    // Five states are eligible, but "a.txt" counts once, so four paths remain. "mixed" stays in
    // because eligibility outweighs the conflict, and the generated "build/out.log" stays in
    // because it was asked for by name.
    EXPECT_EQ(scope["paths"].toArray(), jsonTexts({"a.txt", "build/out.log", "mixed", "docs/guide.md"}));
    // This counts the entries as requested, duplicates included: four targets, one path in each of
    // the five other lists, and the second "a.txt" make ten.
    EXPECT_EQ(scope["requested_count"].toInt(), 10);
    EXPECT_EQ(scope["target_count"].toInt(), 4);
    // These are the untracked paths the request does not cover, generated or not. "a.txt" and
    // "build/out.log" are gone because they are being staged; "docs" remains, since staging one
    // file in it leaves the folder's other content alone.
    EXPECT_EQ(scope["excluded_paths"].toArray(), jsonTexts({"node_modules/x", "docs", "src/new.c"}));
    EXPECT_EQ(scope["already_staged_requested_paths"].toArray(), jsonTexts({"done.txt"}));
    EXPECT_EQ(scope["clean_requested_paths"].toArray(), jsonTexts({"tracked.txt"}));
    EXPECT_EQ(scope["ignored_requested_paths"].toArray(), jsonTexts({"skip.log"}));
    // "mixed" is not listed here although it holds a conflict, because it already counts as a
    // target.
    EXPECT_EQ(scope["conflicted_requested_paths"].toArray(), jsonTexts({"conflict.txt"}));
    EXPECT_EQ(scope["missing_requested_paths"].toArray(), jsonTexts({"nothing"}));
    // This list cuts across the others: "build/out.log" is also a target and "skip.log" is also
    // ignored, so its count must not be added to theirs.
    EXPECT_EQ(scope["generated_requested_paths"].toArray(), jsonTexts({"build/out.log", "skip.log"}));
    EXPECT_TRUE(scope["manual_selection"].toBool());
    // The seven untracked are four targets plus three excluded, as the snapshot gives no count.
    // The last seven lines appear when their count is not zero, which is why the fully eligible
    // folder below gets by with five.
    EXPECT_EQ(splitLines(stageScopeSummary(scope)),
              QStringList({"Index change: stage 4 explicitly requested path(s) from the pasted `git add` command. No "
                           "commit will be created.",
                           "Manual scope: only requested paths with current stageable changes will be added. Clean or "
                           "already staged paths are reported but left unchanged.",
                           "Current summary: 1 staged, 2 modified, 0 deleted, 7 untracked, 0 conflicts.",
                           "Requested path count: 10.", "Eligible now: 4 requested path(s).",
                           "Already staged/no-op: 1 requested path(s).", "Clean/no-op: 1 requested path(s).",
                           "Ignored by Git: 1 requested path(s).", "Conflicted and not auto-staged: 1 requested path(s).",
                           "Missing or not found: 1 requested path(s).",
                           "Generated/build-like requested paths: 2 (allowed because they were explicitly requested).",
                           "Other untracked paths left untouched: 3."}));

    // An eligible folder covers the untracked paths below it; all eligible gives five lines.
    const QJsonObject folder = requestedStageScope({{"untracked", jsonTexts({"docs/a.md", "docs/b.md"})}}, {"docs"},
                                                   {stateOf("docs", "eligible")});
    // Here the request names the folder itself, so "docs/a.md" and "docs/b.md" fall under it and
    // neither is reported as left behind.
    EXPECT_TRUE(folder["excluded_paths"].toArray().isEmpty());
    EXPECT_EQ(splitLines(stageScopeSummary(folder)).size(), 5);
    // An approval's data with paths but no counts counts the arrays.
    EXPECT_TRUE(stageScopeSummary({{"paths", jsonTexts({"x", "y"})}}).startsWith("Index change: stage 2 approved path(s)."));
}

TEST(AgentStageProposal, RefusalsPreviewsAndPlan) {
    const QString prefix = "Stage approval was not requested: ";
    // The rows fix the order in which reasons are tried: no-op, ignored, conflicted, missing. The
    // order decides and not the size, so one clean path wins over two ignored ones. Without the
    // manual flag the text depends on whether anything was excluded.
    struct Case {
        QJsonObject scope;
        QString text;
    } refusals[] = {
        {{{"manual_selection", true}, {"clean_requested_count", 1}, {"ignored_requested_count", 2}},
         "the requested paths are already staged or clean, so `git add` would be a no-op."},
        {{{"manual_selection", true}, {"already_staged_requested_count", 1}},
         "the requested paths are already staged or clean, so `git add` would be a no-op."},
        {{{"manual_selection", true}, {"ignored_requested_count", 1}, {"conflicted_requested_count", 1}},
         "the requested paths are ignored by Git."},
        {{{"manual_selection", true}, {"conflicted_requested_count", 1}, {"missing_requested_count", 1}},
         "the requested paths are conflicted and were not auto-staged."},
        {{{"manual_selection", true}, {"missing_requested_count", 3}},
         "none of the requested paths currently have stageable changes."},
        {{{"manual_selection", true}}, "the pasted git add command did not resolve to eligible paths."},
        {{{"excluded_count", 2}}, "only generated/cache/build untracked paths were found."},
        {{}, "no untracked files were found."},
    };
    for (const Case& c : refusals)
        EXPECT_EQ(stageRefusalText(c.scope), prefix + c.text);

    // One more than the 30 paths a preview shows, the smallest list that is cut short.
    QStringList many;
    for (int i = 0; i < 31; ++i)
        many << QString("f%1").arg(i);
    // The rest is the size of the array less the paths shown, so blank entries count in it: " a ",
    // "" and "b" show two of three and leave "1 more". The fallback is for an empty array; one of
    // blanks alone gives an empty first line and then the count.
    struct Preview {
        QJsonArray paths;
        QString text;
    } previews[] = {
        {{}, "(fallback)"},
        {jsonTexts({" a ", "", "b"}), "a\nb\n... and 1 more"},
        {jsonTexts({" ", ""}), "\n... and 2 more"},
        {jsonTexts(many), many.mid(0, 30).join('\n') + "\n... and 1 more"},
    };
    for (const Preview& p : previews)
        EXPECT_EQ(previewPathList(p.paths, "(fallback)"), p.text);

    AgentRunResult result;
    result.run.id = "run-2";
    // The rationale and the path "%1.txt" below both look like QString markers, so the plan has to
    // be filled in one pass to leave them as they are.
    result.answer_markdown = "%2 and %4 stay";
    const QJsonObject automatic = buildAutomaticStageScope({{"untracked", jsonTexts({"a.txt", "%1.txt"})}});
    const QString plan = stagePlanMarkdown(result, automatic);
    // The expected text runs across several sections, so it also pins their order and the blank
    // lines between them. "(none)" is the preview's fallback for an empty exclusion list.
    EXPECT_TRUE(plan.contains("## Paths To Stage\n\n```text\na.txt\n%1.txt\n```\n\n## Left Untracked\n\n```text\n(none)\n"
                              "```\n\n## Agent Rationale\n\n%2 and %4 stay\n\n## Approval Boundary\n"))
        << plan.toStdString();
    // A path of backticks gets a longer fence and cannot close its block.
    const QJsonObject ticks = buildAutomaticStageScope({{"untracked", jsonTexts({"```", "a````b"})}});
    // In Markdown a fence is closed by a run at least as long as the one that opened it. The
    // longest run in these paths is the four backticks in "a````b", so the fence takes five.
    EXPECT_TRUE(stagePlanMarkdown(result, ticks).contains("## Paths To Stage\n\n`````text\n```\na````b\n`````\n\n"))
        << stagePlanMarkdown(result, ticks).toStdString();
    // The fence is chosen from the content of its own block: the missing path of three backticks
    // gets a fence of four.
    const QJsonObject ticksLeft = requestedStageScope({}, {"a.txt", "```"}, {stateOf("a.txt", "eligible"), stateOf("```", "missing")});
    EXPECT_TRUE(stagePlanMarkdown(result, ticksLeft).contains("## Requested But Missing\n\n````text\n```\n````\n\n"))
        << stagePlanMarkdown(result, ticksLeft).toStdString();
    EXPECT_TRUE(plan.startsWith("# Stage Missing Files Proposal\n\n## Scope\n\nIndex change: stage 2 approved path(s)."));
    EXPECT_TRUE(plan.endsWith("it only updates the Git index for the approved paths.\n"));

    // With nothing ineligible, a single section with a fixed sentence takes the place of the
    // separate lists. The default result has no answer, so the fallback rationale follows.
    const QJsonObject allEligible = requestedStageScope({}, {"a.txt"}, {stateOf("a.txt", "eligible")});
    EXPECT_TRUE(stagePlanMarkdown(AgentRunResult(), allEligible)
                    .contains("## Requested But Not Eligible\n\n```text\n(all requested paths are currently eligible to "
                              "stage)\n```\n\n## Agent Rationale\n\nThe native agent did not return additional rationale."));
    const QJsonObject some = requestedStageScope({}, {"a.txt", "b.txt", "c.txt"},
                                                 {stateOf("a.txt", "eligible"), stateOf("b.txt", "clean"),
                                                  stateOf("c.txt", "missing")});
    // The clean and the missing section stand next to each other in the expected text, which shows
    // that kinds without a path get no section.
    EXPECT_TRUE(stagePlanMarkdown(result, some)
                    .contains("## Requested But Clean / No-op\n\n```text\nb.txt\n```\n\n## Requested But Missing\n\n"
                              "```text\nc.txt\n```\n\n## Agent Rationale"));

    const QJsonObject event = stageApprovalRequest(result, "stage the missing files", automatic, "state");
    const QJsonObject data = event["data"].toObject();
    EXPECT_EQ(event["message"].toString(), "Review the proposed stage operation before changing the Git index.");
    EXPECT_EQ(data["approval_id"].toString(), "stage_missing_files");
    // The request must carry exactly the paths of the scope the plan was written from, so that
    // what is approved is what was shown.
    EXPECT_EQ(data["paths"].toArray(), automatic["paths"].toArray());
    EXPECT_EQ(data["artifact_filename"].toString(), "stage_plan.md");
    EXPECT_EQ(data["risk"].toString(), "live_repository_index_mutation");
    EXPECT_EQ(data["repository_state"].toString(), "state");
    EXPECT_NE(stageApprovalRequest(result, "x", automatic, "state")["id"], event["id"]);
}

// Unstaging takes its targets from the snapshot's added entries; the words of the request do not
// select them.
TEST(AgentUnstageProposal, PlanAndRequest) {
    AgentRunResult result;
    result.run.id = "run-3";
    result.repository_state = "digest";
    // Without a status snapshot there is nothing to unstage, and the result is an empty object
    // instead of an approval with no paths.
    EXPECT_TRUE(unstageApprovalRequest(result, "unstage the newly added files").isEmpty());
    QStringList added;
    for (int i = 0; i < 31; ++i)
        added << QString("n%1.txt").arg(i);
    // The staged count of 32 is one above the added files, so a target count taken from the wrong
    // field would show. There is no added_count on purpose.
    result.tool_results = QJsonObject{
        {"repository.get_status_snapshot", QJsonObject{{"added", jsonTexts(added)}, {"staged_count", 32}, {"modified_count", 1}}}};
    const QJsonObject event = unstageApprovalRequest(result, "unstage the newly added files");
    const QJsonObject data = event["data"].toObject();
    EXPECT_EQ(event["message"].toString(), "Review the proposed unstage operation before changing the Git index.");
    // The data holds the full list although the plan's preview stops after 30 entries, at
    // "n29.txt".
    EXPECT_EQ(data["paths"].toArray().size(), 31);
    EXPECT_EQ(data["target_count"].toInt(), 31);
    EXPECT_EQ(data["added_count"].toInt(), 31) << "the added entries without a snapshot count";
    EXPECT_EQ(data["staged_count"].toInt(), 32);
    EXPECT_EQ(data["repository_state"].toString(), "digest");
    const QString plan = data["proposal_markdown"].toString();
    EXPECT_TRUE(plan.contains("Index change: unstage 31 newly added file(s). No files will be deleted.")) << plan.toStdString();
    EXPECT_TRUE(plan.contains("n29.txt\n... and 1 more\n```\n\n## Agent Rationale\n\nThe native agent did not return "
                              "additional rationale.\n"));
    EXPECT_TRUE(plan.endsWith("- This does not delete files from disk and does not unstage modified tracked files.\n"));
    EXPECT_NE(unstageApprovalRequest(result, "x")["id"], event["id"]);

    // Entries that are blank still make the list non-empty, so a request is built. Both count as
    // targets, yet neither can be shown, hence the empty line before "... and 2 more".
    result.tool_results =
        QJsonObject{{"repository.get_status_snapshot", QJsonObject{{"added", jsonTexts({" ", ""})}}}};
    const QJsonObject blanks = unstageApprovalRequest(result, "x")["data"].toObject();
    EXPECT_EQ(blanks["target_count"].toInt(), 2);
    EXPECT_TRUE(blanks["proposal_markdown"].toString().contains("```text\n\n... and 2 more\n```"));
    result.tool_results =
        QJsonObject{{"repository.get_status_snapshot", QJsonObject{{"added", jsonTexts({"```"})}}}};
    // The unstage plan lengthens its fence in the same way as the stage plan.
    EXPECT_TRUE(unstageApprovalRequest(result, "x")["data"].toObject()["proposal_markdown"].toString().contains(
        "## Target Preview\n\n````text\n```\n````\n\n"));
}

} // namespace
