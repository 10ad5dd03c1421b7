/*
 * Checks the data flow graph: registering node models, connecting ports, passing values along
 * connections, and saving and loading scenes. The registry creates models by name, the graph owns
 * them under numeric ids, and a value set on a source travels through the connections to the
 * displays downstream. Small test models record what reaches them, with "shown" holding the last
 * value and "arrivals" counting deliveries. Tests watch the graph through these fields and its
 * signals, so no scene or view is needed.
 */
#include "DataFlowGraphModel.h"
#include "GraphTestModels.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace brantel::nodegraph;
using namespace brantel::nodegraph::testing;

namespace {

// Gives each test an empty graph whose registry holds the test models. Ids are handed out upwards
// from 0, which some tests below rely on.
class GraphModelTest : public ::testing::Test {
protected:
    // Gives null when the node is of another type, and also when the graph returns no model for
    // the id. The delete-all test depends on the second case.
    template <typename T> T* model(NodeId id) { return dynamic_cast<T*>(graph.delegateModel(id)); }
    // The value is set before anything is connected, so it reaches other nodes when a connection
    // is added.
    NodeId source(double value) {
        const NodeId id = graph.addNode(QStringLiteral("Source"));
        model<SourceModel>(id)->setValue(value);
        return id;
    }

    // The application object has to exist before any widget a model creates, and has to outlive
    // the graph. Declaring it first gives both, as members are destroyed in reverse order.
    brantel::test::OffscreenApp app;
    DataFlowGraphModel graph{testRegistry()};
};

TEST(NodeDelegateModelRegistryTest, KeepsTheFirstOfARepeatedKeyAndCategoriesInOrder) {
    brantel::test::OffscreenApp app;
    NodeDelegateModelRegistry registry;
    registry.registerModel<SourceModel>(QStringLiteral("Sources"));
    registry.registerModel<SumModel>(QStringLiteral("Operators"));
    // The factory makes a SumModel under the taken key "Source". The whole registration must be
    // dropped: create() still gives a Source, and "Elsewhere" does not appear among the
    // categories.
    registry.registerModel(QStringLiteral("Source"), [] { return std::make_unique<SumModel>(); },
                           QStringLiteral("Elsewhere"));
    registry.registerModel<DisplayModel>(QStringLiteral("Sources"));
    registry.registerModel<UpperTextModel>(QStringLiteral("Text"));

    // Keys and categories keep the order of registration and are not sorted, so "Display" follows
    // "Sum" although it shares the category of "Source".
    EXPECT_EQ(registry.keys(), QStringList({"Source", "Sum", "Display", "Upper Text"}));
    EXPECT_EQ(registry.categories(), QStringList({"Sources", "Operators", "Text"}));
    EXPECT_EQ(registry.categoryOf(QStringLiteral("Source")), QStringLiteral("Sources"));
    EXPECT_EQ(registry.keysInCategory(QStringLiteral("Sources")), QStringList({"Source", "Display"}));
    ASSERT_NE(registry.create(QStringLiteral("Source")), nullptr);
    EXPECT_EQ(registry.create(QStringLiteral("Source"))->name(), QStringLiteral("Source"));
    // A class's own key stands in the palette; its model name still finds it.
    EXPECT_EQ(registry.create(QStringLiteral("UpperText"))->caption(), QStringLiteral("Upper"));
    EXPECT_EQ(registry.create(QStringLiteral("Upper Text"))->caption(), QStringLiteral("Upper"));
    // Lookup is case-sensitive, and an unknown name gives null.
    EXPECT_EQ(registry.create(QStringLiteral("source")), nullptr);
}

TEST(NodeDelegateModelTest, DefaultsAndSave) {
    brantel::test::OffscreenApp app;
    SumModel sum;
    EXPECT_TRUE(sum.captionVisible());
    EXPECT_FALSE(sum.resizable());
    // These defaults shape the graph's behaviour: One lets a new connection replace the old one at
    // an input, and Many lets an output feed several inputs.
    EXPECT_EQ(sum.portConnectionPolicy(PortType::In, 0), ConnectionPolicy::One);
    EXPECT_EQ(sum.portConnectionPolicy(PortType::Out, 0), ConnectionPolicy::Many);
    // The base class saves just the model name. Models with state add their own keys, as Source
    // does with "value" in the save test.
    EXPECT_EQ(sum.save(), QJsonObject({{"model-name", "Sum"}}));
    UpperTextModel upper;
    EXPECT_FALSE(upper.portCaptionVisible(PortType::In, 0));
    EXPECT_TRUE(upper.portCaption(PortType::In, 0).isEmpty());
}

TEST_F(GraphModelTest, ConnectsOnlyExistingPortsOfEqualTypeIds) {
    const NodeId a = source(1);
    const NodeId sum = graph.addNode(QStringLiteral("Sum"));
    const NodeId upper = graph.addNode(QStringLiteral("Upper Text"));
    const NodeId display = graph.addNode(QStringLiteral("Display"));
    // An unknown model name is reported through the returned id, which callers have to check.
    EXPECT_EQ(graph.addNode(QStringLiteral("Nope")), InvalidNodeId);
    // Sum has inputs 0 and 1, so port 2 is missing, and Display has no output at all. Type ids are
    // compared exactly: "text" does not fit "Text". That row joins a node to itself, but the type
    // is what refuses it, since the cycle test connects a node to itself with success.
    struct Row {
        const char* name;
        ConnectionId id;
        bool possible;
    } rows[] = {
        {"source into sum", {a, 0, sum, 1}, true},
        {"missing output port", {a, 1, sum, 0}, false},
        {"missing input port", {a, 0, sum, 2}, false},
        {"missing node", {a, 0, 77, 0}, false},
        {"input into input", {display, 0, sum, 0}, false},
        {"num into Text", {a, 0, upper, 0}, false},
        {"text into Text", {upper, 0, upper, 0}, false},
        {"sum into display", {sum, 0, display, 0}, true},
    };
    // Asking changes nothing in the graph, so the rows do not influence one another.
    for (const Row& row : rows)
        EXPECT_EQ(graph.connectionPossible(row.id), row.possible) << row.name;
    ASSERT_TRUE(graph.addConnection({a, 0, sum, 1}));
    // An exact repeat is refused, while a different source may still be connected to a taken input
    // and replaces the old one.
    EXPECT_FALSE(graph.connectionPossible({a, 0, sum, 1})) << "a repeated connection";
    EXPECT_FALSE(graph.addConnection({a, 0, upper, 0}));
}

TEST_F(GraphModelTest, PassesValuesAlongConnections) {
    const NodeId a = source(3);
    const NodeId b = source(2);
    const NodeId sum = graph.addNode(QStringLiteral("Sum"));
    const NodeId display = graph.addNode(QStringLiteral("Display"));
    QSignalSpy updated(&graph, &DataFlowGraphModel::nodeUpdated);
    // The downstream link is made first, so later values have to travel through both connections
    // to reach the display.
    ASSERT_TRUE(graph.addConnection({sum, 0, display, 0}));
    ASSERT_TRUE(graph.addConnection({a, 0, sum, 0}));
    // Sum has one of its two inputs, so it has no result yet and the display stays empty.
    EXPECT_FALSE(model<DisplayModel>(display)->shown.has_value());
    ASSERT_TRUE(graph.addConnection({b, 0, sum, 1}));
    // 3 + 2, delivered by the connection alone, without setting a value again.
    EXPECT_EQ(model<DisplayModel>(display)->shown, 5.0);
    EXPECT_GE(updated.count(), 1);
    EXPECT_EQ(updated.last().at(0).value<NodeId>(), sum);

    // A changed source is pushed through at once: 3 + 10 gives 13.
    model<SourceModel>(b)->setValue(10);
    EXPECT_EQ(model<DisplayModel>(display)->shown, 13.0);

    // A new connection into a taken input replaces the old one and pushes its value.
    const NodeId c = source(100);
    ASSERT_TRUE(graph.addConnection({c, 0, sum, 1}));
    EXPECT_FALSE(graph.connectionExists({b, 0, sum, 1}));
    // The input holds one connection after the replacement, and the sum becomes 3 + 100.
    EXPECT_EQ(graph.connections(sum, PortType::In, 1).size(), 1u);
    EXPECT_EQ(model<DisplayModel>(display)->shown, 103.0);

    // An output feeds many inputs; removing one connection clears what lies downstream of it.
    const NodeId second = graph.addNode(QStringLiteral("Display"));
    ASSERT_TRUE(graph.addConnection({sum, 0, second, 0}));
    // A connection made late receives the value the output already holds.
    EXPECT_EQ(model<DisplayModel>(second)->shown, 103.0);
    ASSERT_TRUE(graph.deleteConnection({a, 0, sum, 0}));
    // Without input 0 the sum has no result, and that loss is passed on to both displays, so no
    // outdated 103 stays visible.
    EXPECT_FALSE(model<DisplayModel>(display)->shown.has_value());
    EXPECT_FALSE(model<DisplayModel>(second)->shown.has_value());

    // An invalidated output passes nothing on.
    const int arrivals = model<DisplayModel>(display)->arrivals;
    // The test emits the signal in the model's place. The arrival count has to stay the same,
    // since an unchanged value alone would not reveal a repeated delivery.
    emit model<SumModel>(sum)->dataInvalidated(0);
    EXPECT_EQ(model<DisplayModel>(display)->arrivals, arrivals);

    // Deleting a node removes its connections, each clearing its input.
    QSignalSpy deleted(&graph, &DataFlowGraphModel::connectionDeleted);
    ASSERT_TRUE(graph.deleteNode(sum));
    // One connection from c into the sum and two from the sum to the displays. The one from a was
    // deleted earlier and is not counted again.
    EXPECT_EQ(deleted.count(), 3);
    EXPECT_FALSE(graph.nodeExists(sum));
    // The far end forgets the connection too, so no link to the deleted node remains.
    EXPECT_TRUE(graph.allConnectionIds(c).empty());
}

// Echo is connected to itself before a value arrives. Without a stop the value would go round
// without end and the call would not return. The limit of 5 leaves room for a few deliveries and
// does not fix their exact number.
TEST_F(GraphModelTest, AValueGoingRoundACycleStops) {
    const NodeId echo = graph.addNode(QStringLiteral("Echo"));
    const NodeId a = source(1);
    ASSERT_TRUE(graph.addConnection({echo, 0, echo, 0}));
    ASSERT_TRUE(graph.addConnection({a, 0, echo, 0}));
    EXPECT_LT(model<EchoModel>(echo)->arrivals, 5);
}

TEST_F(GraphModelTest, SavesAndLoadsWithIdsKept) {
    const NodeId a = source(3);
    const NodeId sum = graph.addNode(QStringLiteral("Sum"));
    const NodeId display = graph.addNode(QStringLiteral("Display"));
    // Deleting the first node leaves a gap: sum is 1, display is 2 and b becomes 3. Loading
    // therefore has to keep the saved ids, because numbering them afresh from 0 would break the
    // connections.
    graph.deleteNode(a);
    const NodeId b = source(2.5);
    graph.setNodePosition(b, {10, -20.5});
    ASSERT_TRUE(graph.addConnection({b, 0, sum, 1}));
    ASSERT_TRUE(graph.addConnection({sum, 0, display, 0}));
    const QJsonObject saved = graph.save();
    EXPECT_EQ(saved.keys(), QStringList({"connections", "nodes"}));
    // The connection from b was added first but comes second, since sum has the lower id.
    const QJsonObject link = saved.value("connections").toArray().at(1).toObject(); // sorted by out node
    // "intNodeId" is the key the scene format uses for the receiving node. The loader expects this
    // same spelling and refuses "inNodeId", so changing it would make saved scenes unreadable.
    EXPECT_EQ(link, QJsonObject({{"outNodeId", int(b)}, {"outPortIndex", 0}, {"intNodeId", int(sum)}, {"inPortIndex", 1}}));
    // Nodes are saved in ascending order of id, so b with the highest id is third.
    const QJsonObject node = saved.value("nodes").toArray().at(2).toObject();
    EXPECT_EQ(node.value("id").toInt(), int(b));
    EXPECT_EQ(node.value("position").toObject(), QJsonObject({{"x", 10}, {"y", -20.5}}));
    EXPECT_EQ(node.value("internal-data").toObject(), QJsonObject({{"model-name", "Source"}, {"value", 2.5}}));

    DataFlowGraphModel loaded(testRegistry());
    std::vector<QString> order;
    // The lambda reads the position while the signal is being delivered, so it records what a
    // listener sees at that moment and not the final state.
    QObject::connect(&loaded, &DataFlowGraphModel::nodeCreated, &loaded, [&](NodeId id) {
        order.push_back(QStringLiteral("created %1 at %2").arg(id).arg(loaded.nodePosition(id).x()));
    });
    QString error;
    ASSERT_TRUE(loaded.load(saved, &error)) << error.toStdString();
    // Saving the loaded graph must give the same JSON, which covers ids, positions, model data and
    // connections in one comparison.
    EXPECT_EQ(loaded.save(), saved);
    EXPECT_EQ(order.front(), QStringLiteral("created %1 at 0").arg(sum)) << "created before positioned";
    EXPECT_EQ(loaded.nodePosition(b), QPointF(10, -20.5));
    EXPECT_EQ(dynamic_cast<DisplayModel*>(loaded.delegateModel(display))->shown, std::nullopt)
        << "loaded values reach displays only once announced";
    // New ids continue after the highest loaded one, so they cannot collide with it.
    EXPECT_EQ(loaded.addNode(QStringLiteral("Sum")), b + 1);
}

// load() adds to the graph it is called on and checks the whole scene before it creates anything.
// A refused scene must therefore leave the graph exactly as it was, and the error names the first
// faulty entry by its place in the array.
TEST_F(GraphModelTest, LoadChecksTheWholeSceneFirst) {
    const auto parse = [](const char* text) { return QJsonDocument::fromJson(text).object(); };
    // A fragment, completed by the braces and connections of the later rows. Node 4 is a Source
    // and node 9 an Upper Text, so both ports exist but their types differ.
    const char* nodes = R"("nodes":[{"id":4,"internal-data":{"model-name":"Source"}},
                                     {"id":9,"internal-data":{"model-name":"Upper Text"}}])";
    // The connection rows fail one step later each time: not an object, a missing key, a missing
    // node, a missing port, and finally unequal types. Among the ids, 1e12 is whole but too large,
    // so it gets the same message as 3.5 or the string "3".
    struct Row {
        QByteArray scene;
        QString error;
    } rows[] = {
        {R"({"nodes":{}})", "\"nodes\" is not an array"},
        {R"({"nodes":[],"connections":7})", "\"connections\" is not an array"},
        {R"({"nodes":[3]})", "node 0 is not an object"},
        {R"({"nodes":[{"id":-1,"internal-data":{"model-name":"Source"}}]})", "node 0 has no whole \"id\" of 0 or more"},
        {R"({"nodes":[{"id":3.5,"internal-data":{"model-name":"Source"}}]})", "node 0 has no whole \"id\" of 0 or more"},
        {R"({"nodes":[{"id":"3","internal-data":{"model-name":"Source"}}]})", "node 0 has no whole \"id\" of 0 or more"},
        {R"({"nodes":[{"id":1e12,"internal-data":{"model-name":"Source"}}]})", "node 0 has no whole \"id\" of 0 or more"},
        {R"({"nodes":[{"id":1,"internal-data":{"model-name":"Source"}},{"id":1,"internal-data":{"model-name":"Sum"}}]})",
         "node 1 repeats the id 1"},
        {R"({"nodes":[{"id":1,"internal-data":{"model-name":"source"}}]})", "node 0 names an unknown model \"source\""},
        {R"({"nodes":[{"id":1}]})", "node 0 names an unknown model \"\""},
        {QByteArray("{") + nodes + R"(,"connections":[[]]})", "connection 0 is not an object"},
        {QByteArray("{") + nodes + R"(,"connections":[{"outNodeId":4,"outPortIndex":0,"inNodeId":9,"inPortIndex":0}]})",
         "connection 0 has no whole node ids and port indexes"},
        {QByteArray("{") + nodes + R"(,"connections":[{"outNodeId":4,"outPortIndex":0,"intNodeId":5,"inPortIndex":0}]})",
         "connection 0 joins a node that does not exist"},
        {QByteArray("{") + nodes + R"(,"connections":[{"outNodeId":4,"outPortIndex":1,"intNodeId":9,"inPortIndex":0}]})",
         "connection 0 joins a port that does not exist"},
        {QByteArray("{") + nodes + R"(,"connections":[{"outNodeId":4,"outPortIndex":0,"intNodeId":9,"inPortIndex":0}]})",
         "connection 0 joins ports of different types"},
    };
    // This node has id 0 and must be the sole node left after each refused scene.
    const NodeId kept = source(1);
    for (const Row& row : rows) {
        QString error;
        EXPECT_FALSE(graph.load(parse(row.scene.constData()), &error)) << row.scene.constData();
        EXPECT_EQ(error, row.error) << row.scene.constData();
        EXPECT_EQ(graph.allNodeIds(), std::vector<NodeId>{kept}) << row.scene.constData();
    }
    QString error;
    // The scene is valid in itself, but its id 0 belongs to the node above. Ids are checked
    // against the graph as well as within the scene.
    EXPECT_FALSE(graph.load(parse(R"({"nodes":[{"id":0,"internal-data":{"model-name":"Sum"}}]})"), &error));
    EXPECT_EQ(error, QStringLiteral("node 0 repeats the id 0")) << "an id already in the graph";
    EXPECT_TRUE(graph.load(parse(R"({"nodes":[],"connections":[]})"), &error));
    // Missing arrays count as empty, whereas a value of the wrong type under the same key is an
    // error.
    EXPECT_TRUE(graph.load(QJsonObject(), &error));
}

