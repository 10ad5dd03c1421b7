/*
 * Collects a repository's commit figures on a worker thread and shows them in a window as two
 * tables and a graph, with CSV export. The constructor shows a progress panel and starts the
 * worker, which runs collectCommitStats and posts progress and then the finished figures back as
 * queued calls. showFigures joins the worker, builds the tabs and swaps them in for the panel. The
 * widget and the worker share an atomic cancel flag, and the destructor sets it and waits, so the
 * worker never outlives the window.
 */
#include "CommitStatsWidget.h"

#include "CsvField.h"
#include "DeveloperContributionGraphWidget.h"
#include "Libgit2Support.h"
#include "Prompts.h"
#include "QueuedCall.h"

#include <git2.h>

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace brantel::stats {

namespace {

// The item has no parent here; the table takes ownership when setItem receives it.
QTableWidgetItem* cell(const QString& text) {
    return new QTableWidgetItem(text);
}

// The header list fixes the column count, so its order must match the column numbers used by the
// fill functions. The table has no rows until one of those sets them.
QTableWidget* statsTable(const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(parent);
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setAlternatingRowColors(true);
    return table;
}

} // namespace

// Opens its own repository handle from the path and frees it before returning, so it can run off
// the GUI thread without sharing one. When the open fails, the figures keep their defaults and
// only opened tells this apart from a repository without commits.
CommitStatsFigures collectCommitStats(const QString& repositoryPath, const CollectControl& control, bool* opened) {
    CommitStatsFigures figures;
    git::ensureLibgit2Initialized();
    git_repository* repository = nullptr;
    const bool ok = git_repository_open(&repository, repositoryPath.toUtf8().constData()) == 0;
    if (opened)
        *opened = ok;
    if (!ok)
        return figures;
    // This count takes no control, so a cancel set meanwhile is noticed only when the commit walk
    // below begins.
    figures.sourceTree = countSourceTree(repository);
    // One walk feeds both results, so each commit is read and reported once. After a cancel they
    // hold only the commits visited so far.
    CommitWalkFigures walked = collectActivityAndContributions(repository, control);
    figures.activity = std::move(walked.activity);
    figures.contributions = std::move(walked.contributions);
    git_repository_free(repository);
    return figures;
}

// Writes what the cells display, so percentages and hours go out as rounded text. A cell without
// an item becomes an empty field, which keeps later columns in place; the blank row above the
// activity totals comes out this way.
QString tableToCsv(const QTableWidget& table) {
    QString csv;
    QStringList header;
    for (int c = 0; c < table.columnCount(); ++c) {
        const QTableWidgetItem* item = table.horizontalHeaderItem(c);
        header << csvField(item ? item->text() : QString(), false);
    }
    csv += header.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < table.columnCount(); ++c) {
            const QTableWidgetItem* item = table.item(r, c);
            // The flag is true only for the first column of data rows, which holds the author
            // names in both tables here.
            fields << csvField(item ? item->text() : QString(), c == 0);
        }
        csv += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return csv;
}

