// Generation speed of the inference library against llama.cpp's own llama-bench on the same
// generated model, in the same run; prints both rates and their ratio.
// Usage: brantel_inference_bench LLAMA_BENCH [RUNS]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "TessmerApi.h"
#include "TinyGguf.h"

extern "C" {
bool loadModel(const char* modelPath, const ModelParameter* params, size_t count, LogCallback log);
bool generateResponse(int sessionId, const char* prompt, TokenCallback onToken, DoneCallback onDone,
                      void* userData);
}

namespace {

// Both sides use llama.cpp's default thread count for a context.
constexpr int threads = 4;
constexpr int contextSize = 512;

struct Timing {
    QElapsedTimer timer;
    int tokens = 0;
    qint64 firstNs = 0;
    qint64 lastNs = 0;
};

// Tokens per second of the token loop: from the first streamed piece to the last, so that the
// prompt's decoding is left out as llama-bench's generation test leaves it out.
double tessmerRate(Timing& timing) {
    timing = Timing{};
    timing.timer.start();
    generateResponse(
        0, "Write something long.",
        [](const char*, void* data) {
            auto* t = static_cast<Timing*>(data);
            const qint64 now = t->timer.nsecsElapsed();
            if (t->tokens++ == 0)
                t->firstNs = now;
            t->lastNs = now;
        },
        nullptr, &timing);
    if (timing.tokens < 2)
        return 0;
    return (timing.tokens - 1) / (double(timing.lastNs - timing.firstNs) / 1e9);
}

double llamaBenchRate(const QString& program, const QString& model, int tokens, int runs) {
    QProcess process;
    process.start(program, {QStringLiteral("-m"), model, QStringLiteral("-p"), QStringLiteral("0"),
                            QStringLiteral("-n"), QString::number(tokens), QStringLiteral("-t"),
                            QString::number(threads), QStringLiteral("-r"), QString::number(runs),
                            QStringLiteral("-o"), QStringLiteral("json")});
    if (!process.waitForFinished(10 * 60 * 1000) || process.exitCode() != 0) {
        std::fprintf(stderr, "llama-bench failed: %s\n", process.readAllStandardError().constData());
        return 0;
    }
    const QJsonArray results = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    return results.isEmpty() ? 0 : results.first().toObject().value(QStringLiteral("avg_ts")).toDouble();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LLAMA_BENCH [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QTemporaryDir dir;
    const QString model = dir.filePath(QStringLiteral("bench.gguf"));
    brantel::tools::TinyGgufOptions options;
    options.ending = brantel::tools::TinyGgufEnding::Never;
    // Large enough that the model's arithmetic, not per-call overhead, sets the pace.
    options.embedding = 512;
    options.layers = 4;
    std::string error;
    if (!brantel::tools::writeTinyGguf(model.toStdString(), options, &error)) {
        std::fprintf(stderr, "cannot write the model: %s\n", error.c_str());
        return 1;
    }
    const int32_t context = contextSize;
    const ModelParameter params[] = {{"context_size", ModelParameterInteger, &context}};
    if (!loadModel(model.toUtf8().constData(), params, 1, [](const char*) {})) {
        std::fprintf(stderr, "Tessmer could not load the model\n");
        return 1;
    }
    // A model that never ends fills the context; each failed turn is rolled back, so every run
    // generates the same number of tokens from the same start. The two sides take turns, so that
    // a change in the machine's load reaches both alike.
    Timing timing;
    tessmerRate(timing); // warm-up, as llama-bench does
    const int tokens = timing.tokens;
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(tessmerRate(timing));
        theirs.push_back(llamaBenchRate(QString::fromLocal8Bit(argv[1]), model, tokens, 1));
        std::fprintf(stderr, "run %d: Tessmer %.1f, llama-bench %.1f tokens/s\n", i, ours.back(), theirs.back());
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double tessmer = median(ours);
    const double reference = median(theirs);
    std::printf("tokens per run: %d (context %d, %d threads)\n", tokens, contextSize, threads);
    std::printf("Tessmer:     %10.1f tokens/s (median of %d)\n", tessmer, runs);
    std::printf("llama-bench: %10.1f tokens/s (median of %d)\n", reference, runs);
    if (reference <= 0 || tessmer <= 0)
        return 1;
    std::printf("ratio Tessmer / llama-bench: %.2f\n", tessmer / reference);
    return 0;
}
