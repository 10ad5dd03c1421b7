#include "NodeFlowRecorder.h"

#include <cstdio>
#include <string_view>

#include "EzLabel.h"

namespace Vantorel {

namespace {

// Layout: y of each model's row and the x step after it.
constexpr int mainRowY = 125;
constexpr int valueRowY = 250;
constexpr int mergeRowY = -50;
constexpr int startStep = 150;
constexpr int branchStep = 175;
constexpr int setStep = 275;
constexpr int displayStep = 250;
constexpr int mergeStep = 175;
constexpr int operatorStep = 175;
constexpr int sourceStep = 275;
constexpr int getStep = 250;
constexpr int getRowHeight = 125;

void appendInt(std::string& text, const char* format, int value)
{
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, format, value);
    text.append(buffer, static_cast<size_t>(length));
}

// Names and constants may hold quotes and backslashes; the scene must stay valid JSON.
void appendJsonString(std::string& text, std::string_view value)
{
    text += '"';
    for (char byte : value) {
        unsigned char c = static_cast<unsigned char>(byte);
        switch (c) {
        case '"': text += "\\\""; break;
        case '\\': text += "\\\\"; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '\t': text += "\\t"; break;
        default:
            if (c < 0x20)
                appendInt(text, "\\u%04x", c);
            else
                text += static_cast<char>(c);
        }
    }
    text += '"';
}

// The text without the comma (and line feed) that follows its last object.
std::string withoutTrailingComma(const std::string& text)
{
    size_t end = text.rfind(',');
    return end == std::string::npos ? text : text.substr(0, end);
}

} // namespace

void NodeFlowRecorder::reset()
{
    m_x = 0;
    m_readRow = 0;
    m_nodes.clear();
    m_texts.clear();
    m_connections.clear();
    m_flowStack.clear();
    m_pendingJumps.clear();
}

int32_t NodeFlowRecorder::addNode(const char* model, int y, int step, const char* key, const char* text)
{
    const int32_t id = nextNodeId();
    const size_t start = m_texts.size();
    if (key && text)
        m_texts += text;
    m_nodes.push_back({model, key, static_cast<uint32_t>(start), static_cast<uint32_t>(m_texts.size() - start), m_x, y});
    m_x += step;
    return id;
}

void NodeFlowRecorder::connect(FlowOutput from, int32_t inNode, int32_t inPort)
{
    m_connections.push_back({inPort, inNode, from.port, from.node});
}

void NodeFlowRecorder::takeControl(int32_t node)
{
    if (m_flowStack.empty())
        return;
    FlowOutput from = m_flowStack.back();
    m_flowStack.pop_back();
    connect(from, node, 0);
}

int32_t NodeFlowRecorder::startNode()
{
    int32_t id = addNode("Start", mainRowY, startStep);
    takeControl(id);
    m_flowStack.push_back({id, 0});
    return id;
}

int32_t NodeFlowRecorder::endNode()
{
    int32_t id = addNode("End", mainRowY, startStep);
    takeControl(id);
    m_flowStack.push_back({id, 0});
    return id;
}

int32_t NodeFlowRecorder::flowSourceNode(const char* model, const char* key, const char* text)
{
    return addNode(model, valueRowY, sourceStep, key, text);
}

int32_t NodeFlowRecorder::flowGetNode(const char* variable)
{
    int y = m_readRow <= 0 ? valueRowY : getRowHeight * m_readRow + valueRowY;
    int32_t id = addNode("GET", y, getStep, "variable", variable);
    ++m_readRow;
    return id;
}

int32_t NodeFlowRecorder::flowOperatorNode(const char* model, FlowOutput left, FlowOutput right)
{
    int32_t id = addNode(model, valueRowY, operatorStep);
    connect(left, id, 0);
    connect(right, id, 1);
    m_readRow = 1;
    return id;
}

