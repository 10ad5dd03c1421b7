#include "EzFlowFile.h"

#include "CodeGenLLVM.h"
#include "EzSymbolTable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace brantel::automation;

namespace {

struct Expected {
    EzFlowMessage::Severity severity;
    QString field;
    QString text;
};

void expectMessages(const EzFlowMessages& messages, const std::vector<Expected>& expected)
{
    ASSERT_EQ(messages.size(), static_cast<qsizetype>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const EzFlowMessage& message = messages[static_cast<qsizetype>(i)];
        EXPECT_EQ(message.severity, expected[i].severity) << i;
        EXPECT_EQ(message.field.toStdString(), expected[i].field.toStdString()) << i;
        EXPECT_EQ(message.text.toStdString(), expected[i].text.toStdString()) << i;
    }
}

// Parses and reads a scene text the way both readers start.
bool readText(const QByteArray& text, EzFlowScene& scene, EzFlowMessages& messages)
{
    QJsonObject root;
    if (!parseEzFlowDocument(text, QStringLiteral("scene.flow"), root, messages))
        return false;
    return readEzFlowScene(root, scene, messages);
}

const EzFlowMessage::Severity warning = EzFlowMessage::Warning;
const EzFlowMessage::Severity error = EzFlowMessage::Error;

} // namespace

TEST(EzFlowFile, VariantsAreRefusedSkippedOrReadAsTheFormatSays)
{
    const QString rootError = QStringLiteral("EzFlow document root must be a JSON object.");
    const QString noId = QStringLiteral("Skipped a node with no numeric `id`.");
    struct Case {
        const char* name;
        QByteArray text;
        bool read;
        std::vector<Expected> messages;
        int nodes;
        int connections;
    };
    const std::vector<Case> cases = {
        {"array root", "[]", false, {{error, "json", rootError}}, 0, 0},
        {"string root", "\"scene\"", false, {{error, "json", rootError}}, 0, 0},
        {"number root", "42", false, {{error, "json", rootError}}, 0, 0},
        {"no connections", R"({"nodes": []})", false,
            {{error, "connections", "EzFlow root requires a `connections` array."}}, 0, 0},
        {"connections not an array", R"({"nodes": [], "connections": {}})", false,
            {{error, "connections", "EzFlow root requires a `connections` array."}}, 0, 0},
        {"neither array", R"({"nodes": 1, "connections": "x"})", false,
            {{error, "nodes", "EzFlow root requires a `nodes` array."},
                {error, "connections", "EzFlow root requires a `connections` array."}},
            0, 0},
        {"empty scene with an extra key", R"({"nodes": [], "connections": [], "extra": 1})", true,
            {}, 0, 0},
        {"ids that are not whole non-negative numbers",
            R"({"nodes": [{"id": 3.5}, {"id": "3"}, {"id": -1}, {"id": true}, {},
                          {"id": 2147483648}, {"id": 2147483647}, 7],
                "connections": []})",
            true,
            {{warning, "nodes[0]", noId}, {warning, "nodes[1]", noId}, {warning, "nodes[2]", noId},
                {warning, "nodes[3]", noId}, {warning, "nodes[4]", noId},
                {warning, "nodes[5]", noId},
                {warning, "nodes[7]", "Skipped a non-object node."}},
            1, 0},
        {"in node spelled without the t",
            R"({"nodes": [{"id": 0}, {"id": 1}],
                "connections": [{"outNodeId": 0, "outPortIndex": 0, "inNodeId": 1, "inPortIndex": 0},
                                {"outNodeId": 0, "outPortIndex": 0, "intNodeId": 1, "inPortIndex": 0},
                                3]})",
            true, {{warning, "connections[2]", "Skipped a non-object connection."}}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EzFlowScene scene;
        EzFlowMessages messages;
        EXPECT_EQ(readText(c.text, scene, messages), c.read);
        expectMessages(messages, c.messages);
        EXPECT_EQ(scene.nodes.size(), c.nodes);
        EXPECT_EQ(scene.connections.size(), c.connections);
        EXPECT_EQ(hasEzFlowError(messages), !c.read);
    }
}

