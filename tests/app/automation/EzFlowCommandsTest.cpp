/*
 * Drives the commands that open, run, export and import automations, with every dialog answered by
 * a script and checked afterwards. The fixture builds a host of callbacks around its own panel and
 * window, and the commands report back through these callbacks as status texts. ScriptedPrompts
 * takes answers in the order the dialogs will ask for them and records what was shown; a dialog
 * without an answer counts as cancelled. It therefore has to exist before the command runs, and
 * the tests create a new one for each case so that the counts start at zero.
 */
#include "EzFlowCommands.h"
#include "AutomationDiscovery.h"
#include "AutomationIrWriter.h"
#include "DataFlowGraphModel.h"
#include "EzFlowDocument.h"
#include "EzFlowPanel.h"
#include "EzFlowWidget.h"
#include "EzFlowRun.h"

#include "AppTestSupport.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <memory>

using namespace brantel;
using namespace brantel::automation;
using brantel::test::ScriptedPrompts;

namespace {

// Missing parent folders are created first, since opening a file for writing does not do that. The
// content reaches the disk when the QFile is destroyed at the end, so callers can read it at once.
// A failed open ends only this helper.
void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class EzFlowTest : public ::testing::Test {
protected:
    // A host whose panel lives in the fixture and whose status texts are recorded.
    EzFlowHost host() {
        // Each call returns a new host, but all of them point at the same window, panel and status
        // list, so effects add up over several commands in one test.
        EzFlowHost h;
        h.window = &window;
        h.repositoryPath = repo;
        // The label is the bare id, which is why the tests can pick a chooser entry by answering
        // "build" or "c".
        h.label = [](const DiscoveredAutomationDefinition& d) { return d.definition.id; };
        h.showPanel = [this] {
            ++panelShown;
            return &panel;
        };
        // Text and timeout are joined into one string, so a single comparison covers both, as in
        // "Opened embedded EzFlow@5000".
        h.showStatus = [this](const QString& text, int timeout) {
            status << QStringLiteral("%1@%2").arg(text).arg(timeout);
        };
        return h;
    }

    // The application comes before the widgets, which cannot be constructed without it, and the
    // temporary home before the repository path taken from it.
    test::OffscreenApp app;
    test::TempHome home;
    QString repo = home.folder("repo");
    QWidget window;
    EzFlowPanel panel;
    int panelShown = 0;
    QStringList status;
};

TEST_F(EzFlowTest, RunReportsTheOutcomeInTheStatusBarAndABox) {
    // A row pairs the outcome a runner returns with the box it must lead to.
    struct Row {
        const char* name;
        AutomationRunOutcome outcome;
        const char* title;
        QMessageBox::Icon icon;
        QString text;
        QString informative;
        QString detailed;
    };
    AutomationRunOutcome withId;
    withId.ok = true;
    withId.runId = "run-7";
    withId.definitionName = "Nightly";
    // The blanks and the line break around the text must be gone in the box, whose details read
    // just "done".
    withId.text = " done \n";
    // A successful run with warnings still counts as completed, but the icon changes to Warning.
    // There is no run id, so the general success sentence is used, and no text, so the details
    // begin with the line break before the heading.
    AutomationRunOutcome plain;
    plain.ok = true;
    plain.warnings = {"slow step"};
    // The first error becomes the main text, and the details repeat the full list.
    AutomationRunOutcome failed;
    failed.errors = {"no such node", "second"};
    // The last row has neither success nor an error to quote, so a fixed sentence must fill the
    // box.
    const Row rows[] = {
        {"with run id", withId, "EzFlow Run", QMessageBox::Information, "EzFlow automation completed: run-7",
         "Nightly", "done"},
        {"warnings, no id", plain, "EzFlow Run", QMessageBox::Warning, "EzFlow automation completed successfully.", "",
         "\nWarnings:\nslow step"},
        {"errors", failed, "EzFlow Run Failed", QMessageBox::Critical, "no such node", "",
         "\nErrors:\nno such node\nsecond"},
        {"nothing ran", AutomationRunOutcome(), "EzFlow Run Failed", QMessageBox::Critical,
         "The EzFlow automation could not be run.", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AutomationRunRequest seen;
        // The runner keeps the request for the checks below and returns the outcome at once, so
        // the box has been shown by the time the call returns.
        const AutomationRunner runner = [&](const AutomationRunRequest& request) {
            seen = request;
            return row.outcome;
        };
        ScriptedPrompts prompts;
        status.clear();
        // The repository path is untidy on purpose: blanks at both ends, a double slash, a "."
        // segment and a trailing slash. The runner must receive "/work/repo/a".
        runEzFlowFromPanel(&window, "/tmp/x.flow", "  /work//repo/./a/  ", runner, host().showStatus);
        EXPECT_EQ(seen.target, "/tmp/x.flow");
        EXPECT_EQ(seen.repoPath, "/work/repo/a");
        EXPECT_EQ(seen.trigger, "ezflow-panel");
        EXPECT_EQ(seen.engine, "auto");
        EXPECT_EQ(seen.timeoutSec, 0);
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].title, row.title);
        EXPECT_EQ(prompts.shown[0].icon, row.icon);
        EXPECT_EQ(prompts.shown[0].text, row.text);
        EXPECT_EQ(prompts.shown[0].informativeText, row.informative);
        EXPECT_EQ(prompts.shown[0].detailedText, row.detailed);
        ASSERT_EQ(status.size(), 1);
        // The status bar repeats the main text of the box, with a timeout of 8000.
        EXPECT_EQ(status[0], row.text + "@8000");
    }
}

