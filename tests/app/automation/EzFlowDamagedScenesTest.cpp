// Seeded damage to a scene that holds every node model, some joined: each damaged file loads or
// fails with a message. The sanitizer build runs this program alone of the editor's tests: these
// are the editor's reads of files from outside.
#include "DataFlowGraphModel.h"
#include "EzFlowWidget.h"

#include "AppTestSupport.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <random>

using namespace brantel;
using namespace brantel::automation;
using namespace brantel::nodegraph;

namespace {

TEST(EzFlowDamagedScenes, LoadOrFailWithAMessage) {
    test::OffscreenApp app;
    test::TempHome home;
    const QString path = home.folder("fuzz") + "/scene.flow";
    EzFlowWidget widget;
    DataFlowGraphModel& graph = *widget.graphModel();
    QByteArray original;
    {
        // One of every key, some joined, saved as the editor writes it.
        for (const QString& key : graph.dataModelRegistry()->keys())
            graph.addNode(key);
        const std::vector<NodeId> ids = graph.allNodeIds();
        for (NodeId out : ids)
            for (NodeId in : ids)
                if (out != in && graph.allConnectionIds(in).size() < 2)
                    for (PortIndex o = 0; o < graph.delegateModel(out)->nPorts(PortType::Out); ++o)
                        for (PortIndex i = 0; i < graph.delegateModel(in)->nPorts(PortType::In); ++i)
                            if (graph.connections(in, PortType::In, i).empty())
                                graph.addConnection({out, o, in, i});
        ASSERT_TRUE(widget.saveSceneAs(path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        original = file.readAll();
    }
    const QStringList prefixes = {"Scene file is not a valid JSON object:\n", "Unable to load scene JSON: "};
    int refused = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        QByteArray damaged = original;
        if (seed % 2)
            damaged.truncate(int(random() % damaged.size()));
        else
            for (unsigned flips = 1 + random() % 6; flips > 0; --flips)
                damaged[int(random() % damaged.size())] ^= char(1u << (random() % 8));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        QString error;
        if (widget.loadScene(path, &error))
            continue;
        ++refused;
        EXPECT_TRUE(std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return error.startsWith(p); }))
            << seed << ": " << error.toStdString();
    }
    EXPECT_GT(refused, 150);
}

} // namespace