TEST(EzFlowFile, NodesKeepTheirDataAndTheLaterOfTwoIdsWins)
{
    const QByteArray text = R"({
        "nodes": [
            {"id": 4, "internal-data": {"model-name": " automationaction ", "title": "first"},
             "position": {"x": 10, "y": -2.5}},
            {"id": 2, "internal-data": "not an object"},
            {"id": 4, "internal-data": {"model-name": "AutomationAction", "title": "second"}}
        ],
        "connections": [{"outNodeId": 4, "outPortIndex": 1, "intNodeId": 2, "inPortIndex": 0}]
    })";
    EzFlowScene scene;
    EzFlowMessages messages;
    ASSERT_TRUE(readText(text, scene, messages));
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_EQ(scene.nodes.size(), 3);
    EXPECT_EQ(scene.nodes[0].modelName, "automationaction");
    EXPECT_TRUE(scene.nodes[0].isModel("AutomationAction"));
    EXPECT_TRUE(scene.nodes[0].hasPosition);
    EXPECT_EQ(scene.nodes[0].x, 10);
    EXPECT_EQ(scene.nodes[0].y, -2.5);
    EXPECT_EQ(scene.nodes[1].modelName, "");
    EXPECT_TRUE(scene.nodes[1].internalData.isEmpty());
    EXPECT_FALSE(scene.nodes[1].hasPosition);
    QMap<int, EzFlowNode> byId = scene.nodesById();
    ASSERT_EQ(byId.size(), 2);
    EXPECT_EQ(byId.firstKey(), 2);
    EXPECT_EQ(byId.value(4).internalData.value("title").toString(), "second");
    EXPECT_EQ(byId.value(4).arrayIndex, 2);
    ASSERT_EQ(scene.connections.size(), 1);
    EXPECT_EQ(scene.connections[0].outNodeId, 4);
    EXPECT_EQ(scene.connections[0].outPortIndex, 1);
    EXPECT_EQ(scene.connections[0].inNodeId, 2);
}

TEST(EzFlowFile, WrittenFilesAreIndentedSortedAndKeepWholePositionsWhole)
{
    EzFlowScene scene;
    EzFlowNode start;
    start.id = 0;
    start.modelName = "Start";
    start.x = 150;
    start.y = 125;
    EzFlowNode text;
    text.id = 1;
    text.modelName = "TextDisplay";
    text.internalData.insert("text", "hi");
    text.internalData.insert("model-name", "stale");
    text.x = 12.5;
    text.y = -50;
    scene.nodes = {start, text};
    scene.connections = {{0, 0, 1, 0}};
    const QByteArray expected = R"({
    "connections": [
        {
            "inPortIndex": 0,
            "intNodeId": 1,
            "outNodeId": 0,
            "outPortIndex": 0
        }
    ],
    "nodes": [
        {
            "id": 0,
            "internal-data": {
                "model-name": "Start"
            },
            "position": {
                "x": 150,
                "y": 125
            }
        },
        {
            "id": 1,
            "internal-data": {
                "model-name": "TextDisplay",
                "text": "hi"
            },
            "position": {
                "x": 12.5,
                "y": -50
            }
        }
    ]
}
)";
    EXPECT_EQ(ezFlowDocumentBytes(ezFlowSceneJson(scene)).toStdString(), expected.toStdString());

    QTemporaryDir dir;
    const QString path = dir.filePath("scene.flow");
    QString saveError;
    ASSERT_TRUE(saveEzFlowDocument(path, ezFlowSceneJson(scene), &saveError)) << saveError.toStdString();
    QJsonObject root;
    EzFlowMessages messages;
    ASSERT_TRUE(readEzFlowDocument(path, root, messages));
    EzFlowScene back;
    ASSERT_TRUE(readEzFlowScene(root, back, messages));
    ASSERT_EQ(back.nodes.size(), 2);
    EXPECT_EQ(back.nodes[1].x, 12.5);
    EXPECT_EQ(back.nodes[1].internalData.value("model-name").toString(), "TextDisplay");
    EXPECT_EQ(QStringList(root.keys()), QStringList({"connections", "nodes"}));

    EXPECT_FALSE(saveEzFlowDocument(dir.filePath("missing/folder/scene.flow"), root, &saveError));
    EXPECT_FALSE(saveError.isEmpty());
    messages.clear();
    EXPECT_FALSE(readEzFlowDocument(dir.filePath("absent.flow"), root, messages));
    expectMessages(messages, {{error, "file", "EzFlow file was not found."}});

    EXPECT_TRUE(isEzFlowPath("  a/b.automation.FLOW "));
    EXPECT_FALSE(isEzFlowPath("a/b.flow.json"));
}

