// Times the commit-message cleanup on model replies of 1 MB and of 100 KB (about 10 means linear;
// 100 KB of UTF-16 stays in the CPU caches, 1 MB does not), and of 4 MB against 1 MB (about 4 means
// linear, both outside the caches), beside splitting the 1 MB text into lines.
#include "BenchSupport.h"
#include "CommitMessageCleanup.h"

#include <QStringList>

#include <cstdio>

namespace {

// A reply of about size bytes in one of the shapes models give: a plain message with a long body,
// a labelled block, and reasoning prose with a list.
QString reply(int shape, qsizetype size) {
    QString text;
    if (shape == 1)
        text = QStringLiteral("Some words first.\nCommit Message:\nAdd the cache\n\n");
    else if (shape == 2)
        text = QStringLiteral("The user wants me to write it. The changes focus on the loader in src.\n"
                              "Key areas of change:\n");
    else
        text = QStringLiteral("Add the cache\n\n");
    int line = 0;
    while (text.size() < size) {
        text += shape == 2 ? QStringLiteral("%1. Area %1: keeps parsed files in memory (12 lines)\n").arg(line)
                           : QStringLiteral("- Keep parsed file %1 in memory and drop it on change  \n\n\n").arg(line);
        ++line;
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const char* const names[] = {"plain message", "labelled block", "reasoning prose"};
    std::printf("medians of %d runs, ms\n", runs);
    std::printf("%-16s %10s %10s %8s %10s %8s %12s %8s\n", "reply", "1 MB", "100 KB", "ratio", "4 MB", "4/1",
                "split 1 MB", "vs split");
    for (int shape = 0; shape < 3; ++shape) {
        const QString large = reply(shape, 1 << 20);
        const QString small = reply(shape, 100 << 10);
        const QString huge = reply(shape, 4 << 20);
        qsizetype sink = 0;
        const double largeMs = brantel::bench::warmedMedianMs(
            runs, [&] { sink += brantel::ai::cleanGeneratedCommitMessage(large, QStringLiteral("extended")).size(); });
        const double smallMs = brantel::bench::warmedMedianMs(
            runs, [&] { sink += brantel::ai::cleanGeneratedCommitMessage(small, QStringLiteral("extended")).size(); });
        const double hugeMs = brantel::bench::warmedMedianMs(
            runs, [&] { sink += brantel::ai::cleanGeneratedCommitMessage(huge, QStringLiteral("extended")).size(); });
        const double splitMs =
            brantel::bench::warmedMedianMs(runs, [&] { sink += large.split(QLatin1Char('\n')).size(); });
        std::printf("%-16s %10.2f %10.2f %8.2f %10.2f %8.2f %12.2f %8.1f\n", names[shape], largeMs, smallMs,
                    largeMs / smallMs, hugeMs, hugeMs / largeMs, splitMs, largeMs / splitMs);
        if (sink == 0)
            std::printf("(nothing came out)\n");
    }
    return 0;
}
