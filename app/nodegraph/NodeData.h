#pragma once

#include <QString>

#include <memory>

namespace brantel::nodegraph {

// The type a port declares. Ports join only when their ids are equal, letter case included; the
// name is what a port shows.
struct NodeDataType {
    QString id;
    QString name;
};

// A value that travels along a connection. Objects are shared and never change once handed out;
// an empty shared pointer means "no value".
class NodeData {
public:
    virtual ~NodeData() = default;
    virtual NodeDataType type() const = 0;
    bool sameType(const NodeData& other) const { return type().id == other.type().id; }
};

} // namespace brantel::nodegraph
