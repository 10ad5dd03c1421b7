#pragma once

#include "CommitStats.h"

#include <QWidget>

#include <atomic>
#include <memory>

class QLabel;
class QProgressBar;
class QTabWidget;
class QTableWidget;
class QThread;

namespace brantel::stats {

// Everything the window shows, collected from one repository.
struct CommitStatsFigures {
    DeveloperStatsSummary activity;
    SourceTreeCount sourceTree;
    ContributionData contributions;
};

// The source tree at HEAD and both commit tables (from one walk), on a repository handle of its
// own (so that it can run on a worker while the explorer keeps using its handle). Opened is
// false when the path is not a repository.
CommitStatsFigures collectCommitStats(const QString& repositoryPath, const CollectControl& control, bool* opened);

// The table as CSV: RFC 4180 quoting, and a leading "'" on a text cell that a spreadsheet would
// take for a formula ("=", "+", "-", "@").
QString tableToCsv(const QTableWidget& table);

// "Dev Stats": commit activity and line churn per developer with CSV export, and the
// contribution chart. The figures are collected on a worker while the window shows progress;
// closing the window cancels the collection.
class CommitStatsWidget : public QWidget {
    Q_OBJECT
public:
    explicit CommitStatsWidget(const QString& repositoryPath, QWidget* parent = nullptr);
    ~CommitStatsWidget() override;

    static void exportTableToCsv(QTableWidget* table, QWidget* parent);
    bool isCollecting() const;

signals:
    void figuresReady();

private:
    void showFigures(const CommitStatsFigures& figures);
    void showProgress(int commits);
    void stopCollecting();

    QTabWidget* tabs = nullptr;
    QWidget* progressPanel = nullptr;
    QLabel* progressLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QThread* worker = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel;
};

void fillActivityTable(QTableWidget* table, const DeveloperStatsSummary& summary);
void fillLocTable(QTableWidget* table, const ContributionData& data);

} // namespace brantel::stats
