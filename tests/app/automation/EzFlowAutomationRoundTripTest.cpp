#include "DataFlowGraphModel.h"
#include "EzFlowDefinition.h"
#include "EzFlowPanel.h"
#include "EzFlowWidget.h"
#include "nodes/AutomationNodeModels.h"

#include "AppTestSupport.h"
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace brantel;
using namespace brantel::automation;

namespace {

AutomationNode irNode(const QString& id, const QString& type, const QString& title, const QJsonObject& config) {
    AutomationNode node;
    node.id = id;
    node.type = type;
    node.title = title;
    node.config = config;
    return node;
}

AutomationConnection irConnection(const QString& from, const QString& to) {
    return AutomationConnection{from, QStringLiteral("flow"), to, QStringLiteral("flow")};
}

// A definition exported by the converter, edited in the editor and imported again keeps its own
// node ids, because the action nodes keep the converter's keys they do not edit.
TEST(EzFlowAutomationRoundTripTest, AnExportedDefinitionEditedInThePanelImportsWithItsNodeIds) {
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("audit.automation.flow"));

    AutomationDefinition exported;
    exported.sourcePath = folder.filePath(QStringLiteral("audit.automation.json"));
    exported.id = QStringLiteral("repo-audit");
    exported.name = QStringLiteral("Repo Audit");
    exported.policies.safety = QStringLiteral("read-only");
    exported.policies.defaultTimeoutSec = 120;
    exported.nodes = {irNode("status", "repo.status", "Status", {{"verbose", true}}),
        irNode("fetch", "sync.fetch", "Fetch", {}), irNode("branches", "branch.list", "Branches", {{"all", 1}})};
    exported.connections = {irConnection("status", "fetch"), irConnection("fetch", "branches")};
    AutomationValidation written;
    ASSERT_TRUE(writeEzFlowFile(exported, path, written));

    EzFlowPanel panel;
    ASSERT_TRUE(panel.openFile(path));
    nodegraph::DataFlowGraphModel& graph = *panel.flowWidget()->graphModel();
    nodegraph::NodeId fetch = nodegraph::InvalidNodeId;
    for (const nodegraph::NodeId id : graph.allNodeIds()) {
        const QJsonObject saved = graph.delegateModel(id)->save();
        if (saved.value(QStringLiteral("automation_node_id")) == QStringLiteral("fetch"))
            fetch = id;
    }
    ASSERT_NE(fetch, nodegraph::InvalidNodeId);
    auto* title = graph.delegateModel(fetch)->embeddedWidget()->findChildren<QLineEdit*>().value(1);
    ASSERT_NE(title, nullptr);
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Fetch upstream"));
    const QPointF moved = graph.nodePosition(fetch) + QPointF(40, 30);
    graph.setNodePosition(fetch, moved);
    ASSERT_TRUE(panel.saveFlow());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray nodes = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("nodes")).toArray();
    bool positionSaved = false;
    for (const QJsonValue node : nodes) {
        const QJsonObject object = node.toObject();
        if (object.value(QStringLiteral("id")).toInt() == int(fetch))
            positionSaved = object.value(QStringLiteral("position")).toObject()
                            == QJsonObject({{"x", moved.x()}, {"y", moved.y()}});
    }
    EXPECT_TRUE(positionSaved);

    AutomationDefinition imported;
    AutomationValidation validation;
    ASSERT_TRUE(loadEzFlowDefinition(path, imported, validation)) << validation.errorTexts().join('\n').toStdString();
    EXPECT_EQ(imported.id, QStringLiteral("repo-audit"));
    EXPECT_EQ(imported.policies.safety, QStringLiteral("read-only"));
    EXPECT_EQ(imported.policies.defaultTimeoutSec, 120);
    ASSERT_EQ(imported.nodes.size(), 3);
    QStringList nodeTexts;
    for (const AutomationNode& node : imported.nodes)
        nodeTexts << node.id + " " + node.type + " " + node.title + " "
                         + QString::fromUtf8(QJsonDocument(node.config).toJson(QJsonDocument::Compact));
    EXPECT_EQ(nodeTexts, QStringList({"status repo.status Status {\"verbose\":true}", "fetch sync.fetch Fetch upstream {}",
                             "branches branch.list Branches {\"all\":1}"}));
    QStringList connectionTexts;
    for (const AutomationConnection& connection : imported.connections)
        connectionTexts << connection.fromNode + "." + connection.fromPort + " -> " + connection.toNode + "."
                               + connection.toPort;
    EXPECT_EQ(connectionTexts, QStringList({"status.flow -> fetch.flow", "fetch.flow -> branches.flow"}));
}

} // namespace
