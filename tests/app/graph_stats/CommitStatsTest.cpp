/*
 * Checks the commit statistics collectors against small Git repositories built for each test. A
 * test describes its history as a fast-import stream and the fixture imports it into a temporary
 * directory and opens it with libgit2; the collectors then walk that repository. Expected figures
 * are either worked out by hand from the stream or taken from the git program's own log, which
 * serves as an independent count. The activity walk, the contribution walk and the walk that does
 * both are also compared with each other, so a change to one counting rule has to reach all three.
 */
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

// Seconds in a day. Ages handed to commit() are in seconds before now, while commitAt() takes an
// absolute time.
constexpr qint64 day = 86400;

// The fixture history, oldest first: a root commit with sources, a README, a binary file and an
// "External_lib" folder; a change; a side branch 8 days old; a rename and a README edit 7 days
// old; a merge of the side branch; a binary-only change.
QByteArray fixtureHistory() {
    // The arguments are branch, mark, author, age and then the parent marks, first parent first.
    // Many expectations below depend on these exact ages and line counts, so a change here has to
    // be carried through to them.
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
    // With renames not followed, the move counts as 3 lines deleted and 3 added: 6 of churn for
    // Alice and a net of 0. The README edit adds nothing, as it is not a source file.
    s.commit("main", 4, "Alice", 7 * day, 2)
        .rename("src/main.cpp", "src/app.cpp")
        .file("README.md", "# Fixture\n\nMore text\n");
    // The tree of a merge starts from its first parent, commit 4, which lacks side.py. The file
    // therefore has to be given again for the merge to contain it.
    s.commit("main", 5, "Bob", day, 4, 3).file("side.py", "1\n2\n3\n4\n");
    s.commit("main", 6, "Dave", 3600, 5).file("img.png", QByteArray("\x89PNG\0\0\x03\x04", 8));
    return s.text();
}

// Churn and net per author over source-like files, as git counts them.
struct GitCounts {
    // Lines added plus lines deleted; net below is added minus deleted. Bob has 2 for the edited
    // line of main.cpp, 3 for x.Json and 4 for the merge: a churn of 9 and a net of 7.
    std::int64_t churn = 0;
    std::int64_t net = 0;
};
// Parses the log as a stream: a line starting with "@" names the author, and the numstat lines
// after it belong to that author until the next such line. The options fix the counting rules the
// collectors are held to: a merge is compared with its first parent only, and a rename is a full
// deletion plus a full addition.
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
            // Creates the entry even when no source line follows. Dave, who changed only an image,
            // thus appears with zeros, and the number of authors can be compared with the
            // collector's.
            counts[author];
            continue;
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        // A numstat line is added, deleted and path, separated by tabs. Blank lines give one
        // field, and git prints "-" instead of counts for binary files, which would not convert to
        // numbers.
        if (fields.size() != 3 || fields[0] == QLatin1String("-") || !isSourceFile(fields[2]))
            continue;
        counts[author].churn += fields[0].toLongLong() + fields[1].toLongLong();
        counts[author].net += fields[0].toLongLong() - fields[1].toLongLong();
    }
    return counts;
}

// Each test gets its own directory and repository handle. The handle belongs to the fixture; tests
// only lend it to the collectors.
class CommitStatsTest : public testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, though TearDown still runs.
    // libgit2 has to be initialised before open() calls into it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        brantel::git::ensureLibgit2Initialized();
    }
    // Runs before the members are destroyed, so the repository is closed before QTemporaryDir
    // deletes its files.
    void TearDown() override { git_repository_free(repository); }
    // Imports the stream and opens the result. Call it once per test, with the whole history in
    // one stream: a second call would overwrite the pointer that TearDown frees. The checks are
    // EXPECT because the ASSERT macros cannot be used in a function that returns a value.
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
    // "cpp" has no dot and so no ending, and "a.dd" shows that the whole ending must match, not
    // just its start ".d".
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
        // Stops the test before the iterator is dereferenced when the author has no series.
        ASSERT_NE(series, data.series.end());
        EXPECT_EQ(series->finalNet, counts.net);
    }
    EXPECT_EQ(data.commitCount, 6);
    // The merge counts only its diff against the first parent: side.py's 4 lines, for Bob.
    EXPECT_EQ(data.developers["Bob"].locPastWeek, 4);
    // Dave changed only a binary file: a commit, no churn, an unchanged net.
    EXPECT_EQ(data.developers["Dave"].commitsTotal, 1);
    EXPECT_EQ(data.developers["Dave"].locTotal, 0);
    // The oldest commit is 400 days old and the newest one hour, so the span is 399 days and 23
    // hours, which integer division cuts to 399.
    EXPECT_EQ(data.earliest.secsTo(data.latest) / day, 399);
    EXPECT_LE(data.minNet, 0);
    EXPECT_GE(data.maxNet, data.series.first().finalNet);
}

