// Times switching the "Ask Repository" panel to a repository whose agent store holds 10,000
// saved runs of 50 repositories (12 of them shown: reading the store, the question and answer
// cards, their Markdown), against listing the store's runs folder in the same run, and prints the
// medians and their ratio; also at a quarter of the size (about 4 is linear).
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "AgentChatWidget.h"
#include "AgentRecords.h"
#include "AgentRuntimeService.h"
#include "AgentStore.h"

using namespace Agentic;

namespace {

using brantel::bench::warmedMedianMs;

// A run as the analyst leaves it, with six tool traces and a sectioned answer; only result.json
// is read back, so only it is written.
bool populate(int bundles, int repositories)
{
    const QString runs = agentRunsRootPath();
    for (int i = 0; i < bundles; ++i) {
        AgentRunResult result;
        result.ok = true;
        const QString repo = QStringLiteral("/work/repo-%1").arg(i % repositories);
        result.run.id = QStringLiteral("20260101-%1-native").arg(i, 6, 10, QLatin1Char('0'));
        result.run.repo_path = repo;
        result.run.status = QStringLiteral("completed");
        result.run.started_at_utc = QStringLiteral("2026-01-%1T%2:%3:00.000Z")
                                        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                        .arg(i % 24, 2, 10, QLatin1Char('0'))
                                        .arg(i % 60, 2, 10, QLatin1Char('0'));
        result.run.finished_at_utc = result.run.started_at_utc;
        result.thread.repo_path = repo;
        result.user_message.body = QStringLiteral("What changed since the last release?");
        result.user_message.created_at_utc = result.run.started_at_utc;
        result.answer_markdown = QStringLiteral("### Direct Answer\nThe work tree has %1 changes.\n### Evidence Checked\n"
                                                "- `git status` shows **3** modified files\n- the branch is 2 behind\n"
                                                "### Recommended Next Actions\n- pull, then commit\n")
                                     .arg(i);
        result.provider_id = QStringLiteral("local_evidence");
        for (int t = 0; t < 6; ++t) {
            AgentToolTrace trace;
            trace.tool_name = QStringLiteral("repository.tool_%1").arg(t);
            trace.duration_ms = 10 + t;
            trace.result = QJsonObject{{"git_command", QJsonObject{{"git_args", QJsonArray{"status", "--porcelain"}}}}};
            result.tool_traces.append(trace);
        }
        const QString folder = runs + QLatin1Char('/') + result.run.id;
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/result.json"));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(result.toJson()).toJson(QJsonDocument::Indented));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brantel"));
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    double switches[2] = {0, 0};
    const int sizes[2] = {10000, 2500};
    for (int k = 0; k < 2; ++k) {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
        if (!populate(sizes[k], 50))
            return 1;
        AgentChatWidget panel;
        panel.resize(520, 720);
        auto* status = panel.findChild<QLabel*>(QStringLiteral("AgentStatus"));
        int turn = 0;
        // Alternate between two repositories: each switch is a real change and rebuilds.
        switches[k] = warmedMedianMs(runs, [&] {
            panel.setRepositoryPath(QStringLiteral("/work/repo-%1").arg(turn++ % 2));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        if (status->text() != QStringLiteral("Loaded 12 saved repository runs.")) {
            std::fprintf(stderr, "the panel said: %s\n", status->text().toUtf8().constData());
            return 1;
        }
        qsizetype listed = 0;
        const double listing = warmedMedianMs(runs, [&] {
            listed = 0;
            for (QDirIterator it(agentRunsRootPath(), QDir::Dirs | QDir::NoDotAndDotDot); it.hasNext(); it.next())
                ++listed;
        });
        if (listed != sizes[k])
            return 1;
        // What of the switch is the store's reading, and what the cards.
        const double store = warmedMedianMs(runs, [&] { (void)AgentRuntimeService::listSavedRuns(QStringLiteral("/work/repo-0"), 12); });
        std::printf("panel switch, %5d runs of 50 repositories (12 shown): %8.1f ms (store listing %.1f ms)   runs "
                    "folder listing %7.2f ms   ratio %.1f\n",
                    sizes[k], switches[k], store, listing, switches[k] / listing);
    }
    std::printf("growth from 2,500 to 10,000 runs: %.2f (4 is linear)\n", switches[0] / switches[1]);
    return 0;
}
