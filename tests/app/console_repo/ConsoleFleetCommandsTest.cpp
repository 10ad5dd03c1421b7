#include "ConsoleCommandFixture.h"

namespace {

using brantel::test::ConsoleCommandFixture;
using brantel::test::RepoBuilder;

// A tree of three repositories: alpha in sync with its remote, beta dirty and one commit
// ahead, gamma with a remote that cannot be reached.
class ConsoleFleetCommandsTest : public ConsoleCommandFixture {
protected:
    void SetUp() override {
        RepoBuilder alpha = trackedRepository(QStringLiteral("alpha"));
        RepoBuilder beta = trackedRepository(QStringLiteral("beta"));
        beta.file(QStringLiteral("b.txt"), "b\n").commitAll(QStringLiteral("local"));
        beta.file(QStringLiteral("a.txt"), "changed\n");
        RepoBuilder gamma = repository(QStringLiteral("gamma"));
        gamma.remote(QStringLiteral("origin"), path(QStringLiteral("nowhere.git")));
        paths = {alpha.path(), beta.path(), gamma.path()};
        context.sources.treeRepositories = [this] { return paths; };
        context.treeRootPath = [this] { return dir.path() + QStringLiteral("/"); };
    }

    static QStringList names(const QJsonArray& entries, const char* key = "repo_name") {
        QStringList list;
        for (const QJsonValue& entry : entries)
            list.append(entry.toObject().value(QLatin1String(key)).toString());
        return list;
    }