// The periods are nested and include their last day: Alice's commit of 7 days ago counts in the
// week, month and year, her commit of 400 days ago only in the total.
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
    // Hours are derived from churn at 50 lines an hour, so Carol's 4 lines give 0.08.
    EXPECT_DOUBLE_EQ(data.developers["Carol"].hoursPastMonth, 4 / 50.0);
}

// Three files count: a.cpp with 3 line feeds, x.Json with 2 and kept.h with 2. The skipped folders
// lie below the top level and start with "external" in either case, whereas "myExternal" merely
// contains it. The line feeds inside the image must not count either.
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
    // Being 10 and then 20 seconds younger than a day keeps these two commits after Bea's. Zed's
    // running net goes from 300 to -500 and then to -800.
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
    // Colours follow the position in the sorted list, not the author, so a change in the order
    // also changes who gets which colour.
    EXPECT_EQ(data.series[0].color, QColor(QStringLiteral("#00e676")));
    EXPECT_EQ(data.series[1].color, QColor(QStringLiteral("#00b0ff")));
    EXPECT_EQ(data.series[2].color, QColor(QStringLiteral("#ffca28")));
    EXPECT_EQ(data.maxNet, 800);
    EXPECT_EQ(data.minNet, -800);
    // One point for each of Zed's three commits.
    EXPECT_EQ(data.series[1].points.size(), 3);
}

// Covers both a repository without commits and a null repository: each gives zero counts, and the
// dates stay invalid instead of taking some default time.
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
    // Each commit is one minute younger than its parent, so order by time and order by parent
    // agree.
    for (int i = 1; i <= 50; ++i)
        s.commit("main", i, "Ann", day * 60 - i * 60, i - 1).file("a.cpp", QByteArray::number(i) + "\n");
    open(s.text());
    std::atomic<bool> cancel{false};
    CollectControl control;
    control.cancel = &cancel;
    control.progressEvery = 10;
    QList<int> reports;
    // Sets the flag from inside the walk, at the second report. The walk must see it before taking
    // commit 21, so the count is exactly 20 and no report of 30 follows.
    control.progress = [&](int done) {
        reports.append(done);
        if (done == 20)
            cancel = true;
    };
    EXPECT_EQ(collectDeveloperContributions(repository, control).commitCount, 20);
    EXPECT_EQ(reports, (QList<int>{10, 20}));
}

namespace {

// Gathers the figures into one tuple so that two authors compare in a single step. The hours are
// compared exactly, which holds only while both walks do the same arithmetic. A field added to
// DeveloperStats is not checked until it is listed here.
auto fields(const DeveloperStats& s) {
    return std::make_tuple(s.commitsPastWeek, s.commitsPastMonth, s.commitsPastSixMonths, s.commitsPastYear,
                           s.commitsTotal, s.locPastWeek, s.locPastMonth, s.locPastSixMonths, s.locPastYear,
                           s.locTotal, s.hoursPastWeek, s.hoursPastMonth, s.hoursPastYear);
}

// The keys are compared first because looking up a missing key in a const QMap yields a default
// value, which could pass for an author with no figures. A failed ASSERT leaves only this helper;
// the calling test goes on.
void expectSameDevelopers(const QMap<QString, DeveloperStats>& a, const QMap<QString, DeveloperStats>& b) {
    ASSERT_EQ(a.keys(), b.keys());
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        EXPECT_TRUE(fields(it.value()) == fields(b[it.key()])) << it.key().toStdString();
}

} // namespace

