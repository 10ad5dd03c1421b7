// Times the revision graph on a long history against git in the same run: the graph build
// (200-commit walk, stash listing, lane layout, widgets and the first frame) against
// `git log --graph --format=%H -200`, and one frame of the built 200-commit graph against a
// frame of an empty graph (the header only).
// Usage: brantel_graph_bench REPOSITORY [RUNS]

#include "BenchSupport.h"
#include "Corvane.h"
#include "GLWidget.h"
#include "GUIGraph.h"
#include "GraphHooks.h"
#include "Libgit2Support.h"
#include "RevisionGraph.h"

#include <git2.h>

#include <QApplication>
#include <QMainWindow>

using namespace brantel::bench;

namespace {

void build(git_repository* repo)
{
    Vantorel::List<Vantorel::StrPair> local, remote;
    brantel::graph::createLoadingScreen("bench");
    brantel::graph::revisionGUI(repo, "Nothing to commit", "main", local, remote, false, "", "", false, nullptr);
    brantel::graph::doneLoading();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s REPOSITORY [RUNS]\n", argv[0]);
        return 2;
    }
    BenchHome home;
    QApplication app(argc, argv);
    const QString repository = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    brantel::git::ensureLibgit2Initialized();
    Corvane::installGraphHooks();
    // The loading screen's commit count is not part of the build being timed.
    brantel::graph::explorerHooks().countCommits = nullptr;

    git_repository* raw = nullptr;
    if (git_repository_open(&raw, repository.toUtf8().constData()) != 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    brantel::git::RepositoryHandle repo(raw);
    // The first build makes the graph widget; it goes into a window of the screen's size.
    build(repo.get());
    GLWidget* widget = brantel::graph::revisionGraphWidget();
    if (!widget) {
        std::fprintf(stderr, "no graph widget (no OpenGL?)\n");
        return 1;
    }
    QMainWindow window;
    window.setCentralWidget(widget);
    window.resize(1600, 1000);
    window.show();
    waitFor([&] { return widget->isValid() && widget->isVisible(); });

    const double gitGraph = medianMs(runs, [&] {
        runProgram("git", {"-C", repository, "log", "--graph", "--format=%H", "-200"});
    });
    const double graphBuild = medianMs(runs, [&] {
        build(repo.get());
        widget->grabFramebuffer();
    });
    std::printf("graph build (walk, layout, widgets, first frame): %.2f ms; git log --graph -200: %.2f ms; "
                "ratio %.2f\n",
                graphBuild, gitGraph, graphBuild / gitGraph);

    const int frames = 20;
    auto frameMs = [&] {
        return medianMs(runs, [&] {
                   for (int i = 0; i < frames; ++i)
                       widget->grabFramebuffer();
               }) /
               frames;
    };
    const double full = frameMs();
    const size_t commits = brantel::graph::shownGraph() ? brantel::graph::shownGraph()->commits.size() : 0;
    Vantorel::List<Vantorel::StrPair> local, remote;
    brantel::graph::createLoadingScreen("bench");
    brantel::graph::revisionGUI(nullptr, nullptr, "main", local, remote, false, "", "", false, nullptr);
    brantel::graph::doneLoading();
    const double empty = frameMs();
    std::printf("frame of %zu records: %.2f ms; frame of an empty graph: %.2f ms; ratio %.2f\n", commits, full, empty,
                full / empty);
    return 0;
}
