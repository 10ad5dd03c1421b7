// The safety snapshot against real git: what it records comes back whole through
// `git stash apply --index`, and taking it changes nothing a user has.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <string>

#include "FileOverrides.h"
#include "Libgit2Support.h"
#include "RepoBuilder.h"
#include "SafetySnapshot.h"
#include "WorkTreePicture.h"

namespace brantel::git {
namespace {

// The program's git home is the one ParallelStatusTest.cpp registers.

using test::RepoBuilder;
using test::runGit;
using ::testing::HasSubstr;
using ::testing::StartsWith;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything a user could lose: the files and their modes, the status (staged and not), and
// the index file itself.
struct UserState {
    QMap<QString, QByteArray> files;
    QString status;

    static UserState of(const RepoBuilder& repo)
    {
        return {test::workTreePicture(repo.path()),
                runGit(repo.path(), {"status", "--porcelain=v1", "-uall", "--ignored"}).out};
    }
};

// The index file as a reader finds it (git status may write it back, so it is read first).
std::pair<QByteArray, qint64> indexFile(const RepoBuilder& repo)
{
    const QString index = repo.path() + "/.git/index";
    return {fileBytes(index), QFileInfo(index).lastModified().toMSecsSinceEpoch()};
}

UncommittedWork workOf(const RepoBuilder& repo, const std::string& onlyPath = std::string())
{
    git_repository* raw = nullptr;
    if (git_repository_open(&raw, repo.path().toUtf8().constData()) != 0)
        return {};
    RepositoryHandle handle(raw);
    return uncommittedWork(handle.get(), onlyPath);
}

SafetySnapshot snapshot(const RepoBuilder& repo, const std::string& step, std::time_t when = 0,
                        const SnapshotIdentity& identity = {})
{
    SafetySnapshotRequest request;
    request.step = step;
    request.when = when;
    request.identity = identity;
    return takeSafetySnapshot(repo.path().toStdString(), request);
}

// The snapshot is taken, the work is destroyed as a hard reset destroys it, and
// `git stash apply --index` of the snapshot gives back every byte, mode and staged change.
void expectRoundTrip(const RepoBuilder& repo, const std::function<void()>& destroy)
{
    const UserState before = UserState::of(repo);
    const std::pair<QByteArray, qint64> index = indexFile(repo);
    const SafetySnapshot taken = snapshot(repo, "Reset");
    EXPECT_EQ(indexFile(repo), index);
    ASSERT_TRUE(taken.ok) << taken.error;
    EXPECT_THAT(taken.refName, StartsWith("refs/brantel/safety/"));
    EXPECT_EQ(repo.git({"rev-parse", QString::fromStdString(taken.refName)}).toStdString(), taken.commitId);

    const UserState untouched = UserState::of(repo);
    EXPECT_EQ(untouched.files, before.files) << test::pictureDifference(before.files, untouched.files).toStdString();
    EXPECT_EQ(untouched.status, before.status);

    destroy();
    ASSERT_NE(test::workTreePicture(repo.path()), before.files) << "the destructive step destroyed nothing";
    const test::GitOutput applied =
        runGit(repo.path(), {"stash", "apply", "--index", QString::fromStdString(taken.refName)});
    ASSERT_EQ(applied.exitCode, 0) << applied.err.toStdString() << applied.out.toStdString();
    const UserState after = UserState::of(repo);
    EXPECT_EQ(after.files, before.files) << test::pictureDifference(before.files, after.files).toStdString();
    EXPECT_EQ(after.status, before.status);
}

void hardReset(const RepoBuilder& repo)
{
    repo.git({"reset", "-q", "--hard"});
}

TEST(SafetySnapshot, EveryKindOfUncommittedWorkComesBackFromStashApply)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("repo"));
    repo.file(".gitignore", "*.log\n")
        .file("staged.txt", "one\n")
        .file("unstaged.txt", "one\n")
        .file("both.txt", "one\n")
        .file("gone.txt", "one\n")
        .file("unstaged-gone.txt", "one\n")
        .file("tool.sh", "echo one\n")
        .file("link-me.txt", "target\n")
        .file("kept-out.txt", "committed\n")
        .file("sub/deep/file.txt", "deep\n")
        .commitAll("base");
    repo.file("staged.txt", "staged\n").stage({"staged.txt"});
    repo.file("unstaged.txt", "unstaged\n");
    repo.file("both.txt", "staged\n").stage({"both.txt"}).file("both.txt", "staged then edited\n");
    repo.file("added.txt", "new and staged\n").stage({"added.txt"});
    repo.git({"rm", "-q", "gone.txt"});
    QFile::remove(repo.path() + "/unstaged-gone.txt");
    repo.setExecutable("tool.sh");
    QFile::remove(repo.path() + "/link-me.txt");
    ASSERT_TRUE(QFile::link("sub/deep/file.txt", repo.path() + "/link-me.txt"));
    // Untracked at a path HEAD tracks: the reset writes the committed bytes over it.
    repo.git({"rm", "-q", "--cached", "kept-out.txt"});
    repo.file("kept-out.txt", "mine, not committed\n");
    repo.file("sub/deep/file.txt", "deep edit\n");
    // Untracked and ignored files a reset leaves alone stay where they are.
    repo.file("notes.txt", "untracked\n").file("build.log", "ignored\n");
    QFile::setPermissions(repo.path() + "/notes.txt", QFile::ReadOwner | QFile::WriteOwner);

    expectRoundTrip(repo, [&] { hardReset(repo); });
}

