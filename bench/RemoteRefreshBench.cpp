// Times the explorer's status refresh of a three-commit repository whose origin is contacted
// at each refresh (automatic remote access on), five refreshes in a row in one process, against
// `git status --porcelain=v2` of it in the same run, with the largest GUI-thread gap of each
// refresh. Three origins: one that refuses the connection (127.0.0.1:9), where a refresh right
// after a failed attempt must not wait for the spacing between connects, a reachable bare
// repository by path, and a silent one that drops every packet, whose connects last until the
// connection manager gives up; for that one also the largest GUI-thread gap of the explorer's
// Remotes listing (Corvane::lsremote) until its connect gives up.
// Usage: brantel_remote_refresh_bench [RUNS]

#include "BenchSupport.h"
#include "SlowEvents.h"
#include "Corvane.h"
#include "DroppingPort.h"
#include "GitSolution.h"
#include "GLWidget.h"
#include "RevisionGraph.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace brantel::bench;

namespace {

struct Refreshes {
    double git = 0;
    double firstMs = 0;  // the first refresh, which connects
    double laterMs = 0;  // the median of the four after it
    double largestGapMs = 0;
};

Refreshes measure(Corvane& explorer, const QString& repository, int runs)
{
    Refreshes result;
    result.git = warmedMedianMs(runs, [&] { runProgram("git", {"status", "--porcelain=v2"}, repository); });
    explorer.setLocalPath(Vantorel::Str(repository.toUtf8().constData()));
    explorer.setTargetRemote(Vantorel::Str("origin"));
    GuiGapProbe probe;
    std::vector<double> later;
    for (int i = 0; i < 5; ++i) {
        probe.start();
        QElapsedTimer timer;
        timer.start();
        brantel::graph::startLoading(repository);
        bool shown = false;
        const QMetaObject::Connection end = QObject::connect(&explorer, &Corvane::statusFinished, [&] { shown = true; });
        explorer.status(true);
        waitFor([&] { return shown; });
        QObject::disconnect(end);
        brantel::graph::doneLoading();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        result.largestGapMs = std::max(result.largestGapMs, probe.stop());
        if (i == 0)
            result.firstMs = ms;
        else
            later.push_back(ms);
    }
    std::sort(later.begin(), later.end());
    result.laterMs = later[later.size() / 2];
    return result;
}

void print(const char* what, const Refreshes& r)
{
    std::fprintf(stderr, "%s\n", what);
    std::fprintf(stderr, "  %-42s %9.1f ms\n", "git status --porcelain=v2", r.git);
    std::fprintf(stderr, "  %-42s %9.1f ms  (ratio %.2f)\n", "first status refresh (connects)", r.firstMs,
                r.git > 0 ? r.firstMs / r.git : 0.0);
    std::fprintf(stderr, "  %-42s %9.1f ms  (ratio %.2f)\n", "next four refreshes, median", r.laterMs,
                r.git > 0 ? r.laterMs / r.git : 0.0);
    std::fprintf(stderr, "  %-42s %9.1f ms\n", "largest GUI-thread gap of the five", r.largestGapMs);
}

} // namespace

int main(int argc, char** argv)
{
    BenchHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TracedApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    // One repository per origin: the connection cache holds a connect per repository.
    QTemporaryDir folder;
    const QString served = folder.filePath("served.git");
    git(folder.path(), {"init", "-q", "-b", "main", "--bare", served});
    const auto repository = [&](const char* name, const QString& origin) {
        const QString work = folder.filePath(QString::fromLatin1(name));
        git(folder.path(), {"init", "-q", "-b", "main", work});
        for (const char* message : {"first", "second", "third"})
            git(work, {"commit", "-q", "--allow-empty", "-m", message});
        git(work, {"remote", "add", "origin", served});
        git(work, {"push", "-q", "-u", "origin", "main"});
        git(work, {"remote", "set-url", "origin", origin});
        return work;
    };
    brantel::test::DroppingPort dropping;
    if (!dropping.start()) {
        std::fprintf(stderr, "no silent port could be made\n");
        return 1;
    }
    const QString warming = repository("warming", folder.filePath("none.git"));
    const QString refusing = repository("refusing", QStringLiteral("http://127.0.0.1:9/x.git"));
    const QString reachable = repository("reachable", served);
    const QString silent = repository("silent", QStringLiteral("http://127.0.0.1:%1/x.git").arg(dropping.port()));

    brantel::tree::installGitSolutionSidePanel();
    Corvane explorer(nullptr, false);
    explorer.setAutomaticRemoteAccess(true);
    explorer.resize(1200, 800);
    explorer.show();
    explorer.showRevisionGUI();
    if (QWidget* graph = brantel::graph::revisionGraphWidget()) {
        graph->resize(800, 400);
        graph->show();
    }
    // Outside the timing: the window's first frame and the first shader compilations.
    measure(explorer, warming, 1);

    std::fprintf(stderr, "five status refreshes in a row, one process (%d runs of git, median)\n", runs);
    print("origin refusing (127.0.0.1:9):", measure(explorer, refusing, runs));
    print("origin reachable (bare by path):", measure(explorer, reachable, runs));
    print("origin silent (drops every packet):", measure(explorer, silent, runs));

    // The Remotes listing connects anew (the failed connects are not kept) and waits for the
    // spacing between connects first. What the last refresh left to paint is painted first.
    QElapsedTimer settle;
    settle.start();
    waitFor([&] { return settle.elapsed() >= 500; });
    GuiGapProbe probe;
    probe.start();
    QElapsedTimer timer;
    timer.start();
    explorer.lsremote();
    waitFor([&] { return !explorer.isRemoteListingRunning(); });
    const double listing = double(timer.nsecsElapsed()) / 1e6;
    std::fprintf(stderr, "Remotes listing, origin silent:\n");
    std::fprintf(stderr, "  %-42s %9.1f ms\n", "until its connect gave up", listing);
    std::fprintf(stderr, "  %-42s %9.1f ms\n", "largest GUI-thread gap meanwhile", probe.stop());
    return 0;
}
