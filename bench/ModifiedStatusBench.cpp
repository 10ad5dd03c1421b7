// Times the explorer's status refresh (through the loading screen) on a work tree where every
// tracked file is modified, with the console window alive as in the program, against
// `git status --porcelain=v2` in the same run; prints the largest GUI-thread gap of the timed
// runs and, apart, of the warming run (the process's first frames). Then times the window's
// opening of the repository and its full refresh (Corvane::update, as the Refresh button runs
// it: the file tree's rows with their status, then their line counts from the work tree diff,
// then the status refresh), with the commit inspector shown as in the window, in the view the
// window starts in and in the list of every file: when the rows with their status are shown
// against `git status --porcelain=v2`, when their line counts are against `git diff --numstat`,
// and how the window answers meanwhile: the largest GUI-thread gap and the input latency, the
// largest delay until a key press is handled, of key presses that the X server delivers every
// 50 ms from a thread of their own. Then times the console's Info page taking N and 4N messages
// without line ends (the work tree diff logs one per file) and prints the growth factor (about
// 4 is linear).
// With BENCH_NO_CONSOLE set the console window stays hidden, to tell its share of the gap.
// Usage: brantel_modified_status_bench REPOSITORY [RUNS] [MESSAGES]

#include "BenchSupport.h"
#include "SlowEvents.h"
#include "CommitInspectorWidget.h"
#include "ConsoleDialog.h"
#include "Corvane.h"
#include "CorvaneForm.h"
#include "FileTreeState.h"
#include "GitSolution.h"
#include "RevisionGraph.h"
#include "XInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSet>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace brantel::bench;
using brantel::explorer::FileTreeState;

