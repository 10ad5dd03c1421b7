/*
 * Pins down reading, validating and writing automation definitions, together with the action
 * catalog. JSON text goes through the parser into a definition and a list of messages, and the
 * tests compare field, severity, wording and order exactly. The writer tests go back to JSON and
 * parse that again, so that a saved definition loses nothing the format keeps. Defaults, fallbacks
 * for values of the wrong kind and the layout of the text reports are fixed here too, so a change
 * to any of them shows up as a failing comparison.
 */
#include "AutomationCatalog.h"
#include "AutomationIr.h"
#include "AutomationIrReader.h"
#include "AutomationIrWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace brantel::automation;

namespace {

// Broken JSON or a root that isn't an object gives an empty object and no error. A typing mistake
// in a literal therefore shows up as missing-id and missing-name messages.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// One expected message. The pointers are not owned, so the text must live at least as long as the
// comparison.
struct Message {
    const char* field;
    qint32 severity;
    const char* text;
};

// Lists the actual messages, one per line, as output for a failed check.
std::string describe(const AutomationValidation& validation) {
    std::string out;
    for (const AutomationValidationMessage& m : validation.messages)
        out += "\n  [" + automationSeverityName(m.severity).toStdString() + "] " + m.field.toStdString() + ": " +
               m.message.toStdString();
    return out;
}

void expectMessages(const AutomationValidation& validation, const std::vector<Message>& expected,
                    const char* label) {
    // Stops here when the counts differ, since the loop below indexes both lists by the same
    // number. The ASSERT leaves this helper only, so the calling test goes on to its next row.
    ASSERT_EQ(validation.messages.size(), qsizetype(expected.size())) << label << describe(validation);
    for (size_t i = 0; i < expected.size(); ++i) {
        const AutomationValidationMessage& m = validation.messages[qsizetype(i)];
        EXPECT_EQ(m.field, QString::fromUtf8(expected[i].field)) << label << " #" << i;
        EXPECT_EQ(m.severity, expected[i].severity) << label << " #" << i;
        EXPECT_EQ(m.message, QString::fromUtf8(expected[i].text)) << label << " #" << i;
    }
}

// The base of most rows: a valid definition with one node, so that only the row's fault speaks.
constexpr const char* one = R"("id":"d","name":"D","nodes":[{"id":"a","type":"repo.status"}])";

// One input and the complete list of messages it must give; an empty list means that nothing at
// all may be reported.
struct ParseRow {
    const char* label;
    std::string json;
    std::vector<Message> messages;
};

// Adds the comma only when there is something to append. `"version":0` gives an object with id,
// name and nodes followed by that version, so a message about the version is the only one
// expected.
std::string withBase(const char* rest) {
    return std::string("{") + one + (rest[0] ? "," : "") + rest + "}";
}

TEST(AutomationIrReader, EveryParseMessageOnItsFieldSeverityAndOrder) {
    // Indexes in the messages are positions in the source array: in "inputs mixed" the blank text
    // is skipped silently, yet the faults are still reported at 3 and 4. In "node faults" node `b`
    // has no type and is not accepted, so the connection to it fails as well. Three nodes called
    // `a` give two messages, one per repeat, and `A` counts as a different id. When no node was
    // accepted, connection ends are not checked, which avoids follow-up errors.
    const std::vector<ParseRow> rows = {
        {"empty object", "{}",
         {{"id", Error, "Automation definitions require a non-empty `id`."},
          {"name", Error, "Automation definitions require a non-empty `name`."},
          {"nodes", Warning, "The workflow has no nodes yet."}}},
        {"id as number", R"({"id":3,"name":"n","nodes":[{"id":"a","type":"t"}]})",
         {{"id", Error, "Automation definitions require a non-empty `id`."}}},
        {"version zero", withBase(R"("version":0)"), {{"version", Error, "Version must be greater than zero."}}},
        {"version string and fraction", withBase(R"("version":"7","x":{"version":2.5})"), {}},
        {"backend in capitals", withBase(R"("authoring_backend":"EZ")"),
         {{"authoring_backend", Warning, "Unrecognized backend `EZ`; keeping it as-is."}}},
        {"inputs null", withBase(R"("inputs":null)"), {{"inputs", Error, "`inputs` must be an array when present."}}},
        {"inputs mixed", withBase(R"("inputs":["repo","  ",{"name":"n"},3,{"type":"x"}])"),
         {{"inputs[3]", Error, "Expected a string or object."},
          {"inputs[4]", Error, "Input ports require a non-empty `name`."}}},
        {"nodes object", R"({"id":"d","name":"D","nodes":{}})",
         {{"nodes", Error, "`nodes` must be an array when present."},
          {"nodes", Warning, "The workflow has no nodes yet."}}},
        {"node faults",
         R"({"id":"d","name":"D","nodes":[{"id":"a","type":"t"},5,{},{"id":"b"}],"connections":[{"from_node":"a","to_node":"b"}]})",
         {{"nodes[1]", Error, "Nodes must be objects."},
          {"nodes[2]", Error, "Nodes require a non-empty `id`."},
          {"nodes[2]", Error, "Nodes require a non-empty `type`."},
          {"nodes[3]", Error, "Nodes require a non-empty `type`."},
          {"connections", Error, "Target node `b` was not found in `nodes`."}}},
        {"three duplicates", R"({"id":"d","name":"D","nodes":[{"id":"a","type":"t"},{"id":"a","type":"t"},{"id":"a","type":"t"},{"id":"A","type":"t"}]})",
         {{"nodes", Error, "Duplicate node id `a`."}, {"nodes", Error, "Duplicate node id `a`."}}},
        {"connections string", withBase(R"("connections":"x")"),
         {{"connections", Error, "`connections` must be an array when present."}}},
        {"connection faults", withBase(R"("connections":[1,{"from":"a","to_node":"a"},{"from":{"node":"a"},"to_node":"a","to_port":"p"}])"),
         {{"connections[0]", Error, "Connections must be objects."},
          {"connections[1]", Error, "Connections require both source and target node ids."}}},
        {"missing ends, source first", withBase(R"("connections":[{"from_node":"x","to_node":"y"},{"from_node":"A","to_node":"a"}])"),
         {{"connections", Error, "Source node `x` was not found in `nodes`."},
          {"connections", Error, "Target node `y` was not found in `nodes`."},
          {"connections", Error, "Source node `A` was not found in `nodes`."}}},
        {"no accepted node leaves ends unchecked", R"({"id":"d","name":"D","connections":[{"from_node":"x","to_node":"y"}]})",
         {{"nodes", Warning, "The workflow has no nodes yet."}}},
        {"policies", withBase(R"("policies":{"safety":"Guarded","default_timeout_sec":0})"),
         {{"policies.safety", Warning, "Unrecognized safety value `Guarded`; keeping it as-is."},
          {"policies.default_timeout_sec", Warning, "Timeout should be positive; using 60 seconds."}}},
        {"policies not an object", withBase(R"("policies":"x","outputs":7)"), {}},
        {"backend before inputs before policies before duplicates",
         R"({"id":"d","name":"D","authoring_backend":"x","inputs":{},"policies":{"safety":"s"},"nodes":[{"id":"a","type":"t"},{"id":"a","type":"t"}]})",
         {{"authoring_backend", Warning, "Unrecognized backend `x`; keeping it as-is."},
          {"inputs", Error, "`inputs` must be an array when present."},
          {"policies.safety", Warning, "Unrecognized safety value `s`; keeping it as-is."},
          {"nodes", Error, "Duplicate node id `a`."}}},
    };
    for (const ParseRow& row : rows) {
        AutomationDefinition definition;
        AutomationValidation validation;
        const bool ok = parseAutomationDefinition(object(row.json.c_str()), definition, validation);
        expectMessages(validation, row.messages, row.label);
        // The expected result is worked out from the row itself: a single error makes the parse
        // fail, while warnings alone leave it successful.
        bool hasError = false;
        for (const Message& m : row.messages)
            hasError = hasError || m.severity == Error;
        EXPECT_EQ(ok, !hasError) << row.label;
    }
}

// Values of the wrong kind are not converted but replaced by defaults, without a message. One
// document covers the rules for text, booleans and numbers together.
TEST(AutomationIrReader, ReadsValuesByTheTextBoolAndNumberRules) {
    AutomationDefinition definition;
    AutomationValidation validation;
    ASSERT_TRUE(parseAutomationDefinition(
        object(R"({"id":" sync ","name":"S","version":"3","authoring_backend":" ","entry":"",
                   "inputs":["repo",{"name":"opt","required":"false"},{"name":"o2","required":false,"type":" t "}],
                   "nodes":[{"id":"a","type":"t","title":"  ","config":{"k":1},"extra":1}],
                   "policies":{"network":"true","requires_confirmation":true,"default_timeout_sec":"9","other":1},
                   "outputs":{"format":" ","path":"x"},"custom":{"y":[1]}})"),
        definition, validation))
        << describe(validation);
    EXPECT_EQ(definition.id, "sync");
    // The text "3" is not a number, so the version keeps its default. The timeout "9" below falls
    // back to 60 in the same way, and the network text "true" stays false.
    EXPECT_EQ(definition.version, 1);
    // Blank text counts as absent, for the backend and the output format as well as for the entry.
    EXPECT_EQ(definition.authoringBackend, "json");
    EXPECT_EQ(definition.entry, "main");
    ASSERT_EQ(definition.inputs.size(), 3);
    EXPECT_TRUE(definition.inputs[0].required);
    EXPECT_TRUE(definition.inputs[1].required); // only the literal false makes a port optional
    EXPECT_FALSE(definition.inputs[2].required);
    EXPECT_EQ(definition.inputs[2].type, "t");
    EXPECT_FALSE(definition.policies.network);
    EXPECT_TRUE(definition.policies.requiresConfirmation);
    EXPECT_EQ(definition.policies.defaultTimeoutSec, 60);
    EXPECT_EQ(definition.outputs.format, "json");
    // Unknown keys of `outputs` are kept as options, while `format` is taken out because it has
    // its own field.
    EXPECT_EQ(definition.outputs.options, object(R"({"path":"x"})"));
    // Just the unknown key at the root is collected here; `extra` in the node and `other` in the
    // policies must not turn up among the root keys.
    EXPECT_EQ(definition.extraRootKeys, object(R"({"custom":{"y":[1]}})"));

