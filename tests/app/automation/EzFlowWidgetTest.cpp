/*
 * Checks the node registry, the flow file round trip and the view and style handling of
 * EzFlowWidget. The registry test pins the keys and their categories, and the round trip then
 * places one node for each key, saves, loads into a second widget and saves again. The last test
 * works on the process-wide connection style, so the order in which its widgets are made matters.
 */
#include "ConnectionStyle.h"
#include "DataFlowGraphModel.h"
#include "DataFlowGraphicsScene.h"
#include "EzFlowDocument.h"
#include "EzFlowNodeRegistry.h"
#include "EzFlowWidget.h"
#include "GraphicsView.h"

#include "AppTestSupport.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>


using namespace brantel;
using namespace brantel::automation;
using namespace brantel::nodegraph;

namespace {

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(EzFlowRegistryTest, TheFortyOneKeysInTheirTenCategories) {
    test::OffscreenApp app;
    const auto registry = registerEzFlowNodeModels();
    EXPECT_EQ(registry->keys().size(), 41);
    EXPECT_EQ(registry->categories(), QStringList({"Sources", "Displays", "Operators", "Float Operators", "Variables",
                                                   "Flow", "Automation", "Branches", "Logic", "Media"}));
    EXPECT_EQ(registry->keysInCategory("Float Operators"), QStringList({"fsub"}));
    // "Subtraction" is accepted as a second name for a model with the caption of "fsub".
    EXPECT_EQ(registry->create("fsub")->caption(), registry->create("Subtraction")->caption());
    EXPECT_EQ(registry->keysInCategory("Media"), QStringList({"Image Loader", "Image Promt", "3D Model Promt",
                                                              "3D Viewer", "Text Promt", "Multi Modal Promt"}));
    for (const QString& key : registry->keys()) {
        auto model = registry->create(key);
        ASSERT_NE(model, nullptr) << key.toStdString();
        // Saved under its model name, found again under it.
        EXPECT_TRUE(registry->contains(model->name())) << key.toStdString();
        // Media models may be saved under a name other than their key: the saved file below holds
        // "ImageNodeModel" and "3DViewer".
        if (registry->categoryOf(key) != "Media") {
            EXPECT_EQ(model->name(), key);
        }
        discardNodeModel(std::move(model));
    }
}

TEST(EzFlowWidgetTest, EveryKeyPlacedSavedLoadedAndSavedAgainGivesTheSameFile) {
    test::OffscreenApp app;
    test::TempHome home;
    const QString first = home.folder("scenes") + "/all.flow";
    const QString second = home.folder("scenes") + "/again.flow";
    QByteArray saved;
    {
        EzFlowWidget widget;
        DataFlowGraphModel& graph = *widget.graphModel();
        double x = 0;
        for (const QString& key : graph.dataModelRegistry()->keys()) {
            const NodeId id = graph.addNode(key);
            ASSERT_NE(id, InvalidNodeId) << key.toStdString();
            // Distinct positions, (0, 0), (150, 75), (300, 150) and so on, make a lost or swapped
            // position show in the file comparison.
            graph.setNodePosition(id, {x, x / 2});
            x += 150;
        }
        // A few connections, so that they travel too.
        const NodeId number = graph.allNodeIds().front();
        // Output port 0 of the first listed node goes to input port 0 of the fifth.
        ASSERT_TRUE(graph.addConnection({number, 0, graph.allNodeIds().at(4), 0})); // into Result
        QString error;
        ASSERT_TRUE(widget.saveSceneAs(first, &error)) << error.toStdString();
        saved = fileText(first);
        EXPECT_EQ(QJsonDocument::fromJson(saved).object().value("nodes").toArray().size(), 41);
    }
    EzFlowWidget reloaded;
    QString error;
    ASSERT_TRUE(reloaded.loadScene(first, &error)) << error.toStdString();
    // Loading sets up nodes and connections but must not count as an edit by the user.
    EXPECT_FALSE(reloaded.document()->isModified());
    ASSERT_TRUE(reloaded.saveSceneAs(second, &error)) << error.toStdString();
    // The comparison is byte for byte, so node ids, their order and the number format have to
    // survive as well.
    EXPECT_EQ(fileText(second), saved);
    for (const char* kept : {"\"variable\": \"var\"", "\"model-name\": \"ImageNodeModel\"", "\"model-name\": \"3DViewer\"",
                             "\"intNodeId\""})
        EXPECT_TRUE(saved.contains(kept)) << kept;
}

TEST(EzFlowWidgetTest, LoadingAndResettingCentreTheViewAndTheStyleIsSetOnce) {
    test::OffscreenApp app;
    test::TempHome home;
    auto widget = std::make_unique<EzFlowWidget>();
    widget->resize(800, 600);
    const ConnectionStyle& style = ConnectionStyle::style();
    EXPECT_TRUE(style.useDataDefinedColors);
    EXPECT_EQ(style.normalColor, QColor("black"));
    EXPECT_EQ(style.selectedHaloColor, QColor("deepskyblue"));
    EXPECT_EQ(style.lineWidth, 3.0);
    EXPECT_EQ(style.pointDiameter, 10.0);

    DataFlowGraphModel& graph = *widget->graphModel();
    const NodeId far = graph.addNode("Start");
    // Far from the origin, so that a view still resting at (0, 0) would miss the node by thousands
    // of units.
    graph.setNodePosition(far, {5000, 4000});
    ASSERT_TRUE(widget->saveSceneAs(home.folder("s") + "/far.flow"));
    ASSERT_TRUE(widget->newScene());
    ASSERT_TRUE(widget->loadScene(home.folder("s") + "/far.flow"));
    GraphicsView& view = *widget->view();
    const QPointF centre = view.mapToScene(view.viewport()->rect().center());
    const QPointF node = widget->scene()->itemsBoundingRect().center();
    EXPECT_NEAR(centre.x(), node.x(), 10.0);
    EXPECT_NEAR(centre.y(), node.y(), 10.0);
    ASSERT_TRUE(widget->newScene());
    // `graph` was taken before the scene was reset and loaded, so this also relies on the widget
    // keeping one model and emptying it.
    EXPECT_EQ(graph.nodeCount(), 0u);

    // With data-defined colours off, a typed connection such as "decimal" takes the normal colour,
    // which the last check reads.
    ConnectionStyle::setConnectionStyle(R"({"ConnectionStyle": {"NormalColor": "red", "UseDataDefinedColors": false}})");
    EzFlowWidget second;
    EXPECT_EQ(ConnectionStyle::style().normalColor, QColor("red")) << "a second widget leaves the style alone";
    EXPECT_EQ(ConnectionStyle::style().normalColorFor("decimal"), QColor("red"));
    widget.reset();
}

} // namespace
