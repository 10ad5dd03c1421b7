#include <gtest/gtest.h>

#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "AutomationRunStore.h"
#include "DataFlowGraphModel.h"
#include "EzFlowDocument.h"
#include "EzFlowPanel.h"
#include "EzFlowWidget.h"
#include "GitMainWindow.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"

using brantel::test::RepoBuilder;
using brantel::test::ScriptedPrompts;
using namespace brantel::nodegraph;

namespace {

class MainWindowEzFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        GitMainWindow::Intervals intervals;
        intervals.deferredConfiguration = 3600 * 1000; // never during these tests
        GitMainWindow::setIntervalsForTesting(intervals);
        brantel::loadSettingsStores();
    }
    void TearDown() override { GitMainWindow::setIntervalsForTesting(GitMainWindow::Intervals()); }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
};

TEST_F(MainWindowEzFlowTest, LaunchShowsThePanelAndRunGoesThroughTheDispatcher) {
    RepoBuilder repo(dir.filePath(QStringLiteral("repo")));
    repo.file(QStringLiteral("a.txt"), "a\n").commitAll(QStringLiteral("first"));
    GitMainWindow window;
    window.launchEzFlow();
    auto* dock = window.findChild<QDockWidget*>(QStringLiteral("EzFlowDock"));
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisibleTo(&window));
    auto* panel = qobject_cast<brantel::automation::EzFlowPanel*>(dock->widget());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("EzFlow - Untitled"));

    // Start, one action, End: a scene the editor saved.
    DataFlowGraphModel& graph = *panel->flowWidget()->graphModel();
    const NodeId start = graph.addNode(QStringLiteral("Start"));
    const NodeId action = graph.addNode(QStringLiteral("AutomationAction"));
    const NodeId end = graph.addNode(QStringLiteral("End"));
    ASSERT_TRUE(graph.addConnection({start, 0, action, 0}));
    ASSERT_TRUE(graph.addConnection({action, 0, end, 0}));
    const QString scene = dir.filePath(QStringLiteral("hello.automation.flow"));
    ASSERT_TRUE(panel->flowWidget()->saveSceneAs(scene));
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("EzFlow - hello.automation.flow"));

    const QDir runs(brantel::automation::automationRunsRootPath());
    const QStringList before = runs.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    panel->runScene();
    const QStringList after = runs.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(after.size(), before.size() + 1) << prompts.shown.last().text.toStdString();
    QString fresh;
    for (const QString& name : after)
        if (!before.contains(name))
            fresh = name;
    QFile manifest(runs.filePath(fresh + QStringLiteral("/manifest.json")));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    const QJsonObject record = QJsonDocument::fromJson(manifest.readAll()).object();
    EXPECT_EQ(record.value(QStringLiteral("trigger")).toString(), QStringLiteral("ezflow-panel"));
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.last().title, QStringLiteral("EzFlow Run")) << prompts.shown.last().text.toStdString();
}

} // namespace
