/*
 * Kills a separate rewrite process at chosen points and then drives the review dialog to undo what
 * it left. For each row a wrapper blocks at one git call, the test waits for that block, kills the
 * driver's process group, and may add an empty lock file. The dialog opened on the result has to
 * report the interrupted run, and its Stop and Restore button is clicked. References, reflog, work
 * tree and journal are then checked against the state recorded before the driver started.
 */
#include "HistoryPublishingReviewDialog.h"
#include "RewriteJournal.h"
#include "RewriteReadinessCheck.h"

#include "AppTestSupport.h"
#include "PublishTestSupport.h"
#include "ScriptedPrompts.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <csignal>

#include <unistd.h>

using namespace brantel;
using namespace brantel::publish;
using namespace brantel::test;

namespace {


// Takes the first match among all nested children, or null, so a caller has to check the result
// before clicking.
QPushButton* buttonWithText(QWidget& window, const QString& text) {
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// The program killed at each point of a rewrite (SIGKILL to its whole process group, git and
// all): the repository stays sound, the review names the interrupted run, and Stop and Restore
// puts back exactly the references, branch and reflog there were.
TEST(RewriteKill, StopAndRestoreRecoversFromEveryPoint) {
    OffscreenApp app;
    const struct {
        const char* name;
        QString pattern;
        bool after; // block once the real git has run
        // A lock the kill left under .git, as git's own write of it cut short leaves it; null for none.
        const char* plantLock;
    } rows[] = {
        {"after the backup exists", "*\"rebase --interactive\"*", false, "index.lock"},
        {"after a file edit is staged", "*\" add -- \"*", true, nullptr},
        {"after an amend", "*\"commit --amend\"*", true, nullptr},
        {"while rebase --continue runs", "*\"rebase --continue\"*", true, nullptr},
        // The rebase's stop writes REBASE_HEAD through its lock: empty when the kill came first.
        {"while the rebase stops at an edit", "*\"rebase --interactive\"*", true, "REBASE_HEAD.lock"},
        {"after the rebase, before the audit record", "*\"merge-base --is-ancestor\"*", false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PublishFixture fixture;
        auto repo = fixture.repository();
        repo->file("a.txt", "a\n").commitAll("root");
        repo->file("secret.txt", "token=abc\n").commitAll("add secret");
        repo->file("b.txt", "b\n").commitAll("c2");
        repo->file("c.txt", "c\n").commitAll("c3");
        repo->branch("keep");
        const QString original = repo->head();
        const QMap<QString, QString> before = refs(*repo);
        const QStringList reflogBefore = reflog(*repo, "refs/heads/main");
        const QString gitDir = repo->git({"rev-parse", "--absolute-git-dir"});

        // The driver reads an absent key as empty, so the first entry edits a file with an empty
        // message, and the second sets a message with no edits.
        QJsonArray plan;
        plan.append(QJsonObject{{"commit", commitWithSubject(*repo, "add secret")},
                                {"edits", QJsonArray{QJsonObject{{"path", "secret.txt"}, {"content", "token=\n"}}}}});
        plan.append(QJsonObject{{"commit", commitWithSubject(*repo, "c2")}, {"message", "c2 reworded"}});
        QFile planFile(fixture.path("plan.json"));
        ASSERT_TRUE(planFile.open(QIODevice::WriteOnly));
        planFile.write(QJsonDocument(plan).toJson());
        // Closing flushes the buffered JSON to disk before the driver opens the same path from
        // another process.
        planFile.close();
        const QString wrapper = writeGitWrapper(fixture.path("wrapper"),
                                                {{row.pattern, row.after ? blockAfterSnippet() : blockBeforeSnippet()}});

        QProcess driver;
        driver.setProgram(programDir() + "/brantel_rewrite_driver");
        driver.setArguments({repo->path(), wrapper, rebaseTodoHelper(), kTestBackup, planFile.fileName()});
        // Runs in the child between fork and exec. As leader of a new session, the driver has a
        // group id equal to its process id, so the negative id passed to kill reaches git and the
        // wrapper too. Left in the test's own group, the driver would have no group of that number
        // to signal.
        driver.setChildProcessModifier([] { ::setsid(); });
        driver.start();
        ASSERT_TRUE(driver.waitForStarted(10000));
        // The kill has to wait for the wrapper's block, otherwise it could land before the point
        // that the row names.
        ASSERT_TRUE(waitForBlocked(fixture.path("wrapper"))) << driver.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(-static_cast<pid_t>(driver.processId()), SIGKILL), 0);
        ASSERT_TRUE(driver.waitForFinished(10000));
        const QString plantedLock = row.plantLock ? gitDir + "/" + row.plantLock : QString();
        if (row.plantLock) {
            QFile lock(plantedLock);
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        }

        QString fsck;
        EXPECT_TRUE(fsckClean(*repo, &fsck)) << fsck.toStdString();
        EXPECT_TRUE(QFileInfo::exists(rewriteJournalPath(gitDir)));
        // Git moves the branch only when a rebase finishes, so main still equals the original tip
        // unless the kill came after that, as in the last row.
        const QString tipAtKill = repo->git({"rev-parse", "refs/heads/main"});

        ScriptedPrompts prompts;
        auto* dialog = openReadyReview(repo->path());
        ASSERT_NE(dialog, nullptr);
        const QString blocker = "An interrupted history rewrite was found (backup " + kTestBackup +
                                "). Use Stop and Restore before anything else.";
        EXPECT_TRUE(dialog->rewriteReadiness().blockers.contains(blocker))
            << dialog->rewriteReadiness().blockers.join('\n').toStdString();
        EXPECT_TRUE(dialog->rewriteReadiness().interruptedRewrite);
        QPushButton* stopAndRestore = buttonWithText(*dialog, "Stop and Restore");
        ASSERT_NE(stopAndRestore, nullptr);
        EXPECT_TRUE(stopAndRestore->isVisible());
        ASSERT_TRUE(stopAndRestore->isEnabled());
        if (row.plantLock) {
            EXPECT_TRUE(dialog->rewriteReadiness().blockers.contains(QString("A stopped Git program left lock files behind: %1.").arg(row.plantLock)))
                << dialog->rewriteReadiness().blockers.join('\n').toStdString();
            // The first click is answered with Cancel, to show that declining starts no restore
            // and leaves the lock in place; the second click gets Yes.
            prompts.answer(QMessageBox::Cancel);
            stopAndRestore->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.shown.isEmpty(); }, 30000));
            EXPECT_FALSE(dialog->isRewriteRunning());
            EXPECT_TRUE(QFileInfo::exists(plantedLock)) << "kept until the user confirms";
            EXPECT_EQ(prompts.shown.last().title, "Git lock files left behind");
            EXPECT_TRUE(prompts.shown.last().text.contains(QDir::toNativeSeparators(plantedLock)));
            prompts.answer(QMessageBox::Yes);
        }
        // The wait below counts boxes, so those of the cancelled click must be gone first. With a
        // planted lock it needs two, the question and the outcome; without one, a single box is
        // enough.
        prompts.shown.clear();
        stopAndRestore->click();
        // The outcome's box, after the lock question where there is one.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !dialog->isRewriteRunning() && prompts.shown.size() > (row.plantLock ? 1 : 0); }, 120000));
        EXPECT_FALSE(QFileInfo::exists(gitDir + "/index.lock"));
        if (row.plantLock) {
            EXPECT_FALSE(QFileInfo::exists(plantedLock));
        }
        QStringList titles;
        for (const ScriptedPrompts::Shown& shown : prompts.shown)
            titles << shown.title + ": " + shown.text;
        EXPECT_TRUE(titles.filter("History restored: ").size() == 1) << titles.join('\n').toStdString();