namespace {

// The messages go through the queued signal, as from the log callbacks, and are shown.
double postMessages(brantel::console::ConsoleDialog& console, int count)
{
    console.infoPage()->clear();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        emit console.queueMessageSignal(QStringLiteral("File: src/module%1/file%1.cpp + 1 - 0").arg(i),
                                        QStringLiteral("Info"));
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Key presses (Shift, which no widget acts on) that the X server delivers to a window every
// 50 ms, sent from a thread of its own so that a busy GUI thread does not delay the sending;
// each carries its sending time as its timestamp, and the largest delay until one is handled
// is the input latency.
class InputLatencyProbe : public QObject {
public:
    static constexpr std::uint8_t keycode = 50;
    explicit InputLatencyProbe(QWidget* target) : window(xcb_window_t(target->window()->winId()))
    {
        clock.start();
        qApp->installEventFilter(this);
    }
    ~InputLatencyProbe() override { qApp->removeEventFilter(this); }
    bool usable() const { return brantel::test::XInput().ok(); }
    void start()
    {
        largest = 0;
        handled = 0;
        sent = 0;
        sending = true;
        sender = std::thread([this] {
            brantel::test::XInput input;
            while (sending) {
                input.key(window, keycode, std::uint32_t(clock.elapsed() + 1));
                ++sent;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    // The largest delay, once every key press sent has been handled (at most a minute more).
    double stop()
    {
        sending = false;
        sender.join();
        waitFor([this] { return handled >= sent.load(); });
        return double(largest);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->nativeScanCode() == keycode && key->timestamp() > 0 && !counted.contains(key->timestamp())) {
                counted.insert(key->timestamp());
                largest = std::max<qint64>(largest, clock.elapsed() + 1 - qint64(key->timestamp()));
                ++handled;
            }
        }
        return false;
    }

private:
    xcb_window_t window;
    QElapsedTimer clock;
    std::thread sender;
    std::atomic<bool> sending{false};
    std::atomic<int> sent{0};
    int handled = 0;
    qint64 largest = 0;
    QSet<quint64> counted; // a key press reaches each widget up the chain
};

// One opening or full refresh: when its rows came, when their line counts, when it ended, and
// how the window answered meanwhile.
struct Refresh {
    double rowsMs = 0;
    double linesMs = 0;
    double wholeMs = 0;
    double gapMs = 0;
    double latencyMs = 0;
};

Refresh refreshOnce(Corvane& explorer, bool opening, InputLatencyProbe* input)
{
    Refresh result;
    QTreeWidget* tree = explorer.ui->treeWidget;
    const Vantorel::Str path = explorer.repoPath();
    GuiGapProbe gap;
    QElapsedTimer clock;
    bool rows = false, lines = false, whole = false;
    const QMetaObject::Connection rowsCame =
        QObject::connect(tree->model(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex& parent) {
            if (!rows && !parent.isValid()) {
                rows = true;
                result.rowsMs = double(clock.nsecsElapsed()) / 1e6;
            }
        });
    const QMetaObject::Connection linesCame = QObject::connect(&explorer, &Corvane::indexRefreshFinished, [&] {
        if (!lines) {
            lines = true;
            result.linesMs = double(clock.nsecsElapsed()) / 1e6;
        }
    });
    const QMetaObject::Connection ended = QObject::connect(&explorer, &Corvane::updateFinished, [&] { whole = true; });
    // Marks where a refresh starts among the slow-event lines (BENCH_SLOW_EVENTS_MS) on the same stream.
    if (qEnvironmentVariableIntValue("BENCH_SLOW_EVENTS_MS") > 0)
        std::fprintf(stderr, "bench: %s starts\n", opening ? "opening" : "full refresh");
    if (input)
        input->start();
    gap.start();
    clock.start();
    if (opening) {
        // As choosing the repository does: the explorer forgets the last one first.
        explorer.clear();
        explorer.setLocalPath(path);
    }
    explorer.update();
    waitFor([&] { return whole; });
    result.wholeMs = double(clock.nsecsElapsed()) / 1e6;
    // What the refresh logged reaches the console, and the graph it built is painted.
    QCoreApplication::processEvents();
    result.gapMs = gap.stop();
    if (input)
        result.latencyMs = input->stop();
    QObject::disconnect(rowsCame);
    QObject::disconnect(linesCame);
    QObject::disconnect(ended);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s REPOSITORY [RUNS] [MESSAGES]\n", argv[0]);
        return 2;
    }
    BenchHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TracedApplication app(argc, argv);
    const QString repository = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const int messages = argc > 3 ? std::max(1, atoi(argv[3])) : 5000;

    QMainWindow window;
    brantel::console::ConsoleDialog console(&window);
    if (qEnvironmentVariableIsEmpty("BENCH_NO_CONSOLE"))
        console.show();
    // The commit inspector takes each refresh's pending commit and diff, as in the window.
    brantel::ai::CommitInspectorWidget inspector;
    inspector.resize(600, 800);
    inspector.show();

    const double git = warmedMedianMs(runs, [&] { runProgram("git", {"status", "--porcelain=v2"}, repository); });

    brantel::tree::installGitSolutionSidePanel();
    Corvane explorer(nullptr, false);
    explorer.automaticRemoteAccess = false;
    explorer.resize(1200, 800);
    explorer.setCommitInspector(&inspector);
    explorer.show();
    explorer.showRevisionGUI();
    explorer.setLocalPath(Vantorel::Str(repository.toUtf8().constData()));
    const Timed status = timedWithProbe(runs, [&] {
        brantel::graph::startLoading(repository);
        bool shown = false;
        const QMetaObject::Connection end =
            QObject::connect(&explorer, &Corvane::statusFinished, [&] { shown = true; });
        explorer.status(true);
        waitFor([&] { return shown; });
        QObject::disconnect(end);
        brantel::graph::doneLoading();
        // What the refresh logged reaches the console, and the graph it built is painted, within
        // the measured time.
        QCoreApplication::processEvents();
    });

    std::printf("repository: %s (%d runs, medians)\n", argv[1], runs);
    std::printf("%-44s %9.1f ms\n", "git status --porcelain=v2", git);
    printRatio("status refresh, console shown", git, status.ms);
    std::printf("    largest GUI-thread gap: %.1f ms (warming run: %.1f ms)\n", status.gapMs, status.firstGapMs);

    const double diff = warmedMedianMs(runs, [&] { runProgram("git", {"diff", "--numstat"}, repository); });
    std::printf("%-44s %9.1f ms\n", "git diff --numstat", diff);
    const char* const viewNames[] = {"Diff Tree", "Diff List", "File Tree", "File List"};
    std::vector<int> views{explorer.fileTreeState.viewMode};
    if (views.front() != FileTreeState::FileList)
        views.push_back(FileTreeState::FileList);
    InputLatencyProbe input(&explorer);
    if (!input.usable())
        std::printf("    (no X display: the input latency is not measured)\n");
    for (const int view : views) {
        explorer.fileTreeState.viewMode = view;
        for (const bool opening : {true, false}) {
            refreshOnce(explorer, opening, nullptr); // warming: page cache, first allocations
            std::vector<double> rows, lines, whole;
            double gap = 0, latency = 0;
            for (int run = 0; run < runs; ++run) {
                const Refresh r = refreshOnce(explorer, opening, input.usable() ? &input : nullptr);
                rows.push_back(r.rowsMs);
                lines.push_back(r.linesMs);
                whole.push_back(r.wholeMs);
                gap = std::max(gap, r.gapMs);
                latency = std::max(latency, r.latencyMs);
            }
            const QByteArray what = QByteArray(opening ? "opening, " : "full refresh, ") + viewNames[view];
            std::printf("%s\n", what.constData());
            printRatio("    rows with their status shown", git, median(rows));
            printRatio("    their line counts shown", diff, median(lines));
            std::printf("    %-40s %9.1f ms\n", "refresh ended", median(whole));
            std::printf("    largest GUI-thread gap: %.1f ms; input latency (largest): %.1f ms\n", gap, latency);
        }
    }

    const double once = postMessages(console, messages);
    const double fourTimes = postMessages(console, 4 * messages);
    std::printf("%-44s %9.1f ms\n", QStringLiteral("console page, %1 messages").arg(messages).toUtf8().constData(),
                once);
    std::printf("%-44s %9.1f ms\n", QStringLiteral("console page, %1 messages").arg(4 * messages).toUtf8().constData(),
                fourTimes);
    printScaling("console page", once, fourTimes);
    return 0;
}
