/*
 * Builds a node graph in a model, shows it in a Qt scene and checks that a change on either side
 * reaches the other. Each test creates the offscreen application first, then the model, then the
 * scene that refers to it, so they are destroyed in the reverse order. The node types come from
 * testRegistry(), whose keys and categories are the strings the menu test expects.
 */
#include "ConnectionGraphicsObject.h"
#include "DataFlowGraphModel.h"
#include "DataFlowGraphicsScene.h"
#include "GraphTestModels.h"
#include "GraphicsView.h"
#include "NodeGraphicsObject.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>

using namespace brantel::nodegraph;
using namespace brantel::nodegraph::testing;

namespace {

// Gives one "category: key, key" string per group that is not hidden. A hidden group is skipped
// with its children, so a group left visible without a visible key would still show up, as "Text:
// ".
QStringList shownEntries(QTreeWidget* tree) {
    QStringList entries;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        if (group->isHidden())
            continue;
        QStringList keys;
        for (int k = 0; k < group->childCount(); ++k)
            if (!group->child(k)->isHidden())
                keys << group->child(k)->text(0);
        entries << group->text(0) + ": " + keys.join(", ");
    }
    return entries;
}

TEST(DataFlowGraphicsSceneTest, ShowsTheGraphAndFollowsIt) {
    brantel::test::OffscreenApp app;
    DataFlowGraphModel graph(testRegistry());
    const NodeId source = graph.addNode("Source");
    const NodeId display = graph.addNode("Display");
    graph.setNodePosition(display, {300, 40});
    // Added before the scene exists, so the scene has to pick up a connection the model already
    // holds.
    ASSERT_TRUE(graph.addConnection({source, 0, display, 0}));

    DataFlowGraphicsScene scene(graph);
    NodeGraphicsObject* shown = scene.nodeGraphicsObject(display);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->pos(), QPointF(300, 40));
    ASSERT_NE(shown->widgetProxy(), nullptr) << "the model's widget sits in a proxy";
    EXPECT_EQ(shown->widgetProxy()->widget(), graph.embeddedWidget(display));
    ConnectionGraphicsObject* link = scene.connectionGraphicsObject({source, 0, display, 0});
    ASSERT_NE(link, nullptr);
    // The end is compared with the port's own position, not with fixed numbers, so the node's
    // layout may change freely.
    EXPECT_EQ(link->inEnd(), shown->portScenePosition(PortType::In, 0));

    graph.setNodePosition(display, {500, 80});
    EXPECT_EQ(shown->pos(), QPointF(500, 80));
    EXPECT_EQ(link->inEnd(), shown->portScenePosition(PortType::In, 0)) << "connections follow their nodes";

    shown->setPos(520, 90); // as a drag does
    EXPECT_EQ(graph.nodePosition(display), QPointF(520, 90));

    // A QPointer turns null when its widget is destroyed, so it can be tested after clearScene()
    // without touching freed memory.
    const QPointer<QWidget> label = graph.embeddedWidget(display);
    scene.clearScene();
    EXPECT_EQ(graph.nodeCount(), 0u);
    EXPECT_TRUE(scene.items().isEmpty());
    EXPECT_FALSE(label) << "the proxy took the widget with it";
}

TEST(DataFlowGraphicsSceneTest, TheCanvasMenuListsKeysByCategoryAndFilters) {
    brantel::test::OffscreenApp app;
    DataFlowGraphModel graph(testRegistry());
    DataFlowGraphicsScene scene(graph);
    QMenu* menu = scene.createSceneMenu({40, 60});
    auto* tree = menu->findChild<QTreeWidget*>("nodeTree");
    auto* filter = menu->findChild<QLineEdit*>("nodeFilter");
    ASSERT_TRUE(tree && filter);
    EXPECT_EQ(shownEntries(tree),
              QStringList({"Sources: Source", "Operators: Sum, Echo", "Displays: Display", "Text: Upper Text"}));
    // The match ignores case: Source, Sum and Upper Text contain a "u", Echo and Display do not,
    // so the Displays group disappears as a whole.
    filter->setText("u");
    EXPECT_EQ(shownEntries(tree), QStringList({"Sources: Source", "Operators: Sum", "Text: Upper Text"}));
    filter->setText("DISP");
    EXPECT_EQ(shownEntries(tree), QStringList({"Displays: Display"}));
    emit tree->itemClicked(tree->topLevelItem(2), 0); // a category places nothing
    EXPECT_EQ(graph.nodeCount(), 0u);
    // Hidden groups keep their index, so 2 is still Displays. The new node lands at the point
    // given to createSceneMenu().
    emit tree->itemClicked(tree->topLevelItem(2)->child(0), 0);
    ASSERT_EQ(graph.nodeCount(), 1u);
    EXPECT_EQ(graph.nodePosition(graph.allNodeIds().front()), QPointF(40, 60));
    delete menu;
}

TEST(DataFlowGraphicsSceneTest, ZoomStaysWithinTheRange) {
    brantel::test::OffscreenApp app;
    DataFlowGraphModel graph(testRegistry());
    DataFlowGraphicsScene scene(graph);
    GraphicsView view(&scene);
    view.setScaleRange(0.5, 1.5);
    for (int i = 0; i < 10; ++i)
        view.scaleUp();
    EXPECT_DOUBLE_EQ(view.currentScale(), 1.5);
    // Going down takes more steps than going up, because it has to cross the whole range from 1.5
    // to 0.5.
    for (int i = 0; i < 20; ++i)
        view.scaleDown();
    EXPECT_DOUBLE_EQ(view.currentScale(), 0.5);
}

} // namespace