TEST_F(EzFlowTest, RunWithoutADispatcherIsRefused) {
    ScriptedPrompts prompts;
    // A default constructed runner is an empty std::function, and calling one would throw. The
    // command has to notice this and show a box instead.
    runEzFlowFromPanel(&window, "/tmp/x.flow", QString(), AutomationRunner());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "EzFlow Run Failed");
    EXPECT_EQ(prompts.shown[0].text, "Automation runs are not available yet; they need the main window.");
}

TEST_F(EzFlowTest, ChooserListsValidSourcesAndFallsBackToTheFileDialog) {
    QList<DiscoveredAutomationDefinition> definitions(3);
    definitions[0].path = repo + "/a.json";
    definitions[0].valid = true;
    definitions[0].definition.id = "a";
    definitions[1].path = repo + "/b.json";
    definitions[1].definition.id = "broken"; // not valid: never listed
    // The upper case suffix shows that flows are recognised whatever the case of their extension.
    definitions[2].path = repo + "/c.FLOW";
    definitions[2].valid = true;
    definitions[2].definition.id = "c";

    // The answers are consumed in order, and the kinds name the dialogs expected: "item" for the
    // list, "open" for the file dialog.
    struct Row {
        const char* name;
        QList<DiscoveredAutomationDefinition> definitions;
        bool allowEzFlow;
        QStringList answers;
        QString expected;
        QStringList kinds;
    };
    // In the second row the answer "c" is not in the list, because flows are left out when
    // exporting, so nothing is chosen. In the last two rows no entry remains to be listed, so the
    // list is skipped and the file dialog comes first.
    const Row rows[] = {
        {"open picks a flow", definitions, true, {"c"}, repo + "/c.FLOW", {"item"}},
        {"export does not list flows", definitions, false, {"c"}, QString(), {"item"}},
        {"browse",
         definitions,
         false,
         {"Browse Automation Definition...", "/x.json"},
         "/x.json",
         {"item", "open"}},
        {"cancelled list", definitions, true, {}, QString(), {"item"}},
        {"nothing valid", {definitions[1]}, true, {"/y.flow"}, "/y.flow", {"open"}},
        {"only flows when exporting", {definitions[2]}, false, {"/z.json"}, "/z.json", {"open"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedPrompts prompts;
        for (const QString& answer : row.answers)
            prompts.answer(answer);
        EXPECT_EQ(chooseAutomationSource(host(), row.definitions, row.allowEzFlow), row.expected);
        QStringList kinds;
        for (const auto& shown : prompts.shown)
            kinds << shown.kind;
        EXPECT_EQ(kinds, row.kinds);
        if (kinds.last() == "open") {
            EXPECT_EQ(prompts.shown.last().title,
                      row.allowEzFlow ? "Select Automation or EzFlow File" : "Select Automation Definition");
        }
    }
    EXPECT_EQ(automationFileFilter(false), "Automation IR (*.automation.json *.json);;All Files (*)");
    // With flows allowed the filter list has four entries.
    EXPECT_EQ(automationFileFilterList(true).size(), 4);
}

TEST_F(EzFlowTest, PanelTitleFollowsTheSceneAndItsChanges) {
    // The spies are connected before anything happens, as they record only signals emitted after
    // their construction.
    QSignalSpy titles(&panel, &EzFlowPanel::titleChanged);
    QSignalSpy messages(&panel, &EzFlowPanel::statusMessageRequested);
    QSignalSpy runs(&panel, &EzFlowPanel::runRequested);
    EXPECT_EQ(panel.currentTitle(), "EzFlow - Untitled");
    {
        ScriptedPrompts prompts; // Save As is cancelled
        // An untitled scene has no file to run, so the panel asks for a name first. Nobody
        // answers, and the run request must not be emitted.
        panel.runScene();
    }
    EXPECT_EQ(runs.count(), 0); // nothing saved yet

    const QString scene = repo + "/deploy.flow";
    write(scene, R"({"nodes":[]})");
    ASSERT_TRUE(panel.openFile(scene));
    EXPECT_EQ(panel.currentTitle(), "EzFlow - deploy.flow");
    ASSERT_EQ(messages.count(), 1);
    // The second argument of the message is its timeout.
    EXPECT_EQ(messages[0][1].toInt(), 5000);
    // Emitting the model's reset signal by hand is enough to count as a change, which adds " *" to
    // the title.
    emit panel.flowWidget()->graphModel()->modelReset(); // an edit
    EXPECT_EQ(titles.last()[0].toString(), "EzFlow - deploy.flow *");
    panel.runScene();
    ASSERT_EQ(runs.count(), 1);
    EXPECT_EQ(runs[0][0].toString(), scene);

    // The recorder has to be in place before the broken file is opened, so that the error box is
    // captured.
    ScriptedPrompts prompts;
    write(repo + "/bad.flow", "[1, 2");
    EXPECT_FALSE(panel.openFile(repo + "/bad.flow"));
    EXPECT_EQ(prompts.shown.size(), 1);
    // A failed open leaves the panel on the scene it had.
    EXPECT_EQ(panel.flowWidget()->document()->currentFilePath(), scene);
}

TEST_F(EzFlowTest, CommandsOpenFlowsDirectlyExportAndReportWhatCannotBeImported) {
    // The blocks below share these files and build on each other: a later one imports the flow
    // that an earlier one exported.
    write(repo + "/.brantel/automation/deploy.flow", R"({"nodes":[]})");
    write(repo + "/.brantel/automation/build.automation.json",
          R"({"id":"build","name":"Build","nodes":[{"id":"a","type":"repo.status"}]})");
    {
        ScriptedPrompts prompts;
        launchEzFlow(host());
        EXPECT_EQ(status, QStringList({"Opened embedded EzFlow@5000"}));
        EXPECT_TRUE(prompts.shown.isEmpty());
    }
    {
        // Scenes are not discovered as valid definitions here, so open browses for one.
        ScriptedPrompts prompts;
        status.clear();
        prompts.answer("Browse Automation File...");
        // The double slash and the trailing blank must not survive: the status shows the tidied
        // path.
        prompts.answer(repo + "//.brantel/automation/deploy.flow ");
        openAutomationInEzFlow(host());
        EXPECT_EQ(status,
                  QStringList({"Opened EzFlow with " + repo + "/.brantel/automation/deploy.flow@5000"}));
    }
    {
        ScriptedPrompts prompts;
        prompts.answer("build");
        // The name has no suffix, and the command adds ".automation.flow" to it.
        prompts.answer(repo + "/out");
        exportAutomationToEzFlow(host());
        // The three prompts are the list of definitions, the save dialog and the closing message.
        ASSERT_EQ(prompts.shown.size(), 3);
        EXPECT_EQ(prompts.shown[1].title, "Export to EzFlow");
        EXPECT_EQ(prompts.shown[2].title, "Exported to EzFlow");
        EXPECT_EQ(prompts.shown[2].informativeText, repo + "/out.automation.flow");
        EXPECT_TRUE(QFile::exists(repo + "/out.automation.flow"));
    }
    {
        ScriptedPrompts prompts;
        // This scene holds only a `nodes` array. The panel opens it without complaint, but the
        // import insists on `connections` as well, so the second prompt is the failure box.
        prompts.answer(repo + "/.brantel/automation/deploy.flow");
        importAutomationFromEzFlow(host());
        ASSERT_EQ(prompts.shown.size(), 2);
        EXPECT_EQ(prompts.shown[1].title, "Import from EzFlow Failed");
        EXPECT_EQ(prompts.shown[1].informativeText, repo + "/.brantel/automation/deploy.flow");
        EXPECT_TRUE(prompts.shown[1].detailedText.contains("EzFlow root requires a `connections` array."));
    }
    {
        // The export box's "Open in EzFlow" opens the written file in the panel.
        ScriptedPrompts prompts;
        status.clear();
        prompts.answer("build");
        prompts.answer(repo + "/opened");
        // The third answer presses the extra button of the closing box, so export and open run as
        // one command.
        prompts.answer("Open in EzFlow");
        exportAutomationToEzFlow(host());
        ASSERT_EQ(prompts.shown.size(), 3);
        EXPECT_EQ(prompts.shown[2].acceptButtons, QStringList({"Open in EzFlow"}));
        EXPECT_EQ(status, QStringList({"Opened EzFlow with " + repo + "/opened.automation.flow@5000"}));
        EXPECT_EQ(panel.flowWidget()->document()->currentFilePath(), repo + "/opened.automation.flow");
        EXPECT_GT(panel.flowWidget()->graphModel()->nodeCount(), 0u);
    }
    {
        // A flow imports into a definition file that reads back as the definition it holds.
        ScriptedPrompts prompts;
        prompts.answer(repo + "/opened.automation.flow");
        prompts.answer(repo + "/imported");
        importAutomationFromEzFlow(host());
        ASSERT_EQ(prompts.shown.size(), 3);
        EXPECT_EQ(prompts.shown[1].title, "Save Automation Definition");
        EXPECT_EQ(prompts.shown[2].title, "Imported from EzFlow");
        EXPECT_EQ(prompts.shown[2].icon, QMessageBox::Information);
        EXPECT_EQ(prompts.shown[2].informativeText, repo + "/imported.automation.json");
        AutomationDefinition imported;
        AutomationValidation validation;
        // Reading the file back through the ordinary loader shows that the import wrote a valid
        // definition, not just some JSON. Id and node type must match the build definition from
        // the start of the test.
        ASSERT_TRUE(loadAutomationDefinitionFromPath(repo + "/imported.automation.json", imported, validation))
            << automationValidationText(validation).toStdString();
        EXPECT_EQ(imported.id, "build");
        ASSERT_EQ(imported.nodes.size(), 1);
        EXPECT_EQ(imported.nodes.first().type, "repo.status");
    }
    {
        ScriptedPrompts prompts; // every cancelled dialog ends the command silently
        exportAutomationToEzFlow(host());
        importAutomationFromEzFlow(host());
        // Choosers may appear and be recorded, but no message box may follow a cancelled one.
        for (const auto& shown : prompts.shown)
            EXPECT_NE(shown.kind, "message");
    }
}

} // namespace
