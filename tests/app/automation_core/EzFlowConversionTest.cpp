/*
 * Checks the conversion between automation definitions and EzFlow scenes in both directions.
 * Export places the nodes in a row between added definition, start and end nodes; import turns the
 * action nodes of a scene back into a definition and records errors and warnings in a validation
 * object. Helpers build scene JSON for the import table and flatten exported scenes and messages
 * into strings, so that a row compares whole lists, order included. The later tests write
 * generated definitions to files and load them back, try refused and failing writes, and derive
 * ids, names and paths.
 */
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include "AutomationIrReader.h"
#include "AutomationStoreFixture.h"
#include "EzFlowDefinition.h"
#include "EzFlowFile.h"

namespace {

using namespace brantel::automation;
using brantel::test::AutomationStoreTest;

// The defaults give a node with a known action type, so a table row needs to name just the id.
AutomationNode irNode(const QString& id, const QString& type = QStringLiteral("repo.status"),
                      const QString& title = QString(), const QJsonObject& config = {}) {
    return {id, type, title, config};
}

// "out->in" per scene connection, in file order.
QStringList links(const QJsonObject& scene) {
    QStringList list;
    for (const QJsonValue& value : scene.value("connections").toArray()) {
        const QJsonObject c = value.toObject();
        // The default -1 makes a missing port index fail the check instead of passing as port 0.
        EXPECT_EQ(c.value("outPortIndex").toInt(-1), 0);
        EXPECT_EQ(c.value("inPortIndex").toInt(-1), 0);
        // The receiving end is stored under the key `intNodeId`, which `link` below uses as well;
        // the two must stay the same.
        list << QString("%1->%2").arg(c.value("outNodeId").toInt()).arg(c.value("intNodeId").toInt());
    }
    return list;
}

// "id:model@x" per scene node, in file order.
QStringList placed(const QJsonObject& scene) {
    QStringList list;
    for (const QJsonValue& value : scene.value("nodes").toArray()) {
        const QJsonObject n = value.toObject();
        list << QString("%1:%2@%3")
                    .arg(n.value("id").toInt())
                    .arg(n.value("internal-data").toObject().value("model-name").toString())
                    .arg(n.value("position").toObject().value("x").toDouble());
    }
    return list;
}

QStringList messageTexts(const AutomationValidation& validation) {
    QStringList list;
    // Each message becomes severity, field and text with bars between them. What is not an `Error`
    // is shown as W.
    for (const AutomationValidationMessage& m : validation.messages)
        list << QString("%1|%2|%3").arg(m.severity == Error ? "E" : "W", m.field, m.message);
    return list;
}

TEST(EzFlowExport, LaysOutNodesAndLinksAsTheTableSays) {
    struct Row {
        const char* name;
        QList<AutomationNode> nodes;
        QList<AutomationConnection> connections;
        QStringList nodesPlaced;
        QStringList linksMade;
        QStringList messages;
    };
    // A link that is skipped does not count as outgoing: in the row with `ghost`, node `a` is
    // still joined to End by 2->3.
    const QString skippedLink =
        "W|connections|Skipped a connection `a -> ghost` during EzFlow export because one endpoint was not exported.";
    // Actions start at x -120 and stand 260 apart: -120, 140, 400. End takes the next place, but
    // never one before 140, so it stands there with no action and with one. Scene ids run from 0
    // for the definition node and 1 for Start, then through the actions, and End has the last. The
    // connections of the definition come first; then each action without an incoming link gets one
    // from Start and each without an outgoing link gets one to End, as `a to b` shows with 2->3,
    // 1->2, 3->4.
    const Row rows[] = {
        {"empty", {}, {}, {"0:AutomationDefinition@-620", "1:Start@-420", "2:End@140"}, {"1->2"}, {}},
        {"a to b",
         {irNode("a"), irNode("b")},
         {{"a", "out", "b", "in"}},
         {"0:AutomationDefinition@-620", "1:Start@-420", "2:AutomationAction@-120", "3:AutomationAction@140",
          "4:End@400"},
         {"2->3", "1->2", "3->4"},
         {}},
        {"blank id skipped without a gap",
         {irNode(" "), irNode("c"), irNode("d")},
         {},
         {"0:AutomationDefinition@-620", "1:Start@-420", "2:AutomationAction@-120", "3:AutomationAction@140",
          "4:End@400"},
         {"1->2", "2->4", "1->3", "3->4"},
         {"W|nodes|Skipped a node with an empty id during EzFlow export."}},
        {"link to a missing node",
         {irNode("a")},
         {{"a", "flow", "ghost", "flow"}},
         {"0:AutomationDefinition@-620", "1:Start@-420", "2:AutomationAction@-120", "3:End@140"},
         {"1->2", "2->3"},
         {skippedLink}},
        // The later of two nodes with one id takes the links; ids sort ordinally (B before a).
        {"duplicate ids and ordinal order",
         {irNode("a"), irNode("B"), irNode("a")},
         {},
         {"0:AutomationDefinition@-620", "1:Start@-420", "2:AutomationAction@-120", "3:AutomationAction@140",
          "4:AutomationAction@400", "5:End@660"},
         {"1->3", "3->5", "1->4", "4->5"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AutomationDefinition definition;
        definition.nodes = row.nodes;
        definition.connections = row.connections;
        // A fresh validation for each row keeps the messages of earlier rows out of the
        // comparison.
        AutomationValidation validation;
        const QJsonObject scene = exportAutomationIrToEzFlow(definition, validation);
        EXPECT_EQ(scene.keys(), QStringList({"connections", "nodes"}));
        EXPECT_EQ(placed(scene), row.nodesPlaced);
        EXPECT_EQ(links(scene), row.linksMade);
        EXPECT_EQ(messageTexts(validation), row.messages);
    }
}

TEST(EzFlowExport, ActionNodesCarryTheCatalogAndCompactConfig) {
    AutomationDefinition definition;
    definition.id = "audit";
    definition.sourcePath = "/x/audit.automation.json";
    definition.policies.network = true;
    // The second type is not in the catalog. Its node is exported all the same, with an empty
    // summary and safety, and adds no failure of its own.
    definition.nodes = {irNode("s", "sync.fetch", "Fetch", QJsonObject{{"a", QJsonArray{1, 2}}}),
                        irNode("u", "no.such", "U")};
    AutomationValidation validation;
    const QJsonArray nodes = exportAutomationIrToEzFlow(definition, validation).value("nodes").toArray();
    const QJsonObject head = nodes.at(0).toObject().value("internal-data").toObject();
    EXPECT_EQ(head.value("definition_id"), QJsonValue("audit"));
    EXPECT_EQ(head.value("network"), QJsonValue(true));
    // The definition sets no time-out, so 60 is its default.
    EXPECT_EQ(head.value("default_timeout_sec"), QJsonValue(60));
    EXPECT_EQ(head.value("source_path"), QJsonValue("/x/audit.automation.json"));
    // Actions begin at index 2, after the definition node and Start.
    const QJsonObject fetch = nodes.at(2).toObject().value("internal-data").toObject();
    // The configuration travels as compact JSON text inside a string and not as a nested object,
    // so the importer has to parse it again.
    EXPECT_EQ(fetch.value("config_json"), QJsonValue(R"({"a":[1,2]})"));
    EXPECT_EQ(fetch.value("safety"), QJsonValue(automationSafetyName(findAutomationAction("sync.fetch")->safety)));
    EXPECT_FALSE(fetch.value("summary").toString().isEmpty());
    const QJsonObject unknown = nodes.at(3).toObject().value("internal-data").toObject();
    EXPECT_EQ(unknown.value("summary"), QJsonValue(""));
    EXPECT_EQ(unknown.value("safety"), QJsonValue(""));
    EXPECT_EQ(unknown.value("automation_node_id"), QJsonValue("u"));
}

QJsonObject actionNode(int id, const QJsonObject& extra, const char* model = "AutomationAction") {
    QJsonObject data = extra;
    // The action id is filled in only when the row gives none, so a row can still pass a blank one
    // to provoke the error.
    if (!data.contains("action_id"))
        data.insert("action_id", "repo.status");
    return ezFlowNodeJson(id, model, data, 0, 0);
}

QJsonObject sceneOf(const QJsonArray& nodes, const QJsonArray& connections = {}) {
    return QJsonObject{{"nodes", nodes}, {"connections", connections}};
}

// No port indexes are set, so the import rows also show that a connection is accepted without
// them.
QJsonObject link(const QJsonValue& out, const QJsonValue& in) {
    return QJsonObject{{"outNodeId", out}, {"intNodeId", in}};
}

TEST(EzFlowImport, EdgeCasesAsOneTable) {
    struct Row {
        const char* name;
        QJsonObject root;
        QString sourcePath;
        bool ok;
        QStringList messages;
        // The function may be left empty where the messages say enough.
        std::function<void(const AutomationDefinition&)> check;
    };
    // The lower-case model name and the padded id are deliberate input: the first row expects both
    // to be accepted and the id trimmed.
    const QJsonObject definitionNode = ezFlowNodeJson(
        0, "automationdefinition",
        {{"definition_id", " flow-id "}, {"definition_name", "Named"}, {"default_timeout_sec", 30}}, 0, 0);
    const QString noNodes = "W|nodes|The workflow has no nodes yet.";
    // The scene includes one action so that the warning about a workflow without nodes does not
    // appear. Of the values tried, 0, -5, 30.5 and the text `30` all fall back to 60 without a
    // message.
    const auto timeoutOf = [](const QJsonValue& value) {
        return sceneOf({ezFlowNodeJson(0, "AutomationDefinition", {{"default_timeout_sec", value}}, 0, 0),
                        actionNode(2, {})});
    };
    // The number in brackets has three meanings in the expected messages. For skipped entries it
    // is the position in the array; for action and model messages it is the scene id, so
    // `nodes[2].config_json` belongs to the first array entry, which has id 2. The message about
    // an empty `type` counts the imported nodes, so that same entry is `nodes[0]` there.
    const Row rows[] = {
        {"model names in any case, ids from the scene id, flow ports",
         sceneOf({definitionNode, actionNode(5, {{"title", " T "}}, "automationaction"),
                  actionNode(3, {{"automation_node_id", " first "}}), ezFlowNodeJson(1, "START", {}, 0, 0)},
                 {link(1, 3), link(3, 5), link(5, 9)}),
         "/f/x.automation.flow", true, {},
         [](const AutomationDefinition& d) {
             EXPECT_EQ(d.id, "flow-id");
             EXPECT_EQ(d.name, "Named");
             EXPECT_EQ(d.policies.defaultTimeoutSec, 30);
             EXPECT_EQ(d.authoringBackend, "ezflow");
             EXPECT_EQ(d.sourcePath, "/f/x.automation.flow");
             // Start is not imported as a node, and the actions come out by scene id: 3 ahead of
             // 5, although the array lists 5 first.
             ASSERT_EQ(d.nodes.size(), 2);
             // A trimmed `automation_node_id` wins; without one the id is made from the scene id,
             // so 5 gives `node_5`.
             EXPECT_EQ(d.nodes[0].id, "first");
             EXPECT_EQ(d.nodes[1].id, "node_5");
             EXPECT_EQ(d.nodes[1].title, "T");
             // Of the three links just 3->5 joins two actions. The one from Start and the one to
             // the absent node 9 are dropped without a message.
             ASSERT_EQ(d.connections.size(), 1);
             EXPECT_EQ(d.connections[0].toJson(), AutomationConnection({"first", "flow", "node_5", "flow"}).toJson());
         }},
        {"skipped nodes and connections",
         sceneOf({QJsonValue(7), ezFlowNodeJson(0, "x", {}, 0, 0).value("internal-data"),
                  QJsonObject{{"id", 3.5}}, QJsonObject{{"id", "3"}}, QJsonObject{{"id", -1}},
                  QJsonObject{{"id", true}}, actionNode(2, {})},
                 {QJsonValue("x"), link(2, 2)}),
         "/f/x.flow", true,
         {"W|nodes[0]|Skipped a non-object node.", "W|nodes[1]|Skipped a node with no numeric `id`.",
          "W|nodes[2]|Skipped a node with no numeric `id`.", "W|nodes[3]|Skipped a node with no numeric `id`.",
          "W|nodes[4]|Skipped a node with no numeric `id`.", "W|nodes[5]|Skipped a node with no numeric `id`.",
          "W|connections[0]|Skipped a non-object connection."},
         [](const AutomationDefinition& d) { EXPECT_EQ(d.connections.size(), 1); }},
        {"file name gives id and name",
         sceneOf({actionNode(2, {})}), "/f/My Flow.automation.flow", true, {},
         [](const AutomationDefinition& d) {
             // The id gets a hyphen for the space, while the name keeps the file's wording. The
             // entry, safety and format checked below are defaults, as this scene has no
             // definition node.
             EXPECT_EQ(d.id, "My-Flow");
             EXPECT_EQ(d.name, "My Flow");
             EXPECT_EQ(d.entry, "main");
             EXPECT_EQ(d.policies.safety, "guarded");
             EXPECT_EQ(d.outputs.format, "json");
         }},
        {"config texts",
         sceneOf({actionNode(2, {{"config_json", "[1]"}}), actionNode(3, {{"config_json", "  "}}),
                  actionNode(4, {{"config_json", "{\"a\":{\"b\":[1]}}"}}), actionNode(6, {{"config_json", "{"}})}),
         "/f/c.flow", true,
         {"W|nodes[2].config_json|Config JSON must resolve to an object.",
          QString("W|nodes[6].config_json|Config JSON could not be parsed: %1 at offset 1.")
              .arg([] {
                  // The expected wording is taken from Qt's own parser, so the row does not depend
                  // on the text a Qt version uses.
                  QJsonParseError e{};
                  QJsonDocument::fromJson("{", &e);
                  return e.errorString();
              }())},
         [](const AutomationDefinition& d) {
             // A bad configuration costs a warning and leaves the node with an empty one; the node
             // itself is kept. Blank text counts as empty and gives no warning.
             ASSERT_EQ(d.nodes.size(), 4);
             EXPECT_TRUE(d.nodes[0].config.isEmpty());
             EXPECT_TRUE(d.nodes[1].config.isEmpty());
             EXPECT_EQ(d.nodes[2].config.value("a").toObject().value("b"), QJsonValue(QJsonArray{1}));
         }},
        {"time-out 0", timeoutOf(0), "/f/t.flow", true, {},
         [](const AutomationDefinition& d) { EXPECT_EQ(d.policies.defaultTimeoutSec, 60); }},
        {"time-out -5", timeoutOf(-5), "/f/t.flow", true, {},
         [](const AutomationDefinition& d) { EXPECT_EQ(d.policies.defaultTimeoutSec, 60); }},
        {"time-out 30.5", timeoutOf(30.5), "/f/t.flow", true, {},
         [](const AutomationDefinition& d) { EXPECT_EQ(d.policies.defaultTimeoutSec, 60); }},
        {"time-out as text", timeoutOf("30"), "/f/t.flow", true, {},
         [](const AutomationDefinition& d) { EXPECT_EQ(d.policies.defaultTimeoutSec, 60); }},
        {"duplicate ids", sceneOf({actionNode(2, {{"automation_node_id", "a"}}), actionNode(3, {{"automation_node_id", "a"}})}),
         "/f/d.flow", false, {"E|nodes|Duplicate node id `a`."}, {}},
        {"empty action id",
         sceneOf({actionNode(2, {{"action_id", " "}, {"automation_node_id", "e"}}), actionNode(3, {})},
                 {link(2, 3)}),
         "/f/e.flow", false,
         {"E|nodes[2].action_id|AutomationAction nodes require a non-empty action id.",
          "E|nodes[0]|Nodes require a non-empty `type`.",
          "E|connections|Source node `e` was not found in `nodes`."},
         [](const AutomationDefinition& d) { EXPECT_EQ(d.nodes.size(), 1); }},
        {"two definition nodes, editor models",
         sceneOf({definitionNode, ezFlowNodeJson(1, "AutomationDefinition", {{"definition_id", "second"}}, 0, 0),
                  ezFlowNodeJson(4, "Merge", {}, 0, 0), ezFlowNodeJson(7, " ", {}, 0, 0)}),
         "/f/m.flow", true,
         {"W|nodes|Multiple AutomationDefinition nodes were found; only the first one was imported.",
          "W|nodes[4]|Unsupported EzFlow model `Merge` was ignored during Automation IR import.",
          "W|nodes[7]|Unsupported EzFlow model `<unnamed>` was ignored during Automation IR import.", noNodes},
         [](const AutomationDefinition& d) { EXPECT_EQ(d.id, "flow-id"); }},
        {"no connections array", QJsonObject{{"nodes", QJsonArray()}}, "/f/n.flow", false,
         {"E|connections|EzFlow root requires a `connections` array."},
         [](const AutomationDefinition& d) {
             // The backend and the source path are set even when the import fails.
             EXPECT_EQ(d.authoringBackend, "ezflow");
             EXPECT_EQ(d.sourcePath, "/f/n.flow");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AutomationDefinition definition;
        // The old id shows that import replaces what the definition held: rows that check the id
        // expect another one.
        definition.id = "stale";
        AutomationValidation validation;
        EXPECT_EQ(importEzFlowToAutomationIr(row.root, definition, validation, row.sourcePath), row.ok);
        QStringList messages = messageTexts(validation);
        EXPECT_EQ(messages, row.messages);
        // Calling an empty `std::function` throws, so rows without a check must be passed over.
        if (row.check)
            row.check(definition);
    }
}

TEST_F(AutomationStoreTest, GeneratedDefinitionsGoThroughTheFileAndBack) {
    const QString dir = home->folder("roundtrip");
    // The ids hold a space, an underscore and letters outside ASCII, which have to survive the
    // file unchanged.
    const QStringList ids = {"a", "b c", "ünï-ç", "日本", "x_y"};
    for (int seed = 0; seed < 12; ++seed) {
        SCOPED_TRACE(seed);
        AutomationDefinition definition;
        definition.id = QString("def-%1").arg(seed);
        definition.name = QString("Def %1").arg(seed);
        definition.entry = seed % 2 ? "main" : "alt";
        definition.policies.safety = seed % 3 ? "read-only" : "destructive";
        definition.policies.network = seed % 2;
        definition.policies.requiresConfirmation = seed % 3 == 1;
        definition.policies.defaultTimeoutSec = 5 + seed;
        definition.outputs.format = seed % 2 ? "json" : "text";
        // The count runs from 0 to 4, so seeds 0, 5 and 10 give definitions without nodes.
        const int count = seed % 5;
        for (int i = 0; i < count; ++i) {
            // Seed 4 makes four ids, starting at the last entry and wrapping round: `x_y0`, `a1`,
            // `b c2`, `ünï-ç3`.
            const QString id = ids[(seed + i) % ids.size()] + QString::number(i);
            // The configuration is JSON text inside JSON, so its tab and quotes are escaped twice
            // on the way out and must be undone twice on the way back.
            QJsonObject config{{"depth", QJsonObject{{"list", QJsonArray{i, "t\t\"q\"", QJsonObject{{"k", seed}}}}}}};
            definition.nodes.append(irNode(id, i % 2 ? "sync.fetch" : "branch.list", QString("  title %1 ").arg(i), config));
            // The nodes form a chain, each linked from the one before. Ports are called `out` and
            // `in` here but come back as `flow`, because the scene does not keep their names.
            if (i > 0)
                definition.connections.append({definition.nodes[i - 1].id, "out", id, "in"});
        }
        const QString path = dir + QString("/g%1.automation.flow").arg(seed);
        AutomationValidation written;
        ASSERT_TRUE(writeEzFlowFile(definition, path, written)) << messageTexts(written).join('\n').toStdString();
        AutomationDefinition back;
        AutomationValidation read;
        const bool ok = loadEzFlowDefinition(path, back, read);
        // With nodes the load must succeed; without them its result has to agree with the
        // validation.
        EXPECT_EQ(ok, count > 0 || read.isValid());
        EXPECT_EQ(back.id, definition.id);
        EXPECT_EQ(back.name, definition.name);
        EXPECT_EQ(back.entry, definition.entry);
        EXPECT_EQ(back.policies.toJson(), definition.policies.toJson());
        EXPECT_EQ(back.outputs.format, definition.outputs.format);
        // The source path is that of the file just loaded; the definition that was written had
        // none.
        EXPECT_EQ(back.sourcePath, QFileInfo(path).absoluteFilePath());
        // These size checks are fatal because the loops below index both lists.
        ASSERT_EQ(back.nodes.size(), definition.nodes.size());
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(back.nodes[i].id, definition.nodes[i].id);
            EXPECT_EQ(back.nodes[i].type, definition.nodes[i].type);
            // Titles were padded with spaces on purpose, and import trims them.
            EXPECT_EQ(back.nodes[i].title, definition.nodes[i].title.trimmed());
            EXPECT_EQ(back.nodes[i].config, definition.nodes[i].config);
        }
        // Equal sizes also show that the links added for Start and End do not return as
        // connections.
        ASSERT_EQ(back.connections.size(), definition.connections.size());
        for (int i = 0; i < back.connections.size(); ++i) {
            EXPECT_EQ(back.connections[i].fromNode, definition.connections[i].fromNode);
            EXPECT_EQ(back.connections[i].toNode, definition.connections[i].toNode);
            EXPECT_EQ(back.connections[i].fromPort, "flow");
            EXPECT_EQ(back.connections[i].toPort, "flow");
        }
    }
}

TEST_F(AutomationStoreTest, WritingRefusesEarlierErrorsAndKeepsTheOldFileOnFailure) {
    const QString dir = home->folder("writes");
    AutomationDefinition definition;
    definition.nodes = {irNode(" ")};
    AutomationValidation failed;
    // An error that was there before the call is enough to refuse the write. The blank node's
    // warning still arrives after it, so the export runs before the refusal.
    failed.addError("x", "earlier");
    EXPECT_FALSE(writeEzFlowFile(definition, dir + "/no.automation.flow", failed));
    EXPECT_FALSE(QFileInfo::exists(dir + "/no.automation.flow"));
    EXPECT_EQ(messageTexts(failed), QStringList({"E|x|earlier", "W|nodes|Skipped a node with an empty id during EzFlow export."}));

    // A folder where the file's folder should be: nothing can be opened there.
    write(dir + "/plain", "file");
    AutomationValidation blocked;
    EXPECT_FALSE(writeEzFlowFile(AutomationDefinition(), dir + "/plain/x.automation.flow", blocked));
    // An open failure is recorded under the field `file`, and `errorTexts` joins field and message
    // with a colon.
    EXPECT_EQ(blocked.errorTexts(), QStringList({QString("file: Unable to open `%1` for writing.").arg(dir + "/plain/x.automation.flow")}));

    const QString kept = dir + "/kept.automation.flow";
    // The old content shows that a successful write replaces the file; the new one is indented
    // JSON with sorted keys and a line feed at the end.
    write(kept, "old");
    AutomationValidation fine;
    ASSERT_TRUE(writeEzFlowFile(AutomationDefinition(), kept, fine));
    EXPECT_TRUE(read(kept).startsWith("{\n    \"connections\": ["));
    EXPECT_TRUE(read(kept).endsWith("}\n"));
}

TEST(EzFlowNames, FileNamesAndProposedPaths) {
    EXPECT_EQ(automationIdFromPath("/f/My Flow.automation.flow"), "My-Flow");
    // A name with nothing before the suffix falls back to `workflow`, and an id made of separators
    // alone falls back to `Workflow` as its name.
    EXPECT_EQ(automationIdFromPath("/f/.automation.flow"), "workflow");
    EXPECT_EQ(automationNameFromId(" repo-audit_x "), "repo audit x");
    EXPECT_EQ(automationNameFromId(" -_ "), "Workflow");
    // The suffix is matched in any case, but a proposed path gets it in lower case.
    EXPECT_EQ(automationImportBaseName("/f/x.AUTOMATION.flow"), "x");
    EXPECT_EQ(defaultAutomationImportPath("/f/x.AUTOMATION.flow", {}), "/f/x.automation.json");
    // The path is cleaned too, so `/f/g/..` becomes `/f`.
    EXPECT_EQ(defaultAutomationImportPath("/f/g/../.automation.flow", {}), "/f/workflow.automation.json");
    // The proposed file keeps the space in its base name; it is not turned into an id.
    EXPECT_EQ(defaultEzFlowExportPath({}, "/d/Repo Audit.automation.json"), "/d/Repo Audit.automation.flow");
    AutomationDefinition withSource;
    withSource.sourcePath = "/s/.automation.json";
    withSource.id = "repo-audit";
    // With a blank path the source path decides, ahead of the id: its empty base name gives
    // `workflow` although the id is `repo-audit`.
    EXPECT_EQ(defaultEzFlowExportPath(withSource, " "), "/s/workflow.automation.flow");
    withSource.sourcePath.clear();
    // With neither path left, the id names the file and the current folder holds it.
    EXPECT_EQ(defaultEzFlowExportPath(withSource, ""), QDir::current().absoluteFilePath("repo-audit.automation.flow"));
}

} // namespace