    QStringList paths;
};

TEST_F(ConsoleFleetCommandsTest, StatusSummarisesTheWholeTree) {
    const QJsonObject result = envelope(QStringLiteral("fleet status"));
    EXPECT_TRUE(result.value("ok").toBool());
    EXPECT_TRUE(result.value("repo").isNull());
    const QJsonObject data = result.value("data").toObject();
    EXPECT_EQ(data.value("root_path").toString(), dir.path());
    EXPECT_EQ(data.value("total_repos").toInt(), 3);
    EXPECT_EQ(data.value("shown_repos").toInt(), 3);
    EXPECT_EQ(
        data.value("summary").toObject(),
        QJsonObject(
            {{"dirty", 1}, {"ahead", 1}, {"behind", 0}, {"offline", 1}, {"conflicts", 0}, {"errors", 0}}));
    const QJsonArray repos = data.value("repos").toArray();
    EXPECT_EQ(names(repos), (QStringList{"alpha", "beta", "gamma"}));
    const QJsonObject beta = repos.at(1).toObject();
    EXPECT_TRUE(beta.value("ok").toBool());
    EXPECT_EQ(beta.value("context").toObject().value("sync_state").toString(), "Ahead by 1");
    EXPECT_FALSE(texts(beta.value("warnings")).isEmpty());
    EXPECT_TRUE(result.value("warnings").toArray().isEmpty());
}

TEST_F(ConsoleFleetCommandsTest, FiltersMustAllHoldButUnreadableRepositoriesAreAlwaysShown) {
    paths.append(path(QStringLiteral("missing")));
    struct Case {
        QString line;
        QStringList filters;
        QStringList shown;
        QStringList warnings;
    };
    const Case cases[] = {
        {"fleet status --dirty --ahead", {"dirty", "ahead"}, {"beta", "missing"}, {}},
        {"fleet status --offline", {"offline"}, {"gamma", "missing"}, {}},
        {"fleet status --clean", {"clean"}, {"alpha", "gamma", "missing"}, {}},
        {"fleet status --behind", {"behind"}, {"missing"}, {}},
        {"fleet find",
         {},
         {"alpha", "beta", "gamma", "missing"},
         {"No fleet filter was supplied, so the full fleet is shown."}},
    };
    for (const Case& c : cases) {
        const QJsonObject result = envelope(c.line);
        const QJsonObject data = result.value("data").toObject();
        EXPECT_EQ(texts(data.value("filters")), c.filters) << c.line.toStdString();
        EXPECT_EQ(names(data.value("repos").toArray()), c.shown) << c.line.toStdString();
        EXPECT_EQ(data.value("total_repos").toInt(), 4) << c.line.toStdString();
        EXPECT_EQ(data.value("summary").toObject().value("errors").toInt(), 1) << c.line.toStdString();
        EXPECT_EQ(texts(result.value("warnings")), c.warnings) << c.line.toStdString();
    }
    const QJsonObject missing = envelope(QStringLiteral("fleet status --behind"))
                                    .value("data")
                                    .toObject()
                                    .value("repos")
                                    .toArray()
                                    .first()
                                    .toObject();
    EXPECT_FALSE(missing.value("ok").toBool());
    EXPECT_FALSE(missing.contains("context"));
    EXPECT_TRUE(texts(missing.value("errors")).first().startsWith("Could not open repository `"));
}

TEST_F(ConsoleFleetCommandsTest, TheRepositoriesComeFromRepoThenTreeThenSelection) {
    const QJsonObject single = envelope(QStringLiteral("fleet status --repo ") + paths.at(1));
    EXPECT_EQ(single.value("data").toObject().value("total_repos").toInt(), 1);

    paths.clear();
    const QJsonObject empty = envelope(QStringLiteral("fleet status"));
    EXPECT_FALSE(empty.value("ok").toBool());
    EXPECT_EQ(texts(empty.value("errors")), QStringList{"No repositories are loaded in the current tree "
                                                        "root. Open a tree root or pass `--repo <path>`."});
    EXPECT_EQ(empty.value("data").toObject(),
              QJsonObject({{"root_path", dir.path()}, {"filters", QJsonArray()}}));
}

TEST_F(ConsoleFleetCommandsTest, WithoutATreeTheFleetNeedsRepo) {
    context.sources.treeRepositories = nullptr;
    const QJsonObject result = envelope(QStringLiteral("fleet fetch --dirty"));
    EXPECT_FALSE(result.value("ok").toBool());
    EXPECT_EQ(texts(result.value("errors")),
              QStringList{"No Git tree is available. Open a tree root or pass `--repo <path>`."});
    EXPECT_EQ(result.value("data").toObject(),
              QJsonObject({{"root_path", QJsonValue::Null}, {"filters", QJsonArray{"dirty"}}}));
}

TEST_F(ConsoleFleetCommandsTest, FetchDryRunRunsGitEverywhereAndChangesNothing) {
    const QJsonObject result = envelope(QStringLiteral("fleet fetch --dry-run --clean"));
    const QJsonObject data = result.value("data").toObject();
    EXPECT_EQ(data.value("selected_repos").toInt(), 2);
    EXPECT_EQ(data.value("total_repos").toInt(), 3);
    const QJsonArray results = data.value("results").toArray();
    ASSERT_EQ(results.size(), 2);
    // gamma's remote does not exist, so even its dry run fails.
    EXPECT_EQ(names(results, "status"), (QStringList{"dry-run", "failed"}));
    EXPECT_EQ(data.value("summary").toObject(), QJsonObject({{"fetched", 0}, {"dry_run", 1}, {"failed", 1}}));
    EXPECT_FALSE(result.value("ok").toBool());
    EXPECT_TRUE(refreshed.isEmpty());
}

TEST_F(ConsoleFleetCommandsTest, FetchReportsEveryRepositoryInItsHumanPage) {
    paths = {paths.at(0), path(QStringLiteral("missing"))};
    const QString text = output(QStringLiteral("fleet fetch"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 8) << text.toStdString();
    EXPECT_EQ(lines.mid(0, 5), (QStringList{"Fleet Fetch", "===========", "Root    : " + dir.path(),
                                            "Repos   : 2 selected / 2 total", "Filters : none"}));
    EXPECT_EQ(lines.at(5), "fetched    alpha  origin");
    EXPECT_TRUE(lines.at(6).startsWith("error     missing  Could not open repository `"))
        << text.toStdString();
    EXPECT_EQ(lines.at(7), "Summary : 1 fetched, 0 dry-run, 1 failed");
    EXPECT_EQ(refreshed, QStringList{paths.at(0)});
}

TEST_F(ConsoleFleetCommandsTest, FetchRefusesARemoteNamedLikeAnOption) {
    RepoBuilder odd = repository(QStringLiteral("odd"));
    odd.git({QStringLiteral("config"), QStringLiteral("remote.-upload-pack.url"), paths.at(0)});

    const QJsonObject result = envelope(QStringLiteral("fleet fetch --repo ") + odd.path());
    EXPECT_FALSE(result.value("ok").toBool());
    const QJsonObject item = result.value("data").toObject().value("results").toArray().first().toObject();
    EXPECT_EQ(item.value("status").toString(), "failed");
    EXPECT_FALSE(item.contains("git"));
    EXPECT_TRUE(texts(item.value("errors"))
                    .contains("The remote name `-upload-pack` begins with `-` and is refused."));
}

} // namespace