// The window's single walk must give what the two walks give, on a history with a merge, a side
// branch, an author without a name and two commits in the same second.
TEST_F(CommitStatsTest, OneWalkGivesWhatTheTwoWalksGive) {
    QByteArray stream = fixtureHistory();
    // Marks 7 and 8 continue the fixture's numbering, and commit 7 names mark 6 as its parent.
    // That works because both texts are joined and imported as one stream.
    FastImportStream more;
    more.commit("main", 7, "", 1800, 6).file("src/app.cpp", "int main() {}\n");
    more.commit("main", 8, "Alice", 1800, 7).file("b.cpp", "x\ny\n");
    stream += more.text();
    open(stream);
    QList<int> reports;
    CollectControl control;
    control.progressEvery = 1;
    control.progress = [&](int done) { reports.append(done); };
    // Only this walk is given the control, so the reports show that it passes over the history
    // once; a second pass would report more than eight times.
    const CommitWalkFigures one = collectActivityAndContributions(repository, control);
    const DeveloperStatsSummary activity = collectCommitActivity(repository);
    const ContributionData contributions = collectDeveloperContributions(repository);

    EXPECT_EQ(one.activity.commitCount, 8);
    EXPECT_EQ(one.activity.commitCount, activity.commitCount);
    EXPECT_EQ(one.activity.earliest, activity.earliest);
    EXPECT_EQ(one.activity.latest, activity.latest);
    expectSameDevelopers(one.activity.developers, activity.developers);
    EXPECT_TRUE(activity.developers.contains(QString())) << "an empty name is its own key";

    const ContributionData& c = one.contributions;
    EXPECT_EQ(c.commitCount, contributions.commitCount);
    EXPECT_EQ(std::tie(c.insertions, c.deletions, c.minNet, c.maxNet),
              std::tie(contributions.insertions, contributions.deletions, contributions.minNet, contributions.maxNet));
    EXPECT_EQ(c.earliest, contributions.earliest);
    EXPECT_EQ(c.latest, contributions.latest);
    expectSameDevelopers(c.developers, contributions.developers);
    // The two results name the same author differently: activity keeps the empty name,
    // contributions files it under "Unknown". The combined walk has to keep both forms.
    EXPECT_TRUE(contributions.developers.contains(QStringLiteral("Unknown")));
    ASSERT_EQ(c.series.size(), contributions.series.size());
    for (int i = 0; i < c.series.size(); ++i) {
        EXPECT_EQ(c.series[i].author, contributions.series[i].author);
        EXPECT_EQ(c.series[i].finalNet, contributions.series[i].finalNet);
        EXPECT_EQ(c.series[i].color, contributions.series[i].color);
        ASSERT_EQ(c.series[i].points.size(), contributions.series[i].points.size());
        for (int p = 0; p < c.series[i].points.size(); ++p) {
            EXPECT_EQ(c.series[i].points[p].time, contributions.series[i].points[p].time);
            EXPECT_EQ(c.series[i].points[p].cumulativeNet, contributions.series[i].points[p].cumulativeNet);
        }
    }
    EXPECT_EQ(reports, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8})) << "each commit counts once";
}

