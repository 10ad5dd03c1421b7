#include "CommitStats.h"
#include "CommitStatsWidget.h"
#include "Libgit2Support.h"
#include "StatsTestSupport.h"

#include <git2.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <map>

using namespace brantel::stats;
using brantel::stats::test::FastImportStream;
using brantel::stats::test::importHistory;

namespace {

constexpr qint64 day = 86400;

// The fixture history, oldest first: a root commit with sources, a README, a binary file and an
// "External_lib" folder; a change; a side branch 8 days old; a rename and a README edit 7 days
// old; a merge of the side branch; a binary-only change.
QByteArray fixtureHistory() {
    FastImportStream s;
    s.commit("main", 1, "Alice", 400 * day)
        .file("src/main.cpp", "int main() {\n    return 0;\n}\n")
        .file("README.md", "# Fixture\n\nText\n")
        .file("External_lib/lib.c", "a\nb\nc\nd\ne\n")
        .file("img.png", QByteArray("\x89PNG\0\0\x01\x02", 8))
        .file("notes.txt", "one\ntwo\n");
    s.commit("main", 2, "Bob", 100 * day, 1)
        .file("src/main.cpp", "int main() {\n    return 1;\n}\n")
        .file("lib/x.Json", "a\nb\nc");
    s.commit("side", 3, "Carol", 8 * day, 2).file("side.py", "1\n2\n3\n4\n");
    s.commit("main", 4, "Alice", 7 * day, 2)
        .rename("src/main.cpp", "src/app.cpp")
        .file("README.md", "# Fixture\n\nMore text\n");
    s.commit("main", 5, "Bob", day, 4, 3).file("side.py", "1\n2\n3\n4\n");
    s.commit("main", 6, "Dave", 3600, 5).file("img.png", QByteArray("\x89PNG\0\0\x03\x04", 8));
    return s.text();
}

// Churn and net per author over source-like files, as git counts them.
struct GitCounts {
    std::int64_t churn = 0;
    std::int64_t net = 0;
};
std::map<QString, GitCounts> gitNumstat(const QString& folder) {
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("git"), {QStringLiteral("log"), QStringLiteral("--numstat"),
                                      QStringLiteral("--diff-merges=first-parent"), QStringLiteral("--no-renames"),
                                      QStringLiteral("--format=@%an")});
    git.waitForFinished(60000);
    std::map<QString, GitCounts> counts;
    QString author;
    for (const QString& line : QString::fromUtf8(git.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('@'))) {
            author = line.mid(1);
            counts[author];
            continue;
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 3 || fields[0] == QLatin1String("-") || !isSourceFile(fields[2]))
            continue;
        counts[author].churn += fields[0].toLongLong() + fields[1].toLongLong();
        counts[author].net += fields[0].toLongLong() - fields[1].toLongLong();
    }
    return counts;
}

class CommitStatsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        brantel::git::ensureLibgit2Initialized();
    }
    void TearDown() override { git_repository_free(repository); }
    git_repository* open(const QByteArray& stream) {
        QString error;
        EXPECT_TRUE(importHistory(dir.path(), stream, error)) << error.toStdString();
        EXPECT_EQ(git_repository_open(&repository, dir.path().toUtf8().constData()), 0);
        return repository;
    }
    QTemporaryDir dir;
    git_repository* repository = nullptr;
};

} // namespace

TEST(SourceFileTest, EndingsAreComparedWithoutCase) {
    const std::pair<const char*, bool> cases[] = {
        {"Main.CPP", true}, {"lib/x.Json", true}, {"a.d", true},      {"x.yml", true},       {"q.QML", true},
        {"notes.txt", false}, {"Makefile", false}, {"cpp", false},    {"a.dd", false},       {"", false}};
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(isSourceFile(QString::fromUtf8(path)), expected) << path;
}

TEST_F(CommitStatsTest, ChurnPerAuthorMatchesGitLogOverSourceFiles) {
    open(fixtureHistory());
    const ContributionData data = collectDeveloperContributions(repository);
    const auto expected = gitNumstat(dir.path());
    ASSERT_EQ(data.developers.size(), int(expected.size()));
    for (const auto& [author, counts] : expected) {
        SCOPED_TRACE(author.toStdString());
        ASSERT_TRUE(data.developers.contains(author));
        EXPECT_EQ(data.developers[author].locTotal, counts.churn);
        auto series = std::find_if(data.series.begin(), data.series.end(),
                                   [&](const ContributionSeries& s) { return s.author == author; });
        ASSERT_NE(series, data.series.end());
        EXPECT_EQ(series->finalNet, counts.net);
    }
    EXPECT_EQ(data.commitCount, 6);
    // The merge counts only its diff against the first parent: side.py's 4 lines, for Bob.
    EXPECT_EQ(data.developers["Bob"].locPastWeek, 4);
    // Dave changed only a binary file: a commit, no churn, an unchanged net.
    EXPECT_EQ(data.developers["Dave"].commitsTotal, 1);
    EXPECT_EQ(data.developers["Dave"].locTotal, 0);
    EXPECT_EQ(data.earliest.secsTo(data.latest) / day, 399);
    EXPECT_LE(data.minNet, 0);
    EXPECT_GE(data.maxNet, data.series.first().finalNet);
}

