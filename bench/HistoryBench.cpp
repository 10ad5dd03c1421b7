// Times the explorer's history paths on one repository against git with the same arguments,
// in the same run: the plain log (runLogCommand against `git log`), a file's history
// (runFileLogCommand against `git log -- PATH`) and the 200-commit walk of the status refresh
// (walkCommits against `git log -200 --format=%H`). With a second repository of a quarter of
// the size it also prints how each path scales.
// Usage: brantel_history_bench REPOSITORY FILE [QUARTER_REPOSITORY] [RUNS]

#include "BenchSupport.h"
#include "GitCommands.h"
#include "HistoryWalk.h"
#include "Libgit2Support.h"

#include <git2.h>

#include <QCoreApplication>

using namespace brantel::bench;

namespace {

struct Times {
    double gitLog = 0, log = 0, gitFileLog = 0, fileLog = 0, gitWalk = 0, walk = 0;
};

Times measure(const QString& repository, const QString& file, int runs)
{
    Times t;
    const QByteArray path = repository.toUtf8();
    const QByteArray filePath = file.toUtf8();
    t.gitLog = medianMs(runs, [&] { runProgram("git", {"-C", repository, "log"}); });
    t.log = medianMs(runs, [&] {
        const char* argv[] = {"Corvane", "--git-dir", path.constData()};
        const Vantorel::Str text = brantel::explorer::runLogCommand(3, argv);
        if (text.isEmpty())
            std::fprintf(stderr, "runLogCommand gave nothing\n");
    });
    t.gitFileLog = medianMs(runs, [&] { runProgram("git", {"-C", repository, "log", "--", file}); });
    t.fileLog = medianMs(runs, [&] {
        brantel::explorer::runFileLogCommand(Vantorel::Str(path.constData()), Vantorel::Str(filePath.constData()));
    });
    t.gitWalk = medianMs(runs, [&] { runProgram("git", {"-C", repository, "log", "-200", "--format=%H"}); });
    git_repository* raw = nullptr;
    if (git_repository_open(&raw, path.constData()) != 0) {
        std::fprintf(stderr, "cannot open %s\n", path.constData());
        return t;
    }
    brantel::git::RepositoryHandle repo(raw);
    t.walk = medianMs(runs, [&] { brantel::explorer::walkCommits(repo.get(), 200, true); });
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s REPOSITORY FILE [QUARTER_REPOSITORY] [RUNS]\n", argv[0]);
        return 2;
    }
    BenchHome home;
    QCoreApplication app(argc, argv);
    const QString repository = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const QString quarter = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const int runs = argc > 4 ? std::max(1, atoi(argv[4])) : 5;
    brantel::git::ensureLibgit2Initialized();

    // One untimed pass warms the page cache for both sides.
    measure(repository, file, 1);
    const Times full = measure(repository, file, runs);
    std::printf("repository: %s (%d runs, medians)\n", argv[1], runs);
    std::printf("git log:                                     %9.1f ms\n", full.gitLog);
    printRatio("runLogCommand:", full.gitLog, full.log);
    std::printf("git log -- %-33s %9.1f ms\n", argv[2], full.gitFileLog);
    printRatio("runFileLogCommand:", full.gitFileLog, full.fileLog);
    std::printf("git log -200 --format=%%H:                    %9.1f ms\n", full.gitWalk);
    printRatio("walkCommits(200):", full.gitWalk, full.walk);
    if (!quarter.isEmpty()) {
        const Times small = measure(quarter, file, runs);
        printScaling("runLogCommand:", small.log, full.log);
        printScaling("git log:", small.gitLog, full.gitLog);
        printScaling("runFileLogCommand:", small.fileLog, full.fileLog);
        printScaling("walkCommits(200):", small.walk, full.walk);
    }
    return 0;
}
