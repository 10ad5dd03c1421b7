// The live stage and unstage of approved paths on real repositories: exactly the approved paths
// change in the index, "*" and "é.txt" name only themselves, batches of 100 (counted by a git
// first on PATH that logs its arguments), an unborn branch, and the approvals refused because
// the paths changed since the proposal read them.
#include "AnalystFixture.h"

#include "AgentLiveCommit.h"
#include "AgentLiveStage.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

using namespace Agentic;
using namespace analyst_test;

namespace {

class AgentLiveStageTest : public AnalystTest {
protected:
    ~AgentLiveStageTest() override {
        if (!savedPath.isNull())
            qputenv("PATH", savedPath);
    }

    static QString git(const QString& repo, const QStringList& arguments) {
        return runGit(repo, arguments).out.trimmed();
    }
    static QStringList cached(const QString& repo) {
        return git(repo, {"-c", "core.quotePath=false", "diff", "--cached", "--name-only"})
            .split('\n', Qt::SkipEmptyParts);
    }
    static QString indexBytes(const QString& repo) { return QString::fromLatin1(readBytes(repo + "/.git/index").toHex()); }

    static QJsonArray array(const QStringList& paths) { return QJsonArray::fromStringList(paths); }

    // Without a state given, the one the paths show now: as a card shown just before.
    static bool stage(const QString& repo, const QStringList& paths, QString& result, QString& error,
                      std::optional<QString> state = std::nullopt) {
        return applyApprovedStage(repo, state ? *state : indexPathsState(repo, "stage_missing_files", array(paths)),
                                  array(paths), result, error);
    }
    static bool unstage(const QString& repo, const QStringList& paths, QString& result, QString& error,
                        std::optional<QString> state = std::nullopt) {
        return applyApprovedUnstage(repo, state ? *state : indexPathsState(repo, "unstage_added_files", array(paths)),
                                    array(paths), result, error);
    }

    // A git first on PATH that appends its arguments, one line per run, to the log.
    QString loggingGit() {
        const QString real = QStandardPaths::findExecutable("git");
        const QString bin = home.folder("bin");
        const QString log = bin + "/git.log";
        brantel::test::writeExecutable(bin + "/git", "printf '%s\\n' \"$*\" >> '" + log.toUtf8() + "'\nexec '" + real.toUtf8() + "' \"$@\"\n");
        savedPath = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ":" + savedPath);
        return log;
    }

    // One commit, then untracked a.txt, secret.env, build/out.log, node_modules/x and "é.txt".
    RepoBuilder untracked(const QString& name) {
        RepoBuilder repo(home.folder(name));
        repo.file("tracked.txt", "t\n").commitAll("first");
        repo.file("a.txt", "a\n").file("secret.env", "KEY=1\n").file("build/out.log", "log\n");
        repo.file("node_modules/x", "x\n").file(QString::fromUtf8("é.txt"), "e\n");
        return repo;
    }

    QByteArray savedPath;
};

TEST_F(AgentLiveStageTest, OnlyTheApprovedPathsAreStagedAndWildcardsNameThemselves) {
    RepoBuilder repo = untracked("wild");
    QString result, error;
    ASSERT_TRUE(stage(repo.path(), {"a.txt", "*", "node_modules/x"}, result, error)) << error.toStdString();
    EXPECT_EQ(cached(repo.path()), QStringList({"a.txt", "node_modules/x"}));
    EXPECT_EQ(result, "2 approved path(s) staged; no commit created (1 approved path(s) were skipped or no longer "
                      "eligible)");

    RepoBuilder star = untracked("star");
    star.file("*", "a file named star\n");
    ASSERT_TRUE(stage(star.path(), {"a.txt", "*", "./a.txt", "/node_modules/x", QString::fromUtf8("é.txt")}, result,
                      error))
        << error.toStdString();
    EXPECT_EQ(cached(star.path()), QStringList({"*", "a.txt", "node_modules/x", QString::fromUtf8("é.txt")}));
    EXPECT_EQ(result, "4 approved path(s) staged; no commit created");

    // An approved folder is confirmed by the files staged below it; a generated path is staged
    // when it was approved.
    RepoBuilder folder = untracked("folder");
    ASSERT_TRUE(stage(folder.path(), {"build"}, result, error)) << error.toStdString();
    EXPECT_EQ(cached(folder.path()), QStringList({"build/out.log"}));
}

