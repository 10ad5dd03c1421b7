#pragma once

#include <QHashFunctions>
#include <QMetaType>

#include <cstddef>
#include <functional>
#include <limits>

// The node-graph layer of the EzFlow editor: node models, their data, the graph that joins them,
// and a Qt Graphics View scene and view over it.
namespace brantel::nodegraph {

// A port is addressed by its side and its index, counted from 0 on each side.
enum class PortType : int { In = 0, Out = 1, None = 2 };

using PortIndex = unsigned int;
using NodeId = unsigned int;

inline constexpr NodeId InvalidNodeId = std::numeric_limits<NodeId>::max();
// The largest node id a scene may hold (the 32-bit signed range the scene files use), so that
// the ids given to new nodes after it never reach InvalidNodeId.
inline constexpr NodeId largestLoadedNodeId = static_cast<NodeId>(std::numeric_limits<qint32>::max());
inline constexpr PortIndex InvalidPortIndex = std::numeric_limits<PortIndex>::max();

// How many connections one port takes.
enum class ConnectionPolicy : int { One, Many };

// One link from an output port to an input port.
struct ConnectionId {
    NodeId outNodeId = InvalidNodeId;
    PortIndex outPortIndex = InvalidPortIndex;
    NodeId inNodeId = InvalidNodeId;
    PortIndex inPortIndex = InvalidPortIndex;

    friend bool operator==(const ConnectionId&, const ConnectionId&) = default;
};

inline PortType oppositePort(PortType port) {
    return port == PortType::In ? PortType::Out : port == PortType::Out ? PortType::In : PortType::None;
}

inline size_t qHash(const ConnectionId& id, size_t seed = 0) {
    return qHashMulti(seed, id.outNodeId, id.outPortIndex, id.inNodeId, id.inPortIndex);
}

} // namespace brantel::nodegraph

template <> struct std::hash<brantel::nodegraph::ConnectionId> {
    size_t operator()(const brantel::nodegraph::ConnectionId& id) const noexcept {
        return brantel::nodegraph::qHash(id);
    }
};

Q_DECLARE_METATYPE(brantel::nodegraph::ConnectionId)
Q_DECLARE_METATYPE(brantel::nodegraph::PortType)