// Hundreds of changed files are kept on several threads: every one with its own bytes.
TEST(SafetySnapshot, ManyChangedFilesAreAllKept)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("repo"));
    const int files = 900;
    for (int i = 0; i < files; ++i)
        repo.file(QStringLiteral("d%1/f%2.txt").arg(i / 100).arg(i), QByteArray::number(i) + "\n");
    repo.commitAll("base");
    for (int i = 0; i < files; ++i)
        repo.file(QStringLiteral("d%1/f%2.txt").arg(i / 100).arg(i), "changed " + QByteArray::number(i) + "\n");

    const SafetySnapshot taken = snapshot(repo, "Reset");
    ASSERT_TRUE(taken.ok) << taken.error;
    const QString ref = QString::fromStdString(taken.refName);
    EXPECT_EQ(repo.git({"diff", "--name-only", "HEAD", ref}).split('\n').size(), files);
    EXPECT_EQ(repo.git({"diff", ref}), QString()) << "the snapshot differs from the work tree";
}

// A step that replaces one file keeps that file's work-tree bytes and the whole index, so that
// the snapshot applies beside the changes the step left.
TEST(SafetySnapshot, OnlyTheReplacedPathsWorkTreeIsKeptWhenAsked)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("repo"));
    repo.file("a.txt", "1\n").file("b.txt", "1\n").file("c.txt", "1\n").commitAll("base");
    repo.file("a.txt", "staged\n").stage({"a.txt"}).file("b.txt", "restored away\n").file("c.txt", "stays\n");
    const UserState before = UserState::of(repo);

    SafetySnapshotRequest request;
    request.step = "Restore";
    request.onlyPaths = {"b.txt"};
    const SafetySnapshot taken = takeSafetySnapshot(repo.path().toStdString(), request);
    ASSERT_TRUE(taken.ok) << taken.error;
    const QString ref = QString::fromStdString(taken.refName);
    EXPECT_EQ(repo.git({"diff", "--name-only", ref + "^1", ref}), "a.txt\nb.txt");
    EXPECT_EQ(repo.git({"diff", "--name-only", ref + "^1", ref + "^2"}), "a.txt");

    repo.git({"checkout", "--", "b.txt"});
    const test::GitOutput applied = runGit(repo.path(), {"stash", "apply", "--index", ref});
    ASSERT_EQ(applied.exitCode, 0) << applied.err.toStdString();
    const UserState after = UserState::of(repo);
    EXPECT_EQ(after.files, before.files) << test::pictureDifference(before.files, after.files).toStdString();
    EXPECT_EQ(after.status, before.status);
}

// A repository whose first commit is not made yet: the snapshot stands on an empty root commit
// and applies there.
TEST(SafetySnapshot, ARepositoryWithoutCommitsComesBack)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("repo"));
    repo.file("a.txt", "staged\n").file("b.txt", "staged\n").stage();
    repo.file("a.txt", "staged, then edited\n");

    expectRoundTrip(repo, [&] {
        repo.git({"rm", "-q", "-r", "-f", "--cached", "."});
        QFile::remove(repo.path() + "/a.txt");
        QFile::remove(repo.path() + "/b.txt");
    });
    EXPECT_EQ(runGit(repo.path(), {"rev-parse", "--verify", "-q", "HEAD"}).exitCode, 1) << "HEAD was made";
}

// A merge left conflicted, with the user half-way through resolving one file: git stash create
// refuses; the snapshot keeps the work-tree files.
TEST(SafetySnapshot, AConflictedIndexKeepsTheResolutionUnderWay)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("repo"));
    repo.file("c.txt", "base\n").file("d.txt", "base\n").commitAll("base");
    repo.branch("other").checkout("other");
    repo.file("c.txt", "theirs\n").file("d.txt", "theirs\n").commitAll("theirs");
    repo.checkout("main");
    repo.file("c.txt", "ours\n").remove("d.txt").commitAll("ours");
    EXPECT_NE(runGit(repo.path(), {"merge", "-q", "other"}).exitCode, 0);
    repo.file("c.txt", "resolved by hand, half-way\n");
    const QMap<QString, QByteArray> before = test::workTreePicture(repo.path());

    const SafetySnapshot taken = snapshot(repo, "Checkout");
    ASSERT_TRUE(taken.ok) << taken.error;
    EXPECT_EQ(test::workTreePicture(repo.path()), before);
    EXPECT_EQ(repo.git({"ls-files", "-u"}).split('\n').size(), 5) << "the conflict stages were touched";
    EXPECT_THAT(repo.git({"log", "-1", "--format=%B", QString::fromStdString(taken.refName)}).toStdString(),
                HasSubstr("Conflicted (the work-tree files are kept):\n  c.txt\n  d.txt"));

    repo.git({"reset", "-q", "--hard"});
    repo.git({"stash", "apply", QString::fromStdString(taken.refName)});
    EXPECT_EQ(fileBytes(repo.path() + "/c.txt"), "resolved by hand, half-way\n");
    EXPECT_EQ(test::workTreePicture(repo.path()).value("d.txt"), before.value("d.txt"));
}