TEST_F(CommitStatsTest, PeriodsCountByCalendarDays) {
    open(fixtureHistory());
    const DeveloperStatsSummary summary = collectCommitActivity(repository);
    EXPECT_EQ(summary.commitCount, 6);
    const DeveloperStats alice = summary.developers["Alice"];
    EXPECT_EQ(alice.commitsTotal, 2);
    EXPECT_EQ(alice.commitsPastWeek, 1) << "7 days old counts in the week";
    EXPECT_EQ(alice.commitsPastMonth, 1);
    EXPECT_EQ(alice.commitsPastYear, 1) << "400 days old is outside the year";
    const DeveloperStats carol = summary.developers["Carol"];
    EXPECT_EQ(carol.commitsPastWeek, 0) << "8 days old is outside the week";
    EXPECT_EQ(carol.commitsPastMonth, 1);
    EXPECT_EQ(carol.commitsPastSixMonths, 1);
    const DeveloperStats bob = summary.developers["Bob"];
    EXPECT_EQ(bob.commitsPastSixMonths, 2) << "100 days and the merge";
    EXPECT_EQ(bob.commitsPastMonth, 1);
    EXPECT_EQ(summary.earliest.secsTo(summary.latest) / day, 399);

    const ContributionData data = collectDeveloperContributions(repository);
    EXPECT_EQ(data.developers["Alice"].commitsPastWeek, 1);
    EXPECT_EQ(data.developers["Carol"].commitsPastWeek, 0);
    EXPECT_EQ(data.developers["Carol"].locPastMonth, 4);
    EXPECT_DOUBLE_EQ(data.developers["Carol"].hoursPastMonth, 4 / 50.0);
}

TEST_F(CommitStatsTest, SourceTreeSkipsExternalFoldersAndCountsLineFeeds) {
    FastImportStream s;
    s.commit("main", 1, "Alice", day)
        .file("src/a.cpp", "1\n2\n3\n")
        .file("lib/x.Json", "a\nb\nc")
        .file("src/External_lib/skip.c", "x\n")
        .file("deep/externals/skip.h", "x\n")
        .file("myExternal/kept.h", "x\ny\n")
        .file("README.md", "x\n")
        .file("img.png", QByteArray("\x89PNG\0\n\n", 7));
    open(s.text());
    const SourceTreeCount count = countSourceTree(repository);
    EXPECT_EQ(count.files, 3);
    EXPECT_EQ(count.lines, 3 + 2 + 2) << "a last line without a line feed is not counted";
}

TEST_F(CommitStatsTest, SeriesAreOrderedByTheSizeOfTheirNetAndColoured) {
    auto lines = [](int n) {
        QByteArray text;
        for (int i = 0; i < n; ++i)
            text += "line\n";
        return text;
    };
    FastImportStream s;
    s.commit("main", 1, "ann", 3 * day).file("a.cpp", lines(500));
    s.commit("main", 2, "Zed", 2 * day, 1).file("e.cpp", lines(300));
    s.commit("main", 3, "Bea", day, 2).file("e.cpp", lines(800)).file("f.cpp", lines(300));
    s.commit("main", 4, "Zed", day - 10, 3).remove("e.cpp").remove("f.cpp").file("g.cpp", lines(300));
    s.commit("main", 5, "Zed", day - 20, 4).remove("g.cpp");
    open(s.text());
    const ContributionData data = collectDeveloperContributions(repository);
    // ann +500; Bea +500 + 300 = +800; Zed +300 - 1100 + 300 - 300 = -800: a tie goes by name.
    ASSERT_EQ(data.series.size(), 3);
    EXPECT_EQ(data.series[0].author, QStringLiteral("Bea"));
    EXPECT_EQ(data.series[0].finalNet, 800);
    EXPECT_EQ(data.series[1].author, QStringLiteral("Zed"));
    EXPECT_EQ(data.series[1].finalNet, -800);
    EXPECT_EQ(data.series[2].author, QStringLiteral("ann"));
    EXPECT_EQ(data.series[2].finalNet, 500);
    EXPECT_EQ(data.series[0].color, QColor(QStringLiteral("#00e676")));
    EXPECT_EQ(data.series[1].color, QColor(QStringLiteral("#00b0ff")));
    EXPECT_EQ(data.series[2].color, QColor(QStringLiteral("#ffca28")));
    EXPECT_EQ(data.maxNet, 800);
    EXPECT_EQ(data.minNet, -800);
    EXPECT_EQ(data.series[1].points.size(), 3);
}

TEST_F(CommitStatsTest, AnEmptyRepositoryGivesNothing) {
    open(QByteArray());
    EXPECT_EQ(collectCommitActivity(repository).commitCount, 0);
    const ContributionData data = collectDeveloperContributions(repository);
    EXPECT_TRUE(data.series.isEmpty());
    EXPECT_FALSE(data.earliest.isValid());
    EXPECT_EQ(countSourceTree(repository).files, 0);
    EXPECT_EQ(collectDeveloperContributions(nullptr).commitCount, 0);
}

TEST_F(CommitStatsTest, ACancelledWalkStopsAndProgressIsReported) {
    FastImportStream s;
    for (int i = 1; i <= 50; ++i)
        s.commit("main", i, "Ann", day * 60 - i * 60, i - 1).file("a.cpp", QByteArray::number(i) + "\n");
    open(s.text());
    std::atomic<bool> cancel{false};
    CollectControl control;
    control.cancel = &cancel;
    control.progressEvery = 10;
    QList<int> reports;
    control.progress = [&](int done) {
        reports.append(done);
        if (done == 20)
            cancel = true;
    };
    EXPECT_EQ(collectDeveloperContributions(repository, control).commitCount, 20);
    EXPECT_EQ(reports, (QList<int>{10, 20}));
}