TEST_F(AgentLiveStageTest, StopsBeforeAnythingIsStaged) {
    RepoBuilder repo = untracked("stops");
    repo.file("tracked.txt", "t\n");
    struct Case {
        QStringList paths;
        QString error;
    } cases[] = {
        {{}, "No approved paths were provided for staging."},
        {{" ", ".", "./"}, "No approved paths were provided for staging."},
        {{"a.txt", "../x", "secret.env"}, "Refusing to stage unsafe path `../x`."},
        {{"a.txt", "a/../../x"}, "Refusing to stage unsafe path `../x`."},
        {{"tracked.txt", "nothing-here.txt"}, "None of the approved paths currently have stageable changes."},
    };
    const QString before = indexBytes(repo.path());
    for (const Case& c : cases) {
        QString result, error;
        EXPECT_FALSE(stage(repo.path(), c.paths, result, error)) << c.paths.join(',').toStdString();
        EXPECT_EQ(error, c.error) << c.paths.join(',').toStdString();
        EXPECT_TRUE(result.isEmpty());
        EXPECT_EQ(indexBytes(repo.path()), before) << c.paths.join(',').toStdString();
    }
    QString result, error;
    EXPECT_FALSE(stage(home.folder("not-a-repository"), {"a.txt"}, result, error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(AgentLiveStageTest, TwoHundredFiftyPathsGoInThreeAddAndThreeRestoreRuns) {
    RepoBuilder repo(home.folder("many"));
    repo.file("tracked.txt", "t\n").commitAll("first");
    QStringList paths;
    for (int i = 0; i < 250; ++i) {
        paths << QString("f%1.txt").arg(i, 3, 10, QChar('0'));
        repo.file(paths.last(), QByteArray::number(i));
    }
    const QString log = loggingGit();
    QString result, error;
    ASSERT_TRUE(stage(repo.path(), paths, result, error, indexPathsState(repo.path(), "stage_missing_files", array(paths))))
        << error.toStdString();
    EXPECT_EQ(result, "250 approved path(s) staged; no commit created");
    EXPECT_EQ(cached(repo.path()).size(), 250);
    QList<int> addRuns, diffRuns;
    for (const QString& line : QString::fromUtf8(readBytes(log)).split('\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.split(' ');
        const int named = words.size() - words.indexOf("--") - 1;
        if (line.contains(" add -- "))
            addRuns << named;
        if (line.contains(" diff --cached --name-only -z -- "))
            diffRuns << named;
    }
    EXPECT_EQ(addRuns, QList<int>({100, 100, 50}));
    EXPECT_EQ(diffRuns, QList<int>({100, 100, 50})) << "the verifying diff takes its paths in batches too";

    // Staged as new now: they leave the index in three restore runs.
    QFile(log).remove();
    ASSERT_TRUE(unstage(repo.path(), paths, result, error)) << error.toStdString();
    EXPECT_TRUE(cached(repo.path()).isEmpty());
    QList<int> restoreRuns;
    for (const QString& line : QString::fromUtf8(readBytes(log)).split('\n', Qt::SkipEmptyParts))
        if (line.contains(" restore --staged -- "))
            restoreRuns << int(line.split(' ').size() - line.split(' ').indexOf("--") - 1);
    EXPECT_EQ(restoreRuns, QList<int>({100, 100, 50}));
}

TEST_F(AgentLiveStageTest, AnApprovedFileEditedSinceTheProposalIsStaleButAPartialStageIsNot) {
    RepoBuilder repo = untracked("stale");
    const QStringList approved{"a.txt", "secret.env", QString::fromUtf8("é.txt")};
    const QString state = indexPathsState(repo.path(), "stage_missing_files", array(approved));
    ASSERT_EQ(state.size(), 64);
    EXPECT_NE(indexPathsState(repo.path(), "unstage_added_files", array(approved)), state);

    repo.file("secret.env", "KEY=2\n");
    const QString before = indexBytes(repo.path());
    QString result, error;
    EXPECT_FALSE(stage(repo.path(), approved, result, error, state));
    EXPECT_EQ(error, staleApprovalText());
    EXPECT_EQ(indexBytes(repo.path()), before);
    EXPECT_FALSE(stage(repo.path(), approved, result, error, QString()));
    EXPECT_EQ(error, staleApprovalText()) << "an empty state never matches";

    // One approved path staged meanwhile (as a failed batch would leave it): the state holds,
    // two are staged and one is skipped.
    repo.file("secret.env", "KEY=1\n").stage({"a.txt"});
    ASSERT_TRUE(stage(repo.path(), approved, result, error, state)) << error.toStdString();
    EXPECT_EQ(result, "2 approved path(s) staged; no commit created (1 approved path(s) were skipped or no longer "
                      "eligible)");
    EXPECT_EQ(cached(repo.path()), QStringList({"a.txt", "secret.env", QString::fromUtf8("é.txt")}));
}

class AgentLiveUnstageTest : public AgentLiveStageTest {
protected:
    // Three staged new files ("*" and "é.txt" among them) and a staged modification.
    RepoBuilder staged(const QString& name) {
        RepoBuilder repo(home.folder(name));
        repo.file("tracked.txt", "t\n").commitAll("first");
        repo.file("new.txt", "n\n").file("*", "star\n").file(QString::fromUtf8("é.txt"), "e\n").file("tracked.txt", "t2\n");
        repo.stage({"new.txt", "*", QString::fromUtf8("é.txt"), "tracked.txt"});
        return repo;
    }
};

TEST_F(AgentLiveUnstageTest, StagedNewFilesLeaveTheIndexAndKeepTheirBytes) {
    RepoBuilder repo = staged("unstage");
    const QStringList approved{"new.txt", "*", QString::fromUtf8("é.txt"), "tracked.txt"};
    QString result, error;
    ASSERT_TRUE(unstage(repo.path(), approved, result, error,
                        indexPathsState(repo.path(), "unstage_added_files", array(approved))))
        << error.toStdString();
    EXPECT_EQ(result, "3 newly added file(s) removed from staging; files remain in the working tree (1 approved "
                      "path(s) were no longer staged additions)");
    EXPECT_EQ(cached(repo.path()), QStringList({"tracked.txt"}));
    EXPECT_EQ(readBytes(repo.path() + "/*"), "star\n");
    EXPECT_EQ(readBytes(repo.path() + QString::fromUtf8("/é.txt")), "e\n");
    EXPECT_EQ(git(repo.path(), {"-c", "core.quotePath=false", "status", "--porcelain=v1"}),
              QString::fromUtf8("M  tracked.txt\n?? *\n?? new.txt\n?? é.txt"));

    // "*" names the file "*" only.
    RepoBuilder star = staged("star");
    ASSERT_TRUE(unstage(star.path(), {"*"}, result, error)) << error.toStdString();
    EXPECT_EQ(cached(star.path()), QStringList({"new.txt", "tracked.txt", QString::fromUtf8("é.txt")}));
}

TEST_F(AgentLiveUnstageTest, AnUnbornBranchIsUnstagedWithoutAHead) {
    RepoBuilder repo(home.folder("unborn"));
    repo.file("a.txt", "a\n").file("b.txt", "b\n").stage({"a.txt", "b.txt"});
    QString result, error;
    ASSERT_TRUE(unstage(repo.path(), {"a.txt", "b.txt"}, result, error)) << error.toStdString();
    EXPECT_EQ(result, "2 newly added file(s) removed from staging; files remain in the working tree");
    EXPECT_TRUE(cached(repo.path()).isEmpty());
    EXPECT_EQ(readBytes(repo.path() + "/a.txt"), "a\n");
    EXPECT_TRUE(QFileInfo::exists(repo.path() + "/b.txt"));
}

// A staged version the working tree no longer has (the file edited or removed since it was
// staged) is kept in a safety snapshot before it leaves the index, and the result names it; with
// HEAD and without.
TEST_F(AgentLiveUnstageTest, AStagedVersionTheFileNoLongerHasIsKeptAndNamed) {
    for (const bool born : {true, false}) {
        SCOPED_TRACE(born ? "with HEAD" : "unborn");
        RepoBuilder repo(home.folder(born ? "kept" : "kept-unborn"));
        if (born)
            repo.file("tracked.txt", "t\n").commitAll("first");
        repo.file("edited.txt", "staged bytes\n").file("gone.txt", "staged too\n").file("same.txt", "s\n");
        repo.stage({"edited.txt", "gone.txt", "same.txt"});
        repo.file("edited.txt", "edited since\n");
        QFile::remove(repo.path() + "/gone.txt");
        QString result, error;
        ASSERT_TRUE(unstage(repo.path(), {"edited.txt", "gone.txt", "same.txt"}, result, error)) << error.toStdString();
        EXPECT_TRUE(cached(repo.path()).isEmpty() || cached(repo.path()) == QStringList({"tracked.txt"}));
        const QString ref = git(repo.path(), {"for-each-ref", "--format=%(refname)", "refs/brantel/safety/"});
        ASSERT_FALSE(ref.isEmpty()) << result.toStdString();
        EXPECT_EQ(result, "3 newly added file(s) removed from staging; files remain in the working tree; the staged "
                          "versions the working tree no longer had (edited.txt, gone.txt) are kept in " +
                              ref + " (git restore --staged --source=" + ref + "^2 -- <path> stages one again)");
        EXPECT_EQ(readBytes(repo.path() + "/edited.txt"), "edited since\n");
        ASSERT_EQ(runGit(repo.path(), {"restore", "--staged", "--source=" + ref + "^2", "--", "edited.txt", "gone.txt"})
                      .exitCode,
                  0);
        EXPECT_EQ(git(repo.path(), {"show", ":edited.txt"}), "staged bytes");
        EXPECT_EQ(git(repo.path(), {"show", ":gone.txt"}), "staged too");
        EXPECT_EQ(readBytes(repo.path() + "/edited.txt"), "edited since\n");
    }
}

TEST_F(AgentLiveUnstageTest, StopsBeforeAnythingIsUnstaged) {
    RepoBuilder repo = staged("stops");
    repo.file("dir/inner.txt", "i\n").stage({"dir/inner.txt"});
    RepoBuilder none(home.folder("none"));
    none.file("a.txt", "a\n").commitAll("first").file("a.txt", "b\n").stage({"a.txt"});
    struct Case {
        QString repo;
        QStringList paths;
        QString error;
    } cases[] = {
        {none.path(), {"a.txt"}, "There are no staged newly added files to unstage."},
        {repo.path(), {}, "No approved paths were provided for unstaging."},
        {repo.path(), {" ", "."}, "No approved paths were provided for unstaging."},
        {repo.path(), {"new.txt", "../x.txt"}, "Refusing to unstage unsafe path `../x.txt`."},
        {repo.path(), {"dir"}, "None of the approved paths are still staged as newly added files."},
        {repo.path(), {"tracked.txt"}, "None of the approved paths are still staged as newly added files."},
    };
    for (const Case& c : cases) {
        const QString before = indexBytes(c.repo);
        QString result, error;
        EXPECT_FALSE(unstage(c.repo, c.paths, result, error)) << c.paths.join(',').toStdString();
        EXPECT_EQ(error, c.error) << c.paths.join(',').toStdString();
        EXPECT_EQ(indexBytes(c.repo), before) << c.paths.join(',').toStdString();
    }

    // A staged new file edited after the proposal: stale, the index unchanged.
    const QString state = indexPathsState(repo.path(), "unstage_added_files", array({"new.txt"}));
    repo.file("new.txt", "edited\n");
    const QString before = indexBytes(repo.path());
    QString result, error;
    EXPECT_FALSE(unstage(repo.path(), {"new.txt"}, result, error, state));
    EXPECT_EQ(error, staleApprovalText());
    EXPECT_EQ(indexBytes(repo.path()), before);
}

} // namespace
