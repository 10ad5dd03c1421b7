// Times switching the "Ask Repository" panel to a repository with 1,000 saved runs: from the
// switch to the 12 newest runs' cards (the listing runs on a job's thread), with the largest gap
// of the GUI thread meanwhile, against parsing those 1,000 result.json files alone in the same
// run, and prints the medians and their ratio. The bundles are real: runTurn on a fixture
// repository (local evidence, no model) writes 20 of them, which are copied under new run ids
// and start times to 1,000; a second repository's 50 runs share the store.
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
#include "AgentSettings.h"
#include "AgentStore.h"

using namespace Agentic;

namespace {

using brantel::bench::git;
using brantel::bench::GuiGapProbe;
using brantel::bench::medianMs;
using brantel::bench::waitFor;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A repository with history, a remote-tracking branch, modified, deleted and new files.
QString fixture(const QString& folder, const QString& name)
{
    const QString repo = folder + QLatin1Char('/') + name;
    QDir().mkpath(repo);
    git(repo, {"init", "-q", "-b", "main"});
    QDir().mkpath(repo + QStringLiteral("/src"));
    for (int c = 0; c < 30; ++c) {
        for (int f = 0; f < 5; ++f)
            writeAll(repo + QStringLiteral("/src/file%1.txt").arg(f), QByteArray("line\n").repeated(c + f + 1));
        git(repo, {"add", "-A"});
        git(repo, {"commit", "-q", "-m", QStringLiteral("change %1").arg(c)});
    }
    writeAll(repo + QStringLiteral("/src/file0.txt"), "edited\n");
    QFile::remove(repo + QStringLiteral("/src/file1.txt"));
    writeAll(repo + QStringLiteral("/notes.txt"), "new\n");
    return repo;
}

// `real` bundles of the repository by runTurn, copied to `total` under new ids and start times.
bool populate(const QString& repo, int real, int total, const QString& prefix)
{
    const AgentSettingsSnapshot settings = takeAgentSettingsSnapshot();
    QList<QByteArray> made;
    for (int i = 0; i < real; ++i) {
        const AgentRunResult result =
            AgentRuntimeService::runTurn(settings, repo, i % 2 ? QStringLiteral("What changed recently?")
                                                               : QStringLiteral("Is this repository healthy?"));
        if (result.run_directory.isEmpty())
            return false;
        made << readAll(result.run_directory + QStringLiteral("/result.json"));
        QDir(result.run_directory).removeRecursively();
    }
    const QString runs = agentRunsRootPath();
    for (int i = 0; i < total; ++i) {
        QJsonObject object = QJsonDocument::fromJson(made[i % real]).object();
        const QString id = QStringLiteral("%1-%2").arg(prefix).arg(i, 6, 10, QLatin1Char('0'));
        const QString started = QStringLiteral("2026-01-%1T%2:%3:%4.000Z")
                                    .arg(1 + i / 1440 % 28, 2, 10, QLatin1Char('0'))
                                    .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                                    .arg(i % 60, 2, 10, QLatin1Char('0'));
        QJsonObject run = object.value(QStringLiteral("run")).toObject();
        run.insert(QStringLiteral("id"), id);
        run.insert(QStringLiteral("started_at_utc"), started);
        object.insert(QStringLiteral("run"), run);
        const QString folder = runs + QLatin1Char('/') + id;
        QDir().mkpath(folder);
        object.insert(QStringLiteral("run_directory"), folder);
        if (!writeAll(folder + QStringLiteral("/result.json"), QJsonDocument(object).toJson(QJsonDocument::Indented)))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brantel"));
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;

    const QString shown = fixture(home.path(), QStringLiteral("shown"));
    const QString other = fixture(home.path(), QStringLiteral("other"));
    if (!populate(shown, 20, 1000, QStringLiteral("shown")) || !populate(other, 4, 50, QStringLiteral("other"))) {
        std::fprintf(stderr, "could not write the saved runs\n");
        return 1;
    }
    qint64 bundleBytes = 0;
    QStringList files;
    for (QDirIterator it(agentRunsRootPath(), {QStringLiteral("result.json")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        files << it.next();
        bundleBytes += QFileInfo(files.last()).size();
    }

    AgentChatWidget panel;
    panel.resize(520, 720);
    auto* status = panel.findChild<QLabel*>(QStringLiteral("AgentStatus"));
    const auto loaded = [status] { return status->text().startsWith(QStringLiteral("Loaded ")); };
    GuiGapProbe probe;
    double largestGap = 0;
    // Each timed switch goes from the other repository to the shown one: a real change.
    const auto switchToShown = [&] {
        panel.setRepositoryPath(other);
        waitFor(loaded);
        probe.start();
        QElapsedTimer timer;
        timer.start();
        panel.setRepositoryPath(shown);
        waitFor(loaded);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        largestGap = std::max(largestGap, probe.stop());
        return ms;
    };
    switchToShown(); // warming
    largestGap = 0;
    std::vector<double> switches;
    for (int i = 0; i < runs; ++i)
        switches.push_back(switchToShown());
    std::sort(switches.begin(), switches.end());
    const double switchMs = switches[switches.size() / 2];
    if (status->text() != QStringLiteral("Loaded 12 saved repository runs.")) {
        std::fprintf(stderr, "the panel said: %s\n", status->text().toUtf8().constData());
        return 1;
    }
    // The reference: reading and parsing the store's result.json files, nothing else.
    qsizetype parsed = 0;
    const double parseMs = brantel::bench::warmedMedianMs(runs, [&] {
        parsed = 0;
        for (const QString& file : files)
            parsed += QJsonDocument::fromJson(readAll(file)).isObject() ? 1 : 0;
    });
    if (parsed != files.size())
        return 1;
    std::printf("store: %lld result.json files, %.1f KB each on average\n", static_cast<long long>(files.size()),
                double(bundleBytes) / double(files.size()) / 1024.0);
    std::printf("switch to 1,000 saved runs (12 shown) until the cards: %8.1f ms   parsing the files alone %8.1f ms   "
                "ratio %.2f (at most 2)\n",
                switchMs, parseMs, switchMs / parseMs);
    std::printf("largest GUI-thread gap during the switches: %.1f ms (under 100)\n", largestGap);
    return 0;
}
