// Times the agent store's saved-run listing (listSavedRuns(repo, 12), as the chat panel's history
// calls it) over 1,000 and 2,000 generated bundles against a python3 script that reads, filters
// and sorts the same result.json files in the same run, and prints the medians and their ratios.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "AgentRecords.h"
#include "AgentStore.h"

using namespace Agentic;

namespace {

using brantel::bench::warmedMedianMs;

// A run as the analyst leaves it: six tool traces with their results, the three prompt
// artifacts, a dozen steps and an answer; about 25 KB of result.json.
AgentRunResult generatedRun(int i, const QString& repo, bool otherDefinition) {
    AgentRunResult result;
    result.ok = true;
    // The number is padded to six digits, so the ids are unique and sort as text in the order of
    // i. populate() also uses the id as the folder name.
    result.run.id = QStringLiteral("20260101-%1-native").arg(i, 6, 10, QLatin1Char('0'));
    result.run.repo_path = repo;
    result.run.status = QStringLiteral("completed");
    // Day, hour and minute are separate remainders of i: i = 100 gives day 17 at 04:40. The day
    // stays within 1 to 28, and the times do not rise steadily with i, so the order of the ids is
    // not the order of the starts. The pattern repeats after 840 runs, so runs 0 and 840 share a
    // start time.
    result.run.started_at_utc = QStringLiteral("2026-01-%1T%2:%3:00.000Z")
                                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                    .arg(i % 24, 2, 10, QLatin1Char('0'))
                                    .arg(i % 60, 2, 10, QLatin1Char('0'));
    result.run.final_output_markdown = QStringLiteral("### Direct Answer\nThe work tree has %1 changes.\n").arg(i);
    if (otherDefinition)
        result.definition.id = QStringLiteral("another_agent");
    result.definition.system_prompt = AgentStore::defaultDefinition().system_prompt;
    result.thread.repo_path = repo;
    result.user_message.body = QStringLiteral("What changed since the last release?");
    result.assistant_message.body = result.run.final_output_markdown;
    // The same 40 paths go into each of the six traces, and each trace's result is held in both
    // tool_traces and tool_results, so one run carries 480 path entries.
    QJsonArray paths;
    for (int p = 0; p < 40; ++p)
        paths.append(QStringLiteral("src/module%1/file%2.cpp").arg(p % 7).arg(p));
    for (int t = 0; t < 6; ++t) {
        AgentToolTrace trace;
        trace.id = QStringLiteral("trace-%1").arg(t);
        trace.tool_name = QStringLiteral("repository.tool_%1").arg(t);
        trace.duration_ms = 10 + t;
        trace.result = QJsonObject{{"modified", paths}, {"git_command", QJsonObject{{"git_args", QJsonArray{"-C", repo}}}}};
        result.tool_traces.append(trace);
        result.tool_results.insert(trace.tool_name, trace.result);
    }
    for (int s = 0; s < 12; ++s) {
        AgentStep step;
        step.id = QStringLiteral("step-%1").arg(s);
        step.step_index = s + 1;
        step.output = QJsonObject{{"summary", QStringLiteral("step %1 of the run").arg(s)}};
        result.steps.append(step);
    }
    for (const char* type : {"system_prompt", "rendered_context", "user_prompt"}) {
        AgentPromptArtifact artifact;
        artifact.artifact_type = QString::fromLatin1(type);
        artifact.content_text = QString(2000, QLatin1Char('x'));
        result.prompt_artifacts.append(artifact);
    }
    return result;
}

// Only result.json is read back, so only it is written (plainly: the timed part is the reading).
int populate(int bundles, const QStringList& repos) {
    // main() points XDG_DATA_HOME at a new folder before each call, so the root is asked for here
    // and not kept from the previous size.
    const QString runs = agentRunsRootPath();
    qint64 bytes = 0;
    for (int i = 0; i < bundles; ++i) {
        // The repositories take turns, so each of the five gets 200 of 1,000 bundles. The other
        // definition falls on i = 9, 19, 29 and so on; since 9 % 5 is 4, those runs belong to the
        // fifth repository, and the first one, which main() lists, holds only runs with the
        // default definition.
        AgentRunResult result = generatedRun(i, repos[i % repos.size()], i % 10 == 9);
        const QString folder = runs + QLatin1Char('/') + result.run.id;
        QDir().mkpath(folder);
        // The folder is filled in before toJson() below, because the result is serialized only
        // once.
        result.run_directory = folder;
        QFile file(folder + QStringLiteral("/result.json"));
        if (!file.open(QIODevice::WriteOnly))
            return -1;
        bytes += file.write(QJsonDocument(result.toJson()).toJson(QJsonDocument::Indented));
    }
    // The average size in bytes, rounded down; a negative value is kept for a file that could not
    // be opened.
    return int(bytes / bundles);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Brantel"));
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const QString script = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QStringList repos{QStringLiteral("/work/repo-a"), QStringLiteral("/work/repo-b"), QStringLiteral("/work/repo-c"),
                            QStringLiteral("/work/repo-d"), QStringLiteral("/work/repo-e")};
    double ratios[2] = {0, 0}, ours[2] = {0, 0};
    const int sizes[2] = {1000, 2000};
    for (int k = 0; k < 2; ++k) {
        // Each size gets a store of its own, removed when the iteration ends, so the second
        // measurement does not start from the first one's files.
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
        const int average = populate(sizes[k], repos);
        if (average < 0)
            return 1;
        qsizetype kept = 0;
        ours[k] = warmedMedianMs(runs, [&] { kept = AgentStore::listSavedRuns(repos[0], 12).size(); });
        QProcess python;
        python.start(QStringLiteral("python3"), {script, agentRunsRootPath(), repos[0], QString::number(runs)});
        // The script starts after the timing above has ended, so the two do not compete for the
        // disk or processor. It gets ten minutes for all its repeats.
        if (!python.waitForFinished(600000) || python.exitCode() != 0) {
            std::fprintf(stderr, "the python3 reference failed: %s\n", python.readAllStandardError().constData());
            return 1;
        }
        // The script answers with two fields separated by one space: its median in milliseconds,
        // then the number of runs it kept.
        const QList<QByteArray> reference = python.readAllStandardOutput().trimmed().split(' ');
        // The times are compared only if both sides kept the same number of runs and that number
        // is the full limit of 12; a short or empty listing would make the ratio meaningless.
        if (reference.size() != 2 || reference[1].toInt() != kept || kept != 12) {
            std::fprintf(stderr, "the listings differ: brantel kept %lld runs, python3 said %s\n", qlonglong(kept),
                         reference.join(' ').constData());
            return 1;
        }
        const double peer = reference[0].toDouble();
        ratios[k] = ours[k] / peer;
        std::printf("listSavedRuns(repo, 12), %d bundles (%d KB each): brantel %8.1f ms   python3 %8.1f ms   ratio %.2f\n",
                    sizes[k], average / 1024, ours[k], peer, ratios[k]);
    }
    std::printf("growth from 1,000 to 2,000 bundles: %.2f (2 is linear)\n", ours[1] / ours[0]);
    return 0;
}