// deleteNode clears the inputs it disconnects. Deleting all nodes skips that, since the receivers
// go as well and computing with lost values would be wasted work. Listeners still get their
// signals for each connection and node.
TEST_F(GraphModelTest, DeletingEveryNodeTellsNoInputItLostItsValue) {
    const NodeId a = source(2);
    const NodeId display = graph.addNode(QStringLiteral("Display"));
    ASSERT_TRUE(graph.addConnection({a, 0, display, 0}));
    const int arrivals = model<DisplayModel>(display)->arrivals;
    QSignalSpy links(&graph, &DataFlowGraphModel::connectionDeleted);
    QSignalSpy gone(&graph, &DataFlowGraphModel::nodeDeleted);
    QObject::connect(&graph, &DataFlowGraphModel::connectionDeleted, &graph, [&] {
        // The signal may arrive when the display is already gone, and the lookup then gives null.
        // The check has to run inside the handler because the model cannot be asked after
        // deleteAllNodes().
        if (auto* shown = model<DisplayModel>(display)) {
            EXPECT_EQ(shown->arrivals, arrivals);
        }
    });
    graph.deleteAllNodes();
    EXPECT_EQ(links.count(), 1);
    EXPECT_EQ(gone.count(), 2);
    EXPECT_EQ(graph.nodeCount(), 0u);
    EXPECT_TRUE(graph.allConnectionIds(a).empty());
}

// A widget that nobody has taken over belongs to its model. QPointer turns null when the widget is
// destroyed, and the check follows deleteNode directly without an event loop, so the widget has to
// be destroyed at once and not by a deferred delete.
TEST_F(GraphModelTest, AWidgetNoSceneAdoptedGoesWithItsNode) {
    const NodeId display = graph.addNode(QStringLiteral("Display"));
    QPointer<QWidget> label = graph.delegateModel(display)->embeddedWidget();
    ASSERT_TRUE(label);
    graph.deleteNode(display);
    EXPECT_FALSE(label);
}

} // namespace
