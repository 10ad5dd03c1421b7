#pragma once

#include <QString>

#include "NodeData.h"

// The values that travel between EzFlow nodes. The type ids decide which ports join and are
// stored in no file, but the node-flow writer and every model rely on their exact spelling.
namespace brantel::automation::nodes {

using nodegraph::NodeData;
using nodegraph::NodeDataType;

class BooleanData : public NodeData {
public:
    BooleanData() = default;
    explicit BooleanData(bool value) : value(value) {}
    NodeDataType type() const override { return {QStringLiteral("Boolean"), QStringLiteral("Boolean")}; }
    const bool value = false;
};

class DecimalData : public NodeData {
public:
    DecimalData() = default;
    explicit DecimalData(double value) : value(value) {}
    NodeDataType type() const override { return {QStringLiteral("decimal"), QStringLiteral("Decimal")}; }
    const double value = 0.0;
};

class FloatData : public NodeData {
public:
    FloatData() = default;
    explicit FloatData(float value) : value(value) {}
    NodeDataType type() const override { return {QStringLiteral("float"), QStringLiteral("Float")}; }
    const float value = 0.0f;
};

class IntegerData : public NodeData {
public:
    IntegerData() = default;
    explicit IntegerData(int value) : value(value) {}
    NodeDataType type() const override { return {QStringLiteral("Integer"), QStringLiteral("Integer")}; }
    // Always empty; kept because the type carries it.
    const QString text;
    const int value = 0;
};

class TextData : public NodeData {
public:
    TextData() = default;
    explicit TextData(QString text) : text(std::move(text)) {}
    NodeDataType type() const override { return {QStringLiteral("text"), QStringLiteral("Text")}; }
    const QString text;
};

// Only gives flow ports their type: no model sends one.
class FlowData : public NodeData {
public:
    NodeDataType type() const override { return {QStringLiteral("Flow"), QStringLiteral("Flow")}; }
    const QString text;
};

// The port type of a data class, without making a value of it at every call site.
template <class Data> NodeDataType dataTypeOf() {
    return Data().type();
}

} // namespace brantel::automation::nodes
