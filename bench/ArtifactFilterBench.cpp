// The commit panel's diff intake on a 20 MB staged diff of 20,000 sections with 200 artifact
// rules: filterArtifactSections, and setDiffText repeated with the same diff (filter and one
// comparison), each against splitting the same text into lines.
// Usage: brantel_artifact_filter_bench [RUNS]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>

#include "ArtifactFilter.h"
#include "BenchSupport.h"
#include "CommitInspectorWidget.h"

namespace {

QString generatedDiff(int sections, qsizetype targetSize)
{
    QString diff;
    // The spare 4,096 characters leave room for the last section to run past the target, so the
    // text is not reallocated while it grows.
    diff.reserve(targetSize + 4096);
    const qsizetype perSection = targetSize / sections;
    for (int i = 0; i < sections; ++i) {
        // Every tenth section lies under a rule's folder.
        const QString path = i % 10 == 0 ? QStringLiteral("build%1/out%2.o").arg(i % 200).arg(i)
                                         : QStringLiteral("src/d%1/file%2.cpp").arg(i % 97).arg(i);
        diff += QStringLiteral("diff --git a/%1 b/%1\nindex 1111111..2222222 100644\n--- a/%1\n+++ b/%1\n"
                               "@@ -1,40 +1,40 @@\n").arg(path);
        // The bound is measured from the start of the whole text, not of the section, so what one
        // section runs over is taken from the next and does not add up. For 20 MB and 20,000
        // sections each share is 1,048 characters.
        while (diff.size() < (i + 1) * perSection)
            diff += QStringLiteral("+    value = compute(value, %1); // a changed line of the section\n").arg(i);
    }
    return diff;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir repository;
    QDir().mkpath(repository.path() + "/.brantel");
    QStringList rules;
    // Each rule carries its own quotes, so that joining with commas gives the JSON array. The
    // generated paths use only every tenth of these folders (build0, build10, up to build190), so
    // 180 rules match no section.
    for (int i = 0; i < 200; ++i)
        rules << QStringLiteral("\"build%1/\"").arg(i);
    QFile file(repository.path() + "/.brantel/artifact-rules.json");
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // The file must be written and closed before the first filter call, or its buffered text might
    // not be on disk yet.
    file.write(("{\"version\":1,\"artifactPaths\":[" + rules.join(',') + "]}").toUtf8());
    file.close();

    // The size counts characters; the text is ASCII, so it is 20 MB as UTF-8 but twice that in
    // memory as a QString.
    const QString diff = generatedDiff(20000, 20 * 1024 * 1024);
    qsizetype lines = 0;
    const double split = brantel::bench::warmedMedianMs(runs, [&] { lines = diff.split(QLatin1Char('\n')).size(); });
    qsizetype kept = 0;
    const double filter = brantel::bench::warmedMedianMs(
        runs, [&] { kept = brantel::ai::filterArtifactSections(diff, repository.path()).size(); });
    brantel::ai::CommitInspectorWidget panel;
    panel.setAutomaticAiAllowed(false);
    // This untimed call hands over the diff first, so that each timed call below meets a text the
    // panel already has.
    panel.setDiffText(diff, repository.path());
    const double repeated = brantel::bench::medianMs(runs, [&] { panel.setDiffText(diff, repository.path()); });

    std::printf("diff: %.1f MB, %lld lines, 20000 sections, 200 rules; kept %.1f MB\n",
                double(diff.size()) / (1024 * 1024), (long long)lines, double(kept) / (1024 * 1024));
    std::printf("split into lines (reference)      %9.1f ms\n", split);
    std::printf("filterArtifactSections             %9.1f ms  ratio %.2f\n", filter, filter / split);
    std::printf("setDiffText, same diff again       %9.1f ms  ratio %.2f\n", repeated, repeated / split);
    return 0;
}
