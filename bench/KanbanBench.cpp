// Times the kanban board against the tests' loopback fake of the collaboration server: building a
// board of 10 columns of 300 tasks (the project query, ten task queries, the rows and the cards in view, shown;
// its teardown untimed) against the ten task queries alone through KanbanManager, and 600 against 300 tasks per
// column (about 2 is linear); then the board's CSV and PDF exports against writing the same texts with
// QFile alone and drawing them with a QPainter on a QPdfWriter alone.
// Usage: brantel_kanban_bench [RUNS]

#include "BenchSupport.h"
#include "CustomTreeWidget.h"
#include "KanbanBoardFake.h"
#include "KanbanExports.h"
#include "KanbanManager.h"
#include "KanbanView.h"
#include "ScriptedPrompts.h"
#include "TaskCardWidget.h"
#include "SettingsStores.h"
#include "StrText.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace brantel;

namespace {

struct Board {
    explicit Board(int tasksPerColumn) : board(fake) {
        if (!fake.listen())
            std::abort();
        const QString project = board.addProject(QStringLiteral("Bench"));
        for (int c = 0; c < 10; ++c) {
            columns << board.addColumn(project, QStringLiteral("Column %1").arg(c));
            for (int t = 0; t < tasksPerColumn; ++t)
                board.addTask(columns.last(), QStringLiteral("Task %1 of column %2").arg(t).arg(c),
                              QStringLiteral("What task %1 asks for, in a sentence or two of plain words.").arg(t));
        }
    }
    void use() const { collaborationServerBaseUrl = toStr(fake.baseUrl()); }

    test::HttpFake fake;
    test::KanbanBoardFake board;
    QStringList columns;
};

// The board's build until it is shown, and the longest time the GUI thread handled no event
// meanwhile (a timer that asks for a tick every 5 ms tells), over all runs. The board's teardown
// after each run is not timed: it is no part of showing it.
double buildMs(int runs, const Board& board, double* longestGapMs) {
    board.use();
    *longestGapMs = 0;
    std::vector<double> times;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer sinceTick;
        QTimer ticks;
        ticks.setInterval(5);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            *longestGapMs = std::max(*longestGapMs, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        sinceTick.start();
        ticks.start();
        collab::KanbanView view;
        view.resize(1600, 900);
        view.show();
        QCoreApplication::processEvents();
        // Until every column shows the cards of its rows in view.
        const auto filling = [&view] {
            for (collab::CustomTreeWidget* column : view.columnWidgets())
                if (column->cardsPending())
                    return true;
            return false;
        };
        while (filling())
            QCoreApplication::processEvents();
        const double shown = double(clock.nsecsElapsed()) / 1e6;
        *longestGapMs = std::max(*longestGapMs, double(sinceTick.nsecsElapsed()) / 1e6);
        ticks.stop();
        if (view.columnWidgets().size() != 10)
            std::abort();
        // The first run warms up (page cache, first allocations).
        if (run > 0)
            times.push_back(shown);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double queriesMs(int runs, const Board& board) {
    board.use();
    return bench::warmedMedianMs(runs, [&board] {
        for (const QString& column : board.columns) {
            collab::KanbanManager manager;
            if (manager.queryTasks(column).isEmpty())
                std::abort();
        }
    });
}

QString onlyFile(const QString& folder, const char* pattern) {
    const QStringList files = QDir(folder).entryList({QLatin1String(pattern)}, QDir::Files);
    if (files.size() != 1)
        std::abort();
    return folder + QLatin1Char('/') + files[0];
}

} // namespace

int main(int argc, char** argv) {
    bench::BenchHome home;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The board's debug and log lines would time the terminal.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    loadSettingsStores();
    accountSettings.setString("email", "bench@example.com");
    accountSettings.setString("activation_code", "BENCH");
    test::ScriptedPrompts prompts;

    std::printf("medians of %d runs\n", runs);
    const Board half(300);
    double gap = 0, gapFull = 0;
    const double built = buildMs(runs, half, &gap);
    const double queried = queriesMs(runs, half);
    std::printf("10 x 300 tasks: board built and shown %9.1f ms, the ten task queries %8.1f ms, ratio %.2f; longest "
                "GUI-thread gap %.1f ms\n",
                built, queried, built / queried, gap);
    const Board full(600);
    const double builtFull = buildMs(runs, full, &gapFull);
    std::printf("10 x 600 tasks: board built and shown %9.1f ms: %.2f times the 300 (about 2 is linear); longest "
                "GUI-thread gap %.1f ms\n",
                builtFull, builtFull / built, gapFull);

    half.use();
    collab::KanbanView view;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir(downloads).removeRecursively();
    QDir().mkpath(downloads);
    const auto exportMs = [&](const char* pattern, const std::function<void()>& run) {
        return bench::warmedMedianMs(runs, [&] {
            run();
            QFile::remove(onlyFile(downloads, pattern));
        });
    };
    const double csv = exportMs("*.csv", [&view] { view.exportCsv(); });
    view.exportCsv();
    const QString csvPath = onlyFile(downloads, "*.csv");
    QFile written(csvPath);
    if (!written.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray csvText = written.readAll();
    written.close();
    QFile::remove(csvPath);
    const double csvFile = bench::warmedMedianMs(runs, [&] {
        QFile file(downloads + QStringLiteral("/plain.csv"));
        if (!file.open(QIODevice::WriteOnly) || file.write(csvText) != csvText.size())
            std::abort();
    });
    QFile::remove(downloads + QStringLiteral("/plain.csv"));
    std::printf("CSV export of 3,000 cards %9.1f ms, the same bytes through QFile %8.2f ms, ratio %.1f\n", csv, csvFile,
                csv / csvFile);

    const double pdf = exportMs("*.pdf", [&view] { view.exportPdf(); });
    const double painted = bench::warmedMedianMs(runs, [&] {
        QPdfWriter writer(downloads + QStringLiteral("/plain.pdf"));
        writer.setResolution(96);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("Arial"), 8));
        int y = 20;
        for (int c = 0; c < 10; ++c)
            for (int t = 0; t < 300; ++t) {
                painter.drawText(QPoint(20, y), QStringLiteral("Task %1 of column %2").arg(t).arg(c));
                painter.drawText(QPoint(160, y),
                                 QStringLiteral("What task %1 asks for, in a sentence or two of plain words.").arg(t));
                y += 20;
                if (y > writer.height() - 100) {
                    writer.newPage();
                    y = 20;
                }
            }
    });
    QFile::remove(downloads + QStringLiteral("/plain.pdf"));
    std::printf("PDF export of 3,000 tasks %9.1f ms, the same texts drawn by QPainter %8.1f ms, ratio %.2f\n", pdf,
                painted, pdf / painted);
    return 0;
}
