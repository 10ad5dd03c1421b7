#include "AutomationIr.h"
#include "DataFlowGraphModel.h"
#include "EzFlowDefinition.h"
#include "EzFlowDocument.h"
#include "EzFlowPanel.h"
#include "EzFlowWidget.h"

#include "AppTestSupport.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace brantel;
using namespace brantel::automation;
using brantel::test::ScriptedPrompts;

namespace {

class EzFlowPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&panel, &EzFlowPanel::statusMessageRequested, &panel,
                         [this](const QString& text, int timeout) { events << QStringLiteral("status %1 @%2").arg(text).arg(timeout); });
        QObject::connect(&panel, &EzFlowPanel::runRequested, &panel,
                         [this](const QString& path) { events << "run " + path; });
    }
    EzFlowDocument& document() { return *panel.flowWidget()->document(); }
    void edit() { panel.flowWidget()->graphModel()->addNode(QStringLiteral("NumberSource")); }
    std::size_t nodes() { return panel.flowWidget()->graphModel()->nodeCount(); }
    QString path(const QString& name) { return folder + "/" + name; }
    void writeFile(const QString& name, const QByteArray& content) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray readFile(const QString& name) {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList kinds() const {
        QStringList list;
        for (const auto& shown : prompts.shown)
            list << shown.kind;
        return list;
    }

    test::OffscreenApp app;
    test::TempHome home;
    QString folder = home.folder("scenes");
    ScriptedPrompts prompts;
    EzFlowPanel panel;
    QStringList events;
};

TEST_F(EzFlowPanelTest, RunSavesWhatItMustBeforeItAsks) {
    // Untitled: Save As first; cancelled, nothing is emitted or shown beyond the dialog.
    panel.runScene();
    EXPECT_EQ(kinds(), QStringList({"save"}));
    EXPECT_EQ(prompts.shown[0].title, "Save EzFlow Scene");
    EXPECT_TRUE(events.isEmpty());

    // Untitled, named in the dialog: saved as demo.flow, then run.
    edit();
    prompts.answer(path("demo"));
    panel.runScene();
    EXPECT_EQ(events, QStringList({"status Saved EzFlow scene " + path("demo.flow") + " @5000",
                                   "status Running EzFlow scene " + path("demo.flow") + " @5000",
                                   "run " + path("demo.flow")}));
    EXPECT_TRUE(QFile::exists(path("demo.flow")));

    // Saved and unchanged: run at once, the file not written again.
    events.clear();
    writeFile("demo.flow", "kept as it is");
    panel.runScene();
    EXPECT_EQ(events, QStringList({"status Running EzFlow scene " + path("demo.flow") + " @5000",
                                   "run " + path("demo.flow")}));
    EXPECT_EQ(readFile("demo.flow"), "kept as it is");

    // Modified with a path: saved, then run.
    events.clear();
    edit();
    panel.runScene();
    EXPECT_EQ(events.size(), 3);
    EXPECT_EQ(events.last(), "run " + path("demo.flow"));
    EXPECT_NE(readFile("demo.flow"), "kept as it is");
    EXPECT_EQ(kinds(), QStringList({"save", "save"}));
}