    // An error already in the validation makes the result false.
    AutomationValidation earlier;
    // The definition in this call is valid, so the false result can come only from the message
    // added beforehand.
    earlier.addError("file", "before");
    EXPECT_FALSE(parseAutomationDefinition(object(("{" + std::string(one) + "}").c_str()), definition, earlier));
}

// Each file problem must end with a single message and leave the caller's definition as it was.
TEST(AutomationIrReader, FileProblemsEndLoadingAndLeaveTheDefinition) {
    QTemporaryDir dir;
    // Uses EXPECT because ASSERT needs a function that returns void. The file is closed, and its
    // bytes flushed, when the lambda ends, before a test loads it.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString empty = write("empty.json", "");
    const QString array = write("array.json", "[1]");
    const QString huge = dir.filePath("huge.json");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that has to be refused. The block closes
        // the file before it is loaded.
        ASSERT_TRUE(file.resize(maxAutomationDefinitionFileBytes + 1));
    }
    // Supplies Qt's own wording for an empty document, so the expected text follows the parser in
    // use.
    QJsonParseError parse{};
    QJsonDocument::fromJson("", &parse);
    struct Row {
        QString path;
        const char* field;
        QString text;
    } rows[] = {
        {dir.filePath("missing.json"), "file", "Definition file was not found."},
        {dir.path(), "file", QString("Unable to open `%1` for reading.").arg(dir.path())},
        {empty, "json", QString("JSON parse error in `%1`: %2 at offset 0.").arg(empty, parse.errorString())},
        {array, "json", "Automation definition root must be a JSON object."},
        {huge, "file", QString("Definition file `%1` is larger than 16 MiB.").arg(huge)},
    };
    for (const Row& row : rows) {
        AutomationDefinition definition;
        // Marker values: if the loader reset or partly filled the definition before failing, the
        // two checks after the call would see it.
        definition.id = "kept";
        definition.sourcePath = "/before";
        AutomationValidation validation;
        EXPECT_FALSE(loadAutomationDefinitionFile(row.path, definition, validation)) << row.path.toStdString();
        // The UTF-8 copy is a temporary that lives until the end of this statement, which is long
        // enough because the comparison takes place inside the call.
        expectMessages(validation, {{row.field, Error, row.text.toUtf8().constData()}}, row.field);
        EXPECT_EQ(definition.id, "kept");
        EXPECT_EQ(definition.sourcePath, "/before");
    }
    const QString good = write("good.json", ("{" + std::string(one) + "}").c_str());
    AutomationDefinition definition;
    AutomationValidation validation;
    // The path is given with a `/./` in the middle, and the stored source path has to come out
    // absolute and without it.
    EXPECT_TRUE(loadAutomationDefinitionFile(QDir(dir.path()).relativeFilePath(good).prepend(dir.path() + "/./"),
                                             definition, validation));
    EXPECT_EQ(definition.sourcePath, QFileInfo(good).absoluteFilePath());
}

