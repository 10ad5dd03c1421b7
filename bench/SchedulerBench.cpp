// Times the scheduler's history work with 50 task rows: appendHistory (which rewrites the whole
// history file) and a status report (which rebuilds the task list against the history), with
// 10,000 and 100,000 history entries, against python3 loading and dumping the same history file
// in the same run; prints the medians, their ratios and how each grows with ten times the history.
#include "BenchSupport.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>

#include "AppData.h"
#include "SchedulerDialog.h"
#include "SchedulerReports.h"
#include "StrText.h"

using namespace brantel::automation;
using brantel::bench::medianMs;

namespace {

constexpr int taskRows = 50;

QString dataFile(const char* name) {
    return brantel::toQString(brantel::appDataFolder()) + QLatin1String(name);
}

// The same index gives the same task, which lets writeFiles derive the history entries from the
// rows it put in the task file.
QJsonObject row(int i) {
    return QJsonObject{{"enabled", true},
                       {"repository", QStringLiteral("repo%1").arg(i)},
                       {"repoPath", QStringLiteral("/srv/repos/repo%1").arg(i)},
                       {"remote", "origin"},
                       {"branch", "main"},
                       {"key", ""},
                       {"repeatability", "Daily"},
                       {"interval", 1},
                       {"action", "Pull"},
                       {"startDateTime", "2026-01-01T09:00:00"},
                       {"notifications", true},
                       {"repeatCount", 0}};
}

// Replaces both scheduler files, so a second call leaves nothing of the smaller history behind.
void writeFiles(int entries) {
    QJsonArray rows;
    for (int i = 0; i < taskRows; ++i)
        rows.append(row(i));
    writeSchedulerArray(dataFile("scheduler.json"), rows, "tasks not written");
    QJsonArray history;
    const QDateTime first(QDate(2026, 1, 1), QTime(9, 0));
    for (int i = 0; i < entries; ++i) {
        SchedulerHistoryEntry entry;
        const QJsonObject task = row(i % taskRows);
        // Task ids count from 1 in row order while the index counts from 0: entry 73 belongs to
        // row 23, so its id is 24 and its repository repo23.
        entry.taskId = i % taskRows + 1;
        entry.action = "Pull";
        entry.repository = task.value("repository").toString();
        entry.repoPath = task.value("repoPath").toString();
        entry.remote = "origin";
        entry.branch = "main";
        // Entries are one minute apart and in ascending order; entry 90 runs at 10:30.
        entry.executionTime = first.addSecs(60 * qint64(i));
        // Every ninth entry is a failure, starting with entry 0. As 9 and 50 share no factor, the
        // failures spread over all the tasks instead of falling on the same few.
        entry.success = i % 9 != 0;
        history.append(historyEntryToJson(entry));
    }
    writeSchedulerArray(dataFile("scheduler_history.json"), history, "history not written");
}

// python3 loading and dumping the same file (indented, keys sorted), median of its runs in ms.
double pythonMs(int runs) {
    // The clock runs inside the script, around load and dump, so starting the interpreter is not
    // counted. The dump goes to a second file beside the first, which leaves the scheduler's own
    // history unchanged.
    const char* script =
        "import json, statistics, sys, time\n"
        "path, runs = sys.argv[1], int(sys.argv[2])\n"
        "times = []\n"
        "for _ in range(runs):\n"
        "    start = time.perf_counter()\n"
        "    with open(path, encoding='utf-8') as f:\n"
        "        data = json.load(f)\n"
        "    with open(path + '.py', 'w', encoding='utf-8') as f:\n"
        "        json.dump(data, f, indent=4, sort_keys=True)\n"
        "    times.append((time.perf_counter() - start) * 1000)\n"
        "print(statistics.median(times))\n";
    QProcess python;
    // With -c, sys.argv[0] is the option itself, so the path and the number of runs arrive as
    // arguments 1 and 2.
    python.start(QStringLiteral("python3"), {"-c", QString::fromLatin1(script), dataFile("scheduler_history.json"),
                                             QString::number(runs)});
    // The limit is ten minutes for all runs together. The wait also returns false when python3
    // cannot be started, so that case ends here too.
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "the python3 reference failed: %s\n", python.readAllStandardError().constData());
        std::exit(1);
    }
    return python.readAllStandardOutput().trimmed().toDouble();
}

struct Timings {
    double append = 0;
    double report = 0;
    double python = 0;
};

// The files are written before the dialog is made, since it takes its tasks and history from them.
// The appends come before the report and python3, so both of those work on the history as the
// appends left it.
Timings measure(int entries, int runs) {
    writeFiles(entries);
    SchedulerDialog dialog(nullptr, nullptr);
    // Stops if the scheduler did not take in exactly what was written; times over a shorter list
    // would look better than they are.
    if (dialog.history().size() != entries || dialog.tasks().size() != taskRows) {
        std::fprintf(stderr, "the scheduler read %lld entries and %lld tasks\n", (long long)dialog.history().size(),
                     (long long)dialog.tasks().size());
        std::exit(1);
    }
    Timings timings;
    // A copy, so the argument stays valid whatever appending does to the dialog's own list.
    const SchedulerTask task = dialog.tasks().first();
    timings.append = brantel::bench::warmedMedianMs(runs, [&] { dialog.appendHistory(task, true, QString()); });
    // Adding up the sizes puts the results to use, so the work cannot be dropped as unused; a sum
    // of 0 would mean that the reports were empty.
    qsizetype sink = 0;
    timings.report = brantel::bench::warmedMedianMs(runs, [&] {
        sink += dialog.schedulerStatusJson().value("tasks").toArray().size();
        sink += dialog.schedulerStatusText().size();
    });
    if (sink == 0)
        std::exit(1);
    timings.python = pythonMs(runs);
    return timings;
}

} // namespace

int main(int argc, char** argv) {
    brantel::bench::BenchHome home;
    // Set before the application is constructed, because Qt chooses its platform plugin there; no
    // display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brantel"));
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    // The small history goes first and its dialog is gone before the large one is written to the
    // same files.
    const Timings small = measure(10000, runs);
    const Timings large = measure(100000, runs);
    for (const auto& [entries, t] : {std::pair{10000, small}, std::pair{100000, large}}) {
        std::printf("%d rows, %6d history entries: python3 load+dump %8.1f ms\n", taskRows, entries, t.python);
        std::printf("  appendHistory (rewrites the file)      %8.1f ms  ratio %.2f\n", t.append, t.append / t.python);
        std::printf("  status report (JSON and text)          %8.1f ms  ratio %.2f\n", t.report, t.report / t.python);
    }
    // Linear work shows about 10x here: 12 ms growing to 120 ms prints 10.00x. The python3 figure
    // shows how plain loading and dumping grows on the same files.
    std::printf("ten times the history: appendHistory %.2fx, status report %.2fx, python3 %.2fx\n",
                large.append / small.append, large.report / small.report, large.python / small.python);
    return 0;
}
