// Times EzFlowDocument::load of scenes of 200 and 2,000 nodes (number sources joined through
// additions into decimal displays) into an empty, shown flow widget against parsing the same file with
// QJsonDocument in the same run; prints the medians, the ratios to the parse, and how much longer
// ten times the nodes takes (about 10 is linear).
// Usage: brantel_ezflow_load_bench [RUNS]

#include "BenchSupport.h"
#include "EzFlowDocument.h"
#include "EzFlowWidget.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace brantel;

namespace {

// Groups of four nodes: two sources, their addition and a display of the sum.
QByteArray sceneText(int nodeCount) {
    QJsonArray nodes;
    QJsonArray connections;
    auto node = [&](int id, const char* model, double x, double y, const char* number = nullptr) {
        QJsonObject data{{"model-name", model}};
        if (number)
            data.insert("number", number);
        nodes.append(QJsonObject{{"id", id}, {"internal-data", data}, {"position", QJsonObject{{"x", x}, {"y", y}}}});
    };
    auto link = [&](int out, int outPort, int in, int inPort) {
        connections.append(QJsonObject{{"outNodeId", out}, {"outPortIndex", outPort}, {"intNodeId", in}, {"inPortIndex", inPort}});
    };
    for (int group = 0; group < nodeCount / 4; ++group) {
        const int id = group * 4;
        const double y = group * 160.0;
        node(id, "NumberSource", 0, y, "3");
        node(id + 1, "NumberSource", 0, y + 80, "2");
        node(id + 2, "Addition", 250, y);
        node(id + 3, "DecimalDisplay", 500, y);
        link(id, 0, id + 2, 0);
        link(id + 1, 0, id + 2, 1);
        link(id + 2, 0, id + 3, 1);
    }
    return QJsonDocument(QJsonObject{{"nodes", nodes}, {"connections", connections}}).toJson(QJsonDocument::Indented);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    bench::BenchHome home;
    automation::EzFlowWidget widget;
    widget.resize(1200, 800);
    widget.show();

    double loadMs[2] = {0, 0};
    double clearMs[2] = {0, 0};
    const int sizes[2] = {200, 2000};
    std::printf("medians of %d runs\n%8s %12s %12s %8s %12s\n", runs, "nodes", "load ms", "parse ms", "ratio",
                "clear ms");
    for (int i = 0; i < 2; ++i) {
        const QString path = home.path() + QStringLiteral("/scene-%1.flow").arg(sizes[i]);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(sceneText(sizes[i])) < 0)
            return 1;
        file.close();
        // Each load starts from an empty editor, as opening a scene in a new panel does; emptying
        // it is not timed.
        bool loaded = true;
        std::vector<double> times;
        std::vector<double> clears;
        for (int run = 0; run <= runs; ++run) {
            QElapsedTimer clearing;
            clearing.start();
            widget.newScene();
            QCoreApplication::processEvents();
            if (run > 1) // the first clear has nothing to clear
                clears.push_back(double(clearing.nsecsElapsed()) / 1e6);
            QElapsedTimer timer;
            timer.start();
            QString error;
            loaded = widget.loadScene(path, &error) && loaded;
            QCoreApplication::processEvents();
            if (run > 0) // the first run warms up
                times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        loadMs[i] = times[times.size() / 2];
        std::sort(clears.begin(), clears.end());
        clearMs[i] = clears.empty() ? 0.0 : clears[clears.size() / 2];
        const double parseMs = bench::warmedMedianMs(runs, [&] {
            QFile in(path);
            in.open(QIODevice::ReadOnly);
            const QJsonDocument parsed = QJsonDocument::fromJson(in.readAll());
            if (!parsed.isObject())
                std::abort();
        });
        if (!loaded)
            return 1;
        std::printf("%8d %12.2f %12.2f %8.1f %12.2f\n", sizes[i], loadMs[i], parseMs, loadMs[i] / parseMs, clearMs[i]);
    }
    std::printf("ten times the nodes takes %.1f times as long (about 10 is linear; at most about 12)\n",
                loadMs[1] / loadMs[0]);
    std::printf("emptying the editor of them: %.1f times as long\n", clearMs[1] / std::max(clearMs[0], 1e-3));
    return 0;
}