// The source deliberately mixes short and long spellings, such as an input given as text and a
// connection with `from_node`. The output is compared with a second pass and not with the source,
// because writing turns them all into one form.
TEST(AutomationIrWriter, ReadWriteReadGivesEqualJsonWithExtraRootKeysAndOutputOptions) {
    const QJsonObject source = object(
        R"({"id":"x","name":"X","version":4,"authoring_backend":"ez","entry":"run","x":1,"meta":{"a":[true]},
            "inputs":["repo",{"name":"n","type":"string","required":false,"description":""}],
            "nodes":[{"id":"a","type":"repo.status","title":" Status ","config":{"k":"v"}},{"id":"b","type":"console.output"}],
            "connections":[{"from_node":"a","to":{"node":"b","port":"in"}}],
            "policies":{"safety":"read-only","network":true,"requires_confirmation":true,"default_timeout_sec":30},
            "outputs":{"format":"text","path":"out.json"}})");
    AutomationDefinition first;
    AutomationValidation validation;
    ASSERT_TRUE(parseAutomationDefinition(source, first, validation)) << describe(validation);
    const QJsonObject written = first.toJson();
    AutomationDefinition second;
    ASSERT_TRUE(parseAutomationDefinition(written, second, validation));
    // Once written, the form must be stable: reading it and writing it again may change nothing.
    EXPECT_EQ(second.toJson(), written);
    // Unknown root keys go back to the root, next to the known ones, and not into an object of
    // their own.
    EXPECT_EQ(written.value("x"), QJsonValue(1));
    EXPECT_EQ(written.value("outputs").toObject(), object(R"({"format":"text","path":"out.json"})"));
    // The title " Status " is trimmed on the way through, and a node without a title is written
    // with an explicit null.
    EXPECT_EQ(written.value("nodes").toArray().at(0).toObject().value("title"), QJsonValue("Status"));
    EXPECT_EQ(written.value("nodes").toArray().at(1).toObject().value("title"), QJsonValue(QJsonValue::Null));
    // The flat `from_node` comes back as a nested `from`, and the port that was never given is
    // null.
    EXPECT_EQ(written.value("connections").toArray().at(0).toObject(),
              object(R"({"from":{"node":"a","port":null},"to":{"node":"b","port":"in"}})"));
    // An empty description becomes null, just like a missing one.
    EXPECT_EQ(written.value("inputs").toArray().at(1).toObject(),
              object(R"({"name":"n","type":"string","required":false,"description":null})"));

    // Known keys win over extra keys and options of the same name.
    AutomationDefinition shadowed;
    shadowed.id = "own";
    shadowed.extraRootKeys = object(R"({"id":"other"})");
    shadowed.outputs.options = object(R"({"format":"other"})");
    EXPECT_EQ(shadowed.toJson().value("id"), QJsonValue("own"));
    // The option named `format` gives way to the definition's own value, so the object ends up
    // with that single key.
    EXPECT_EQ(shadowed.toJson().value("outputs").toObject(), object(R"({"format":"json"})"));

    // Covers the complete default document, so a new field or a changed default has to be entered
    // here too.
    EXPECT_EQ(AutomationDefinition().toJson(),
              object(R"({"id":"","name":"","version":1,"authoring_backend":"json","entry":"main","inputs":[],"nodes":[],
                         "connections":[],"policies":{"safety":"guarded","network":false,"requires_confirmation":false,
                         "default_timeout_sec":60},"outputs":{"format":"json"}})"));
}

