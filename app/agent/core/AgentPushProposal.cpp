/*
 * Turns the analyst's tool results into a push proposal. readPushReadiness first reduces the raw
 * JSON to one PushReadiness value with every fallback applied; the later steps read only that
 * value and the run result, never the tool JSON again. Blocking reasons and warnings are derived
 * from it separately, rendered together into the plan, and the plan is then embedded in the
 * approval event. Because the plan and the event's fields come from the same value, they describe
 * the same branch, remote and counts.
 */
#include "AgentPushProposal.h"

#include <QJsonArray>

#include <limits>

#include "AgentApprovals.h"
#include "AgentToolResults.h"

namespace Agentic {

namespace {

// A text of the tool result, or an empty one when it is missing or not a text (null then).
QString textIn(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Tells a text that is present, even an empty one, from a missing or non-text value. textIn alone
// cannot, since it gives an empty text for both.
bool hasText(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).isString();
}

// A count outside the 32-bit range becomes 0 and is not clamped: 3000000000 reads as 0. For
// "ahead" that leads to a blocking reason.
qint32 countIn(const QJsonObject& object, const char* key) {
    const qint64 count = jsonCountOf(object, key);
    return count < std::numeric_limits<qint32>::min() || count > std::numeric_limits<qint32>::max() ? 0 : qint32(count);
}

} // namespace

// The order matters: texts are read and trimmed first, then the target branch is derived from
// them, then the last fallbacks fill what is still empty.
PushReadiness readPushReadiness(const QJsonObject& toolResults) {
    const QJsonObject summary = toolResultOf(toolResults, "repository.get_summary");
    const QJsonObject heads = toolResultOf(toolResults, "repository.get_remote_heads");
    const QJsonObject snapshot = toolResultOf(toolResults, "repository.get_status_snapshot");
    PushReadiness readiness;
    // The first source holding a text wins, even when that text is empty. A summary with a
    // "remote" of "" therefore skips the remote heads and leaves the remote empty for the steps
    // further down.
    readiness.remote = (hasText(summary, "remote")           ? textIn(summary, "remote")
                        : hasText(heads, "canonical_remote") ? textIn(heads, "canonical_remote")
                                                             : QStringLiteral("origin"))
                           .trimmed();
    // No default name here: with both sources missing the branch stays empty, which
    // pushBlockingReasons reports.
    readiness.branch =
        (hasText(summary, "branch") ? textIn(summary, "branch") : textIn(heads, "current_branch")).trimmed();
    readiness.upstream = textIn(summary, "upstream").trimmed();
    readiness.headShort = textIn(summary, "head_short").trimmed();
    readiness.ahead = countIn(summary, "ahead");
    readiness.behind = countIn(summary, "behind");
    // Missing evidence reads as not clean, which adds a warning but does not block.
    readiness.cleanWorktree = snapshot.value(QLatin1String("clean_worktree")).toBool(false);
    readiness.conflictCount = countIn(snapshot, "conflict_count");
    readiness.stagedCount = countIn(snapshot, "staged_count");
    readiness.modifiedCount = countIn(snapshot, "modified_count");
    readiness.deletedCount = countIn(snapshot, "deleted_count");
    readiness.untrackedCount = countIn(snapshot, "untracked_count");

    readiness.targetBranch = readiness.branch;
    // Splits at the first slash only, because branch names may contain slashes themselves:
    // "origin/feature/login" gives the remote "origin" and the target "feature/login". An upstream
    // without a slash leaves the target equal to the local branch.
    const qsizetype slash = readiness.upstream.indexOf(QLatin1Char('/'));
    if (!readiness.upstream.isEmpty() && slash >= 0) {
        // The upstream's prefix only fills a gap; a remote already read from the tools is kept
        // even when the prefix differs.
        if (readiness.remote.isEmpty())
            readiness.remote = readiness.upstream.left(slash);
        readiness.targetBranch = readiness.upstream.mid(slash + 1);
    }
    // Still empty when there was no usable upstream, or when it began with a slash, as in "/main".
    if (readiness.remote.isEmpty())
        readiness.remote = QStringLiteral("origin");
    // An upstream such as "origin/" leaves no branch name after the slash, and "unknown" is a
    // placeholder rather than a branch; both go back to the local name.
    if (readiness.targetBranch.isEmpty() || readiness.targetBranch == QLatin1String("unknown"))
        readiness.targetBranch = readiness.branch;
    return readiness;
}

// An empty list means nothing blocks. Checks are independent, so a detached checkout without an
// upstream or commits ahead yields three reasons at once.
QStringList pushBlockingReasons(const PushReadiness& readiness) {
    QStringList reasons;
    // The comparison is exact, which works because readPushReadiness has trimmed the branch.
    if (readiness.branch.isEmpty() || readiness.branch == QLatin1String("HEAD") ||
        readiness.branch == QLatin1String("unknown"))
        reasons << QStringLiteral("The current checkout is detached or the branch could not be determined.");
    if (readiness.upstream.isEmpty())
        reasons << QStringLiteral("No upstream branch is configured for the current branch.");
    if (readiness.conflictCount > 0)
        reasons << QStringLiteral("Unresolved conflicts are present.");
    // Below 1 rather than equal to 0, so a negative count blocks as well.
    if (readiness.ahead < 1)
        reasons << QStringLiteral("There are no unpublished commits to push.");
    return reasons;
}

// Warnings inform the person who decides; they do not affect the ready line in
// pushReadinessMarkdown.
QStringList pushWarnings(const PushReadiness& readiness) {
    QStringList warnings;
    // The clean flag alone decides, not the counts, so the text can show four zeros when the flag
    // was missing from the evidence.
    if (!readiness.cleanWorktree)
        warnings << QStringLiteral("Working tree is not clean (%1 staged, %2 modified, %3 deleted, %4 untracked). A push "
                                   "publishes commits only; pending files remain local unless they are already "
                                   "committed.")
                        .arg(QString::number(readiness.stagedCount), QString::number(readiness.modifiedCount),
                             QString::number(readiness.deletedCount), QString::number(readiness.untrackedCount));
    if (readiness.behind > 0)
        warnings << QStringLiteral("Local branch is behind upstream by %1 commit(s). Brantel will run a normal `git "
                                   "push`; the remote may reject it if it is not a fast-forward update.")
                        .arg(readiness.behind);
    return warnings;
}

QString pushReadinessMarkdown(const QStringList& blockingReasons, const QStringList& warnings) {
    QStringList entries;
    // The join separator carries the prefix for every reason after the first: A and B become "-
    // Blocked: A" and "- Blocked: B" on two lines, held as one entry.
    if (!blockingReasons.isEmpty())
        entries << QStringLiteral("- Blocked: ") + blockingReasons.join(QStringLiteral("\n- Blocked: "));
    else
        entries << QStringLiteral("- Ready for Desktop approval. No remote changes have been made.");
    for (const QString& warning : warnings)
        entries << QStringLiteral("- Warning: ") + warning;
    return entries.join(QLatin1Char('\n'));
}

// Derives reasons and warnings afresh from readiness, so a caller cannot pass lists that disagree
// with the figures shown above them.
QString buildPushPlanMarkdown(const AgentRunResult& result, const PushReadiness& readiness) {
    const QString readinessText = pushReadinessMarkdown(pushBlockingReasons(readiness), pushWarnings(readiness));
    const QString rationale = result.answer_markdown.trimmed();
    // The nine markers are matched by position with the nine arguments, so a new field means
    // renumbering. They are replaced in one call because the rationale is free text: a "%9" inside
    // it has to survive instead of receiving the readiness text.
    return QStringLiteral("# Push Proposal\n\n## Target\n\n- Remote: `%1`\n- Branch: `%2`\n- Upstream: `%3`\n"
                          "- Local HEAD: `%4`\n- Ahead / behind: %5 ahead, %6 behind\n- Working tree clean: %7\n\n"
                          "## Agent Rationale\n\n%8\n\n## Push Readiness\n\n%9\n\n## Approval Boundary\n\n"
                          "- Native Direct did not push anything.\n"
                          "- If approved, Brantel Desktop will re-check branch/upstream/remote safety and run a fixed "
                          "`git push` command.\n")
        .arg(readiness.remote, readiness.targetBranch,
             readiness.upstream.isEmpty() ? QStringLiteral("(not configured)") : readiness.upstream,
             readiness.headShort.isEmpty() ? QStringLiteral("(unknown)") : readiness.headShort,
             QString::number(readiness.ahead), QString::number(readiness.behind),
             readiness.cleanWorktree ? QStringLiteral("true") : QStringLiteral("false"),
             rationale.isEmpty() ? QStringLiteral("The native agent did not return additional push rationale.") : rationale,
             readinessText);
}

// Builds the event whether or not something blocks. Blocking reasons appear only inside
// proposal_markdown, while readiness_warnings carries the warnings alone.
QJsonObject pushApprovalRequest(const AgentRunResult& result, const QString& prompt, const PushReadiness& readiness) {
    QJsonArray warnings;
    for (const QString& warning : pushWarnings(readiness))
        if (!warning.trimmed().isEmpty())
            warnings.append(warning.trimmed());
    // approval_id and action hold the same name, so readers that fall back from one to the other
    // reach the same result. The artifact name and the risk are read back by
    // approvalArtifactFileName and recordedApprovalRisk.
    const QJsonObject data{{"approval_id", "push_current_branch"},
                           {"action", "push_current_branch"},
                           {"source", "native_direct"},
                           {"artifact_filename", "push_plan.md"},
                           {"original_prompt", prompt},
                           {"proposal_markdown", buildPushPlanMarkdown(result, readiness)},
                           {"remote", readiness.remote},
                           {"branch", readiness.targetBranch},
                           {"current_branch", readiness.branch},
                           {"upstream", readiness.upstream},
                           {"head_short", readiness.headShort},
                           {"ahead", readiness.ahead},
                           {"behind", readiness.behind},
                           {"clean_worktree", readiness.cleanWorktree},
                           {"staged_count", readiness.stagedCount},
                           {"modified_count", readiness.modifiedCount},
                           {"deleted_count", readiness.deletedCount},
                           {"untracked_count", readiness.untrackedCount},
                           {"conflict_count", readiness.conflictCount},
                           {"readiness_warnings", warnings},
                           {"risk", "live_repository_push"},
                           {"repository_state", result.repository_state}};
    return newApprovalEvent(result.run.id, QLatin1String(approvalRequestedType),
                            QStringLiteral("Review the proposed push before publishing commits."), data);
}

} // namespace Agentic