TEST(EzFlowFile, TruncatedAndFlippedFilesAreRefusedWithAMessageOrRead)
{
    EzFlowScene scene;
    for (int i = 0; i < 3; ++i) {
        EzFlowNode node;
        node.id = i;
        node.modelName = "NumberSource";
        node.internalData.insert("number", QString::number(i * 7));
        node.x = 175 * i;
        node.y = 250;
        scene.nodes.append(node);
    }
    scene.connections = {{0, 0, 2, 1}, {1, 0, 2, 0}};
    const QByteArray whole = ezFlowDocumentBytes(ezFlowSceneJson(scene));
    auto check = [](const QByteArray& bytes) {
        EzFlowScene read;
        EzFlowMessages messages;
        bool ok = readText(bytes, read, messages);
        if (!ok) {
            EXPECT_TRUE(hasEzFlowError(messages)) << bytes.toStdString();
            if (!messages.isEmpty() && messages[0].field == "json" && messages[0].text.startsWith("JSON parse error"))
                EXPECT_TRUE(messages[0].text.contains(" at offset ")) << messages[0].text.toStdString();
        }
        EXPECT_LE(read.nodes.size(), 3);
        for (const EzFlowNode& node : read.nodes)
            EXPECT_GE(node.id, 0);
        for (const EzFlowConnection& connection : read.connections)
            EXPECT_TRUE(connection.inNodeId >= 0 && connection.outNodeId >= 0);
        return ok;
    };
    int refused = 0;
    for (qsizetype length = 0; length < whole.size(); ++length)
        refused += check(whole.left(length)) ? 0 : 1;
    EXPECT_GT(refused, whole.size() / 2);
    int read = 0;
    for (qsizetype at = 0; at < whole.size(); ++at) {
        for (char mask : {char(0x01), char(0x20), char(0x80)}) {
            QByteArray flipped = whole;
            flipped[at] = static_cast<char>(flipped[at] ^ mask);
            read += check(flipped) ? 1 : 0;
        }
    }
    EXPECT_GT(read, 0);
    EXPECT_TRUE(check(whole));
}

TEST(EzFlowFile, TheCompilersRecordedGraphReadsAsAScene)
{
    // The program that writes the integer constant 5, as the emitter records it.
    Vantorel::initSymbolTable();
    Vantorel::CodeGenLLVM::reset();
    Vantorel::CodeGenLLVM::beginModule("FIVE");
    Vantorel::CodeGenLLVM::beginMain("main");
    Vantorel::CodeGenLLVM::stackInteger(5);
    Vantorel::TypeRecord integer;
    integer.type = Vantorel::integerType;
    Vantorel::CodeGenLLVM::output(&integer);
    Vantorel::CodeGenLLVM::endMain();
    Vantorel::CodeGenLLVM::endModule();
    const QByteArray text = QByteArray::fromStdString(Vantorel::CodeGenLLVM::flowScene());
    Vantorel::CodeGenLLVM::reset();
    Vantorel::releaseSymbolTable();

    EzFlowScene scene;
    EzFlowMessages messages;
    ASSERT_TRUE(readText(text, scene, messages)) << text.toStdString();
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_EQ(scene.nodes.size(), 4);
    const QStringList models = {"Start", "NumberSource", "DecimalDisplay", "End"};
    const QList<double> xs = {0, 150, 425, 675};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(scene.nodes[i].id, i);
        EXPECT_EQ(scene.nodes[i].modelName, models[i]);
        EXPECT_EQ(scene.nodes[i].x, xs[i]);
    }
    EXPECT_EQ(scene.nodes[1].internalData.value("number").toString(), "5");
    ASSERT_EQ(scene.connections.size(), 3);
    const int links[3][4] = {{0, 0, 2, 0}, {1, 0, 2, 1}, {2, 0, 3, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scene.connections[i].outNodeId, links[i][0]);
        EXPECT_EQ(scene.connections[i].outPortIndex, links[i][1]);
        EXPECT_EQ(scene.connections[i].inNodeId, links[i][2]);
        EXPECT_EQ(scene.connections[i].inPortIndex, links[i][3]);
    }
}