// A submodule is kept as the commit its work tree is at; its own files are its repository's.
TEST(SafetySnapshot, ASubmoduleIsKeptAtTheCommitItsWorkTreeIsAt)
{
    QTemporaryDir dir;
    RepoBuilder library(dir.filePath("library"));
    library.file("lib.txt", "1\n").commitAll("one");
    RepoBuilder repo(dir.filePath("repo"));
    repo.file("a.txt", "a\n").commitAll("base");
    repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", library.path(), "lib"});
    repo.commit("with the library");
    RepoBuilder moved(repo.path() + "/lib");
    moved.file("lib.txt", "2\n").commitAll("two");
    moved.file("lib.txt", "2 and dirty\n");

    const SafetySnapshot taken = snapshot(repo, "Reset");
    ASSERT_TRUE(taken.ok) << taken.error;
    const QString kept = repo.git({"rev-parse", QString::fromStdString(taken.refName) + ":lib"});
    EXPECT_EQ(kept, moved.head());
    EXPECT_EQ(fileBytes(moved.path() + "/lib.txt"), "2 and dirty\n");
}

// A changed file that cannot be read cannot be kept: the snapshot fails and names it, and the
// step it guards does not run.
TEST(SafetySnapshot, AFileThatCannotBeReadFailsTheSnapshotNamingIt)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("repo"));
    repo.file("secret.txt", "one\n").file("other.txt", "one\n").commitAll("base");
    repo.file("secret.txt", "changed, longer than before\n").file("other.txt", "changed\n");
    QFile::setPermissions(repo.path() + "/secret.txt", QFileDevice::Permissions());
    const QString before = repo.git({"for-each-ref"});

    SafetySnapshot taken;
    {
        test::WithoutFileOverrides noOverrides;
        ASSERT_TRUE(noOverrides.effective());
        taken = snapshot(repo, "Reset");
    }
    QFile::setPermissions(repo.path() + "/secret.txt", QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(taken.ok);
    EXPECT_THAT(taken.error, HasSubstr("secret.txt"));
    EXPECT_EQ(repo.git({"for-each-ref"}), before);
}

// A folder in the way whose files cannot all be listed cannot be kept: the snapshot fails and
// the status read says so, naming it, so the step does not run.
TEST(SafetySnapshot, AFolderInTheWayThatCannotBeReadFailsNamingIt)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("repo"));
    repo.file("config", "v1\n").commitAll("base");
    repo.remove("config").file("config/locked/notes.txt", "precious\n");
    QFile::setPermissions(repo.path() + "/config/locked", QFileDevice::Permissions());
    SafetySnapshot taken;
    UncommittedWork work;
    {
        test::WithoutFileOverrides noOverrides;
        ASSERT_TRUE(noOverrides.effective());
        taken = snapshot(repo, "Reset");
        work = workOf(repo);
    }
    QFile::setPermissions(repo.path() + "/config/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(taken.ok);
    EXPECT_THAT(taken.error, HasSubstr("cannot read the folder config"));
    EXPECT_FALSE(work.ok);
    EXPECT_THAT(work.error, HasSubstr("cannot read the folder config"));
    EXPECT_EQ(repo.git({"for-each-ref", "refs/brantel/safety/"}), QString());
}

// Two snapshots in one second get two names; the reflog names the step.
TEST(SafetySnapshot, TwoSnapshotsInOneSecondDoNotCollide)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("repo"));
    repo.file("a.txt", "1\n").commitAll("base").file("a.txt", "2\n");
    const std::time_t when = 1767225600; // a fixed second

    const SafetySnapshot first = snapshot(repo, "Checkout", when);
    repo.file("a.txt", "3\n");
    const SafetySnapshot second = snapshot(repo, "Reset", when);
    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.refName, first.refName + "-2");
    EXPECT_NE(second.commitId, first.commitId);
    EXPECT_EQ(repo.git({"show", QString::fromStdString(second.refName) + ":a.txt"}), "3");
    EXPECT_EQ(repo.git({"reflog", "show", "--format=%gs", QString::fromStdString(first.refName)}),
              "safety snapshot before Checkout");
    EXPECT_EQ(repo.git({"reflog", "show", "--format=%gs", QString::fromStdString(second.refName)}),
              "safety snapshot before Reset");
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s", QString::fromStdString(second.refName)}),
              "On main: safety snapshot before Reset");
}

