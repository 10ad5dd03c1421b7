// Times the automation store's listings and definition discovery over a large store (10,000
// run bundles, 2,000 definitions) against a python3 script that does the same listing, sorting
// and JSON reads in the same run, and prints the medians and their ratios.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "AutomationDiscovery.h"
#include "AutomationRunHistory.h"
#include "AutomationRunStore.h"

using namespace brantel::automation;

namespace {

using brantel::bench::medianMs;

void populate(const QString& repo, int bundles, int definitions) {
    const QString runs = automationRunsRootPath();
    for (int i = 0; i < bundles; ++i) {
        // The date part moves on every 1,000 bundles, from 1001 to 1010, and the hexadecimal part
        // starts at 0x10000000 so that it keeps eight digits. Bundle 9999 becomes
        // 20261010-000000-000-1000270f, and the ids sort as text in the order of i.
        const QString id = QStringLiteral("2026%1-000000-000-%2")
                               .arg(i / 1000 + 1001, 4, 10, QLatin1Char('0'))
                               .arg(QString::number(0x10000000 + i, 16));
        QDir().mkpath(runs + QLatin1Char('/') + id);
        // Every seventh bundle from 0 on is a failure, 1,429 of 10,000, and "ok" agrees with
        // "status". The start time is the same in all of them, so only the ids can tell the
        // bundles' order.
        QJsonObject manifest{{"run_id", id}, {"status", i % 7 == 0 ? "failed" : "succeeded"}, {"trigger", "console"},
                             {"definition_id", "sync"}, {"definition_name", "Sync"}, {"timeout_sec", 60},
                             {"started_at_utc", "2026-01-01T00:00:00.000Z"}, {"ok", i % 7 != 0}};
        writeJsonFile(runs + QLatin1Char('/') + id + QStringLiteral("/manifest.json"), manifest);
    }
    const QString folder = repo + QStringLiteral("/.brantel/automation");
    for (int i = 0; i < definitions; ++i) {
        // The definitions are spread over 40 subfolders, 50 in each for 2,000, so discovery has to
        // descend below the automation folder to find them.
        const QString dir = folder + QStringLiteral("/group%1").arg(i % 40);
        QDir().mkpath(dir);
        QJsonObject definition{{"id", QStringLiteral("d%1").arg(i)}, {"name", QStringLiteral("Definition %1").arg(i)},
                               {"nodes", QJsonArray{QJsonObject{{"id", "a"}, {"type", "repo.status"}},
                                                    QJsonObject{{"id", "b"}, {"type", "console.output"}}}},
                               {"connections", QJsonArray{QJsonObject{{"from_node", "a"}, {"to_node", "b"}}}}};
        writeJsonFile(dir + QStringLiteral("/d%1.automation.json").arg(i), definition);
        // One definition in ten gets a neighbour that is JSON but lacks the .automation.json
        // ending, so the folders also hold 200 files that are not named as definitions.
        if (i % 10 == 0)
            writeJsonFile(dir + QStringLiteral("/notes%1.json").arg(i), QJsonObject{{"x", 1}});
    }
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // The data folder is redirected before the store is first asked for its root, so the 10,000
    // bundles land in the temporary folder and not among the user's own runs.
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Brantel"));
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const QString script = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString repo = home.path() + QStringLiteral("/repo");
    populate(repo, 10000, 2000);

    // The sizes of all listings are added up here and decide the exit code, so the timed calls
    // have a result that is used.
    qsizetype sink = 0;
    const double listed = medianMs(runs, [&] { sink += listAutomationRuns(100).size(); });
    const double active = medianMs(runs, [&] { sink += listActiveAutomationRuns(-1).size(); });
    const double discovered = medianMs(runs, [&] { sink += discoverAutomationDefinitions(repo, QString()).size(); });

    QProcess python;
    // The script gets both roots and the same number of repeats, and runs only after the three
    // measurements above are finished.
    python.start(QStringLiteral("python3"), {script, automationRunsRootPath(), repo + QStringLiteral("/.brantel/automation"),
                                             QString::number(runs)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "the python3 reference failed: %s\n", python.readAllStandardError().constData());
        return 1;
    }
    // The answer is three medians in milliseconds on one line, separated by single spaces.
    const QList<QByteArray> reference = python.readAllStandardOutput().trimmed().split(' ');
    if (reference.size() != 3)
        return 1;
    const double peer[3] = {reference[0].toDouble(), reference[1].toDouble(), reference[2].toDouble()};
    // This order has to match the script's output and the names below, since the three arrays are
    // paired by index alone.
    const double ours[3] = {listed, active, discovered};
    const char* names[3] = {"listAutomationRuns(100), 10,000 bundles", "listActiveAutomationRuns(-1), 10,000 bundles",
                            "discoverAutomationDefinitions, 2,000 definitions"};
    for (int i = 0; i < 3; ++i)
        std::printf("%-50s brantel %8.1f ms   python3 %8.1f ms   ratio %.2f\n", names[i], ours[i], peer[i], ours[i] / peer[i]);
    // The sum covers every repeat of all three listings, so it is zero only if each of them came
    // back empty.
    return sink > 0 ? 0 : 1;
}