TEST_F(EzFlowPanelTest, UnsavedChangesAreSavedDiscardedOrKept) {
    struct Row {
        const char* name;
        bool titled;
        QList<QVariant> answers;
        QStringList shown;
        bool dropped;
    } rows[] = {
        {"cancel keeps the scene", true, {int(QMessageBox::Cancel)}, {"message"}, false},
        {"discard drops it", true, {int(QMessageBox::Discard)}, {"message"}, true},
        {"save writes it first", true, {int(QMessageBox::Save)}, {"message"}, true},
        {"save without a path asks Save As; cancelled, the scene stays", false, {int(QMessageBox::Save)},
         {"message", "save"}, false},
        {"no answer takes the default, Save", true, {}, {"message"}, true},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(panel.flowWidget()->newScene());
        if (row.titled) {
            ASSERT_TRUE(document().saveAs(path("case.flow")));
        }
        edit();
        prompts.shown.clear();
        for (const QVariant& answer : row.answers)
            prompts.answer(answer);
        events.clear();
        panel.newFlow();
        EXPECT_EQ(kinds(), row.shown) << row.name;
        const auto& box = prompts.shown.first();
        EXPECT_EQ(box.icon, QMessageBox::Question);
        EXPECT_EQ(box.title, "EzFlow");
        EXPECT_EQ(box.text, QStringLiteral("Save changes to %1?").arg(row.titled ? "case.flow" : "Untitled"));
        EXPECT_EQ(box.informativeText, QStringLiteral("Your changes will be lost if you don\u2019t save them."));
        EXPECT_EQ(box.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        EXPECT_EQ(nodes() == 0, row.dropped) << row.name;
        EXPECT_EQ(document().isModified(), !row.dropped) << row.name;
        if (row.dropped)
            EXPECT_EQ(events.last(), "status Created a new EzFlow scene @5000") << row.name;
        else
            EXPECT_EQ(document().currentFilePath(), row.titled ? path("case.flow") : QString()) << row.name;
    }
}

TEST_F(EzFlowPanelTest, OpenAsksAfterTheChoiceAndFailuresKeepTheScene) {
    writeFile("good.flow", R"({"nodes":[{"id":3,"internal-data":{"model-name":"NumberSource","number":"4"},
                                         "position":{"x":1,"y":2}}],"connections":[]})");
    ASSERT_TRUE(panel.openFile(path("good.flow")));
    EXPECT_EQ(events.last(), "status Opened EzFlow scene " + path("good.flow") + " @5000");
    edit();

    panel.openFlow(); // cancelled: nothing asked
    EXPECT_EQ(kinds(), QStringList({"open"}));
    EXPECT_EQ(prompts.shown[0].title, "Open EzFlow Scene");

    struct Row {
        const char* file;
        QByteArray content;
        QString message;
    } rows[] = {
        {"array.flow", "[]", "Scene file is not a valid JSON object:\n" + path("array.flow")},
        {"unknown.flow", R"({"nodes":[{"id":1,"internal-data":{"model-name":"Numbersource"}}]})",
         "Unable to load scene JSON: node 0 names an unknown model \"Numbersource\""},
        {"link.flow",
         R"({"nodes":[{"id":1,"internal-data":{"model-name":"NumberSource"}},
                      {"id":2,"internal-data":{"model-name":"TextDisplay"}}],
             "connections":[{"outNodeId":1,"outPortIndex":0,"intNodeId":2,"inPortIndex":1}]})",
         "Unable to load scene JSON: connection 0 joins ports of different types"},
    };
    for (const Row& row : rows) {
        writeFile(row.file, row.content);
        prompts.shown.clear();
        prompts.answer(path(row.file));
        prompts.answer(int(QMessageBox::Discard));
        panel.openFlow();
        EXPECT_EQ(kinds(), QStringList({"open", "message", "message"})) << row.file;
        EXPECT_EQ(prompts.shown.last().icon, QMessageBox::Warning);
        EXPECT_EQ(prompts.shown.last().title, "EzFlow");
        EXPECT_EQ(prompts.shown.last().text, row.message);
        EXPECT_EQ(nodes(), 2u) << row.file;
        EXPECT_EQ(document().currentFilePath(), path("good.flow"));
        EXPECT_TRUE(document().isModified());
    }
    panel.showError(QStringLiteral("  "));
    EXPECT_EQ(prompts.shown.size(), 3) << "a blank message shows nothing";
}

