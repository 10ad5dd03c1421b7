// Times the explorer's status refresh (through the loading screen, as the program shows it) and
// its index refresh in each of the four view modes against `git status --porcelain=v2` on the
// same repository, in the same run, and prints the ratios, the longest the GUI thread could not
// answer during each refresh, the rows the tree got and the peak resident size beside git's.
// With a second, quarter-size repository it also prints the scaling factors.
// Usage: brantel_status_bench REPOSITORY [RUNS] [QUARTER_REPOSITORY]

#include "BenchSupport.h"
#include "Corvane.h"
#include "FileTreeState.h"
#include "GitSolution.h"
#include "GLWidget.h"
#include "RevisionGraph.h"

#include <QApplication>
#include <QTreeWidget>
#include <QWidget>

#include <array>
#include <cstdio>

using namespace brantel::bench;
using brantel::explorer::FileTreeState;

namespace {

struct ModeName {
    int mode;
    const char* name;
};
constexpr std::array<ModeName, 4> modes{{{FileTreeState::DiffTree, "Diff Tree"},
                                         {FileTreeState::DiffList, "Diff List"},
                                         {FileTreeState::FileTree, "File Tree"},
                                         {FileTreeState::FileList, "File List"}}};

struct Measured {
    double git = 0;
    Timed status;
    std::array<Timed, 4> index;
    std::array<int, 4> rows{};
};

int fileRows(const QTreeWidgetItem* item)
{
    if (item->childCount() == 0)
        return 1;
    int rows = 0;
    for (int i = 0; i < item->childCount(); ++i)
        rows += fileRows(item->child(i));
    return rows;
}

int fileRows(QTreeWidget* tree)
{
    int rows = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows += fileRows(tree->topLevelItem(i));
    return rows;
}

Measured measure(Corvane& explorer, const QString& repository, int runs)
{
    Measured result;
    result.git = warmedMedianMs(runs, [&] { runProgram("git", {"status", "--porcelain=v2"}, repository); });

    explorer.setLocalPath(Vantorel::Str(repository.toUtf8().constData()));
    // The program's path: the loading screen up, the status refresh reporting on it, the graph
    // switched in at the end (Corvane::update does the same around its steps).
    result.status = timedWithProbe(runs, [&] {
        brantel::graph::startLoading(repository);
        explorer.status(true);
        brantel::graph::doneLoading();
    });

    auto* tree = explorer.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    for (size_t m = 0; m < modes.size(); ++m) {
        explorer.fileTreeState.viewMode = modes[m].mode;
        result.index[m] = timedWithProbe(runs, [&] { explorer.updateIndex(); });
        result.rows[m] = tree ? fileRows(tree) : 0;
    }
    return result;
}

void printMeasured(const Measured& measured)
{
    std::printf("%-44s %9.1f ms\n", "git status --porcelain=v2", measured.git);
    printRatio("status refresh (loading screen)", measured.git, measured.status.ms);
    std::printf("    largest GUI-thread gap: %.1f ms (warming run: %.1f ms)\n", measured.status.gapMs,
                measured.status.firstGapMs);
    for (size_t m = 0; m < modes.size(); ++m) {
        const std::string what = std::string("index refresh, ") + modes[m].name;
        printRatio(what.c_str(), measured.git, measured.index[m].ms);
        std::printf("    largest GUI-thread gap: %.1f ms (warming run: %.1f ms), %d file rows\n",
                    measured.index[m].gapMs, measured.index[m].firstGapMs, measured.rows[m]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s REPOSITORY [RUNS] [QUARTER_REPOSITORY]\n", argv[0]);
        return 2;
    }
    // The explorer writes its settings and logs into a home of its own, not the user's.
    BenchHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString repository = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QString quarter = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    // Before any other child, so that the children's peak is git's.
    const double gitPeak = peakResidentOfCommandMiB("git", {"status", "--porcelain=v2"}, repository);

    brantel::tree::installGitSolutionSidePanel();
    Corvane explorer(nullptr, false);
    explorer.automaticRemoteAccess = false;
    explorer.resize(1200, 800);
    explorer.show();
    explorer.showRevisionGUI(); // makes the graph widget that holds the loading screen
    if (QWidget* graph = brantel::graph::revisionGraphWidget()) {
        graph->resize(800, 400);
        graph->show();
    }

    Measured small;
    if (!quarter.isEmpty())
        small = measure(explorer, quarter, runs);
    const Measured full = measure(explorer, repository, runs);

    std::printf("repository: %s (%d runs, medians)\n", argv[1], runs);
    printMeasured(full);
    std::printf("%-44s %9.1f MiB\n", "peak resident size, git status", gitPeak);
    std::printf("%-44s %9.1f MiB  (ratio %.2f)\n", "peak resident size, explorer (whole bench)", peakResidentMiB(),
                gitPeak > 0 ? peakResidentMiB() / gitPeak : 0.0);
    if (!quarter.isEmpty()) {
        std::printf("quarter size: %s\n", argv[3]);
        printMeasured(small);
        printScaling("git status", small.git, full.git);
        printScaling("status refresh", small.status.ms, full.status.ms);
        for (size_t m = 0; m < modes.size(); ++m) {
            const std::string what = std::string("index refresh, ") + modes[m].name;
            printScaling(what.c_str(), small.index[m].ms, full.index[m].ms);
        }
    }
    return 0;
}