// Lists authors in the map's key order, then a blank row, then the totals. With 3 authors there
// are 5 rows: 0 to 2 for the authors, 3 left without items and 4 for the totals.
void fillActivityTable(QTableWidget* table, const DeveloperStatsSummary& summary) {
    const int authors = int(summary.developers.size());
    table->setRowCount(authors + 2);
    // Each percentage needs the overall total, so it is summed before any row is written. An
    // author with 30 of 120 commits gets 25.00%.
    qint64 sum = 0;
    for (const DeveloperStats& stats : summary.developers)
        sum += stats.commitsTotal;
    auto percent = [](double value) { return QString::number(value, 'f', 2) + QLatin1Char('%'); };
    int row = 0;
    DeveloperStats total;
    for (auto it = summary.developers.cbegin(); it != summary.developers.cend(); ++it, ++row) {
        const DeveloperStats& s = it.value();
        table->setItem(row, 0, cell(it.key()));
        table->setItem(row, 1, cell(QString::number(s.commitsPastWeek)));
        table->setItem(row, 2, cell(QString::number(s.commitsPastMonth)));
        table->setItem(row, 3, cell(QString::number(s.commitsPastSixMonths)));
        table->setItem(row, 4, cell(QString::number(s.commitsPastYear)));
        table->setItem(row, 5, cell(QString::number(s.commitsTotal)));
        // The check on sum avoids dividing by zero when no commits were counted.
        table->setItem(row, 6, cell(percent(sum < 1 ? 0.0 : double(s.commitsTotal) / double(sum) * 100.0)));
        total.commitsPastWeek += s.commitsPastWeek;
        total.commitsPastMonth += s.commitsPastMonth;
        total.commitsPastSixMonths += s.commitsPastSixMonths;
        total.commitsPastYear += s.commitsPastYear;
        total.commitsTotal += s.commitsTotal;
    }
    const int last = authors + 1;
    table->setItem(last, 0, cell(QStringLiteral("Total")));
    table->setItem(last, 1, cell(QString::number(total.commitsPastWeek)));
    table->setItem(last, 2, cell(QString::number(total.commitsPastMonth)));
    table->setItem(last, 3, cell(QString::number(total.commitsPastSixMonths)));
    table->setItem(last, 4, cell(QString::number(total.commitsPastYear)));
    table->setItem(last, 5, cell(QString::number(total.commitsTotal)));
    // Set directly instead of adding up the rows, whose rounded percentages may not come to
    // exactly 100.
    table->setItem(last, 6, cell(percent(total.commitsTotal == 0 ? 0.0 : 100.0)));
}

// One row per author in key order, without a totals row. The hours arrive already derived from
// churn at 50 lines an hour, so 120 changed lines show as 2.40. The six-month churn is collected
// but has no column here.
void fillLocTable(QTableWidget* table, const ContributionData& data) {
    table->setRowCount(int(data.developers.size()));
    int row = 0;
    auto hours = [](double value) { return QString::number(value, 'f', 2); };
    for (auto it = data.developers.cbegin(); it != data.developers.cend(); ++it, ++row) {
        const DeveloperStats& s = it.value();
        table->setItem(row, 0, cell(it.key()));
        table->setItem(row, 1, cell(QString::number(s.locPastWeek)));
        table->setItem(row, 2, cell(hours(s.hoursPastWeek)));
        table->setItem(row, 3, cell(QString::number(s.locPastMonth)));
        table->setItem(row, 4, cell(hours(s.hoursPastMonth)));
        table->setItem(row, 5, cell(QString::number(s.locPastYear)));
        table->setItem(row, 6, cell(hours(s.hoursPastYear)));
    }
    table->resizeColumnsToContents();
}

CommitStatsWidget::CommitStatsWidget(const QString& repositoryPath, QWidget* parent)
    : QWidget(parent), cancel(std::make_shared<std::atomic<bool>>(false)) {
    setWindowTitle(QStringLiteral("Dev Stats"));
    setMinimumSize(1100, 700);
    // Closing the window deletes it, and that runs the destructor and stops the worker. The widget
    // must therefore be created with new.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("statsTabs"));
    tabs->hide();
    layout->addWidget(tabs, 1);

    progressPanel = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(progressPanel);
    progressLabel = new QLabel(QStringLiteral("Collecting commit statistics..."), progressPanel);
    progressLabel->setObjectName(QStringLiteral("statsProgressLabel"));
    progressBar = new QProgressBar(progressPanel);
    // An empty range makes the bar a busy indicator; the walk reports how many commits are done,
    // but not how many there are.
    progressBar->setRange(0, 0);
    progressLayout->addStretch(1);
    progressLayout->addWidget(progressLabel, 0, Qt::AlignHCenter);
    progressLayout->addWidget(progressBar);
    progressLayout->addStretch(1);
    layout->addWidget(progressPanel, 1);

    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setMinimumWidth(140);
    close->setMinimumHeight(34);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // A queued call may still be pending when the window is destroyed. The guarded pointer turns
    // null then, and each posted call checks it on the GUI thread before touching the widget.
    QPointer<CommitStatsWidget> self(this);
    // The worker holds its own share of the flag, because CollectControl keeps only a raw pointer
    // to it.
    std::shared_ptr<std::atomic<bool>> flag = cancel;
    worker = QThread::create([self, flag, repositoryPath] {
        CollectControl control;
        control.cancel = flag.get();
        control.progress = [self](int done) {
            brantel::invokeQueued(self.data(), [self, done] {
                if (self)
                    self->showProgress(done);
            });
        };
        bool opened = false;
        // Shared ownership lets the queued call carry the figures past the end of this function
        // without copying the tables and series.
        auto figures = std::make_shared<CommitStatsFigures>(collectCommitStats(repositoryPath, control, &opened));
        // A cancelled walk returns partial figures, which must not be shown as the result.
        if (flag->load())
            return;
        brantel::invokeQueued(self.data(), [self, figures] {
            if (self)
                self->showFigures(*figures);
        });
    });
    worker->start();
}