TEST_F(EzFlowPanelTest, TitlesFollowTheDocument) {
    QSignalSpy titles(&panel, &EzFlowPanel::titleChanged);
    EXPECT_EQ(panel.currentTitle(), "EzFlow - Untitled");
    edit();
    EXPECT_EQ(titles.last()[0].toString(), "EzFlow - Untitled *");
    prompts.answer(path("demo.json"));
    ASSERT_TRUE(panel.saveFlowAs());
    EXPECT_EQ(panel.currentTitle(), "EzFlow - demo.json");
    ASSERT_TRUE(document().saveAs(path("demo.flow")));
    edit();
    EXPECT_EQ(titles.last()[0].toString(), "EzFlow - demo.flow *");
    EXPECT_EQ(prompts.shown.last().title, "Save EzFlow Scene");
    EXPECT_EQ(QStringList({panel.newAction()->text(), panel.openAction()->text(), panel.saveAction()->text(),
                           panel.saveAsAction()->text(), panel.runAction()->text()}),
              QStringList({"New", "Open", "Save", "Save As", "Run"}));
    EXPECT_EQ(panel.runAction()->toolTip(), "Run the current EzFlow automation");
}

TEST_F(EzFlowPanelTest, TheRunGlyphFollowsThePalette) {
    auto glyphColour = [&] {
        const QImage image = panel.runAction()->icon().pixmap(QSize(18, 18)).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    return QColor(image.pixel(x, y));
        return QColor();
    };
    QPalette light = panel.palette();
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    panel.setPalette(light);
    EXPECT_EQ(glyphColour(), QColor(Qt::black));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    panel.setPalette(dark);
    EXPECT_EQ(glyphColour(), QColor(Qt::white));
}

TEST_F(EzFlowPanelTest, AnExportedDefinitionEditedAndSavedImportsWithItsIdsTypesConfigsAndConnections) {
    AutomationDefinition definition;
    definition.id = QStringLiteral("three");
    definition.name = QStringLiteral("Three");
    definition.nodes = {
        {QStringLiteral("status"), QStringLiteral("repo.status"), QStringLiteral("Status"), {}},
        {QStringLiteral("say"), QStringLiteral("console.output"), QStringLiteral("Say"), {{"message", "hi"}}},
        {QStringLiteral("log"), QStringLiteral("repo.log"), QStringLiteral("Log"), {{"limit", 3}}},
    };
    definition.connections = {
        {QStringLiteral("status"), QStringLiteral("out"), QStringLiteral("say"), QStringLiteral("in")},
        {QStringLiteral("say"), QStringLiteral("out"), QStringLiteral("log"), QStringLiteral("in")},
    };
    AutomationValidation exported;
    ASSERT_TRUE(writeEzFlowFile(definition, path("three.automation.flow"), exported));
    ASSERT_TRUE(panel.openFile(path("three.automation.flow")));

    nodegraph::DataFlowGraphModel& graph = *panel.flowWidget()->graphModel();
    nodegraph::NodeId say = nodegraph::InvalidNodeId;
    for (nodegraph::NodeId id : graph.allNodeIds())
        if (graph.delegateModel(id)->save().value("automation_node_id").toString() == "say")
            say = id;
    ASSERT_NE(say, nodegraph::InvalidNodeId);
    const QList<QLineEdit*> edits = graph.embeddedWidget(say)->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 2);
    edits[1]->setFocus();
    edits[1]->selectAll();
    QTest::keyClicks(edits[1], QStringLiteral("Say it"));
    graph.setNodePosition(say, graph.nodePosition(say) + QPointF(40, 25));
    ASSERT_TRUE(document().isModified());
    ASSERT_TRUE(panel.saveFlow());

    AutomationDefinition imported;
    AutomationValidation validation;
    ASSERT_TRUE(loadEzFlowDefinition(path("three.automation.flow"), imported, validation))
        << validation.errorTexts().join('\n').toStdString();
    ASSERT_EQ(imported.nodes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(imported.nodes[i].id, definition.nodes[i].id);
        EXPECT_EQ(imported.nodes[i].type, definition.nodes[i].type);
        EXPECT_EQ(imported.nodes[i].config, definition.nodes[i].config) << i;
    }
    EXPECT_EQ(imported.nodes[1].title, QStringLiteral("Say it"));
    ASSERT_EQ(imported.connections.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(imported.connections[i].fromNode, definition.connections[i].fromNode);
        EXPECT_EQ(imported.connections[i].toNode, definition.connections[i].toNode);
    }
}

} // namespace