// The repository's own identity, else the one the user gave, else git's configured one, else a
// placeholder: a missing identity never stops the safety step.
TEST(SafetySnapshot, TheCommitsCarryTheIdentityTheUserGave)
{
    struct Row {
        const char* name;
        SnapshotIdentity given;
        bool configured;
        const char* expected;
    };
    const Row rows[] = {
        {"given", {"Given Person", "given@example.com"}, false, "Given Person <given@example.com>"},
        {"the repository's own over the given", {"Given Person", "given@example.com"}, true,
         "Configured Person <configured@example.com>"},
        {"configured", {}, true, "Configured Person <configured@example.com>"},
        {"half given", {"Only A Name", ""}, true, "Configured Person <configured@example.com>"},
        {"none", {}, false, "Brantel <safety-snapshot@brantel.invalid>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        RepoBuilder repo(dir.filePath("repo"));
        repo.file("a.txt", "1\n").commitAll("base").file("a.txt", "2\n");
        if (row.configured) {
            repo.git({"config", "user.name", "Configured Person"});
            repo.git({"config", "user.email", "configured@example.com"});
        }
        const SafetySnapshot taken = snapshot(repo, "Reset", 0, row.given);
        ASSERT_TRUE(taken.ok) << taken.error;
        const QString ref = QString::fromStdString(taken.refName);
        for (const QString& commit : {ref, ref + "^2"}) {
            EXPECT_EQ(repo.git({"log", "-1", "--format=%an <%ae>", commit}), row.expected);
            EXPECT_EQ(repo.git({"log", "-1", "--format=%cn <%ce>", commit}), row.expected);
        }
    }
}

// The newest fifty stay; older ones go once a newer one is written. Refs under the folder that
// are no snapshots are left alone.
TEST(SafetySnapshot, TheNewestFiftyAreKept)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("repo"));
    repo.file("a.txt", "1\n").commitAll("base").file("a.txt", "2\n");
    repo.git({"update-ref", "refs/brantel/safety/mine", "HEAD"});
    const std::time_t start = 1767225600;
    std::vector<std::string> names;
    for (int i = 0; i < 52; ++i) {
        // Two in the last second: the suffix sorts after its stem.
        const SafetySnapshot taken = snapshot(repo, "Reset", start + std::min(i, 50) * 61);
        ASSERT_TRUE(taken.ok) << taken.error;
        names.push_back(taken.refName);
    }
    QStringList expected;
    for (std::size_t i = 2; i < names.size(); ++i)
        expected << QString::fromStdString(names[i]);
    expected << "refs/brantel/safety/mine";
    expected.sort();
    EXPECT_EQ(repo.git({"for-each-ref", "--format=%(refname)", "refs/brantel/safety/"}).split('\n'), expected);
    EXPECT_EQ(names.back(), names[50] + "-2");
    EXPECT_FALSE(QFile::exists(repo.path() + "/.git/logs/" + QString::fromStdString(names[0])));
}

TEST(SafetySnapshot, UncommittedWorkCountsWhatAResetWouldLose)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("repo"));
    repo.file(".gitignore", "*.log\n").file("a.txt", "1\n").file("b.txt", "1\n").file("c.txt", "1\n");
    repo.commitAll("base");
    git_repository* raw = nullptr;
    ASSERT_EQ(git_repository_open(&raw, repo.path().toUtf8().constData()), 0) << lastGitErrorMessage();
    RepositoryHandle handle(raw);

    repo.file("untracked.txt", "u\n").file("x.log", "ignored\n");
    UncommittedWork clean = uncommittedWork(handle.get());
    ASSERT_TRUE(clean.ok) << clean.error;
    EXPECT_TRUE(clean.empty());

    repo.file("a.txt", "staged\n").stage({"a.txt"}).file("b.txt", "unstaged\n");
    repo.git({"rm", "-q", "--cached", "c.txt"});
    const UncommittedWork work = uncommittedWork(handle.get());
    ASSERT_TRUE(work.ok) << work.error;
    EXPECT_EQ(work.paths, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(work.staged, 2u);
    EXPECT_EQ(work.unstaged, 2u);

    const UncommittedWork one = uncommittedWork(handle.get(), "b.txt");
    EXPECT_EQ(one.paths, (std::vector<std::string>{"b.txt"}));
    EXPECT_TRUE(uncommittedWork(handle.get(), "untracked.txt").empty());
}

