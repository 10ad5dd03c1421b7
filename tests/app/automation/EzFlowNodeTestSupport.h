#pragma once

#include "DataFlowGraphModel.h"
#include "EzFlowNodeRegistry.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QString>

namespace brantel::automation::testing {

using nodegraph::ConnectionId;
using nodegraph::DataFlowGraphModel;
using nodegraph::NodeDelegateModel;
using nodegraph::NodeId;
using nodegraph::PortIndex;
using nodegraph::PortType;

// A graph of the editor's node models without a scene.
class EzFlowGraphTest : public ::testing::Test {
protected:
    template <typename T> T* model(NodeId id) const { return dynamic_cast<T*>(graph.delegateModel(id)); }

    // A node whose form exists, as it does once a scene shows the node.
    NodeId shown(const QString& key) {
        const NodeId id = graph.addNode(key);
        EXPECT_NE(id, nodegraph::InvalidNodeId) << key.toStdString();
        if (id != nodegraph::InvalidNodeId)
            graph.delegateModel(id)->embeddedWidget();
        return id;
    }

    bool join(NodeId out, PortIndex outPort, NodeId in, PortIndex inPort) {
        return graph.addConnection(ConnectionId{out, outPort, in, inPort});
    }

    // What a display node's label shows.
    QString shownText(NodeId id) const {
        auto* label = qobject_cast<QLabel*>(graph.delegateModel(id)->embeddedWidget());
        return label ? label->text() : QStringLiteral("<no label>");
    }

    test::OffscreenApp app;
    DataFlowGraphModel graph{registerEzFlowNodeModels()};
};

} // namespace brantel::automation::testing
