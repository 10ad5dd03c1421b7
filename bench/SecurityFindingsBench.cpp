// Times the review's security preflight streaming findings into a commit table of 100,000 rows:
// 10,000 findings against 1,000 (about 10 means each finding costs the same however many rows
// the table has and however many findings came before).
// Usage: brantel_security_findings_bench [RUNS]

#include "BenchSupport.h"
#include "HistoryPublishingReviewDialog.h"

#include <QApplication>

using namespace brantel::bench;
using namespace brantel::publish;

namespace {

QList<ReviewedCommit> history(int count) {
    QList<ReviewedCommit> commits;
    for (int i = 0; i < count; ++i) {
        ReviewedCommit commit;
        commit.hash = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
        if (i + 1 < count)
            commit.parents << QStringLiteral("%1").arg(i + 1, 40, 16, QLatin1Char('0'));
        commit.authorName = QStringLiteral("Bench");
        commit.authorDate = QStringLiteral("2024-01-01T00:00:00+00:00");
        commit.subject = commit.message = QStringLiteral("change %1").arg(i);
        commits << commit;
    }
    return commits;
}

// The time to receive `findings` findings spread over the table, median of runs.
double stream(const QList<ReviewedCommit>& commits, int findings, int runs) {
    std::vector<double> times;
    for (int run = 0; run <= runs; ++run) {
        HistoryPublishingReviewDialog dialog(QString(), nullptr);
        dialog.setHistoryForTesting(commits, {});
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < findings; ++i) {
            brantel::ai::PrivacyAuditFinding finding;
            // Scattered over the rows, a few files per commit.
            finding.commitHash = commits.at((i * 7919) % commits.size()).hash;
            finding.filename = QStringLiteral("src/file-%1.cpp").arg(i % 13);
            finding.riskLevel = i % 3 ? QStringLiteral("low") : QStringLiteral("high");
            finding.score = i % 10;
            finding.issuesCount = i % 4;
            dialog.receiveFindingForTesting(finding);
        }
        if (run > 0) // the first run warms up
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QList<ReviewedCommit> commits = history(100000);
    const double small = stream(commits, 1000, runs);
    const double large = stream(commits, 10000, runs);
    std::printf("1,000 findings into 100,000 rows:  %8.1f ms\n", small);
    std::printf("10,000 findings into 100,000 rows: %8.1f ms\n", large);
    std::printf("scaling, 10x the findings:         %8.2fx\n", small > 0 ? large / small : 0);
    return 0;
}
