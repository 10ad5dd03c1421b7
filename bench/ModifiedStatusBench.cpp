// Times the explorer's status refresh (through the loading screen) on a work tree where every
// tracked file is modified, with the console window alive as in the program, against
// `git status --porcelain=v2` in the same run; prints the largest GUI-thread gap of the timed
// runs and, apart, of the warming run (the process's first frames). Then times the window's full
// refresh (Corvane::update, as the Refresh button runs it: the file tree rebuilt with the work
// tree diff's line counts, then the status refresh) in the view the window starts in and in the
// list of every file, against `git status --porcelain=v2` and `git diff --numstat` (the line
// counts), with its largest GUI-thread gap. Then times the console's Info page taking N and 4N messages without line ends (the work tree diff logs one per
// file) and prints the growth factor (about 4 is linear).
// With BENCH_NO_CONSOLE set the console window stays hidden, to tell its share of the gap.
// Usage: brantel_modified_status_bench REPOSITORY [RUNS] [MESSAGES]

#include "BenchSupport.h"
#include "ConsoleDialog.h"
#include "Corvane.h"
#include "FileTreeState.h"
#include "GitSolution.h"
#include "RevisionGraph.h"

#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>

#include <cstdio>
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
    QApplication app(argc, argv);
    const QString repository = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const int messages = argc > 3 ? std::max(1, atoi(argv[3])) : 5000;

    QMainWindow window;
    brantel::console::ConsoleDialog console(&window);
    if (qEnvironmentVariableIsEmpty("BENCH_NO_CONSOLE"))
        console.show();

    const double git = warmedMedianMs(runs, [&] { runProgram("git", {"status", "--porcelain=v2"}, repository); });

    brantel::tree::installGitSolutionSidePanel();
    Corvane explorer(nullptr, false);
    explorer.automaticRemoteAccess = false;
    explorer.resize(1200, 800);
    explorer.show();
    explorer.showRevisionGUI();
    explorer.setLocalPath(Vantorel::Str(repository.toUtf8().constData()));
    const Timed status = timedWithProbe(runs, [&] {
        brantel::graph::startLoading(repository);
        explorer.status(true);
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
    for (const int view : views) {
        explorer.fileTreeState.viewMode = view;
        const Timed refresh = timedWithProbe(runs, [&] {
            explorer.update();
            QCoreApplication::processEvents();
        });
        const QByteArray what = QByteArray("full refresh, ") + viewNames[view];
        printRatio(what.constData(), git, refresh.ms);
        std::printf("    against git diff --numstat: ratio %.2f; largest GUI-thread gap: %.1f ms (warming run: %.1f ms)\n",
                    diff > 0 ? refresh.ms / diff : 0.0, refresh.gapMs, refresh.firstGapMs);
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
