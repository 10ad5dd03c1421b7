#include "ConsoleCommandFixture.h"

#include <QFileInfo>

namespace {

using brantel::test::ConsoleCommandFixture;
using brantel::test::RepoBuilder;
using brantel::test::runGit;

class ConsoleRescueCommandsTest : public ConsoleCommandFixture {
protected:
    // main and topic both change a.txt; topic has been merged into main or not yet.
    void SetUp() override {
        repo = std::make_unique<RepoBuilder>(repository(QStringLiteral("work")));
        repo->branch(QStringLiteral("topic")).checkout(QStringLiteral("topic"));
        repo->file(QStringLiteral("a.txt"), "topic\n").commitAll(QStringLiteral("topic change"));
        repo->checkout(QStringLiteral("main"));
        repo->file(QStringLiteral("a.txt"), "main\n").commitAll(QStringLiteral("main change"));
    }
    // Leaves the merge stopped on the conflict in a.txt.
    void startConflictedMerge() {
        EXPECT_NE(runGit(repo->path(), {QStringLiteral("merge"), QStringLiteral("topic")}).exitCode, 0);
        ASSERT_TRUE(mergeInProgress());
    }
    bool mergeInProgress() const {
        return QFileInfo::exists(repo->path() + QStringLiteral("/.git/MERGE_HEAD"));
    }

    std::unique_ptr<RepoBuilder> repo;
};

TEST_F(ConsoleRescueCommandsTest, UndoingAConflictedMergeNeedsYesOrPreviews) {
    startConflictedMerge();
    const QString line = QStringLiteral("rescue undo-last-merge --repo ") + repo->path();

    const QJsonObject refused = envelope(line);
    EXPECT_FALSE(refused.value("ok").toBool());
    EXPECT_EQ(texts(refused.value("errors")),
              QStringList{"`rescue undo-last-merge` requires `--yes` unless you are using `--dry-run`."});
    const QJsonObject refusedData = refused.value("data").toObject();
    EXPECT_TRUE(refusedData.value("rescue_state").toObject().value("merge_in_progress").toBool());
    EXPECT_FALSE(refusedData.contains("git"));
    EXPECT_TRUE(mergeInProgress());

    const QJsonObject preview = envelope(line + QStringLiteral(" --dry-run"));
    EXPECT_TRUE(preview.value("ok").toBool());
    const QJsonObject data = preview.value("data").toObject();
    EXPECT_TRUE(data.value("command_line").toString().endsWith(" -C " + repo->path() + " merge --abort"));
    EXPECT_EQ(data.value("preview").toString(), "Would run `" + data.value("command_line").toString() + "`.");
    EXPECT_TRUE(mergeInProgress());
    EXPECT_TRUE(refreshed.isEmpty());

    const QString text = output(line + QStringLiteral(" --yes"));
    EXPECT_TRUE(text.startsWith("Undo Last Merge\n===============\nRepo   : work\nResult : merge aborted\n"))
        << text.toStdString();
    EXPECT_FALSE(mergeInProgress());
    EXPECT_EQ(refreshed, QStringList{repo->path()});
}

TEST_F(ConsoleRescueCommandsTest, ActionsCheckTheirGuardsBeforeRunningGit) {
    struct Case {
        QString command;
        bool merged; // the merge of topic completed, leaving ORIG_HEAD
        bool ok;
        QStringList errors;
        QString commandLineEnd;
    };
    const Case cases[] = {
        {"rescue abort-rebase", false, false, {"No rebase is currently in progress."}, " rebase --abort"},
        {"rescue abort-cherry-pick --dry-run",
         false,
         false,
         {"No cherry-pick is currently in progress."},
         " cherry-pick --abort"},
        {"rescue undo-last-merge",
         false,
         false,
         {"ORIG_HEAD is not available, so the last merge cannot be undone safely.",
          "`rescue undo-last-merge` requires `--yes` unless you are using `--dry-run`."},
         " reset --merge ORIG_HEAD"},
        {"rescue undo-last-merge --dry-run", true, true, {}, " reset --merge ORIG_HEAD"},
    };
    for (const Case& c : cases) {
        if (c.merged) {
            runGit(repo->path(), {QStringLiteral("merge"), QStringLiteral("topic")});
            repo->file(QStringLiteral("a.txt"), "merged\n").commitAll(QStringLiteral("merge topic"));
        }
        const QJsonObject result = envelope(c.command + QStringLiteral(" --repo ") + repo->path());
        EXPECT_EQ(result.value("ok").toBool(), c.ok) << c.command.toStdString();
        EXPECT_EQ(texts(result.value("errors")), c.errors) << c.command.toStdString();
        const QJsonObject data = result.value("data").toObject();
        EXPECT_TRUE(data.value("command_line").toString().endsWith(c.commandLineEnd))
            << c.command.toStdString();
        EXPECT_TRUE(data.contains("rescue_state"));
        EXPECT_FALSE(data.contains("git"));
    }
}

TEST_F(ConsoleRescueCommandsTest, AbortingACherryPickRestoresTheBranch) {
    const QString head = repo->head();
    EXPECT_NE(runGit(repo->path(), {QStringLiteral("cherry-pick"), QStringLiteral("topic")}).exitCode, 0);

    const QString preview =
        output(QStringLiteral("rescue abort-cherry-pick --dry-run --repo ") + repo->path());
    EXPECT_TRUE(preview.startsWith("Abort Cherry-pick\n=================\nRepo   : work\nResult : dry-run\n"))
        << preview.toStdString();

    const QJsonObject result = envelope(QStringLiteral("rescue abort-cherry-pick --repo ") + repo->path());
    EXPECT_TRUE(result.value("ok").toBool());
    EXPECT_FALSE(result.value("data")
                     .toObject()
                     .value("post_state")
                     .toObject()
                     .value("cherry_pick_in_progress")
                     .toBool());
    EXPECT_EQ(repo->head(), head);
    EXPECT_EQ(fileText(repo->path() + QStringLiteral("/a.txt")), "main\n");
}

TEST_F(ConsoleRescueCommandsTest, StatusListsWhatCanBeDone) {
    startConflictedMerge();
    const QJsonObject result = envelope(QStringLiteral("rescue status --repo ") + repo->path());
    EXPECT_TRUE(result.value("ok").toBool());
    const QJsonObject data = result.value("data").toObject();
    EXPECT_TRUE(data.value("merge_in_progress").toBool());
    EXPECT_EQ(data.value("repo_path").toString(), repo->path());
}

} // namespace