int32_t NodeFlowRecorder::branchNode(FlowOutput result)
{
    int32_t id = addNode("Branch", mainRowY, branchStep);
    takeControl(id);
    m_flowStack.push_back({id, 1});
    m_flowStack.push_back({id, 0});
    if (result.node >= 0)
        connect(result, id, 1);
    return id;
}

int32_t NodeFlowRecorder::flowSetNode(const char* variable, FlowOutput value)
{
    int32_t id = addNode("SET", mainRowY, setStep, "variable", variable);
    if (value.node >= 0)
        connect(value, id, 1);
    takeControl(id);
    m_flowStack.push_back({id, 0});
    return id;
}

int32_t NodeFlowRecorder::flowDecimalDisplay(FlowOutput value)
{
    int32_t id = addNode("DecimalDisplay", mainRowY, displayStep);
    takeControl(id);
    m_flowStack.push_back({id, 0});
    if (value.node >= 0)
        connect(value, id, 1);
    return id;
}

int32_t NodeFlowRecorder::textDisplayNode(const char* text)
{
    int32_t id = addNode("TextDisplay", mainRowY, displayStep, "text", text);
    takeControl(id);
    m_flowStack.push_back({id, 0});
    return id;
}

int32_t NodeFlowRecorder::mergeNode(LabelRecord& label)
{
    int32_t id = addNode("Merge", mergeRowY, mergeStep);
    // Control that falls into the label stays where it was: only jumps enter the merge.
    m_flowStack.push_back({id, 0});
    label.flowNode = id;
    label.flowPort = 0;
    auto pending = m_pendingJumps.find(label.number);
    if (pending != m_pendingJumps.end()) {
        for (const FlowOutput& from : pending->second)
            connect(from, id, 0);
        m_pendingJumps.erase(pending);
    }
    return id;
}

void NodeFlowRecorder::flowConnectToLabel(const LabelRecord& label)
{
    if (m_flowStack.empty())
        return;
    FlowOutput from = m_flowStack.back();
    m_flowStack.pop_back();
    if (label.flowNode > 0)
        connect(from, label.flowNode, label.flowPort);
    else
        m_pendingJumps[label.number].push_back(from);
}

void NodeFlowRecorder::dropFlowJumps(const LabelRecord& label)
{
    m_pendingJumps.erase(label.number);
}

std::string NodeFlowRecorder::nodesText() const
{
    std::string text;
    for (size_t id = 0; id < m_nodes.size(); ++id) {
        const Node& node = m_nodes[id];
        appendInt(text, "{\n\"id\": %d,\n", static_cast<int>(id));
        text += "\"internal-data\" : {\n\"model-name\": ";
        appendJsonString(text, node.model);
        if (node.key) {
            text += ",\n";
            appendJsonString(text, node.key);
            text += ": ";
            appendJsonString(text, std::string_view(m_texts).substr(node.textStart, node.textLength));
        } else {
            text += "\n";
        }
        text += "},\n";
        appendInt(text, "\"position\" : { \"x\":%d, ", node.x);
        appendInt(text, "\"y\":%d}\n},\n", node.y);
    }
    return text;
}

std::string NodeFlowRecorder::connectionsText() const
{
    std::string text;
    for (const Connection& link : m_connections) {
        text += "\t{\n";
        appendInt(text, "\t\"inPortIndex\": %d,\n", link.inPort);
        appendInt(text, "\t\"intNodeId\": %d,\n", link.inNode);
        appendInt(text, "\t\"outPortIndex\": %d,\n", link.outPort);
        appendInt(text, "\t\"outNodeId\": %d\n", link.outNode);
        text += "\t},\n";
    }
    return text;
}

std::string NodeFlowRecorder::sceneText() const
{
    std::string scene = "{\n\"nodes\": [\n";
    scene += withoutTrailingComma(nodesText());
    scene += "\n],\n\"connections\": [\n";
    scene += withoutTrailingComma(connectionsText());
    scene += "\n]\n}\n";
    return scene;
}

} // namespace Vantorel
