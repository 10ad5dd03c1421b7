/*
 * Builds the proposals a user must approve before the Git index changes: staging untracked or
 * requested paths, and unstaging added files. For staging, a status snapshot becomes a scope
 * object with path lists and counts, either automatically or from inspected requested paths, and
 * that scope then feeds the summary, the plan text, the refusal sentence and the approval event.
 * Unstaging takes its snapshot from the run's tool results and builds its event directly. Nothing
 * here runs Git; the functions only turn values into JSON and text. The scope's key names are the
 * contract between them, so a renamed key must change in each.
 */
#include "AgentStageProposal.h"

#include <QDir>

#include "AgentApprovals.h"
#include "AgentChangeSummaries.h"
#include "AgentPathRules.h"
#include "AgentToolResults.h"

namespace Agentic {

namespace {

// Copied from the snapshot with 0 as the fallback. untracked_count is kept out of this list
// because it has a better fallback, the paths already listed in the scope.
const char* const statusCountKeys[] = {"staged_count", "added_count", "modified_count", "deleted_count",
                                       "conflict_count"};


// Takes the list by value, so the caller's list is untouched. The first occurrence of each text
// stays in place and the order is otherwise kept.
QStringList distinct(QStringList list) {
    list.removeDuplicates();
    return list;
}

// The snapshot's status counts; untracked_count falls back to the scope's two lists.
void insertStatusCounts(QJsonObject& scope, const QJsonObject& snapshot, qint64 listed) {
    for (const char* key : statusCountKeys)
        scope.insert(QLatin1String(key), jsonCountOr(snapshot, key, 0));
    // listed is the number of target paths plus excluded paths, so a snapshot without its own
    // count still gives a sensible total.
    scope.insert(QStringLiteral("untracked_count"), jsonCountOr(snapshot, "untracked_count", listed));
}

// The plan has a rationale section in each case, so a blank answer is replaced by a fixed
// sentence.
QString rationaleOf(const AgentRunResult& result) {
    const QString rationale = result.answer_markdown.trimmed();
    return rationale.isEmpty() ? QStringLiteral("The native agent did not return additional rationale.") : rationale;
}

// The fence is derived from the body and the same one opens and closes the block, so the two
// always match. The trailing blank line lets blocks be joined directly, with the next heading
// starting a new paragraph.
QString textBlock(const QString& heading, const QString& body) {
    const QString fence = codeFenceFor(body);
    return heading + QStringLiteral("\n\n") + fence + QStringLiteral("text\n") + body + QLatin1Char('\n') + fence +
           QStringLiteral("\n\n");
}

} // namespace

// Paths are normalised before duplicates are removed, so two spellings that normalise to the same
// path count once. Entries that normalise to nothing are dropped, and a missing list gives an
// empty result.
QStringList untrackedPathsOf(const QJsonObject& snapshot) {
    QStringList paths;
    for (const QJsonValue& value : snapshot.value(QLatin1String("untracked")).toArray()) {
        const QString path = normalizeRequestedPath(value.toString());
        if (!path.isEmpty())
            paths.append(path);
    }
    return distinct(paths);
}

// True when the path is one of the entries or lies below one. The comparison is by text and
// case-sensitive, and an empty list covers nothing.
bool isCoveredByAnyPath(const QString& path, const QStringList& paths) {
    const QString cleaned = QDir::cleanPath(path);
    for (const QString& entry : paths) {
        const QString cover = QDir::cleanPath(entry);
        // The added slash keeps the match on whole path segments: "src" covers "src/a.cpp" but not
        // "src2/a.cpp". The last test is for the root, the cover that keeps its trailing slash
        // after cleanPath, where adding another would give "//" and match nothing.
        if (cleaned == cover || cleaned.startsWith(cover + QLatin1Char('/')) ||
            (cover.endsWith(QLatin1Char('/')) && cleaned.startsWith(cover)))
            return true;
    }
    return false;
}

// Order is kept and blank texts are dropped. Duplicates are not removed here, so the callers pass
// lists that went through distinct.
QJsonArray toTrimmedJsonArray(const QStringList& texts) {
    QJsonArray array;
    for (const QString& text : texts)
        if (!text.trimmed().isEmpty())
            array.append(text.trimmed());
    return array;
}

// The scope when the user named no paths. Each untracked path lands in one of two lists, and
// modified or deleted files are only counted, never proposed.
QJsonObject buildAutomaticStageScope(const QJsonObject& snapshot) {
    QStringList paths;
    QStringList excluded;
    for (const QString& path : untrackedPathsOf(snapshot))
        (isGeneratedPath(path) ? excluded : paths).append(path);
    paths = distinct(paths);
    excluded = distinct(excluded);
    // The requested fields are written as empty and zero so that this scope has the same basic
    // shape as a manual one. The buckets that only a manual scope has are absent, which the
    // readers treat as 0.
    QJsonObject scope{{"paths", toTrimmedJsonArray(paths)},
                      {"excluded_paths", toTrimmedJsonArray(excluded)},
                      {"target_count", paths.size()},
                      {"excluded_count", excluded.size()},
                      {"manual_selection", false},
                      {"requested_paths", QJsonArray()},
                      {"requested_count", 0},
                      {"missing_requested_paths", QJsonArray()},
                      {"missing_requested_count", 0}};
    // With 3 paths to stage and 2 generated ones, untracked_count falls back to 5.
    insertStatusCounts(scope, snapshot, paths.size() + excluded.size());
    return scope;
}

// The scope when the user named paths. The inspected states decide where each path goes, while
// requested_paths and its count come from the request itself, so the two can be compared.
QJsonObject requestedStageScope(const QJsonObject& snapshot, const QStringList& requested,
                                const QList<RequestedPathState>& inspected) {
    QStringList paths, missing, ignored, clean, alreadyStaged, conflicted, generated, excluded;
    for (const RequestedPathState& state : inspected) {
        // generated is a mark beside the state, not a state of its own. An eligible generated path
        // is in both lists, so the bucket counts can add up to more than the number of requested
        // paths.
        if (state.generated)
            generated.append(state.path);
        // The first matching flag wins, so the order matters: a path that is both clean and
        // ignored counts as clean. A path with none of the flags is reported as missing.
        QStringList& bucket = state.eligible        ? paths
                              : state.alreadyStaged ? alreadyStaged
                              : state.clean         ? clean
                              : state.ignored       ? ignored
                              : state.conflicted    ? conflicted
                                                    : missing;
        bucket.append(state.path);
    }
    paths = distinct(paths);
    // Collects the untracked paths that approval would leave alone. With "src" eligible and
    // "src/a.cpp" and "notes.txt" untracked, only "notes.txt" is excluded. A requested path that
    // was not eligible can also appear here, since only the eligible list is used as cover.
    for (const QString& path : untrackedPathsOf(snapshot))
        if (!isCoveredByAnyPath(path, paths))
            excluded.append(path);
    excluded = distinct(excluded);
    const QStringList requestedPaths = distinct(requested);
    QJsonObject scope{{"paths", toTrimmedJsonArray(paths)},
                      {"excluded_paths", toTrimmedJsonArray(excluded)},
                      {"target_count", paths.size()},
                      {"excluded_count", excluded.size()},
                      {"manual_selection", true},
                      {"requested_paths", toTrimmedJsonArray(requestedPaths)},
                      {"requested_count", requestedPaths.size()}};
    // Writes a list and its count under names built from the prefix: "missing" gives
    // missing_requested_paths and missing_requested_count. The summary, plan and refusal functions
    // look these names up literally.
    const auto bucket = [&scope](const char* name, const QStringList& list) {
        const QStringList once = distinct(list);
        scope.insert(QStringLiteral("%1_requested_paths").arg(QLatin1String(name)), toTrimmedJsonArray(once));
        scope.insert(QStringLiteral("%1_requested_count").arg(QLatin1String(name)), once.size());
    };
    bucket("missing", missing);
    bucket("ignored", ignored);
    bucket("clean", clean);
    bucket("already_staged", alreadyStaged);
    bucket("conflicted", conflicted);
    bucket("generated", generated);
    insertStatusCounts(scope, snapshot, paths.size() + excluded.size());
    return scope;
}

// Text for the reader of the proposal, one statement per line. Both kinds of scope share the
// opening lines; the breakdown by bucket follows only for a manual selection.
QString stageScopeSummary(const QJsonObject& scope) {
    // Passes the length of the list as the fallback for its count, so a scope that holds only the
    // paths still gives a useful number.
    const auto listCount = [&scope](const char* count, const char* list) {
        return jsonCountOr(scope, count, scope.value(QLatin1String(list)).toArray().size());
    };
    const qint64 target = listCount("target_count", "paths");
    const qint64 excluded = listCount("excluded_count", "excluded_paths");
    const bool manual = scope.value(QLatin1String("manual_selection")).toBool(false);
    QStringList lines;
    lines << (manual ? QStringLiteral("Index change: stage %1 explicitly requested path(s) from the pasted `git add` "
                                      "command. No commit will be created.")
                     : QStringLiteral("Index change: stage %1 approved path(s). No commit will be created."))
                 .arg(target);
    lines << (manual ? QStringLiteral("Manual scope: only requested paths with current stageable changes will be added. "
                                      "Clean or already staged paths are reported but left unchanged.")
                     : QStringLiteral("Validation scope: generated/cache/build outputs remain untracked unless selected "
                                      "manually."));
    lines << QStringLiteral("Current summary: %1 staged, %2 modified, %3 deleted, %4 untracked, %5 conflicts.")
                 .arg(QString::number(jsonCountOr(scope, "staged_count", 0)),
                      QString::number(jsonCountOr(scope, "modified_count", 0)),
                      QString::number(jsonCountOr(scope, "deleted_count", 0)),
                      QString::number(jsonCountOr(scope, "untracked_count", 0)),
                      QString::number(jsonCountOr(scope, "conflict_count", 0)));
    // An automatic scope ends here, because it has no requested paths to report on.
    if (!manual) {
        if (excluded > 0)
            lines << QStringLiteral("Excluded from automatic staging: %1 generated/cache/build path(s).").arg(excluded);
        return lines.join(QLatin1Char('\n'));
    }
    lines << QStringLiteral("Requested path count: %1.").arg(listCount("requested_count", "requested_paths"));
    lines << QStringLiteral("Eligible now: %1 requested path(s).").arg(target);
    // The order of this table is the order of the lines in the summary. Each row ties a count to
    // the list that stands in for it and to the sentence it fills.
    const struct {
        const char* count;
        const char* list;
        const char* line;
    } buckets[] = {
        {"already_staged_requested_count", "already_staged_requested_paths", "Already staged/no-op: %1 requested path(s)."},
        {"clean_requested_count", "clean_requested_paths", "Clean/no-op: %1 requested path(s)."},
        {"ignored_requested_count", "ignored_requested_paths", "Ignored by Git: %1 requested path(s)."},
        {"conflicted_requested_count", "conflicted_requested_paths",
         "Conflicted and not auto-staged: %1 requested path(s)."},
        {"missing_requested_count", "missing_requested_paths", "Missing or not found: %1 requested path(s)."},
        {"generated_requested_count", "generated_requested_paths",
         "Generated/build-like requested paths: %1 (allowed because they were explicitly requested)."},
    };
    for (const auto& bucket : buckets) {
        const qint64 count = listCount(bucket.count, bucket.list);
        // Empty buckets are left out. With 2 eligible paths and 1 already staged, the summary has
        // "Eligible now: 2 requested path(s)." followed by "Already staged/no-op: 1 requested
        // path(s)." and no line for the others.
        if (count > 0)
            lines << QString::fromLatin1(bucket.line).arg(count);
    }
    if (excluded > 0)
        lines << QStringLiteral("Other untracked paths left untouched: %1.").arg(excluded);
    return lines.join(QLatin1Char('\n'));
}

// Limits only what is displayed; the full list stays in the scope. An empty array gives the
// fallback text.
QString previewPathList(const QJsonArray& paths, const QString& fallback) {
    QStringList taken;
    for (const QJsonValue& value : paths) {
        // Tested before a path is added, so at most 30 are shown. Blank entries do not use up a
        // place.
        if (taken.size() == 30)
            break;
        const QString path = value.toString().trimmed();
        if (!path.isEmpty())
            taken.append(path);
    }
    QString preview = taken.join(QLatin1Char('\n'));
    // For 35 non-blank paths, 30 are listed and the last line reads "... and 5 more".
    if (paths.size() - taken.size() > 0)
        preview += QStringLiteral("\n... and %1 more").arg(paths.size() - taken.size());
    return preview.trimmed().isEmpty() ? fallback : preview;
}

// Builds the document shown for approval. The middle sections depend on the kind of scope: reasons
// why requested paths are not staged, or the untracked files left out.
QString stagePlanMarkdown(const AgentRunResult& result, const QJsonObject& scope) {
    QString sections;
    if (scope.value(QLatin1String("manual_selection")).toBool(false)) {
        // Generated requested paths have no heading here because that mark does not prevent
        // staging; they are mentioned in the scope summary instead.
        const struct {
            const char* list;
            const char* heading;
        } buckets[] = {
            {"already_staged_requested_paths", "## Requested But Already Staged"},
            {"clean_requested_paths", "## Requested But Clean / No-op"},
            {"ignored_requested_paths", "## Requested But Ignored By Git"},
            {"conflicted_requested_paths", "## Requested But In Conflict"},
            {"missing_requested_paths", "## Requested But Missing"},
        };
        for (const auto& bucket : buckets) {
            const QJsonArray list = scope.value(QLatin1String(bucket.list)).toArray();
            if (!list.isEmpty())
                sections += textBlock(QLatin1String(bucket.heading), previewPathList(list, QStringLiteral("(none)")));
        }
        // Reached with nothing collected when each of these buckets is empty, so the reader sees
        // an explicit statement where the section would otherwise vanish.
        if (sections.trimmed().isEmpty())
            sections = textBlock(QStringLiteral("## Requested But Not Eligible"),
                                 QStringLiteral("(all requested paths are currently eligible to stage)"));
    } else {
        sections = textBlock(QStringLiteral("## Left Untracked"),
                             previewPathList(scope.value(QLatin1String("excluded_paths")).toArray(), QStringLiteral("(none)")));
    }
    const QString preview =
        previewPathList(scope.value(QLatin1String("paths")).toArray(), QStringLiteral("(no staging candidates found)"));
    // The texts go in through a single arg call, which replaces the markers in one pass. With
    // chained calls, a path or rationale containing "%2" would be filled in by a later argument.
    // %5 appears twice, as the opening and closing fence, and %4 needs no blank line after it
    // because textBlock already ends with one.
    return QStringLiteral("# Stage Missing Files Proposal\n\n## Scope\n\n%1\n\n## Paths To Stage\n\n%5text\n%2\n%5\n\n"
                          "%4## Agent Rationale\n\n%3\n\n## Approval Boundary\n\n"
                          "- Native Direct has not changed the Git index.\n"
                          "- If approved, Brantel Desktop will run a fixed `git add -- <path>` operation for the approved "
                          "paths only.\n"
                          "- This does not commit, delete, or reset the repository; it only updates the Git index for the "
                          "approved paths.\n")
        .arg(stageScopeSummary(scope), preview, rationaleOf(result), sections, codeFenceFor(preview));
}

// Explains why no request is made. It does not look at target_count, so the caller must first have
// established that there is nothing to stage; a scope with eligible paths would still get a
// refusal sentence.
QString stageRefusalText(const QJsonObject& scope) {
    const QString prefix = QStringLiteral("Stage approval was not requested: ");
    const auto count = [&scope](const char* key) { return jsonCountOr(scope, key, 0); };
    if (!scope.value(QLatin1String("manual_selection")).toBool(false))
        return prefix + (count("excluded_count") >= 1 ? QStringLiteral("only generated/cache/build untracked paths were found.")
                                                      : QStringLiteral("no untracked files were found."));
    // One reason is given, and the earlier tests win. With 1 clean and 2 ignored paths the text
    // speaks of a no-op and does not mention the ignored ones.
    if (count("clean_requested_count") + count("already_staged_requested_count") >= 1)
        return prefix + QStringLiteral("the requested paths are already staged or clean, so `git add` would be a no-op.");
    if (count("ignored_requested_count") >= 1)
        return prefix + QStringLiteral("the requested paths are ignored by Git.");
    if (count("conflicted_requested_count") >= 1)
        return prefix + QStringLiteral("the requested paths are conflicted and were not auto-staged.");
    if (count("missing_requested_count") >= 1)
        return prefix + QStringLiteral("none of the requested paths currently have stageable changes.");
    // Reached when a manual scope has zero in each of the buckets tested above, for instance when
    // no path was inspected.
    return prefix + QStringLiteral("the pasted git add command did not resolve to eligible paths.");
}

// Does not check that the scope has any paths, unlike unstageApprovalRequest, so an empty scope
// must be handled before the call.
QJsonObject stageApprovalRequest(const AgentRunResult& result, const QString& prompt, const QJsonObject& scope,
                                 const QString& repositoryState) {
    // The event data starts as a copy of the scope, so paths and counts sit at the top level
    // beside the approval fields. The caller's scope is unchanged, and a key inserted below would
    // replace a scope key of the same name.
    QJsonObject data = scope;
    data.insert(QStringLiteral("approval_id"), QStringLiteral("stage_missing_files"));
    data.insert(QStringLiteral("action"), QStringLiteral("stage_missing_files"));
    data.insert(QStringLiteral("source"), QStringLiteral("native_direct"));
    data.insert(QStringLiteral("artifact_filename"), QStringLiteral("stage_plan.md"));
    data.insert(QStringLiteral("original_prompt"), prompt);
    // The plan is made from the same scope that is copied into the event, so the text the user
    // reads and the paths stored for the action agree.
    data.insert(QStringLiteral("proposal_markdown"), stagePlanMarkdown(result, scope));
    data.insert(QStringLiteral("risk"), QStringLiteral("live_repository_index_mutation"));
    data.insert(QStringLiteral("repository_state"), repositoryState);
    return newApprovalEvent(result.run.id, QLatin1String(approvalRequestedType),
                            QStringLiteral("Review the proposed stage operation before changing the Git index."), data);
}

// Builds its own small scope of counts for the summary. Without an added_count in the snapshot,
// the length of the added list stands in for it.
QString unstageProposalMarkdown(const AgentRunResult& result, const QJsonArray& added, const QJsonObject& snapshot) {
    QJsonObject scope{{"target_count", added.size()}, {"added_count", jsonCountOr(snapshot, "added_count", added.size())}};
    for (const char* key : {"staged_count", "modified_count", "deleted_count", "untracked_count", "conflict_count"})
        scope.insert(QLatin1String(key), jsonCountOr(snapshot, key, 0));
    const QString preview = previewPathList(added, QStringLiteral("(no staged additions found)"));
    return QStringLiteral("# Unstage Newly Added Files Proposal\n\n## Scope\n\n%1\n\n## Target Preview\n\n%4text\n%2\n%4\n\n"
                          "## Agent Rationale\n\n%3\n\n## Approval Boundary\n\n"
                          "- Native Direct has not changed the Git index.\n"
                          "- If approved, Brantel Desktop will run a fixed `git restore --staged -- <path>` operation for "
                          "the approved staged additions only.\n"
                          "- This does not delete files from disk and does not unstage modified tracked files.\n")
        .arg(unstageScopeSummary(scope), preview, rationaleOf(result), codeFenceFor(preview));
}

// The prompt is passed in, but the snapshot and the repository state both come from the result,
// unlike stageApprovalRequest, which receives its state as an argument.
QJsonObject unstageApprovalRequest(const AgentRunResult& result, const QString& prompt) {
    const QJsonObject snapshot = toolResultOf(result.tool_results, "repository.get_status_snapshot");
    const QJsonArray added = snapshot.value(QLatin1String("added")).toArray();
    // An empty object means there is nothing to unstage and no approval to ask for, so callers
    // must test for it before using the result as an event.
    if (added.isEmpty())
        return {};
    // paths holds the whole added list as the snapshot gave it, even when the preview in the
    // proposal stops at 30.
    QJsonObject data{{"approval_id", "unstage_added_files"},
                     {"action", "unstage_added_files"},
                     {"source", "native_direct"},
                     {"artifact_filename", "unstage_plan.md"},
                     {"original_prompt", prompt},
                     {"proposal_markdown", unstageProposalMarkdown(result, added, snapshot)},
                     {"paths", added},
                     {"target_count", added.size()},
                     {"added_count", jsonCountOr(snapshot, "added_count", added.size())},
                     {"risk", "live_repository_index_mutation"},
                     {"repository_state", result.repository_state}};
    // added_count is not in this list because it was set above with its own fallback; including it
    // here would overwrite that with 0 when the snapshot lacks the count.
    for (const char* key : {"staged_count", "modified_count", "deleted_count", "untracked_count", "conflict_count"})
        data.insert(QLatin1String(key), jsonCountOr(snapshot, key, 0));
    return newApprovalEvent(result.run.id, QLatin1String(approvalRequestedType),
                            QStringLiteral("Review the proposed unstage operation before changing the Git index."), data);
}

} // namespace Agentic
