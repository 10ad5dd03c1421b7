#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

struct git_repository;

namespace brantel::stats {

// Per-author figures. Churn counts insertions + deletions in 64 bits: a long history passes
// the 32-bit range.
struct DeveloperStats {
    std::int32_t commitsPastWeek = 0;
    std::int32_t commitsPastMonth = 0;
    std::int32_t commitsPastYear = 0;
    std::int32_t commitsPastSixMonths = 0;
    std::int32_t commitsTotal = 0;
    std::int64_t locPastWeek = 0;
    std::int64_t locPastMonth = 0;
    std::int64_t locPastSixMonths = 0;
    std::int64_t locPastYear = 0;
    std::int64_t locTotal = 0;
    double hoursPastWeek = 0;
    double hoursPastMonth = 0;
    double hoursPastYear = 0;
};

struct DeveloperStatsSummary {
    QMap<QString, DeveloperStats> developers;
    QDateTime earliest;
    QDateTime latest;
    std::int32_t commitCount = 0;
};

struct ContributionPoint {
    QDateTime time;
    std::int64_t cumulativeNet = 0;
};

struct ContributionSeries {
    QString author;
    QList<ContributionPoint> points;
    std::int64_t finalNet = 0;
    QColor color;
};

struct ContributionData {
    QList<ContributionSeries> series;
    QMap<QString, DeveloperStats> developers;
    QDateTime earliest;
    QDateTime latest;
    std::int32_t commitCount = 0;
    std::int64_t insertions = 0;
    std::int64_t deletions = 0;
    std::int64_t minNet = 0;
    std::int64_t maxNet = 0;
};

struct SourceTreeCount {
    std::int32_t files = 0;
    std::int32_t lines = 0;
};

// Lets a walk on a worker report how far it got and stop early. A cancelled walk returns what it
// has so far; callers drop it.
struct CollectControl {
    const std::atomic<bool>* cancel = nullptr;
    // Called every progressEvery commits with the number done.
    std::function<void(int)> progress;
    int progressEvery = 200;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    void report(int done) const {
        if (progress && progressEvery > 0 && done % progressEvery == 0)
            progress(done);
    }
};

DeveloperStatsSummary collectCommitActivity(git_repository* repository, const CollectControl& control = {});
ContributionData collectDeveloperContributions(git_repository* repository, const CollectControl& control = {});

// Both of the above from one walk (oldest first), with the same results; progress counts each
// commit once.
struct CommitWalkFigures {
    DeveloperStatsSummary activity;
    ContributionData contributions;
};
CommitWalkFigures collectActivityAndContributions(git_repository* repository, const CollectControl& control = {});
SourceTreeCount countSourceTree(git_repository* repository);
bool isSourceFile(const QString& path);

// The twelve series colours, in order.
const QList<QColor>& seriesPalette();

} // namespace brantel::stats