// Joins the worker while the widget still exists, since the worker reads the guarded pointer to
// post its calls.
CommitStatsWidget::~CommitStatsWidget() {
    stopCollecting();
}

// False once stopCollecting has cleared the pointer, and also when the thread has ended but is not
// yet joined.
bool CommitStatsWidget::isCollecting() const {
    return worker && worker->isRunning();
}

// Can be called repeatedly: the first call clears the pointer and later ones return at once. The
// order matters, because the flag lets the walk end early, the wait makes sure it has, and a
// QThread must not be deleted while it runs. The caller blocks until the walk next checks the
// flag, between two commits.
void CommitStatsWidget::stopCollecting() {
    if (!worker)
        return;
    cancel->store(true);
    worker->wait();
    delete worker;
    worker = nullptr;
}

// Arrives at every 200th commit by default, so a history shorter than that leaves the initial text
// in place.
void CommitStatsWidget::showProgress(int commits) {
    progressLabel->setText(QStringLiteral("Collecting commit statistics... %1 commits read").arg(commits));
}

// Runs on the GUI thread as the worker's last posted call, so the join at the start has next to
// nothing to wait for. After it isCollecting() is false, also for whoever receives figuresReady.
void CommitStatsWidget::showFigures(const CommitStatsFigures& figures) {
    stopCollecting();
    auto* overview = new QWidget(tabs);
    auto* column = new QVBoxLayout(overview);
    auto* heading = new QLabel(QStringLiteral("<h1>Developer Statistics</h1>"), overview);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);

    const DeveloperStatsSummary& activity = figures.activity;
    // The dates fill %1 and %2 in one call, and each later call fills the lowest number left, so
    // the order of the arguments matters. Without commits both dates are invalid and print as
    // empty text.
    auto* summary = new QLabel(
        QStringLiteral("<b>Commit Activity Summary</b><br><br>The table below shows commit statistics for all "
                       "contributions.<br><br><b>Activity Date Range:</b> %1 to %2<br><b>Total Commits:</b> "
                       "%3<br><br><b>Total Source Code Files:</b> %4<br><b>Total Lines of Source Code:</b> %5<br>")
            .arg(activity.earliest.toString(QStringLiteral("MMM yyyy")),
                 activity.latest.toString(QStringLiteral("MMM yyyy")))
            .arg(activity.commitCount)
            .arg(figures.sourceTree.files)
            .arg(figures.sourceTree.lines),
        overview);
    summary->setObjectName(QStringLiteral("statsSummary"));
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(summary);

    column->addWidget(new QLabel(QStringLiteral("<b>Commit Activity</b>"), overview));
    QTableWidget* activityTable =
        statsTable({QStringLiteral("Contributor"), QStringLiteral("Past Week"), QStringLiteral("Past Month"),
                    QStringLiteral("Past 6 Months"), QStringLiteral("Past Year"), QStringLiteral("Total"),
                    QStringLiteral("Percentage")},
                   overview);
    activityTable->setObjectName(QStringLiteral("activityTable"));
    fillActivityTable(activityTable, activity);
    column->addWidget(activityTable);

    auto* churnLabel = new QLabel(QStringLiteral("<b>Line Churn Estimate</b>"), overview);
    churnLabel->setToolTip(
        QStringLiteral("LOC churn is insertions + deletions. The graph tab shows net LOC, insertions - deletions."));
    column->addWidget(churnLabel);
    QTableWidget* locTable =
        statsTable({QStringLiteral("Developer"), QStringLiteral("Weekly LOC"), QStringLiteral("Weekly Hours"),
                    QStringLiteral("Monthly LOC"), QStringLiteral("Monthly Hours"), QStringLiteral("Yearly LOC"),
                    QStringLiteral("Yearly Hours")},
                   overview);
    locTable->setObjectName(QStringLiteral("locTable"));
    fillLocTable(locTable, figures.contributions);
    column->addWidget(locTable);

    auto* exportRow = new QHBoxLayout;
    auto* exportCommits = new QPushButton(QStringLiteral("Export Commit CSV"), overview);
    auto* exportLoc = new QPushButton(QStringLiteral("Export LOC CSV"), overview);
    // The table and the button that exports it are both children of the overview page, so the
    // captured pointer lasts as long as the button can be clicked.
    connect(exportCommits, &QPushButton::clicked, this, [this, activityTable] { exportTableToCsv(activityTable, this); });
    connect(exportLoc, &QPushButton::clicked, this, [this, locTable] { exportTableToCsv(locTable, this); });
    exportRow->addWidget(exportCommits);
    exportRow->addWidget(exportLoc);
    column->addLayout(exportRow);
    tabs->addTab(overview, QStringLiteral("Overview"));

    auto* graphTab = new QWidget(tabs);
    auto* graphColumn = new QVBoxLayout(graphTab);
    auto* graphLabel = new QLabel(
        QStringLiteral("<b>Normalized net contribution graph</b><br>Each line is a developer plotted across the same "
                       "project timeline. Values are cumulative net source-like project text changes: insertions "
                       "minus deletions."),
        graphTab);
    graphLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    graphColumn->addWidget(graphLabel);
    auto* graph = new DeveloperContributionGraphWidget(figures.contributions, graphTab);
    graph->setObjectName(QStringLiteral("contributionGraph"));
    graph->setMinimumSize(900, 520);
    graphColumn->addWidget(graph, 1);
    tabs->addTab(graphTab, QStringLiteral("Contribution Graph"));

    progressPanel->hide();
    tabs->show();
    // Emitted last, so that a receiver finds both tabs filled and visible.
    emit figuresReady();
}

