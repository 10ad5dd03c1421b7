/*
 * Drives the action and definition nodes through their real form widgets and compares what the
 * form shows with what save() returns. Widgets are picked by type and creation order, so
 * rearranging a form shifts the indexes used here. Values enter through load(), key clicks or
 * widget setters, and save() shows what the model made of them. The last test watches from the
 * graph, where a form edit must arrive as an update of that node.
 */
#include "EzFlowNodeTestSupport.h"
#include "nodes/AutomationNodeModels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace brantel::automation;
using namespace brantel::automation::nodes;
using namespace brantel::automation::testing;

namespace {

const QString newActionSummary = QStringLiteral("Action `console.output` will be resolved by Brantel during import/run.");

// The widgets of a node form, in the order the form made them.
template <typename T> QList<T*> formWidgets(QWidget* form) {
    // Looking at direct children only keeps out nested widgets. A QSpinBox, for one, has a
    // QLineEdit inside it that would upset the count and order of the line edits.
    return form->findChildren<T*>(QString(), Qt::FindDirectChildrenOnly);
}

TEST(EzFlowAutomationNodesTest, ANewActionShowsItsDefaults) {
    // Comes before the model because widgets need an application object, and must outlive them.
    brantel::test::OffscreenApp app;
    AutomationActionDataModel action;
    QWidget* form = action.embeddedWidget();
    // The form is made once and handed out again, so widget pointers taken from it stay valid
    // across calls.
    EXPECT_EQ(action.embeddedWidget(), form);
    const auto edits = formWidgets<QLineEdit>(form);
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits[0]->text(), QStringLiteral("console.output"));
    EXPECT_EQ(edits[1]->text(), QStringLiteral("Automation Action"));
    EXPECT_EQ(formWidgets<QPlainTextEdit>(form).value(0)->toPlainText(),
        QStringLiteral("{\n  \"message\": \"hello from EzFlow\"\n}"));
    EXPECT_EQ(formWidgets<QLabel>(form).last()->text(), newActionSummary);
    EXPECT_EQ(action.save(), QJsonObject({{"model-name", "AutomationAction"}, {"action_id", "console.output"},
                                 {"title", "Automation Action"},
                                 {"config_json", "{\n  \"message\": \"hello from EzFlow\"\n}"},
                                 {"summary", newActionSummary}}));
}

TEST(EzFlowAutomationNodesTest, ActionEditsUpdateTheModelAtOnce) {
    brantel::test::OffscreenApp app;
    AutomationActionDataModel action;
    QWidget* form = action.embeddedWidget();
    QLineEdit* actionEdit = formWidgets<QLineEdit>(form)[0];
    QLineEdit* titleEdit = formWidgets<QLineEdit>(form)[1];
    QLabel* summary = formWidgets<QLabel>(form).last();
    QSignalSpy updated(&action, &NodeDelegateModel::dataUpdated);

    actionEdit->selectAll();
    QTest::keyClick(actionEdit, Qt::Key_Backspace);
    EXPECT_EQ(summary->text(), QStringLiteral("Set an action id and optional JSON config."));
    // An emptied id is saved as empty text and does not fall back to the default. A missing key
    // would fail here too, since an undefined value differs from an empty string.
    EXPECT_EQ(action.save().value(QStringLiteral("action_id")), QString());

    // The id field itself drops the trailing space as it is typed.
    QTest::keyClicks(actionEdit, QStringLiteral("repo.status "));
    EXPECT_EQ(actionEdit->text(), QStringLiteral("repo.status"));
    EXPECT_EQ(action.save().value(QStringLiteral("action_id")), QStringLiteral("repo.status"));
    EXPECT_EQ(summary->text(), QStringLiteral("Action `repo.status` will be resolved by Brantel during import/run."));

    titleEdit->selectAll();
    // The title field keeps the space and only the saved value is trimmed. Trimming the field
    // while typing would make it impossible to enter a title of several words.
    QTest::keyClicks(titleEdit, QStringLiteral("Status "));
    EXPECT_EQ(titleEdit->text(), QStringLiteral("Status "));
    EXPECT_EQ(action.save().value(QStringLiteral("title")), QStringLiteral("Status"));

    // Config text is stored as typed, with no check that it is JSON.
    formWidgets<QPlainTextEdit>(form)[0]->setPlainText(QStringLiteral("{not json"));
    EXPECT_EQ(action.save().value(QStringLiteral("config_json")), QStringLiteral("{not json"));
    // Typing sends an update for single keystrokes, not one per finished field.
    EXPECT_GT(updated.count(), 10);
}

