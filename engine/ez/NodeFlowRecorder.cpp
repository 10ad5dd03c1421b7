#include "NodeFlowRecorder.h"

#include <cstdio>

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
void appendJsonString(std::string& text, const char* value)
{
    text += '"';
    for (const char* p = value ? value : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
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
    m_nextId = 0;
    m_x = 0;
    m_readRow = 0;
    m_nodes.clear();
    m_connections.clear();
    m_flowStack.clear();
    m_pendingJumps.clear();
}

int32_t NodeFlowRecorder::beginNode(const char* model)
{
    appendInt(m_nodes, "{\n\"id\": %d,\n", m_nextId);
    m_nodes += "\"internal-data\" : {\n";
    m_nodes += "\"model-name\": ";
    appendJsonString(m_nodes, model);
    return m_nextId;
}

void NodeFlowRecorder::finishNode(int y, int step)
{
    m_nodes += "},\n";
    appendInt(m_nodes, "\"position\" : { \"x\":%d, ", m_x);
    appendInt(m_nodes, "\"y\":%d}\n},\n", y);
    m_x += step;
    ++m_nextId;
}

void NodeFlowRecorder::connect(FlowOutput from, int32_t inNode, int32_t inPort)
{
    m_connections += "\t{\n";
    appendInt(m_connections, "\t\"inPortIndex\": %d,\n", inPort);
    appendInt(m_connections, "\t\"intNodeId\": %d,\n", inNode);
    appendInt(m_connections, "\t\"outPortIndex\": %d,\n", from.port);
    appendInt(m_connections, "\t\"outNodeId\": %d\n", from.node);
    m_connections += "\t},\n";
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
    int32_t id = beginNode("Start");
    m_nodes += "\n";
    takeControl(id);
    m_flowStack.push_back({id, 0});
    finishNode(mainRowY, startStep);
    return id;
}

int32_t NodeFlowRecorder::endNode()
{
    int32_t id = beginNode("End");
    m_nodes += "\n";
    takeControl(id);
    m_flowStack.push_back({id, 0});
    finishNode(mainRowY, startStep);
    return id;
}

int32_t NodeFlowRecorder::flowSourceNode(const char* model, const char* key, const char* text)
{
    int32_t id = beginNode(model);
    m_nodes += ",\n";
    appendJsonString(m_nodes, key);
    m_nodes += ": ";
    appendJsonString(m_nodes, text);
    finishNode(valueRowY, sourceStep);
    return id;
}

int32_t NodeFlowRecorder::flowGetNode(const char* variable)
{
    int y = m_readRow <= 0 ? valueRowY : getRowHeight * m_readRow + valueRowY;
    int32_t id = beginNode("GET");
    m_nodes += ",\n\"variable\": ";
    appendJsonString(m_nodes, variable);
    finishNode(y, getStep);
    ++m_readRow;
    return id;
}

int32_t NodeFlowRecorder::flowOperatorNode(const char* model, FlowOutput left, FlowOutput right)
{
    int32_t id = beginNode(model);
    m_nodes += "\n";
    finishNode(valueRowY, operatorStep);
    connect(left, id, 0);
    connect(right, id, 1);
    m_readRow = 1;
    return id;
}

int32_t NodeFlowRecorder::branchNode(FlowOutput result)
{
    int32_t id = beginNode("Branch");
    m_nodes += "\n";
    finishNode(mainRowY, branchStep);
    takeControl(id);
    m_flowStack.push_back({id, 1});
    m_flowStack.push_back({id, 0});
    if (result.node >= 0)
        connect(result, id, 1);
    return id;
}

int32_t NodeFlowRecorder::flowSetNode(const char* variable, FlowOutput value)
{
    int32_t id = beginNode("SET");
    m_nodes += ",\n\"variable\": ";
    appendJsonString(m_nodes, variable);
    finishNode(mainRowY, setStep);
    if (value.node >= 0)
        connect(value, id, 1);
    takeControl(id);
    m_flowStack.push_back({id, 0});
    return id;
}

int32_t NodeFlowRecorder::flowDecimalDisplay(FlowOutput value)
{
    int32_t id = beginNode("DecimalDisplay");
    m_nodes += "\n";
    finishNode(mainRowY, displayStep);
    takeControl(id);
    m_flowStack.push_back({id, 0});
    if (value.node >= 0)
        connect(value, id, 1);
    return id;
}

int32_t NodeFlowRecorder::textDisplayNode(const char* text)
{
    int32_t id = beginNode("TextDisplay");
    m_nodes += ",\n\"text\": ";
    appendJsonString(m_nodes, text);
    finishNode(mainRowY, displayStep);
    takeControl(id);
    m_flowStack.push_back({id, 0});
    return id;
}

int32_t NodeFlowRecorder::mergeNode(LabelRecord& label)
{
    int32_t id = beginNode("Merge");
    m_nodes += "\n";
    finishNode(mergeRowY, mergeStep);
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

std::string NodeFlowRecorder::sceneText() const
{
    std::string scene = "{\n\"nodes\": [\n";
    scene += withoutTrailingComma(m_nodes);
    scene += "\n],\n\"connections\": [\n";
    scene += withoutTrailingComma(m_connections);
    scene += "\n]\n}\n";
    return scene;
}

} // namespace Vantorel