// What deleting a folder loses: its changed files, its untracked and ignored ones (an ignored
// one over the bound named, not kept), the repositories below it (never walked), and staged
// versions no other place holds; a sibling whose name only begins alike is not below it.
TEST(SafetySnapshot, UncommittedWorkBelowListsWhatADeleteWouldLose)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("repo"));
    repo.file(".gitignore", "*.log\n").file("docs/a.txt", "1\n").file("docs/b.txt", "1\n");
    repo.file("docs/same.txt", "1\n").file("docsx/c.txt", "1\n").commitAll("base");
    repo.file("docs/a.txt", "edited\n").file("docs/b.txt", "staged\n").stage({"docs/b.txt"});
    repo.file("docs/added.txt", "staged new\n").stage({"docs/added.txt"}).file("docs/added.txt", "edited after\n");
    repo.file("docs/deep/new.txt", "untracked\n").file("docs/x.log", "ignored\n").file("docsx/c.txt", "2\n");
    repo.file("docs/big.log", QByteArray(ignoredFileKeptUpTo + 1, 'b'));
    RepoBuilder inner(repo.path() + "/docs/inner");
    inner.file("own.txt", "its own\n").commitAll("inner");
    git_repository* raw = nullptr;
    ASSERT_EQ(git_repository_open(&raw, repo.path().toUtf8().constData()), 0) << lastGitErrorMessage();
    RepositoryHandle handle(raw);

    using Strings = std::vector<std::string>;
    struct Row {
        const char* path;
        Strings paths;
        Strings untracked;
        Strings stagedOnly;
        Strings ignored;
        Strings notKept;
        Strings repositories;
    };
    const Row rows[] = {
        {"docs", {"docs/a.txt", "docs/added.txt", "docs/b.txt"}, {"docs/deep/new.txt"}, {"docs/added.txt"},
         {"docs/x.log"}, {"docs/big.log"}, {"docs/inner"}},
        {"docs/deep", {}, {"docs/deep/new.txt"}, {}, {}, {}, {}},
        {"docs/added.txt", {"docs/added.txt"}, {}, {"docs/added.txt"}, {}, {}, {}},
        {"docs/same.txt", {}, {}, {}, {}, {}, {}},
        {"docs/x.log", {}, {}, {}, {"docs/x.log"}, {}, {}},
        {"docs/inner", {}, {}, {}, {}, {}, {"docs/inner"}},
        {"docsx", {"docsx/c.txt"}, {}, {}, {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const UncommittedWork work = uncommittedWorkBelow(handle.get(), row.path);
        ASSERT_TRUE(work.ok) << work.error;
        EXPECT_EQ(work.paths, row.paths);
        EXPECT_EQ(work.untracked, row.untracked);
        EXPECT_EQ(work.stagedOnly, row.stagedOnly);
        EXPECT_EQ(work.ignored, row.ignored);
        Strings notKept;
        for (const auto& [path, size] : work.notKept)
            notKept.push_back(path);
        EXPECT_EQ(notKept, row.notKept);
        EXPECT_EQ(work.repositories, row.repositories);
        EXPECT_EQ(work.empty(), row.paths.empty() && row.untracked.empty() && row.ignored.empty() &&
                                    row.notKept.empty() && row.repositories.empty());
    }
    EXPECT_EQ(uncommittedWork(handle.get()).stagedOnly, (std::vector<std::string>{"docs/added.txt"}));
    EXPECT_FALSE(uncommittedWorkBelow(handle.get(), "").ok);
}

// A folder asked for keeps everything below it and nothing beside it: deleting the folder and
// its index entries, then `git stash apply --index`, gives back what was there, the untracked
// file untracked.
TEST(SafetySnapshot, AFolderAskedForKeepsEverythingBelowIt)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("repo"));
    repo.file("docs/a.txt", "1\n").file("docs/b.sh", "1\n").setExecutable("docs/b.sh");
    repo.file("docsx/c.txt", "1\n").commitAll("base");
    repo.file("docs/a.txt", "edited\n").file("docs/b.sh", "staged\n").stage({"docs/b.sh"});
    repo.file("docs/new.txt", "untracked\n").file("docsx/c.txt", "stays\n");
    const UserState before = UserState::of(repo);

    SafetySnapshotRequest request;
    request.step = "Delete";
    request.onlyPaths = {"docs"};
    request.untrackedPaths = {"docs/new.txt"};
    const SafetySnapshot taken = takeSafetySnapshot(repo.path().toStdString(), request);
    ASSERT_TRUE(taken.ok) << taken.error;
    const QString ref = QString::fromStdString(taken.refName);
    EXPECT_EQ(repo.git({"diff", "--name-only", ref + "^1", ref}), "docs/a.txt\ndocs/b.sh");
    // The untracked file in a third parent, as `git stash -u` keeps it.
    EXPECT_EQ(repo.git({"ls-tree", "-r", "--name-only", ref + "^3"}), "docs/new.txt");

    // As Delete does: the folder goes, then its index entries; the removal is unstaged first.
    ASSERT_TRUE(QDir(repo.path() + "/docs").removeRecursively());
    repo.git({"rm", "-q", "-r", "--cached", "docs"});
    repo.git({"reset", "-q", "--", "docs"});
    const test::GitOutput applied = runGit(repo.path(), {"stash", "apply", "--index", ref});
    ASSERT_EQ(applied.exitCode, 0) << applied.err.toStdString();
    const UserState after = UserState::of(repo);
    EXPECT_EQ(after.files, before.files) << test::pictureDifference(before.files, after.files).toStdString();
    EXPECT_EQ(after.status, before.status);
}

// A stash about to be dropped is kept under a snapshot ref of its own, whose reflog names the
// step; `git stash apply --index` of it gives the stash back once it is dropped.
TEST(SafetySnapshot, AStashKeptBeforeItIsDroppedComesBack)
{
    QTemporaryDir dir;
    RepoBuilder repo(dir.filePath("repo"));
    repo.file("a.txt", "1\n").file("b.txt", "1\n").commitAll("base");
    repo.file("a.txt", "staged\n").stage({"a.txt"}).file("b.txt", "unstaged\n");
    const UserState before = UserState::of(repo);
    repo.git({"stash", "push", "-q", "-m", "mine"});
    const std::string stash = repo.git({"rev-parse", "stash@{0}"}).toStdString();
    git_repository* raw = nullptr;
    ASSERT_EQ(git_repository_open(&raw, repo.path().toUtf8().constData()), 0) << lastGitErrorMessage();
    RepositoryHandle handle(raw);

    const std::time_t when = 1767225600;
    const SafetySnapshot kept = keepSafetySnapshot(handle.get(), stash, "Delete Stash", when);
    ASSERT_TRUE(kept.ok) << kept.error;
    EXPECT_EQ(kept.commitId, stash);
    const SafetySnapshot again = keepSafetySnapshot(handle.get(), stash, "Delete Stash", when);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.refName, kept.refName + "-2");
    const QString ref = QString::fromStdString(kept.refName);
    EXPECT_EQ(repo.git({"reflog", "show", "--format=%gs", ref}), "safety snapshot before Delete Stash");

    repo.git({"stash", "drop", "-q"});
    const test::GitOutput applied = runGit(repo.path(), {"stash", "apply", "--index", ref});
    ASSERT_EQ(applied.exitCode, 0) << applied.err.toStdString();
    const UserState after = UserState::of(repo);
    EXPECT_EQ(after.files, before.files) << test::pictureDifference(before.files, after.files).toStdString();
    EXPECT_EQ(after.status, before.status);

    const SafetySnapshot missing = keepSafetySnapshot(handle.get(), std::string(40, '1'), "Delete Stash");
    EXPECT_FALSE(missing.ok);
    EXPECT_THAT(missing.error, HasSubstr(std::string(40, '1')));
}

