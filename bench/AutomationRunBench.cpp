// A JSON automation run of 200 `repo.status` nodes on one repository against 200
// `git status --porcelain` of the same repository, in the same run:
//   brantel_automation_run_bench REPO [RUNS]
// The run goes through the dispatcher headless (no window): bundle writes, status reads and
// the per-node pump and heartbeat all count.

#include "AutomationRunDispatcher.h"
#include "AutomationRunStore.h"
#include "BenchSupport.h"
#include "Libgit2Support.h"
#include "Log.h"

#include <QApplication>
#include <QDir>
#include <QFile>

using namespace brantel::bench;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s REPO [RUNS]\n", argv[0]);
        return 2;
    }
    BenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    brantel::git::ensureLibgit2Initialized();
    const QString repo = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const int nodes = 200;

    QString json = "{\"id\": \"status-200\", \"name\": \"Status 200\", \"policies\": {\"default_timeout_sec\": 3600}, \"nodes\": [";
    for (int i = 0; i < nodes; ++i)
        json += QString("%1{\"id\": \"s%2\", \"type\": \"repo.status\"}").arg(i ? ", " : "").arg(i);
    json += "]}";
    const QString definitionPath = QDir::tempPath() + "/brantel-bench-status-200.automation.json";
    QFile file(definitionPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    file.write(json.toUtf8());
    file.close();

    // The run's report goes to the info channel; nothing listens here.
    brantel::automation::AutomationRunContext context;
    brantel::automation::AutomationRunRequest request;
    request.target = definitionPath;
    request.repoPath = repo;
    request.timeoutSec = 3600;
    bool ok = true;
    const double reference = warmedMedianMs(runs, [&] {
        runProgram("bash", {"-c", QString("for i in $(seq %1); do git -C \"$0\" status --porcelain >/dev/null; done").arg(nodes), repo});
    });
    const double measured = warmedMedianMs(runs, [&] {
        ok = brantel::automation::dispatchAutomationRun(context, request).ok && ok;
    });
    QFile::remove(definitionPath);
    std::printf("repository: %s (%d nodes, %d runs, warmed medians)\n", argv[1], nodes, runs);
    std::printf("%d x git status --porcelain:                %9.1f ms\n", nodes, reference);
    printRatio("automation run of repo.status nodes:", reference, measured);
    return ok ? 0 : 1;
}
