// Times the History Publishing Review's two paths that grow with the history: loading it (the
// log, the commit list it is checked against, the parse) against `git log` with the same format
// through the same runner alone; and refreshing the commit table with its plan summary for
// 10,000 commits against 1,000 (about 10 means the refresh is linear).
// Usage: brantel_history_review_bench REPOSITORY [RUNS]

#include "BenchSupport.h"
#include "HistoryLog.h"
#include "HistoryPublishingReviewDialog.h"
#include "PublishingGit.h"

#include <QApplication>

using namespace brantel::bench;
using namespace brantel::publish;

namespace {

// A synthetic linear history with every other commit dropped in the plan.
void refreshWith(HistoryPublishingReviewDialog& dialog, int count) {
    QList<ReviewedCommit> commits;
    RewritePlan plan;
    for (int i = 0; i < count; ++i) {
        ReviewedCommit commit;
        commit.hash = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
        if (i + 1 < count)
            commit.parents << QStringLiteral("%1").arg(i + 1, 40, 16, QLatin1Char('0'));
        commit.authorName = QStringLiteral("Bench");
        commit.authorDate = QStringLiteral("2024-01-01T00:00:00+00:00");
        commit.subject = commit.message = QStringLiteral("change %1").arg(i);
        commits << commit;
        if (i % 2 == 1) {
            CommitPlanEntry entry;
            entry.drop = true;
            plan.insert(commit.hash, entry);
        }
    }
    dialog.setHistoryForTesting(commits, plan);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: brantel_history_review_bench REPOSITORY [RUNS]\n");
        return 2;
    }
    const QString repository = arguments[1];
    const int runs = arguments.size() > 2 ? arguments[2].toInt() : 5;

    int loaded = 0;
    const double gitLog = warmedMedianMs(runs, [&] {
        runPublishingGit("git", repository, historyLogArguments(100000), 600);
    });
    const double load = warmedMedianMs(runs, [&] {
        const HistoryLoad history = loadReviewedHistory("git", repository, 100000);
        loaded = int(history.commits.size());
        if (!history.ok)
            std::fprintf(stderr, "load failed: %s\n", qPrintable(history.error));
    });
    std::printf("history: %d commits\n", loaded);
    std::printf("git log, same format, same runner:     %8.1f ms\n", gitLog);
    std::printf("loadReviewedHistory (log, list, parse): %8.1f ms\n", load);
    std::printf("ratio, load / git log:                  %8.2f\n", gitLog > 0 ? load / gitLog : 0);

    HistoryPublishingReviewDialog dialog(QString(), nullptr);
    const double small = warmedMedianMs(runs, [&] { refreshWith(dialog, 1000); });
    const double large = warmedMedianMs(runs, [&] { refreshWith(dialog, 10000); });
    std::printf("commit table and plan refresh, 1,000 commits:  %8.1f ms\n", small);
    std::printf("commit table and plan refresh, 10,000 commits: %8.1f ms\n", large);
    std::printf("scaling, 10x the commits:                      %8.2fx\n", small > 0 ? large / small : 0);
    return 0;
}