// The saved config has to come from the loaded text and not from the editor, whose plain text
// would turn the line break and the special space into ordinary ones.
TEST(EzFlowAutomationNodesTest, ActionLoadKeepsConfigTextByteForByteAndTheConverterKeys) {
    brantel::test::OffscreenApp app;
    // Invalid JSON, a Windows line break and a non-breaking space the editor would normalise.
    const QString config = QStringLiteral("{ \"a\":\r\n1,\u00a0 ]");
    const QJsonObject exported{{"model-name", "AutomationAction"}, {"automation_node_id", "fetch-main"},
        {"action_id", " sync.fetch "}, {"title", " Fetch "}, {"summary", "Fetch from the upstream remote."},
        {"safety", "safe-write"}, {"config_json", config}};
    // Loads once before the form exists and once into a form already built. In the second case,
    // filling the widgets can fire their change signals, which must not write the editor's version
    // back to the model.
    for (const bool shownFirst : {false, true}) {
        SCOPED_TRACE(shownFirst);
        AutomationActionDataModel action;
        if (shownFirst)
            action.embeddedWidget();
        action.load(exported);
        QWidget* form = action.embeddedWidget();
        EXPECT_EQ(formWidgets<QLabel>(form).last()->text(), QStringLiteral("Fetch from the upstream remote."));
        const QJsonObject saved = action.save();
        EXPECT_EQ(saved.value(QStringLiteral("config_json")), config);
        EXPECT_EQ(saved.value(QStringLiteral("action_id")), QStringLiteral("sync.fetch"));
        EXPECT_EQ(saved.value(QStringLiteral("title")), QStringLiteral("Fetch"));
        EXPECT_EQ(saved.value(QStringLiteral("automation_node_id")), QStringLiteral("fetch-main"));
        EXPECT_EQ(saved.value(QStringLiteral("safety")), QStringLiteral("safe-write"));
        // The first edit of the id replaces the exported summary by the computed one.
        QTest::keyClicks(formWidgets<QLineEdit>(form)[0], QStringLiteral("x"));
        EXPECT_EQ(action.save().value(QStringLiteral("summary")),
            QStringLiteral("Action `sync.fetchx` will be resolved by Brantel during import/run."));
        EXPECT_EQ(action.save().value(QStringLiteral("automation_node_id")), QStringLiteral("fetch-main"));
    }
    AutomationActionDataModel action;
    // A number where text is expected leaves the default id, and a blank summary gives way to the
    // computed one.
    action.load({{"action_id", 12}, {"summary", "  "}});
    EXPECT_EQ(action.save().value(QStringLiteral("action_id")), QStringLiteral("console.output"));
    EXPECT_EQ(action.save().value(QStringLiteral("summary")), newActionSummary);
    // The converter's key is written only if it was loaded, so a new node does not gain an empty
    // one.
    EXPECT_FALSE(action.save().contains(QStringLiteral("automation_node_id")));
}

// Member order matters: `app` is constructed before `definition` and its widgets, and destroyed
// after them.
class DefinitionFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = definition.embeddedWidget();
        edits = formWidgets<QLineEdit>(form);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can index
        // edits 0 to 3 without checking again.
        ASSERT_EQ(edits.size(), 4);
        safety = formWidgets<QComboBox>(form).value(0);
        checks = formWidgets<QCheckBox>(form);
        timeout = formWidgets<QSpinBox>(form).value(0);
    }

    brantel::test::OffscreenApp app;
    AutomationDefinitionDataModel definition;
    QWidget* form = nullptr;
    QList<QLineEdit*> edits;
    QComboBox* safety = nullptr;
    QList<QCheckBox*> checks;
    QSpinBox* timeout = nullptr;
};