// As the program's Checkout and Reset do: libgit2 makes the work tree and the index match HEAD.
void libgit2Step(const RepoBuilder& repo, bool reset)
{
    git_repository* raw = nullptr;
    ASSERT_EQ(git_repository_open(&raw, repo.path().toUtf8().constData()), 0) << lastGitErrorMessage();
    RepositoryHandle handle(raw);
    const git_checkout_options options = makeCheckoutOptions(CheckoutMode::Force);
    if (!reset) {
        ASSERT_EQ(git_checkout_head(handle.get(), &options), 0) << lastGitErrorMessage();
        return;
    }
    git_object* head = nullptr;
    ASSERT_EQ(git_revparse_single(&head, handle.get(), "HEAD^{commit}"), 0) << lastGitErrorMessage();
    ObjectHandle commit(head);
    ASSERT_EQ(git_reset(handle.get(), commit.get(), GIT_RESET_HARD, &options), 0) << lastGitErrorMessage();
}


// The shell command's exit code and what it wrote, run at the top of the work tree.
std::pair<int, QString> runShell(const RepoBuilder& repo, const std::string& command)
{
    QProcess shell;
    shell.setWorkingDirectory(repo.path());
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromStdString(command)});
    if (!shell.waitForFinished(60000)) {
        shell.kill();
        shell.waitForFinished(5000);
        return {-1, QStringLiteral("timed out")};
    }
    return {shell.exitCode(), QString::fromUtf8(shell.readAll())};
}

// The marks and the staged state as git lists them, besides the files and the status.
QString indexMarks(const RepoBuilder& repo)
{
    return repo.git({"ls-files", "-v", "--stage"});
}

// Snapshot, the step, then the command the snapshot names: every byte, mode, staged version and
// mark comes back. Files the step takes on purpose (not kept) are left out of the comparison.
void expectNamedCommandBringsBack(const RepoBuilder& repo, const std::function<void()>& step, BringBack kind,
                                  const SafetySnapshotRequest& request, const std::string& path = std::string(),
                                  const QStringList& notKept = {})
{
    UserState before = UserState::of(repo);
    const QString marks = indexMarks(repo);
    const SafetySnapshot taken = takeSafetySnapshot(repo.path().toStdString(), request);
    ASSERT_TRUE(taken.ok) << taken.error;
    // No step: one stopped before it wrote.
    if (step) {
        step();
        ASSERT_NE(test::workTreePicture(repo.path()), before.files) << "the step destroyed nothing";
    }
    const std::string command = bringBackCommand(taken, kind, path);
    const auto [exitCode, output] = runShell(repo, command);
    ASSERT_EQ(exitCode, 0) << command << "\n" << output.toStdString();
    UserState after = UserState::of(repo);
    for (const QString& gone : notKept) {
        before.files.remove(gone);
        before.status.remove("!! " + gone + "\n");
    }
    EXPECT_EQ(after.files, before.files) << command << "\n"
                                         << test::pictureDifference(before.files, after.files).toStdString();
    EXPECT_EQ(after.status, before.status) << command;
    EXPECT_EQ(indexMarks(repo), marks) << command;
}

SafetySnapshotRequest requestFor(const std::string& step)
{
    SafetySnapshotRequest request;
    request.step = step;
    return request;
}

