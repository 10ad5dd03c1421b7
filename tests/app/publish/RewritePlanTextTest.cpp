/*
 * Checks the plan texts and backup branch names against literal strings, with no repository
 * involved. Hand-built commits, a hash-to-position index and a plan go into summarizePlan, and the
 * plan then grows so that the same commits give a new range and preview. Branch names go through
 * the sanitizer alone and then through the name builder, which falls back to a fixed word when
 * nothing is left.
 */
#include "HistoryLog.h"
#include "RewritePlanText.h"

#include "PublishTestSupport.h"

#include <gtest/gtest.h>

using namespace brantel::publish;

namespace {

ReviewedCommit reviewed(const QString& id, const QStringList& parents, const QString& subject) {
    ReviewedCommit commit;
    commit.hash = id;
    commit.parents = parents;
    commit.subject = subject;
    commit.message = subject;
    return commit;
}

TEST(RewritePlanText, CellsSummaryAndPreview) {
    const QString root(40, 'a'), middle(40, 'b'), merge(40, 'c'), head(40, 'd');
    // Newest first, while the preview lists planned commits oldest first. The merge's second
    // parent is not in the list.
    const QList<ReviewedCommit> commits{reviewed(head, {merge}, "head"), reviewed(merge, {middle, QString(40, 'e')}, "merge"),
                                        reviewed(middle, {root}, "middle"), reviewed(root, {}, "root")};
    QHash<QString, int> index;
    for (int i = 0; i < commits.size(); ++i)
        index.insert(commits[i].hash, i);
    RewritePlan plan;
    EXPECT_EQ(planCellText(commits[0], plan), "Keep");
    EXPECT_EQ(planCellText(commits[1], plan), "Protected merge");
    PlanSummary empty = summarizePlan(commits, index, plan, head);
    EXPECT_EQ(empty.cardText, "No actions");
    EXPECT_EQ(empty.preview, "No rewrite actions are queued.\n\nSelect commits on the left, then queue a drop, message "
                             "moderation, or historical security edit.");

    // The %1 has to reach the preview unchanged, which it would not if the text were later used as
    // a pattern for arg().
    CommitPlanEntry edits = brantel::test::fileEntry("z.txt", "", "New %1 subject\nbody");
    SecurityFileEdit second;
    second.path = "a.txt";
    // Four characters but five UTF-8 bytes, so the preview's size shows that bytes are counted.
    second.content = QStringLiteral("caf\u00e9");
    edits.fileEdits.insert(second.path, second);
    plan.insert(head, edits);
    plan.insert(middle, brantel::test::dropEntry());
    EXPECT_EQ(planCellText(commits[0], plan), "Message + 2 file edit(s)");
    EXPECT_EQ(planCellText(commits[2], plan), "Drop");
    // One drop, one message and two file edits make 4. The range starts after root, the parent of
    // the oldest planned commit.
    const PlanSummary summary = summarizePlan(commits, index, plan, head);
    EXPECT_EQ(summary.cardText, "4 action(s)");
    EXPECT_EQ(summary.cardToolTip, "1 drop(s), 1 message edit(s), 2 security file edit(s)");
    EXPECT_EQ(summary.preview,
              "LOCAL REWRITE PLAN\nRewrite range: after aaaaaaaaaa through dddddddddd\n\n"
              "bbbbbbbbbb  middle\n    DROP commit\n\n"
              "dddddddddd  head\n    REWORD to: New %1 subject\n"
              "    SECURITY EDIT a.txt (5 bytes, SHA-256 " +
                  sha256Hex(QStringLiteral("caf\u00e9").toUtf8()).left(12) +
                  ")\n    SECURITY EDIT z.txt (0 bytes, SHA-256 e3b0c44298fc)\n\n"
                  "A backup branch will be created before Git starts. No remote reference will be changed.");

    // Root has no parent to start after, so planning it changes the range to "repository root".
    plan.insert(root, brantel::test::messageEntry("root words"));
    EXPECT_TRUE(summarizePlan(commits, index, plan, head)
                    .preview.startsWith("LOCAL REWRITE PLAN\nRewrite range: repository root through dddddddddd\n\n"
                                        "aaaaaaaaaa  root\n    REWORD to: root words"));
}

TEST(RewritePlanText, BackupBranchNames) {
    // Pairs of dots turn into a dash from the left, and a trailing dot is dropped after that:
    // "a...b" gives "a-.b", and "end..." goes through "end-." to "end-". Trimming first would give
    // "end".
    const struct {
        QString branch;
        QString safe;
    } rows[] = {
        {"feature/login fix", "feature/login-fix"},
        {"release/2.0..", "release/2.0-"},
        {"a..b", "a-b"},
        {"a...b", "a-.b"},
        {"  x~y^z:w?v*u[t\\s  ", "x-y-z-w-v-u-t-s"},
        {"end...", "end-"},
        {"...", "-"},
        {"..", "-"},
        {".", ""},
        {"   ", ""},
        {"feat/$(x)", "feat/$(x)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(sanitizeBranchNameForRef(row.branch), row.safe) << row.branch.toStdString();
    const QDateTime when(QDate(2026, 3, 3), QTime(14, 5, 9));
    EXPECT_EQ(makeBackupBranchName("feature/login fix", when), "brantel/history-backup-20260303-140509-feature/login-fix");
    EXPECT_EQ(makeBackupBranchName(".", when), "brantel/history-backup-20260303-140509-branch");
    // Only the first line counts, so a message that opens with a blank line has no subject even
    // though text follows.
    EXPECT_EQ(commitSubject("\n\nbody"), "(no commit message)");
    EXPECT_EQ(commitSubject("  one  \ntwo"), "one");
}

} // namespace
