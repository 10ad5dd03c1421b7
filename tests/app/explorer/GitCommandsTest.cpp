#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>

#include "GitCommands.h"
#include "GitTestSupport.h"
#include "Libgit2Support.h"
#include "RepoBuilder.h"
#include "UrlText.h"

namespace brantel::explorer {

using namespace brantel::git;
namespace {

using brantel::test::RepoBuilder;
using brantel::test::runGit;
using test::Argv;
using test::LogCapture;
using test::str;
using test::text;
using ::testing::HasSubstr;
using ::testing::Not;

// ---- what real git says of a repository --------------------------------------------------

struct GitEntry {
    char kind = 0; // '1', '2', 'u', '?'
    char x = '.', y = '.';
    std::string path, origPath;
};

std::string afterFields(const std::string& record, int fields)
{
    size_t position = 0;
    for (int i = 0; i < fields; ++i)
        position = record.find(' ', position) + 1;
    return record.substr(position);
}

std::vector<GitEntry> gitStatus(const QString& repo)
{
    const auto output = runGit(repo, {"status", "--porcelain=v2", "-z", "--untracked-files=all"});
    EXPECT_EQ(output.exitCode, 0) << output.err.toStdString();
    const std::string all = output.out.toStdString();
    std::vector<std::string> records;
    size_t start = 0;
    for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
        records.push_back(all.substr(start, end - start));
    std::vector<GitEntry> entries;
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string& r = records[i];
        GitEntry e;
        e.kind = r[0];
        if (e.kind == '?') {
            e.path = r.substr(2);
        } else if (e.kind == '1' || e.kind == '2' || e.kind == 'u') {
            e.x = r[2];
            e.y = r[3];
            e.path = afterFields(r, e.kind == '1' ? 8 : e.kind == '2' ? 9 : 10);
            if (e.kind == '2')
                e.origPath = records[++i];
        } else {
            continue;
        }
        entries.push_back(e);
    }
    return entries;
}

struct ExpectedStatus {
    std::string report;
    std::string lists[6]; // changed, untracked, deleted, modified, new, renamed
    int counts[6] = {};   // untracked, tracked changed, deleted, modified, new, renamed
    std::string summary;
};

void addToList(std::string& list, const std::string& path)
{
    list += list.empty() ? path : ";" + path;
}

std::string branchLine(const QString& repo)
{
    const auto symbolic = runGit(repo, {"symbolic-ref", "--short", "-q", "HEAD"});
    const bool born = runGit(repo, {"rev-parse", "-q", "--verify", "HEAD"}).exitCode == 0;
    if (!born)
        return "# On branch Not currently on any branch.\n";
    return "# On branch " + (symbolic.exitCode == 0 ? symbolic.out.trimmed().toStdString() : std::string("HEAD")) +
           "\n";
}

// The report and lists the status command must give, derived from git's own porcelain.
ExpectedStatus expectedStatus(const QString& repo)
{
    ExpectedStatus want;
    std::string index, workdir, untracked;
    int indexLines = 0, workdirLines = 0, newFiles = 0, modified = 0, deleted = 0, typeChanged = 0, untrackedCount = 0;
    for (const GitEntry& e : gitStatus(repo)) {
        if (e.kind == '?') {
            untracked += "#\tuntracked:  " + e.path + "\n";
            addToList(want.lists[1], e.path);
            ++untrackedCount;
            ++want.counts[0];
            continue;
        }
        ++want.counts[1];
        if (e.kind == 'u') {
            workdir += "#\tconflicted:  " + e.path + "\n";
            ++workdirLines;
            addToList(want.lists[0], e.path);
            continue;
        }
        const char* label = e.x == 'A' ? "new file: "
                            : e.x == 'M' ? "modified: "
                            : e.x == 'D' ? "tracking removed: "
                            : e.x == 'R' ? "renamed:  "
                            : e.x == 'T' ? "typechange:"
                                         : nullptr;
        if (label) {
            index += std::string("#\t") + label + "  " + (e.x == 'R' ? e.origPath + " -> " + e.path : e.path) + "\n";
            ++indexLines;
        }
        const char* wlabel = e.y == 'M' ? "modified: " : e.y == 'D' ? "deleted:  " : e.y == 'T' ? "typechange:" : nullptr;
        if (wlabel) {
            workdir += std::string("#\t") + wlabel + "  " + e.path + "\n";
            ++workdirLines;
        }
        newFiles += e.x == 'A';
        modified += e.y == 'M';
        deleted += e.y == 'D';
        typeChanged += e.y == 'T';
        if (e.x == '.' && e.y == 'D')
            addToList(want.lists[2], e.path);
        else if (e.x == 'A' && e.y == '.')
            addToList(want.lists[4], e.path);
        else if (e.y != '.')
            addToList(want.lists[0], e.path);
        if (e.x == 'R')
            addToList(want.lists[5], e.path);
        if (e.y == 'M')
            addToList(want.lists[3], e.path);
        want.counts[2] += e.y == 'D';
        want.counts[3] += e.y == 'M';
        want.counts[4] += e.x == 'A';
        want.counts[5] += e.x == 'R';
    }

    std::string& r = want.report;
    r = branchLine(repo);
    if (!index.empty())
        r += "# Index changes:\n# Changes to be committed:\n#   (use \"git reset HEAD <file>...\" to unstage)\n#\n" +
             index + "#\n";
    if (!workdir.empty())
        r += "# Workdir changes:\n" + workdir + "#\n";
    if (!untracked.empty())
        r += "# Untracked files:\n#   (use \"git add <file>...\" to include in what will be committed)\n#\n" +
             untracked;
    const auto count = [&r](const char* format, int value) {
        if (value) {
            char line[64];
            snprintf(line, sizeof line, format, value);
            r += line;
        }
    };
    if (indexLines + workdirLines) {
        count("Tracked %d changes:\n", indexLines + workdirLines);
        count("  %d new files\n", newFiles);
        count("  %d modified\n", modified);
        count("  %d deleted\n", deleted);
        count("  %d type changed\n", typeChanged);
        count("  %d untracked\n", untrackedCount);
    } else {
        r += "No changes to commit\n";
        count("  %d untracked\n", untrackedCount);
    }

    std::string& s = want.summary;
    s = branchLine(repo);
    char line[64];
    snprintf(line, sizeof line, "Tracked %d changes:\n",
             want.counts[1] + want.counts[2] + want.counts[3] + want.counts[4] + want.counts[5]);
    s += line;
    const std::pair<const char*, int> groups[] = {{"  %d new files\n", want.counts[4]},
                                                  {"  %d modified\n", want.counts[3]},
                                                  {"  %d deleted\n", want.counts[2]},
                                                  {"  %d renamed\n", want.counts[5]},
                                                  {"  %d untracked\n", want.counts[0]}};
    for (const auto& [format, value] : groups)
        if (value) {
            snprintf(line, sizeof line, format, value);
            s += line;
        }
    return want;
}

// ---- fixtures --------------------------------------------------------------------------

struct StatusCase {
    const char* name;
    std::function<void(RepoBuilder&)> build;
};

const std::vector<StatusCase>& statusCases()
{
    static const std::vector<StatusCase> cases = {
        {"clean", [](RepoBuilder& r) { r.file("a.txt", "one\n").commitAll("first"); }},
        {"modified_and_untracked",
         [](RepoBuilder& r) {
             r.file("a.txt", "one\n").file("b.txt", "two\n").commitAll("first");
             r.file("a.txt", "changed\n")
                 .file(QString::fromUtf8("new dir/\xc3\xbc;x.txt"), "u\n")
                 .file("sub/deep/u.txt", "u\n");
         }},
        {"staged_rename",
         [](RepoBuilder& r) {
             r.file("old.txt", "a body long enough to be found as a rename\n").file("keep.txt", "k\n");
             r.commitAll("first");
             r.git({"mv", "old.txt", "renamed.txt"});
         }},
        {"deleted",
         [](RepoBuilder& r) {
             r.file("a.txt", "a\n").file("b.txt", "b\n").file("c.txt", "c\n").commitAll("first");
             r.remove("a.txt");
             r.git({"rm", "-q", "b.txt"});
             r.file("n.txt", "new\n").file("c.txt", "staged\n").stage({"n.txt", "c.txt"});
             r.file("c.txt", "staged and changed again\n");
         }},
        {"typechange",
         [](RepoBuilder& r) {
             r.file("link", "was a file\n").file("target.txt", "t\n").commitAll("first");
             r.remove("link");
             ASSERT_TRUE(QFile::link("target.txt", r.path() + "/link"));
         }},
        {"conflicted",
         [](RepoBuilder& r) {
             r.file("f.txt", "a\nb\nc\n").file("other.txt", "o\n").commitAll("one");
             r.git({"checkout", "-q", "-b", "feature"});
             r.file("f.txt", "a\nB\nc\n").commitAll("feature");
             r.checkout("main").file("f.txt", "a\nX\nc\n").commitAll("main");
             EXPECT_NE(runGit(r.path(), {"merge", "-q", "feature"}).exitCode, 0);
         }},
        {"unborn",
         [](RepoBuilder& r) {
             r.file("s.txt", "staged\n").stage({"s.txt"});
             r.file("u.txt", "untracked\n");
         }},
        {"detached",
         [](RepoBuilder& r) {
             r.file("a.txt", "1\n").commitAll("one").file("a.txt", "2\n").commitAll("two");
             r.git({"checkout", "-q", "--detach", "HEAD~1"});
             r.file("a.txt", "dirty\n");
         }},
    };
    return cases;
}

class StatusTable : public ::testing::TestWithParam<StatusCase> {
protected:
    QTemporaryDir dir;
};

TEST_P(StatusTable, ReportListsAndCountsMatchRealGit)
{
    RepoBuilder repo(dir.path() + "/repo");
    GetParam().build(repo);
    const ExpectedStatus want = expectedStatus(repo.path());

    Argv argv{"Corvane", "--git-dir", repo.path().toStdString()};
    Str lists[6] = {Str("x"), Str("x"), Str("x"), Str("x"), Str("x"), Str("x")};
    const Str report = runStatusCommand(argv.count(), argv.values(), true, &lists[0], &lists[1], &lists[2],
                                        &lists[3], &lists[4], &lists[5]);
    EXPECT_EQ(text(report), want.report);
    const char* names[] = {"changed", "untracked", "deleted", "modified", "new", "renamed"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(text(lists[i]), want.lists[i]) << names[i] << " list";

    int32_t counts[6] = {-1, -1, -1, -1, -1, -1};
    const Str summary = runStatusSummary(argv.count(), argv.values(), true, &counts[0], &counts[1], &counts[2],
                                         &counts[3], &counts[4], &counts[5]);
    EXPECT_EQ(text(summary), want.summary);
    const char* countNames[] = {"untracked", "tracked", "deleted", "modified", "new", "renamed"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(counts[i], want.counts[i]) << countNames[i] << " count";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StatusTable, ::testing::ValuesIn(statusCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class StatusCommand : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.path() + "/repo"; }
};

TEST_F(StatusCommand, ShortFormatMatchesGitShortStatus)
{
    RepoBuilder repo(path());
    statusCases()[3].build(repo); // deleted: D, MM, A, staged D
    repo.file("zz_untracked.txt", "u\n");
    Argv argv{"Corvane", "--git-dir", repo.path().toStdString(), "-s"};
    const auto git = runGit(repo.path(), {"-c", "core.quotepath=false", "status", "--short"});
    // git puts untracked entries last, as the short report does.
    EXPECT_EQ(text(runStatusCommand(argv.count(), argv.values(), true)), git.out.toStdString());
}

TEST_F(StatusCommand, UntrackedLinesOnlyWhenAskedButAlwaysListed)
{
    RepoBuilder repo(path());
    repo.file("a.txt", "a\n").commitAll("first").file("u1.txt", "1\n").file("u2.txt", "2\n");
    Argv argv{"Corvane", "--git-dir", repo.path().toStdString()};
    Str untracked;
    const std::string report = text(runStatusCommand(argv.count(), argv.values(), false, nullptr, &untracked));
    EXPECT_EQ(report, "# On branch main\nNo changes to commit\n  2 untracked\n");
    EXPECT_EQ(text(untracked), "u1.txt;u2.txt");
    EXPECT_EQ(untrackedFileList(Str("")).getCount(), 0);

    // The list function keeps a ';' inside a name as part of it.
    repo.file("a;b.txt", "s\n");
    const Vantorel::List<Str> files = untrackedFileList(str(repo.path()));
    std::vector<std::string> names;
    for (int i = 0; i < files.getCount(); ++i)
        names.push_back(text(files.get(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"a;b.txt", "u1.txt", "u2.txt"}));

    Argv noUntracked{"Corvane", "--git-dir", repo.path().toStdString(), "-uno"};
    EXPECT_EQ(text(runStatusCommand(noUntracked.count(), noUntracked.values(), true)),
              "# On branch main\nNo changes to commit\n");
}

TEST_F(StatusCommand, PathspecLimitsAndANinthIsRefused)
{
    RepoBuilder repo(path());
    for (int i = 1; i <= 9; ++i)
        repo.file(QString("f%1.txt").arg(i), "x\n");
    Argv argv{"Corvane", "--git-dir", repo.path().toStdString()};
    for (int i = 1; i <= 9; ++i)
        argv << QString("f%1.txt").arg(i);
    Str untracked;
    testing::internal::CaptureStderr();
    runStatusCommand(argv.count(), argv.values(), true, nullptr, &untracked);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Example only supports a limited pathspec"));
    EXPECT_EQ(text(untracked), "f1.txt;f2.txt;f3.txt;f4.txt;f5.txt;f6.txt;f7.txt;f8.txt");
}

TEST_F(StatusCommand, IndexSizeIsTheSumOfIndexEntrySizes)
{
    RepoBuilder repo(path());
    repo.file("a.txt", "12345\n").file("dir/b.bin", QByteArray(1000, 'b')).commitAll("first");
    repo.file("a.txt", "changed in the working tree only, not in the index\n");
    Argv argv{"Corvane", "--git-dir", repo.path().toStdString()};
    int64_t added = 5;
    runStatusCommand(argv.count(), argv.values(), true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &added);
    EXPECT_EQ(added, 5 + 6 + 1000);

    int64_t summed = -1;
    std::vector<std::pair<int, int>> progress;
    const auto record = [](int done, int total, void* context) {
        static_cast<std::vector<std::pair<int, int>>*>(context)->push_back({done, total});
    };
    runStatusSummary(argv.count(), argv.values(), true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &summed,
                     record, &progress);
    EXPECT_EQ(summed, 1006);
    // One status entry (0 of 1), its end (1 of 1), then index entries 0 and 1 of 2.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {0, 2}, {1, 2}}));
}

TEST_F(StatusCommand, NotARepositoryAndBadOptions)
{
    QDir().mkpath(path());
    Argv argv{"Corvane", "--git-dir", path().toStdString()};
    Str untracked("kept");
    int32_t count = 7;
    EXPECT_EQ(text(runStatusCommand(argv.count(), argv.values(), true, nullptr, &untracked)),
              "Could not open repository");
    EXPECT_EQ(text(untracked), "kept");
    EXPECT_EQ(text(runStatusSummary(argv.count(), argv.values(), true, &count)), "Could not open repository");
    EXPECT_EQ(count, 0);

    // Fewer than three elements, and an option without its value: no read past the count.
    Argv shortVector{"Corvane", "--git-dir"};
    EXPECT_EQ(text(runStatusCommand(shortVector.count(), shortVector.values(), true)), "Could not open repository");

    RepoBuilder repo(dir.path() + "/real");
    repo.file("a.txt", "a\n").commitAll("first");
    Argv bad{"Corvane", "--git-dir", repo.path().toStdString(), "--frobnicate"};
    LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(text(runStatusCommand(bad.count(), bad.values(), true)), "# On branch main\nNo changes to commit\n");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("ERROR: Unsupported option '--frobnicate' [-1]\n"));
}

// ---- error reporter, branch helpers, libgit2 support ----------------------------------------

TEST(ReportGitError, WritesEveryChannelButErrorForAnUnbornBranch)
{
    ensureLibgit2Initialized();
    EXPECT_TRUE(reportGitError(0, "never shown", nullptr));
    {
        LogCapture log;
        git_error_clear();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(reportGitError(-9, "Cound not load the current HEAD reference", nullptr));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Cound not load the current HEAD reference [-9]\n");
        EXPECT_EQ(log.info().size(), 1u);
        EXPECT_EQ(log.warning().size(), 1u);
        EXPECT_TRUE(log.error().empty());
    }
    {
        LogCapture log;
        git_error_set_str(GIT_ERROR_NET, "failed to connect to https://alice:s3cret@example.org/repo.git");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(reportGitError(-1, "fetch", "https://bob:pw@example.org/x"));
        const std::string line = testing::internal::GetCapturedStderr();
        EXPECT_EQ(line,
                  "ERROR: fetch 'https://example.org/x' [-1] - failed to connect to https://example.org/repo.git\n");
        ASSERT_EQ(log.error().size(), 1u);
        EXPECT_EQ(log.error()[0], line);
    }
}

TEST(Libgit2Support, UrlSecretsAreRemovedAndSshUserNamesKept)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://user:pa@ss@host.org/a.git", "https://host.org/a.git"},
        {"see ssh://git@host:22/x and http://tok@h/y", "see ssh://git@host:22/x and http://h/y"},
        {"HTTPS://token@host/r", "HTTPS://host/r"},
        {"ssh://git:pw@host/r", "ssh://host/r"},
        {"git+ssh://git@host/r", "git+ssh://git@host/r"},
        {"https://host.org/path@v1", "https://host.org/path@v1"},
        {"git@github.com:me/repo.git", "git@github.com:me/repo.git"},
        {"remote alice:s3cret@host.org:me/r.git", "remote host.org:me/r.git"},
        {"url=bob:p@ss@host:r", "url=host:r"},
        {"at 12:30 git@host:r", "at 12:30 git@host:r"},
        {"no url here", "no url here"},
        {"'https://u:p@h'", "'https://h'"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(withoutUrlUserInfo(std::string_view(in)), out) << in;
}

class BranchHelpers : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(BranchHelpers, CurrentBranchName)
{
    RepoBuilder fresh(dir.path() + "/fresh");
    EXPECT_EQ(text(currentBranchName(str(fresh.path()))), "main");
    EXPECT_EQ(text(currentBranchName(Str(""))), "");

    RepoBuilder repo(dir.path() + "/repo");
    repo.file("a.txt", "1\n").commitAll("one").file("a.txt", "2\n").commitAll("two");
    EXPECT_EQ(text(currentBranchName(str(repo.path()))), "main");
    repo.git({"checkout", "-q", "-b", "feature/login"});
    EXPECT_EQ(text(currentBranchName(str(repo.path()))), "feature/login");
    repo.git({"checkout", "-q", "--detach", "HEAD~1"});
    EXPECT_EQ(text(currentBranchName(str(repo.path()))), "HEAD detached at " + repo.head().left(7).toStdString());

    EXPECT_EQ(text(currentBranchName(str(dir.path() + "/missing"))), "");
}

TEST_F(BranchHelpers, ListsUpstreamAndUrlAgreeWithGit)
{
    RepoBuilder origin(dir.path() + "/origin.git", true);
    RepoBuilder repo(dir.path() + "/repo");
    repo.file("a.txt", "1\n").commitAll("one").branch("feature").remote("origin", origin.path());
    repo.git({"push", "-q", "origin", "main"});
    repo.git({"fetch", "-q", "origin"});
    repo.git({"branch", "-q", "--set-upstream-to=origin/main", "main"});

    const QString refs = repo.git({"for-each-ref", "--format=%(refname:short)", "refs/heads", "refs/remotes"});
    testing::internal::CaptureStdout();
    EXPECT_EQ(text(listBranches(str(repo.path()))), refs.split('\n').join(':').toStdString());
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Remote branches:\nremotes/origin/main\n"));

    EXPECT_EQ(text(branchUpstreamRemote(str(repo.path()), Str("main"))), "origin");
    EXPECT_EQ(text(branchUpstreamRemote(str(repo.path()), Str("feature"))), "");
    EXPECT_EQ(text(branchUpstreamRemote(str(repo.path()), Str("nope"))), "");
    EXPECT_EQ(text(git_branch_url(str(repo.path()), Str("origin"))), origin.path().toStdString());
    EXPECT_EQ(text(git_branch_url(str(repo.path()), Str("nope"))), "");
    EXPECT_EQ(text(git_branch_url(str(repo.path()), Str(""))), "");

    RepoBuilder unborn(dir.path() + "/unborn");
    EXPECT_EQ(text(listBranches(str(unborn.path()))), "");
}

TEST_F(BranchHelpers, RepositoryHasHead)
{
    EXPECT_FALSE(repositoryHasHead(nullptr));
    RepoBuilder repo(dir.path() + "/repo");
    git_repository* raw = nullptr;
    ASSERT_EQ(git_repository_open(&raw, repo.path().toUtf8().constData()), 0) << lastGitErrorMessage();
    RepositoryHandle handle(raw);
    EXPECT_FALSE(repositoryHasHead(handle.get()));
    repo.file("a.txt", "1\n").commitAll("one");
    EXPECT_TRUE(repositoryHasHead(handle.get()));
}

} // namespace
} // namespace brantel::explorer