        QMap<QString, QString> expected = before;
        // A backup is accepted here but not demanded; where it exists, it must point at the
        // original tip.
        if (refs(*repo).contains("refs/heads/" + kTestBackup))
            expected.insert("refs/heads/" + kTestBackup, original);
        // A branch tip that the run had moved is kept on a branch of its own, its commits the
        // rewrite's.
        const QMap<QString, QString> after = refs(*repo);
        for (auto ref = after.cbegin(); ref != after.cend(); ++ref) {
            if (ref.key().startsWith("refs/heads/brantel/history-restore-")) {
                EXPECT_EQ(ref.value(), tipAtKill);
                expected.insert(ref.key(), ref.value());
            }
        }
        EXPECT_EQ(expected.size(), refs(*repo).size());
        // The loop above takes restore branches from the actual references, so their number is
        // checked apart: exactly one if the run had moved main, otherwise none. With a backup
        // present as well, the last row gains two references.
        EXPECT_EQ(expected.size() - before.size(), (expected.contains("refs/heads/" + kTestBackup) ? 1 : 0) + (tipAtKill != original ? 1 : 0));
        if (tipAtKill != original) {
            EXPECT_TRUE(titles.filter(", which the rewrite wrote, on branch brantel/history-restore-").size() == 1)
                << titles.join('\n').toStdString();
        }
        EXPECT_EQ(refs(*repo), expected);
        EXPECT_EQ(repo->git({"symbolic-ref", "--short", "HEAD"}), "main");
        EXPECT_EQ(repo->head(), original);
        EXPECT_EQ(repo->git({"status", "--porcelain", "--untracked-files=all"}), "");
        EXPECT_FALSE(QFileInfo::exists(gitDir + "/rebase-merge"));
        const QStringList reflogAfter = reflog(*repo, "refs/heads/main");
        // The restore may add reflog entries, so only the tail is compared: with 5 entries before
        // and 7 after, mid(2) must equal the old list.
        EXPECT_EQ(reflogAfter.mid(reflogAfter.size() - reflogBefore.size()), reflogBefore);
        EXPECT_FALSE(QFileInfo::exists(rewriteJournalPath(gitDir)));
        EXPECT_TRUE(checkRewriteReadiness("git", repo->path()).ready);
        dialog->close();
        // Lets events queued by the close run while the repository still exists, since the fixture
        // is destroyed at the end of this iteration.
        QTest::qWait(0);
    }
}

} // namespace
