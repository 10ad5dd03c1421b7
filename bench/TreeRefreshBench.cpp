// Times the repository tree's background status refresh of every repository under a root
// against a shell loop of `git status --porcelain` over the same repositories, in the same run,
// and prints the ratio.
// Usage: brantel_tree_refresh_bench ROOT [RUNS]

#include "BenchSupport.h"
#include "Corvane.h"
#include "GitSolution.h"
#include "GitTree.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using brantel::bench::medianMs;
using brantel::bench::waitFor;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ROOT [RUNS]\n", argv[0]);
        return 2;
    }
    // The tree writes its session and recent files into a home of its own, not the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    const double loop = medianMs(runs, [&] {
        QProcess shell;
        shell.start("bash", {"-c", "for d in \"$1\"/*/; do git -C \"$d\" status --porcelain >/dev/null; done", "loop",
                             root});
        shell.waitForFinished(600000);
    });

    brantel::tree::installGitSolutionSidePanel();
    Corvane explorer(nullptr, false);
    explorer.automaticRemoteAccess = false;
    brantel::tree::GitTree tree;
    tree.setExplorer(&explorer);
    QString error;
    if (!tree.switchRoot(root, &error)) {
        std::fprintf(stderr, "the tree refused the root: %s\n", error.toUtf8().constData());
        return 1;
    }
    // The first scan of the root also refreshes it once; the timed runs refresh the rows it made.
    if (!waitFor([&] { return !tree.isDeepScanRunning() && !tree.isUpdateRunning(); })) {
        std::fprintf(stderr, "the first scan did not end\n");
        return 1;
    }
    const int repositories = tree.repositoryPaths().size();
    const double refresh = medianMs(runs, [&] {
        tree.update();
        waitFor([&] { return !tree.isUpdateRunning(); });
    });

    std::printf("repositories:                    %d\n", repositories);
    std::printf("shell loop of git status:        %9.1f ms\n", loop);
    std::printf("tree background status refresh:  %9.1f ms  (ratio %.2f)\n", refresh, refresh / loop);
    return 0;
}
