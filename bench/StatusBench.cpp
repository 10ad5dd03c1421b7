// Times the explorer's status refresh and index refresh on one repository against
// `git status --porcelain=v2` on the same repository, in the same run, and prints the ratios.
// Usage: brantel_status_bench REPOSITORY [RUNS]

#include "BenchSupport.h"
#include "Corvane.h"
#include "GitSolution.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using brantel::bench::medianMs;
using brantel::bench::waitFor;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s REPOSITORY [RUNS]\n", argv[0]);
        return 2;
    }
    // The explorer writes its settings and logs into a home of its own, not the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString repository = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    const double git = medianMs(runs, [&] {
        QProcess process;
        process.setWorkingDirectory(repository);
        process.start("git", {"status", "--porcelain=v2"});
        process.waitForFinished(600000);
        process.readAllStandardOutput();
    });

    brantel::tree::installGitSolutionSidePanel();
    Corvane explorer(nullptr, false);
    explorer.automaticRemoteAccess = false;
    explorer.setLocalPath(Vantorel::Str(repository.toUtf8().constData()));
    const double status = medianMs(runs, [&] { explorer.status(true); });
    const double index = medianMs(runs, [&] { explorer.updateIndex(); });

    std::printf("git status --porcelain=v2: %9.1f ms\n", git);
    std::printf("status refresh:            %9.1f ms  (%.2f x git)\n", status, status / git);
    std::printf("index refresh:             %9.1f ms  (%.2f x git)\n", index, index / git);
    return 0;
}
