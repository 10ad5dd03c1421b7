// Two multi-repository paths against their shell references, in the same run:
//   deep-scan ROOT [QUARTER_ROOT] [RUNS]: the tree's deep scan of a root against
//     `find ROOT -name .git`;
//   fleet-status ROOT [QUARTER_ROOT] [RUNS]: the console's `fleet status --json` over every
//     repository directly below ROOT, without network, against a shell loop of
//     `git -C R status --porcelain=v2` over the same repositories.
// With a root of a quarter of the size it also prints how the path scales.

#include "BenchSupport.h"
#include "ConsoleExecutor.h"
#include "ConsoleRepoCommands.h"
#include "ConsoleRepoSupport.h"
#include "DeepScanWorker.h"
#include "Libgit2Support.h"

#include <QApplication>
#include <QDir>

using namespace brantel::bench;

namespace {

struct Pair {
    double reference = 0;
    double measured = 0;
    int found = 0;
};

Pair deepScan(const QString& root, int runs)
{
    Pair pair;
    pair.reference = medianMs(runs, [&] { runProgram("find", {root, "-name", ".git"}); });
    pair.measured = medianMs(runs, [&] {
        brantel::tree::DeepScanWorker worker(root, 1);
        int found = 0;
        QObject::connect(&worker, &brantel::tree::DeepScanWorker::repoFound, [&found] { ++found; });
        worker.process();
        pair.found = found;
    });
    return pair;
}

QStringList repositoriesBelow(const QString& root)
{
    QStringList paths;
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QDir(root + "/" + name + "/.git").exists())
            paths.append(root + "/" + name);
    return paths;
}

Pair fleetStatus(const QString& root, int runs)
{
    Pair pair;
    const QStringList paths = repositoriesBelow(root);
    pair.found = int(paths.size());
    pair.reference = medianMs(runs, [&] {
        runProgram("bash", QStringList{"-c", "for d in \"$@\"; do git -C \"$d\" status --porcelain=v2 >/dev/null; done",
                                       "loop"} + paths);
    });
    brantel::console::ConsoleExecutor executor;
    brantel::console::ConsoleRepositoryContext context;
    context.sources.treeRepositories = [paths] { return paths; };
    context.treeRootPath = [root] { return root; };
    context.refreshRepositoryInPlace = [](const QString&) {};
    brantel::console::installConsoleRepositoryCommands(executor, context);
    pair.measured = medianMs(runs, [&] { executor.executeConsoleCommand(Vantorel::Str("fleet status --json")); });
    return pair;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s deep-scan|fleet-status ROOT [QUARTER_ROOT] [RUNS]\n", argv[0]);
        return 2;
    }
    BenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    brantel::git::ensureLibgit2Initialized();
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString root = QString::fromLocal8Bit(argv[2]);
    const QString quarter = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const int runs = argc > 4 ? std::max(1, atoi(argv[4])) : 5;
    const bool scan = mode == "deep-scan";
    if (!scan && mode != "fleet-status") {
        std::fprintf(stderr, "unknown mode %s\n", argv[1]);
        return 2;
    }
    const auto measure = [&](const QString& where) { return scan ? deepScan(where, runs) : fleetStatus(where, runs); };

    measure(root); // warms the page cache for both sides
    const Pair full = measure(root);
    std::printf("root: %s (%d repositories, %d runs, medians)\n", argv[2], full.found, runs);
    if (scan) {
        std::printf("find ROOT -name .git:                        %9.1f ms\n", full.reference);
        printRatio("deep scan:", full.reference, full.measured);
    } else {
        std::printf("shell loop of git status --porcelain=v2:     %9.1f ms\n", full.reference);
        printRatio("fleet status --json:", full.reference, full.measured);
    }
    if (!quarter.isEmpty()) {
        const Pair small = measure(quarter);
        printScaling(scan ? "the deep scan:" : "fleet status:", small.measured, full.measured);
        printScaling("the reference:", small.reference, full.reference);
    }
    return 0;
}