TEST(AutomationIrWriter, ValidationDocumentAndReports) {
    AutomationValidation validation;
    EXPECT_EQ(validation.toJson(), object(R"({"ok":true,"messages":[],"warnings":[],"errors":[],"warning_count":0,
                                                "error_count":0,"info_count":0})"));
    // Without messages the report ends after the counts and has no "Messages:" section.
    EXPECT_EQ(automationValidationText(validation),
              "Validation\n==========\nResult : ok\nErrors : 0\nWarnings : 0");
    validation.addWarning("policies.safety", "w");
    validation.addError("", "e");
    // Severity 7 is none of the known values. It is named "error" in the JSON and the text, yet it
    // counts in none of the three totals, so the error count below is still 1.
    validation.messages.append({7, "f", "odd"});
    validation.messages.append({Info, "", "i"});
    const QJsonObject json = validation.toJson();
    EXPECT_FALSE(json.value("ok").toBool());
    // A message with a field is written as `field: text`; one without a field is the text alone,
    // with no leading colon.
    EXPECT_EQ(json.value("warnings").toArray(), QJsonArray({"policies.safety: w"}));
    EXPECT_EQ(json.value("errors").toArray(), QJsonArray({"e"}));
    EXPECT_EQ(json.value("warning_count").toInt(), 1);
    EXPECT_EQ(json.value("error_count").toInt(), 1);
    EXPECT_EQ(json.value("info_count").toInt(), 1);
    // The empty field of the second message is written as null.
    EXPECT_EQ(json.value("messages").toArray().at(1).toObject().value("field"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(json.value("messages").toArray().at(2).toObject().value("severity"), QJsonValue("error"));
    EXPECT_EQ(automationValidationText(validation),
              "Validation\n==========\nResult : invalid\nErrors : 1\nWarnings : 1\n\nMessages:\n"
              "- [warning] policies.safety: w\n- [error] e\n- [error] f: odd\n- [info] i");

    AutomationDefinition definition;
    // Empty id and name appear as a dash, so each label still has a value beside it. The source
    // line is missing until a path is set, as the next check shows.
    EXPECT_EQ(automationDefinitionText(definition),
              "Automation Definition\n=====================\nId      : -\nName    : -\nVersion : 1\nBackend : json\n"
              "Entry   : main\nSafety  : guarded\nNetwork : no\nTimeout : 60 sec\nInputs  : 0\nNodes   : 0\n"
              "Links   : 0\nOutput  : json");
    definition.sourcePath = "/a/b.automation.json";
    EXPECT_TRUE(automationDefinitionText(definition).endsWith("\nSource  : /a/b.automation.json"));
}

TEST(AutomationIr, DefaultsAndHelpers) {
    // The comparison includes the order, so a new backend has to be added to this list in its
    // place.
    EXPECT_EQ(knownAutomationBackends(), QStringList({"json", "ez", "ezflow", "ir"}));
    // Blank means empty or nothing but white space, tabs and line breaks included. Other text is
    // trimmed at the ends and keeps its inner spaces.
    for (const char* blank : {"", "   ", "\t\n"})
        EXPECT_TRUE(optionalJsonText(blank).isNull());
    EXPECT_EQ(optionalJsonText("  two words  "), QJsonValue("two words"));
    const std::pair<QString, QString> rows[] = {{"", "-"}, {" \t", "-"}, {" id ", "id"}, {"a b", "a b"}};
    for (const auto& [input, expected] : rows)
        EXPECT_EQ(textOrDash(input), expected);
}

TEST(AutomationCatalog, TenActionsLookupJsonAndTexts) {
    // Held by reference, because a later check compares addresses with elements of this list.
    const QList<AutomationActionSpec>& catalog = automationActionCatalog();
    ASSERT_EQ(catalog.size(), 10);
    EXPECT_EQ(catalog.first().id, "repo.status");
    EXPECT_EQ(catalog.last().id, "process.exec_guarded");
    // Compares pointers: the lookup must return the catalog's own element and not a copy. It also
    // trims the text and ignores case.
    EXPECT_EQ(findAutomationAction("  REPO.Status "), &catalog.first());
    EXPECT_EQ(findAutomationAction("  "), nullptr);
    EXPECT_EQ(findAutomationAction("repo.none"), nullptr);
    // Values outside the known range, on either side, are named "read-only" and are not an error.
    EXPECT_EQ(automationSafetyName(7), "read-only");
    EXPECT_EQ(automationSafetyName(-1), "read-only");
    EXPECT_EQ(automationSafetyName(3), "destructive");

    const QJsonObject output = findAutomationAction("console.output")->toJson();
    // An action without outputs is written with an empty array, so a reader of the JSON finds the
    // key in any case.
    EXPECT_EQ(output.value("outputs").toArray(), QJsonArray());
    EXPECT_FALSE(output.value("repo_scoped").toBool());
    const QJsonObject process = findAutomationAction("process.exec_guarded")->toJson();
    EXPECT_EQ(process.value("safety"), QJsonValue("external"));
    EXPECT_TRUE(process.value("network").toBool());
    EXPECT_EQ(automationActionCatalogJson().size(), 10);

    // The first ten lines describe the action itself; the ports start after them, with a blank
    // line before each section. An input that isn't required is marked `optional` after its type.
    EXPECT_EQ(automationActionText(*findAutomationAction("sync.fetch")).split('\n').mid(10),
              QStringList({"", "Inputs:", "- repo_path (repo) - Target repository path.",
                           "- remote (string) optional - Optional remote override.",
                           "- dry_run (bool) optional - Preview without changing refs when supported.", "",
                           "Outputs:", "- fetch_result (json) - Git command result and post-state."}));
    const QString scheduler = automationActionText(*findAutomationAction("scheduler.status"));
    // A section without ports is left out together with its heading.
    EXPECT_FALSE(scheduler.contains("Inputs:"));
    EXPECT_TRUE(scheduler.endsWith("\n- scheduler (json) - Scheduler status payload."));
    // console.output has no outputs, so its text ends with the last input.
    EXPECT_TRUE(automationActionText(*findAutomationAction("console.output"))
                    .endsWith("optional - Optional structured payload."));
    // Four heading lines and ten actions with one line each make 14. The detailed form adds 30
    // lines for the same ten actions, so adding an action changes both totals.
    EXPECT_EQ(automationActionsText(false).split('\n').size(), 14);
    EXPECT_EQ(automationActionsText(true).split('\n').size(), 44);
    // Index 4 is the first line after the heading, which holds the first action of the catalog.
    EXPECT_EQ(automationActionsText(false).split('\n').at(4),
              "- repo.status [read-only] - Inspect the working tree, branch, and sync state for a repository.");
}

} // namespace
