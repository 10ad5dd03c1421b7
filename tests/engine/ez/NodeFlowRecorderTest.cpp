// The node graph the LLVM emitter records, read back as the JSON scene it joins into.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CodeGenLLVM.h"
#include "EzScanner.h"
#include "LlvmTestSupport.h"

using namespace Vantorel;
namespace llvm = Vantorel::CodeGenLLVM;
using ezllvm::LlvmEmitterTest;
using ezllvm::typeRecord;

namespace {

// One node as the scene JSON shows it. The whole internal-data object is kept, so a test can read
// keys that only some models have, such as "number" or "text".
struct Node {
    int id;
    QString model;
    int x;
    int y;
    QJsonObject data;
};

struct Link {
    int outNode;
    int outPort;
    int inNode;
    int inPort;
    bool operator==(const Link& other) const
    {
        return outNode == other.outNode && outPort == other.outPort && inNode == other.inNode
            && inPort == other.inPort;
    }
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints links as (0:0
// -> 2:0) instead of raw bytes.
void PrintTo(const Link& link, std::ostream* out)
{
    *out << "(" << link.outNode << ":" << link.outPort << " -> " << link.inNode << ":" << link.inPort << ")";
}

struct Scene {
    bool parsed = false;
    std::vector<Node> nodes;
    std::vector<Link> links;
};

Scene readScene()
{
    Scene scene;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(llvm::flowScene()), &error);
    // On a parse error the document is empty, both loops run zero times and the scene has no
    // nodes. Tests therefore assert parsed before they index into nodes.
    scene.parsed = error.error == QJsonParseError::NoError && document.isObject();
    for (const QJsonValue& value : document.object().value("nodes").toArray()) {
        QJsonObject node = value.toObject();
        QJsonObject data = node.value("internal-data").toObject();
        QJsonObject position = node.value("position").toObject();
        // A missing key reads as 0 or an empty string without any error, so an unexpected 0 in a
        // failed check may mean a key that was not found.
        scene.nodes.push_back({node.value("id").toInt(), data.value("model-name").toString(),
            position.value("x").toInt(), position.value("y").toInt(), data});
    }
    for (const QJsonValue& value : document.object().value("connections").toArray()) {
        QJsonObject link = value.toObject();
        // The key has to be spelled as the recorder writes it, "intNodeId"; any other spelling
        // would silently read as node 0.
        scene.links.push_back({link.value("outNodeId").toInt(), link.value("outPortIndex").toInt(),
            link.value("intNodeId").toInt(), link.value("inPortIndex").toInt()});
    }
    return scene;
}

} // namespace

TEST_F(LlvmEmitterTest, WritingFiveRecordsStartSourceDisplayAndEnd)
{
    TypeRecord integer = typeRecord(integerType);
    llvm::beginModule("FIVE");
    llvm::beginMain("main");
    llvm::stackInteger(5);
    llvm::output(&integer);
    llvm::endMain();
    llvm::endModule();

    const std::string& nodes = llvm::flowRecorder().nodesText();
    // The raw text is compared up to where node 1 begins, which pins the whitespace and the comma
    // after each node. The recorder's texts are fragments; flowScene gives the complete document.
    EXPECT_EQ(nodes.substr(0, nodes.find("{\n\"id\": 1")),
        "{\n\"id\": 0,\n\"internal-data\" : {\n\"model-name\": \"Start\"\n},\n"
        "\"position\" : { \"x\":0, \"y\":125}\n},\n");
    EXPECT_NE(nodes.find("\"model-name\": \"NumberSource\",\n\"number\": \"5\"},\n"), std::string::npos);
    // The first link recorded is the flow from Start, node 0, to the display, node 2. The number
    // source in between is node 1 and is linked afterwards.
    const std::string firstLink =
        "\t{\n\t\"inPortIndex\": 0,\n\t\"intNodeId\": 2,\n\t\"outPortIndex\": 0,\n\t\"outNodeId\": 0\n\t},\n";
    EXPECT_EQ(llvm::flowRecorder().connectionsText().substr(0, firstLink.size()), firstLink);

    Scene scene = readScene();
    ASSERT_TRUE(scene.parsed) << llvm::flowScene();
    ASSERT_EQ(scene.nodes.size(), 4u);
    const char* models[] = {"Start", "NumberSource", "DecimalDisplay", "End"};
    const int xs[] = {0, 150, 425, 675};
    // The source sits at 250, one row below the flow nodes, which share y 125.
    const int ys[] = {125, 250, 125, 125};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(scene.nodes[i].id, i);
        EXPECT_EQ(scene.nodes[i].model, models[i]);
        EXPECT_EQ(scene.nodes[i].x, xs[i]);
        EXPECT_EQ(scene.nodes[i].y, ys[i]);
    }
    EXPECT_EQ(scene.nodes[1].data.value("number").toString(), "5");
    // Port 0 of the display takes the flow from Start and port 1 the number; its own output then
    // carries the flow on to End.
    EXPECT_EQ(scene.links, (std::vector<Link>{{0, 0, 2, 0}, {1, 0, 2, 1}, {2, 0, 3, 0}}));
}

