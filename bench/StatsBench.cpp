// Collects the developer statistics of a history (commit activity, the source tree at HEAD and
// the per-commit churn against the first parent) against `git log --numstat
// --diff-merges=first-parent --no-renames`, which diffs the same commits, in the same run.
// Usage: brantel_stats_bench REPOSITORY [QUARTER_REPOSITORY] [RUNS]

#include "BenchSupport.h"
#include "CommitStatsWidget.h"
#include "Libgit2Support.h"

#include <QCoreApplication>

using namespace brantel::bench;

namespace {

struct Times {
    double gitLog = 0, collect = 0;
};

Times measure(const QString& repository, int runs)
{
    Times t;
    t.gitLog = medianMs(runs, [&] {
        runProgram("git", {"-C", repository, "log", "--numstat", "--diff-merges=first-parent", "--no-renames"});
    });
    t.collect = medianMs(runs, [&] {
        bool opened = false;
        const auto figures = brantel::stats::collectCommitStats(repository, {}, &opened);
        if (!opened || figures.contributions.commitCount == 0)
            std::fprintf(stderr, "nothing collected from %s\n", repository.toUtf8().constData());
    });
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s REPOSITORY [QUARTER_REPOSITORY] [RUNS]\n", argv[0]);
        return 2;
    }
    BenchHome home;
    QCoreApplication app(argc, argv);
    const QString repository = QString::fromLocal8Bit(argv[1]);
    const QString quarter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    brantel::git::ensureLibgit2Initialized();
    measure(repository, 1);
    const Times full = measure(repository, runs);
    std::printf("repository: %s (%d runs, medians)\n", argv[1], runs);
    std::printf("git log --numstat --diff-merges=first-parent: %9.1f ms\n", full.gitLog);
    printRatio("collectCommitStats:", full.gitLog, full.collect);
    if (!quarter.isEmpty()) {
        const Times small = measure(quarter, runs);
        printScaling("collectCommitStats:", small.collect, full.collect);
        printScaling("git log --numstat:", small.gitLog, full.gitLog);
    }
    return 0;
}