// Asks for a path and reports the outcome in a message. An empty path ends the export silently,
// before any file is touched.
void CommitStatsWidget::exportTableToCsv(QTableWidget* table, QWidget* parent) {
    const QString path =
        prompts().saveFileName(parent, QStringLiteral("Save CSV"), QString(), QStringLiteral("CSV Files (*.csv)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    // Opening with Truncate empties an existing file at once, so its old contents are gone even if
    // the write then fails.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        prompts().critical(parent, QStringLiteral("Error"), QStringLiteral("Could not open file for writing."));
        return;
    }
    // Converted first so that size() counts bytes, the unit write() returns; names outside ASCII
    // take more bytes than characters.
    const QByteArray csv = tableToCsv(*table).toUtf8();
    // QFile buffers its writes, so a full disk may show only at the flush. A short write counts as
    // a failure too.
    const bool written = file.write(csv) == csv.size() && file.flush();
    // Read before close(), which resets the error text.
    const QString reason = file.errorString();
    file.close();
    if (!written) {
        prompts().critical(parent, QStringLiteral("Error"), QStringLiteral("Could not write the file: ") + reason);
        return;
    }
    prompts().information(parent, QStringLiteral("Success"), QStringLiteral("Table exported to CSV successfully."));
}

} // namespace brantel::stats
