#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace Vantorel {

struct LabelRecord;

// An output port of a recorded node; node -1 when there is none.
struct FlowOutput {
    int32_t node = -1;
    int32_t port = 0;
};

// Records the program the LLVM emitter writes as an EzFlow node graph: constants, reads,
// writes, operators, comparisons, outputs and labels become nodes, the passing of values and
// control becomes connections. The graph is kept as records and written as JSON text only
// when asked for: each object followed by a comma, ready to be joined into a scene's "nodes"
// and "connections" arrays. Nothing in a compilation reads the texts, and writing them for
// every node cost more than compiling. Nothing here touches a file. The emitter owns the one
// instance (CodeGenLLVM::flowRecorder).
class NodeFlowRecorder {
public:
    // Node ids and x from 0, empty texts, flow stack and pending jumps.
    void reset();

    // "Start" / "End": fed by the popped flow output when there is one; push (node, 0).
    int32_t startNode();
    int32_t endNode();
    // Model and key names are static texts (keys of the node registry). A "NumberSource" (or
    // other source model) with one key: returns the node id, whose port 0 carries the constant.
    int32_t flowSourceNode(const char* model, const char* key, const char* text);
    // A "GET" of the variable, in the current read row.
    int32_t flowGetNode(const char* variable);
    // An operator node fed by both operands (input 0 left, input 1 right); resets the read row.
    int32_t flowOperatorNode(const char* model, FlowOutput left, FlowOutput right);
    // A "Branch" fed by control (input 0) and by the comparison's result (input 1); pushes
    // (Branch, 1) then (Branch, 0).
    int32_t branchNode(FlowOutput result);
    // A "SET" of the variable fed by the value (input 1) and control (input 0).
    int32_t flowSetNode(const char* variable, FlowOutput value);
    int32_t flowDecimalDisplay(FlowOutput value);
    int32_t textDisplayNode(const char* text);
    // The label's "Merge" node; connects the jumps that waited for it.
    int32_t mergeNode(LabelRecord& label);
    // Control on top of the flow stack goes to the label, now or once it is placed.
    void flowConnectToLabel(const LabelRecord& label);
    // Forgets the pending jumps to the label.
    void dropFlowJumps(const LabelRecord& label);

    std::string nodesText() const;
    std::string connectionsText() const;
    // The texts joined into a scene: {"nodes": [...], "connections": [...]}.
    std::string sceneText() const;

    int32_t nextNodeId() const { return static_cast<int32_t>(m_nodes.size()); }
    int32_t x() const { return m_x; }

private:
    struct Node {
        const char* model;
        // Null for a node without a key of its own; its text is a range of m_texts.
        const char* key;
        uint32_t textStart;
        uint32_t textLength;
        int32_t x;
        int32_t y;
    };
    struct Connection {
        int32_t inPort;
        int32_t inNode;
        int32_t outPort;
        int32_t outNode;
    };

    int32_t addNode(const char* model, int y, int step, const char* key = nullptr, const char* text = nullptr);
    void connect(FlowOutput from, int32_t inNode, int32_t inPort);
    // Feeds input 0 of the node from the popped flow output, when there is one.
    void takeControl(int32_t node);

    int32_t m_x = 0;
    int32_t m_readRow = 0;
    // Deques: a large program records hundreds of thousands of nodes, and a vector's growth
    // copied them all again at each doubling and touched twice the memory they need.
    std::deque<Node> m_nodes;
    // The key texts of all nodes, one after the other: one growing text instead of a string
    // per node.
    std::string m_texts;
    std::deque<Connection> m_connections;
    std::vector<FlowOutput> m_flowStack;
    // Control waiting for a label that is not placed yet, by label number, in jump order.
    std::unordered_map<int32_t, std::vector<FlowOutput>> m_pendingJumps;
};

} // namespace Vantorel