TEST_F(LlvmEmitterTest, ReadsStandInRowsAndLabelsCollectTheirJumps)
{
    IdRecord* a = symbols.variable("A", integerType, true);
    IdRecord* b = symbols.variable("B", integerType, true);
    llvm::beginModule("ROWS");
    llvm::stackIdent(a, nullptr);
    llvm::stackIdent(b, nullptr);
    llvm::integerArithmetic(plusOp);
    // This value is never consumed, so node 4 appears in no link. It is here for its row: A is at
    // 250 and B at 375, the sum replaces both and returns to 250, and the next read lands at 375
    // again.
    llvm::stackIdent(a, nullptr);

    // A jump to a label placed later waits for it; one to a placed label connects at once.
    LabelRecord later, placed;
    takeLabelNumber(later);
    takeLabelNumber(placed);
    // The label has no node yet, so Start's flow is held back until label(later) places it as node
    // 6.
    llvm::branch(later);
    llvm::label(placed);
    llvm::label(later);
    // Node 6 is the newest flow, so it is the one that jumps back to node 5. That leaves node 5
    // for End.
    llvm::branch(placed);
    llvm::endModule();

    Scene scene = readScene();
    ASSERT_TRUE(scene.parsed) << llvm::flowScene();
    // Ids follow the order of the calls: Start 0, A 1, B 2, the addition 3, A again 4, the two
    // labels 5 and 6, End 7.
    ASSERT_EQ(scene.nodes.size(), 8u);
    EXPECT_EQ(scene.nodes[1].model, "GET");
    EXPECT_EQ(scene.nodes[1].y, 250);
    EXPECT_EQ(scene.nodes[2].y, 375);
    EXPECT_EQ(scene.nodes[3].model, "Addition");
    EXPECT_EQ(scene.nodes[3].y, 250);
    EXPECT_EQ(scene.nodes[4].y, 375);
    EXPECT_EQ(scene.nodes[5].model, "Merge");
    EXPECT_EQ(scene.nodes[5].y, -50);
    // flowNode keeps the id of the node made when the label was placed, not when its number was
    // taken: later was numbered first but placed second.
    EXPECT_EQ(placed.flowNode, 5);
    EXPECT_EQ(later.flowNode, 6);
    const std::vector<Link> expected = {
        {1, 0, 3, 0}, // A into the addition
        {2, 0, 3, 1}, // B into the addition
        {0, 0, 6, 0}, // Start jumps to the later label, connected when it is placed
        {6, 0, 5, 0}, // the later label's flow jumps back to the placed one
        {5, 0, 7, 0}, // what is left on the flow stack ends in End
    };
    // The comparison includes the order. The link from Start comes before the jump back because it
    // is made as soon as its label is placed.
    EXPECT_EQ(scene.links, expected);
    EXPECT_EQ(scene.nodes[7].model, "End");
}

TEST_F(LlvmEmitterTest, AnEmptyProgramRecordsOnlyStartAndEnd)
{
    llvm::beginModule("EMPTY");
    llvm::beginMain("main");
    llvm::endMain();
    // End is recorded once, whether the module closes after endMain, as here, or without any main
    // routine, as in the test above.
    llvm::endModule();
    Scene scene = readScene();
    ASSERT_TRUE(scene.parsed);
    ASSERT_EQ(scene.nodes.size(), 2u);
    EXPECT_EQ(scene.nodes[0].model, "Start");
    EXPECT_EQ(scene.nodes[1].model, "End");
    EXPECT_EQ(scene.links, (std::vector<Link>{{0, 0, 1, 0}}));

    // The next compilation starts its graph afresh.
    llvm::reset();
    EXPECT_EQ(llvm::flowRecorder().nodesText(), "");
    // With the counter back at 0, the next module's Start gets id 0 again, which the fixed ids in
    // these tests rely on.
    EXPECT_EQ(llvm::flowRecorder().nextNodeId(), 0);
}

TEST_F(LlvmEmitterTest, RecordedTextsAreEscapedIntoValidJson)
{
    TypeRecord text = typeRecord(stringType);
    IdRecord* odd = symbols.variable("odd\"name", integerType, true);
    llvm::beginModule("TEXTS");
    // The literal holds a backslash, quotes and a real tab, none of which may stand unescaped in a
    // JSON string. Comparing after parsing shows that the text survives the round trip.
    llvm::stackString("C:\\dir \"quoted\"\ttab");
    llvm::output(&text);
    llvm::stackInteger(1);
    llvm::unstack(odd, nullptr);
    llvm::endModule();
    Scene scene = readScene();
    ASSERT_TRUE(scene.parsed) << llvm::flowScene();
    // The text needs no source node because the display carries it. The five are Start, the
    // display, the source of the 1, SET and End.
    ASSERT_EQ(scene.nodes.size(), 5u);
    EXPECT_EQ(scene.nodes[1].model, "TextDisplay");
    EXPECT_EQ(scene.nodes[1].data.value("text").toString(), "C:\\dir \"quoted\"\ttab");
    EXPECT_EQ(scene.nodes[3].model, "SET");
    EXPECT_EQ(scene.nodes[3].data.value("variable").toString(), "odd\"name");
}