// A commit's age changes at local midnight, also between two commits a second apart.
TEST_F(CommitStatsTest, AgesChangeAtLocalMidnight) {
    // Midnight seven days ago in local time is the first second that still counts in the week. One
    // second earlier is already eight calendar days old, although the elapsed time is almost the
    // same.
    const qint64 midnight = QDate::currentDate().addDays(-7).startOfDay().toSecsSinceEpoch();
    FastImportStream s;
    s.commitAt("main", 1, "Early", midnight - 2).file("a.cpp", "1\n");
    s.commitAt("main", 2, "Across", midnight - 1, 1).file("a.cpp", "2\n");
    s.commitAt("main", 3, "Seven", midnight, 2).file("a.cpp", "3\n");
    s.commitAt("main", 4, "Across", midnight + 1, 3).file("a.cpp", "4\n");
    open(s.text());
    const DeveloperStatsSummary activity = collectCommitActivity(repository);
    const ContributionData contributions = collectDeveloperContributions(repository);
    const CommitWalkFigures one = collectActivityAndContributions(repository);
    // Runs the same checks on the results of all three walks, the combined one supplying two of
    // the four maps.
    for (const auto* developers : {&activity.developers, &contributions.developers, &one.activity.developers,
                                   &one.contributions.developers}) {
        EXPECT_EQ(developers->value("Early").commitsPastWeek, 0);
        EXPECT_EQ(developers->value("Across").commitsPastWeek, 1) << "8 days, then 7";
        EXPECT_EQ(developers->value("Across").commitsPastMonth, 2);
        EXPECT_EQ(developers->value("Seven").commitsPastWeek, 1);
    }
}

// Names that sort differently as folders and as files ("a.cpp" and "a-b.cpp" added before the
// folder "a", "a0.cpp" after it), a file that becomes a folder and back, and a last commit stored as loose objects
// (the rest is packed): the churn is still git's.
TEST_F(CommitStatsTest, ChurnMatchesGitAcrossFolderOrderTypeChangesAndLooseObjects) {
    FastImportStream s;
    s.commit("main", 1, "Ann", 5 * day).file("a/x.cpp", "1\n2\n").file("a0.cpp", "1\n").file("t.cpp", "1\n2\n3\n");
    // Git sorts a folder as if its name ended in "/", giving a-b.cpp, a.cpp, a, a0.cpp, while
    // plain name order puts "a" first. A comparison of two trees that mixes up these orders would
    // pair the wrong entries. Bo's churn is 2 for x.cpp, 1 for a.cpp, 2 for a-b.cpp, 1 for the
    // emptied a0.cpp, 3 for the old t.cpp and 2 for inner.cpp: 11 in all.
    s.commit("main", 2, "Bo", 4 * day, 1)
        .file("a/x.cpp", "1\n3\n")
        .file("a.cpp", "2\n")
        .file("a-b.cpp", "2\n3\n")
        .file("a0.cpp", "")
        .remove("t.cpp")
        .file("t.cpp/inner.cpp", "x\ny\n");
    s.commit("main", 3, "Cy", 3 * day, 2).remove("t.cpp/inner.cpp").file("t.cpp", "back\n");
    open(s.text());
    QFile loose(dir.filePath(QStringLiteral("a/x.cpp")));
    ASSERT_TRUE(loose.open(QIODevice::WriteOnly));
    loose.write("1\n3\n4\n5\n");
    // The text has to be on disk before git reads the file.
    loose.close();
    QProcess git;
    git.setWorkingDirectory(dir.path());
    // The identity is passed on the command line so that the commit does not depend on the
    // machine's git configuration. The -a option stages the edited file, which is already tracked.
    git.start(QStringLiteral("git"), {QStringLiteral("-c"), QStringLiteral("user.name=Di"), QStringLiteral("-c"),
                                      QStringLiteral("user.email=di@example.com"), QStringLiteral("commit"),
                                      QStringLiteral("-qam"), QStringLiteral("loose")});
    ASSERT_TRUE(git.waitForFinished(60000));
    ASSERT_EQ(git.exitCode(), 0) << git.readAllStandardError().toStdString();

    // The repository was opened before git made the last commit, so the walk must also find a
    // branch tip and objects written since then.
    const ContributionData data = collectDeveloperContributions(repository);
    const auto expected = gitNumstat(dir.path());
    EXPECT_EQ(data.commitCount, 4);
    for (const auto& [author, counts] : expected) {
        SCOPED_TRACE(author.toStdString());
        EXPECT_EQ(data.developers[author].locTotal, counts.churn);
    }
    EXPECT_EQ(data.developers["Di"].locTotal, 2) << "the loose commit adds two lines";
}
