/*
 * Runs a real rewrite of a five-commit repository through a wrapped git that fails or does nothing
 * at chosen calls, then checks what the engine reports and what it leaves behind. Each row of the
 * table pairs a plan and its wrapper rules with the expected error, log line and restore outcome.
 * References are recorded before the run and compared afterwards, so a verified restore has to
 * account for each of them. An unverified one has to leave the journal and name it in the error.
 */
#include "HistoryRewriteEngine.h"
#include "RewriteJournal.h"

#include "PublishTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace brantel;
using namespace brantel::publish;
using namespace brantel::test;

namespace {


// Failures after the backup exists, made by a git that fails or misbehaves at chosen calls: the
// texts of each failure, and afterwards the references as before plus the backup branch,
// except where the restore itself could not be verified.
TEST(RewriteFaults, EveryFailureRestoresOrSaysItCouldNot) {
    struct Row {
        const char* name;
        QString planned; // "drop c1" conflicts; "reword c3 c4" stops twice; "reword c4" once
        QList<GitWrapperRule> rules;
        QString error;   // the result's error, or its beginning when the restore is not verified
        bool verified;
        QString logLine; // a line the result's log must hold
        bool keepsRewrittenTip = false; // the replay had ended: its tip is kept on a branch of its own
    };
    const QString conflict = QStringLiteral("Git encountered replay conflicts in: a.txt. No conflict resolution is "
                                            "attempted automatically.");
    // A rule pairs a pattern for the git command line with shell text. "exit 0" ends the wrapper
    // with success while git does no work, so a replay can seem to go on without moving. The audit
    // row swaps the brantel directory for a plain file, and its planted marker keeps a later
    // matching call from repeating the move.
    const Row rows[] = {
        {"a conflict", "drop c1", {}, conflict, true, "Verified restoration of branch main at "},
        {"the 11th stop of a 2-entry plan", "reword c3 c4", {{"*\"rebase --continue\"*", "exit 0"}},
         "Rewrite exceeded the expected number of review stops.", true, "Applying reviewed changes at "},
        {"an audit write blocked by a file named brantel", "reword c4",
         {{"*\"merge-base --is-ancestor\"*",
           "g=$(\"$real\" -C \"$2\" rev-parse --absolute-git-dir); [ -e \"$ctl/planted\" ] || { mv \"$g/brantel\" \"$g/brantel.moved\"; "
           ": > \"$g/brantel\"; touch \"$ctl/planted\"; }"}},
         "Could not create the local rewrite-audit directory.", true, "Verified restoration of branch main at ", true},
        {"a failing rebase --abort, then quit", "drop c1", {{"*\"rebase --abort\"*", failSnippet(1, "abort refused")}},
         conflict, true, "git rebase --abort reported: abort refused"},
        {"abort and quit both failing", "drop c1",
         {{"*\"rebase --abort\"*", failSnippet(1, "abort refused")}, {"*\"rebase --quit\"*", failSnippet(1, "quit refused")}},
         conflict + "\n\nAutomatic restoration could not be fully verified: could not clear the rebase state: quit refused; "
                    "Git still reports an active rebase",
         false, "git rebase --abort reported: abort refused"},
        {"HEAD unmoved", "reword c4", {{"*\"rebase --interactive\"*", "exit 0"}},
         "Git completed without changing HEAD; the queued actions were not applied.", true,
         "Verified restoration of branch main at "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PublishFixture fixture;
        auto repo = fixture.repository();
        repo->file("a.txt", "1\n").commitAll("root");
        // c1 and c2 both change the single line of a.txt, so without c1 the step from 2 to 3 meets
        // a file that still says 1, and the replay conflicts. c3 and c4 add files of their own, so
        // rewording them replays without conflict.
        repo->file("a.txt", "2\n").commitAll("c1");
        repo->file("a.txt", "3\n").commitAll("c2");
        repo->file("b.txt", "b\n").commitAll("c3");
        repo->file("c.txt", "c\n").commitAll("c4");
        repo->branch("keep");
        const QString original = repo->head();
        RewritePlan plan;
        if (row.planned == "drop c1")
            plan.insert(commitWithSubject(*repo, "c1"), dropEntry());
        // The c3 and c4 checks are independent: "reword c3 c4" queues both entries, "reword c4"
        // only the second.
        if (row.planned.contains("c3"))
            plan.insert(commitWithSubject(*repo, "c3"), messageEntry("c3 reworded"));
        if (row.planned.contains("c4"))
            plan.insert(commitWithSubject(*repo, "c4"), messageEntry("c4 reworded"));
        const QMap<QString, QString> before = refs(*repo);
        const QString wrapper = writeGitWrapper(fixture.path("wrapper"), row.rules);
        const RewriteJob job = reviewJob(*repo, plan, wrapper);
        const RewriteResult result = runHistoryRewrite(job, kTestBackup, nullptr);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.repositoryChanged);
        EXPECT_EQ(result.restoreVerified, row.verified);
        EXPECT_EQ(result.backupBranch, kTestBackup);
        if (row.verified) {
            EXPECT_EQ(result.error, row.error);
        } else {
            EXPECT_TRUE(result.error.startsWith(row.error)) << result.error.toStdString();
        }
        EXPECT_TRUE(std::any_of(result.log.begin(), result.log.end(),
                                [&](const QString& line) { return line.startsWith(row.logLine); }))
            << result.log.join('\n').toStdString();
        // Cuts the error at its first blank line. Where abort and quit both fail, the log line
        // therefore carries just the conflict text, because the restore failure is appended after
        // it.
        EXPECT_TRUE(result.log.contains("Stopping rewrite: " + row.error.section("\n\n", 0, 0)));
        if (QString(row.name).startsWith("the 11th")) {
            // The faked continue leaves the replay at its stop, so ten rounds of changes are
            // applied and the eleventh stop ends the run.
            EXPECT_EQ(result.log.filter("Applying reviewed changes at ").size(), 10);
        }
        EXPECT_EQ(repo->git({"rev-parse", kTestBackup}), original) << "the backup keeps the original tip";
        EXPECT_TRUE(fsckClean(*repo));
        if (row.verified) {
            QMap<QString, QString> expected = before;
            expected.insert("refs/heads/" + kTestBackup, original);
            const QMap<QString, QString> after = refs(*repo);
            // The name of a kept tip's branch is not known ahead, so it is found by its prefix,
            // checked, and then added to the expected map.
            for (auto ref = after.cbegin(); ref != after.cend(); ++ref) {
                if (!ref.key().startsWith("refs/heads/brantel/history-restore-"))
                    continue;
                EXPECT_TRUE(row.keepsRewrittenTip) << ref.key().toStdString();
                EXPECT_EQ(repo->git({"log", "-1", "--format=%s", ref.value()}), "c4 reworded");
                // mid(11) drops "refs/heads/", so exactly one note has to give the short branch
                // name.
                EXPECT_EQ(result.notes.filter("on branch " + ref.key().mid(11) + ".").size(), 1) << result.notes.join('\n').toStdString();
                expected.insert(ref.key(), ref.value());
            }
            // Entries copied from the actual references match themselves in the comparison below,
            // so this count is what proves that a kept tip exists where the row requires one: two
            // more references than before for the audit row, one more for the other verified rows.
            EXPECT_EQ(expected.size(), before.size() + (row.keepsRewrittenTip ? 2 : 1));
            EXPECT_EQ(refs(*repo), expected);
            EXPECT_EQ(repo->git({"symbolic-ref", "--short", "HEAD"}), "main");
            EXPECT_EQ(repo->git({"status", "--porcelain"}), "");
            EXPECT_FALSE(QFileInfo::exists(rewriteJournalPath(job.gitDir)));
        } else {
            EXPECT_TRUE(QFileInfo::exists(rewriteJournalPath(job.gitDir))) << "the journal stays for Stop and Restore";
            EXPECT_TRUE(result.error.contains("The original tip is retained at " + kTestBackup + "."));
            EXPECT_TRUE(result.error.contains(QDir::toNativeSeparators(rewriteJournalPath(job.gitDir))))
                << "names the record that keeps the review blocked";
        }
        EXPECT_TRUE(fixture.leftoverTemporaryEntries().isEmpty());
    }
}

} // namespace