// The line edits are, in order, id, name, entry and output format. The first checkbox has no text
// check; the saved value shows that it is the network setting.
TEST_F(DefinitionFormTest, TheFormShowsAndEditsTheWorkflowSettings) {
    EXPECT_EQ(edits[0]->text(), QStringLiteral("workflow"));
    EXPECT_EQ(edits[1]->text(), QStringLiteral("Workflow"));
    EXPECT_EQ(edits[2]->text(), QStringLiteral("main"));
    EXPECT_EQ(edits[3]->text(), QStringLiteral("json"));
    EXPECT_EQ(safety->currentText(), QStringLiteral("guarded"));
    EXPECT_EQ(safety->count(), 5);
    EXPECT_EQ(timeout->value(), 60);
    EXPECT_EQ(timeout->minimum(), 1);
    EXPECT_EQ(timeout->maximum(), 86400);
    ASSERT_EQ(checks.size(), 2);
    EXPECT_EQ(checks[1]->text(), QStringLiteral("Requires confirmation"));

    QTest::keyClicks(edits[0], QStringLiteral("-nightly "));
    safety->setCurrentText(QStringLiteral("destructive"));
    checks[0]->setChecked(true);
    // Any state other than unchecked is saved as true, the half-checked one included.
    checks[1]->setCheckState(Qt::PartiallyChecked);
    timeout->setValue(120);
    EXPECT_EQ(definition.save(),
        QJsonObject({{"model-name", "AutomationDefinition"}, {"definition_id", "workflow-nightly"},
            {"definition_name", "Workflow"}, {"entry", "main"}, {"safety", "destructive"}, {"network", true},
            {"requires_confirmation", true}, {"default_timeout_sec", 120}, {"output_format", "json"}}));
    // As with the action title, the field keeps the typed space while the saved id is trimmed.
    EXPECT_EQ(edits[0]->text(), QStringLiteral("workflow-nightly "));
}

// A value of the wrong type is ignored and the present one stays: the text "90" leaves the timeout
// at 60, and "yes" leaves network false.
TEST_F(DefinitionFormTest, LoadTakesOnlyValuesOfTheirTypeAndKeepsTheSourcePath) {
    definition.load({{"definition_id", " audit "}, {"definition_name", 3}, {"safety", "Guarded"},
        {"default_timeout_sec", "90"}, {"network", "yes"}, {"requires_confirmation", true},
        {"source_path", "/work/audit.automation.json"}});
    EXPECT_EQ(edits[0]->text(), QStringLiteral("audit"));
    EXPECT_EQ(edits[1]->text(), QStringLiteral("Workflow"));
    // A safety text that is no item stays in the model while the box shows what it showed.
    EXPECT_EQ(safety->currentText(), QStringLiteral("guarded"));
    EXPECT_TRUE(checks[1]->isChecked());
    const QJsonObject saved = definition.save();
    // Items match by exact case, so "Guarded" is not the item "guarded", and it is saved as it
    // came.
    EXPECT_EQ(saved.value(QStringLiteral("safety")), QStringLiteral("Guarded"));
    EXPECT_EQ(saved.value(QStringLiteral("default_timeout_sec")), 60);
    EXPECT_EQ(saved.value(QStringLiteral("network")), false);
    EXPECT_EQ(saved.value(QStringLiteral("source_path")), QStringLiteral("/work/audit.automation.json"));

    // A fraction is no valid number of seconds; it is ignored, not rounded to 12 or 13.
    definition.load({{"default_timeout_sec", 12.5}});
    EXPECT_EQ(definition.save().value(QStringLiteral("default_timeout_sec")), 60);
    definition.load({{"default_timeout_sec", 300}, {"safety", "external"}});
    EXPECT_EQ(timeout->value(), 300);
    EXPECT_EQ(safety->currentText(), QStringLiteral("external"));
    // The path lasts only as long as the loaded object contains it. A later load without the key
    // drops it.
    EXPECT_FALSE(definition.save().contains(QStringLiteral("source_path")));
}

TEST_F(EzFlowGraphTest, FormEditsMarkTheirNodeUpdated) {
    const NodeId id = shown(QStringLiteral("AutomationDefinition"));
    QSignalSpy nodeUpdated(&graph, &DataFlowGraphModel::nodeUpdated);
    QWidget* form = graph.delegateModel(id)->embeddedWidget();
    // One keystroke must give exactly one signal; a second would mean that the edit is reported
    // twice.
    QTest::keyClicks(formWidgets<QLineEdit>(form)[1], QStringLiteral("!"));
    ASSERT_EQ(nodeUpdated.count(), 1);
    EXPECT_EQ(nodeUpdated[0][0].value<NodeId>(), id);
    // The definition node has no ports in either direction, so it holds settings and cannot be
    // wired into the flow.
    EXPECT_EQ(graph.delegateModel(id)->nPorts(PortType::In) + graph.delegateModel(id)->nPorts(PortType::Out), 0u);
}

} // namespace
