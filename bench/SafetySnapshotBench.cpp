// Times the safety snapshot against `git stash create` on the same work tree, in the same run:
// both record the index and every changed tracked file as a stash-like commit.
// Usage: brantel_safety_snapshot_bench REPOSITORY [RUNS]

#include "BenchSupport.h"
#include "Libgit2Support.h"
#include "SafetySnapshot.h"

#include <QCoreApplication>

using namespace brantel::bench;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s REPOSITORY [RUNS]\n", argv[0]);
        return 2;
    }
    BenchHome home;
    QCoreApplication app(argc, argv);
    const QString repository = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    brantel::git::ensureLibgit2Initialized();

    const double gitMs = warmedMedianMs(runs, [&] { runProgram("git", {"-C", repository, "stash", "create"}); });
    brantel::git::SafetySnapshotRequest request;
    request.step = "Bench";
    request.identity = {"Bench", "bench@example.org"};
    bool failed = false;
    const double snapshotMs = warmedMedianMs(runs, [&] {
        const brantel::git::SafetySnapshot taken =
            brantel::git::takeSafetySnapshot(repository.toStdString(), request);
        if (!taken.ok && !failed) {
            std::fprintf(stderr, "the snapshot failed: %s\n", taken.error.c_str());
            failed = true;
        }
    });
    std::printf("%-44s %9.1f ms\n", "git stash create", gitMs);
    printRatio("safety snapshot (takeSafetySnapshot)", gitMs, snapshotMs);
    return failed ? 1 : 0;
}