// What a step that makes the work tree match HEAD loses beside what the status shows: the files
// that stand where a tracked file goes (a folder of them where a file was, a file where a folder
// was), edits to marked files, the files a sparse checkout leaves out; a repository of its own
// in the way is named; an untouched dirty submodule is no loss; a merge under way is named.
TEST(SafetySnapshot, UncommittedWorkCountsWhatTheStatusDoesNotShow)
{
    using Strings = std::vector<std::string>;
    struct Row {
        const char* name;
        std::function<void(RepoBuilder&)> make;
        Strings paths;
        Strings inTheWay;
        Strings repositories;
        Strings marked;
        std::size_t outsideSparse;
        Strings stagedNew;
        const char* operation;
    };
    const Row rows[] = {
        {"a folder where a file was, a file where a folder was",
         [](RepoBuilder& repo) {
             repo.file(".gitignore", "*.o\n").file("config", "v1\n").file("lib/a.c", "x\n").commitAll("base");
             repo.remove("config").file("config/notes.txt", "precious\n").file("config/cache.o", "ignored\n");
             QDir(repo.path() + "/lib").removeRecursively();
             repo.file("lib", "precious\n");
         },
         {"config", "lib/a.c"}, {"config/cache.o", "config/notes.txt", "lib"}, {}, {}, 0, {}, ""},
        {"a folder where a file HEAD has and the index lacks",
         [](RepoBuilder& repo) {
             repo.file("config", "v1\n").commitAll("base");
             repo.remove("config").file("config/notes.txt", "precious\n");
         },
         {"config"}, {"config/notes.txt"}, {}, {}, 0, {}, ""},
        {"a repository of its own in the way",
         [](RepoBuilder& repo) {
             repo.file("config", "v1\n").commitAll("base");
             repo.remove("config");
             RepoBuilder inner(repo.path() + "/config/inner");
             inner.file("own.txt", "its own\n").commitAll("inner");
             repo.file("config/notes.txt", "precious\n");
         },
         {"config"}, {"config/notes.txt"}, {"config/inner"}, {}, 0, {}, ""},
        {"marked files edited",
         [](RepoBuilder& repo) {
             repo.file("skip.txt", "1\n").file("assume.txt", "1\n").file("untouched.txt", "1\n").commitAll("base");
             repo.git({"update-index", "--skip-worktree", "skip.txt", "untouched.txt"});
             repo.git({"update-index", "--assume-unchanged", "assume.txt"});
             repo.file("skip.txt", "edited\n").file("assume.txt", "edited\n");
         },
         {"assume.txt", "skip.txt"}, {}, {}, {"assume.txt", "skip.txt"}, 0, {}, ""},
        {"a sparse checkout",
         [](RepoBuilder& repo) {
             repo.file("near/n.txt", "n\n").file("far/f.txt", "f\n").file("far/g.txt", "g\n").commitAll("base");
             repo.git({"sparse-checkout", "set", "near"});
         },
         {}, {}, {}, {}, 2, {}, ""},
        {"a staged new file, a dirty submodule, a merge under way",
         [](RepoBuilder& repo) {
             RepoBuilder library(repo.path() + "-library");
             library.file("lib.txt", "1\n").commitAll("one");
             repo.file("c.txt", "base\n").commitAll("base");
             repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", library.path(), "lib"});
             repo.commit("with the library");
             repo.branch("other").checkout("other").file("c.txt", "theirs\n").commitAll("theirs").checkout("main");
             repo.file("c.txt", "ours\n").commitAll("ours");
             runGit(repo.path(), {"merge", "-q", "other"});
             RepoBuilder moved(repo.path() + "/lib");
             moved.file("lib.txt", "2\n").commitAll("two").file("lib.txt", "2 and dirty\n");
             repo.file("added.txt", "new\n").stage({"added.txt"});
         },
         {"added.txt", "c.txt"}, {}, {}, {}, 0, {"added.txt"}, "merge"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        RepoBuilder repo(dir.filePath("repo"));
        row.make(repo);
        const UncommittedWork work = workOf(repo);
        ASSERT_TRUE(work.ok) << work.error;
        EXPECT_EQ(work.paths, row.paths);
        EXPECT_EQ(work.inTheWay, row.inTheWay);
        EXPECT_EQ(work.repositories, row.repositories);
        EXPECT_EQ(work.marked, row.marked);
        EXPECT_EQ(work.outsideSparse, row.outsideSparse);
        EXPECT_EQ(work.stagedNew, row.stagedNew);
        EXPECT_EQ(work.operation, row.operation);
        EXPECT_FALSE(work.empty());
    }
}

// The files in the way come back with their modes: the snapshot keeps them (an ignored one
// within the bound), records the modes git does not give back, and the command it names (stash
// apply, then chmod) restores every byte and mode after Reset and after Checkout. An ignored
// file over the bound is not kept.
TEST(SafetySnapshot, FilesInTheWayComeBackWithTheirModes)
{
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "Reset" : "Checkout");
        QTemporaryDir dir;
        RepoBuilder repo(dir.filePath("repo"));
        repo.file(".gitignore", "*.o\n").file("config", "v1\n").file("lib/a.c", "x\n").file("secret.txt", "1\n");
        repo.commitAll("base");
        repo.remove("config").file("config/key.pem", "KEY\n").file("config/cache.o", "small\n");
        repo.file("config/huge.o", QByteArray(ignoredFileKeptUpTo + 1, 'h'));
        QFile::setPermissions(repo.path() + "/config/key.pem", QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(repo.path() + "/config", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(repo.path() + "/lib").removeRecursively();
        repo.file("lib", "precious\n");
        repo.file("secret.txt", "edited\n");
        QFile::setPermissions(repo.path() + "/secret.txt", QFile::ReadOwner | QFile::WriteOwner);
        const UncommittedWork work = workOf(repo);
        ASSERT_EQ(work.notKept.size(), 1u);
        EXPECT_EQ(work.notKept[0].first, "config/huge.o");

        SafetySnapshot taken;
        {
            const SafetySnapshot probe = takeSafetySnapshot(repo.path().toStdString(), requestFor("Reset"));
            ASSERT_TRUE(probe.ok) << probe.error;
            EXPECT_EQ(probe.modes, (std::vector<KeptMode>{{"config", 0700}, {"config/key.pem", 0600},
                                                          {"secret.txt", 0600}}));
            const QString ref = QString::fromStdString(probe.refName);
            EXPECT_THAT(repo.git({"log", "-1", "--format=%B", ref}).toStdString(),
                        HasSubstr("Modes a checkout does not give back:\n  0700 config\n  0600 config/key.pem\n"));
            EXPECT_EQ(repo.git({"ls-tree", "-r", "--name-only", ref + "^3"}), "config/cache.o\nconfig/key.pem\nlib");
            repo.git({"update-ref", "-d", ref});
        }
        expectNamedCommandBringsBack(
            repo, [&] { libgit2Step(repo, reset); }, BringBack::WholeTree, requestFor("Reset"), {},
            {"config/huge.o"});
    }
}

// A whole-tree step stopped (killed) before it wrote, after libgit2 wrote the work tree but not
// the index, and after it ended: the command for a stopped step gives back every byte, mode,
// staged state and mark, with a staged new file, a removed one and the files in the way.
TEST(SafetySnapshot, AWholeTreeStepStoppedAnywhereComesBack)
{
    const std::pair<const char*, std::function<void(const RepoBuilder&)>> stops[] = {
        {"before it wrote", nullptr},
        {"the work tree written, the index as it was",
         [](const RepoBuilder& repo) {
             git_repository* raw = nullptr;
             ASSERT_EQ(git_repository_open(&raw, repo.path().toUtf8().constData()), 0) << lastGitErrorMessage();
             RepositoryHandle handle(raw);
             const git_checkout_options options = makeCheckoutOptions(CheckoutMode::Force, GIT_CHECKOUT_DONT_WRITE_INDEX);
             ASSERT_EQ(git_checkout_head(handle.get(), &options), 0) << lastGitErrorMessage();
         }},
        {"ended", [](const RepoBuilder& repo) { libgit2Step(repo, true); }},
    };
    for (const auto& [stop, step] : stops) {
        SCOPED_TRACE(stop);
        QTemporaryDir dir;
        RepoBuilder repo(dir.filePath("repo"));
        repo.file("config", "v1\n").file("lib/a.c", "x\n").file("gone.txt", "g\n").file("skip.txt", "1\n");
        repo.file("secret.txt", "1\n").commitAll("base");
        repo.file("assume.txt", "1\n").commitAll("marked");
        repo.git({"update-index", "--skip-worktree", "skip.txt"});
        repo.git({"update-index", "--assume-unchanged", "assume.txt"});
        repo.file("skip.txt", "edited\n").file("assume.txt", "edited\n");
        repo.file("new.txt", "staged new\n").stage({"new.txt"});
        repo.git({"rm", "-q", "gone.txt"});
        repo.remove("config").file("config/key.pem", "KEY\n");
        QDir(repo.path() + "/lib").removeRecursively();
        repo.file("lib", "precious\n");
        repo.file("secret.txt", "edited\n");
        QFile::setPermissions(repo.path() + "/secret.txt", QFile::ReadOwner | QFile::WriteOwner);
        expectNamedCommandBringsBack(
            repo, step ? std::function<void()>([&, &step = step] { step(repo); }) : std::function<void()>(),
            BringBack::WholeTreePartlyWritten, requestFor("Reset"));
    }
}

// Edits to marked files are kept and the marks come back; a sparse checkout that Reset undoes
// comes back through its own patterns.
TEST(SafetySnapshot, MarkedEditsAndASparseCheckoutComeBack)
{
    {
        SCOPED_TRACE("marks");
        QTemporaryDir dir;
        RepoBuilder repo(dir.filePath("repo"));
        repo.file("skip.txt", "1\n").file("assume.txt", "1\n").file("untouched.txt", "1\n").commitAll("base");
        repo.git({"update-index", "--skip-worktree", "skip.txt", "untouched.txt"});
        repo.git({"update-index", "--assume-unchanged", "assume.txt"});
        repo.file("skip.txt", "edited\n").file("assume.txt", "edited\n");
        expectNamedCommandBringsBack(repo, [&] { libgit2Step(repo, true); }, BringBack::WholeTree, requestFor("Reset"));
    }
    {
        SCOPED_TRACE("sparse checkout");
        QTemporaryDir dir;
        RepoBuilder repo(dir.filePath("repo"));
        repo.file("near/n.txt", "n\n").file("far/f.txt", "f\n").commitAll("base");
        repo.git({"sparse-checkout", "set", "near"});
        repo.file("near/n.txt", "edited\n");
        expectNamedCommandBringsBack(repo, [&] { libgit2Step(repo, true); }, BringBack::WholeTree, requestFor("Reset"));
    }
}

// The one-path commands take the path literally and as the shell needs it: after a Delete of the
// path (disk and index) and after its work tree is written from the index, the named command
// gives back exactly that path, staged version, untracked files and modes included, and leaves
// its look-alikes alone.
TEST(SafetySnapshot, OnePathCommandsBringBackExactlyThatPath)
{
    for (const char* name : {"a b.txt", "x*y.txt", "-dash.txt", "it's.txt", "folder"}) {
        for (const bool deleted : {true, false}) {
            SCOPED_TRACE(std::string(name) + (deleted ? " deleted" : " restored"));
            QTemporaryDir dir;
            RepoBuilder repo(dir.filePath("repo"));
            const bool folder = std::string(name) == "folder";
            const QString file = folder ? QStringLiteral("folder/kept.txt") : QString::fromLatin1(name);
            repo.file(file, "1\n").file("xzy.txt", "1\n").file("other.txt", "1\n");
            if (folder)
                repo.file("folder/same.txt", "same\n");
            repo.commitAll("base");
            repo.file(file, "staged\n").git({"--literal-pathspecs", "add", "--", file});
            repo.file(file, "staged, then edited\n");
            repo.file("xzy.txt", "look-alike edited\n").file("other.txt", "staged beside\n").stage({"other.txt"});
            QFile::setPermissions(repo.path() + "/" + file, QFile::ReadOwner | QFile::WriteOwner);
            if (folder)
                repo.file("folder/new.txt", "untracked\n");
            SafetySnapshotRequest request = requestFor(deleted ? "Delete" : "Restore");
            request.onlyPaths = {name};
            request.removesOnlyPaths = deleted;
            if (folder && deleted)
                request.untrackedPaths = {"folder/new.txt"};
            expectNamedCommandBringsBack(
                repo,
                [&] {
                    if (deleted) {
                        QDir(repo.path() + "/folder").removeRecursively();
                        QFile::remove(repo.path() + "/" + file);
                        repo.git({"--literal-pathspecs", "rm", "-q", "-r", "--cached", "--", QString::fromLatin1(name)});
                    } else {
                        repo.git({"--literal-pathspecs", "checkout", "--", QString::fromLatin1(name)});
                    }
                },
                deleted ? BringBack::DeletedPath : BringBack::WorkTreeOfPath, request, name);
        }
    }
}

} // namespace
} // namespace brantel::git
