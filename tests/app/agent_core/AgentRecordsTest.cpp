// The records' JSON forms: what a default result writes, how each reader takes mistyped values,
// and that a filled result survives the file round trip.
#include "AgentCoreFixture.h"

#include <QJsonArray>

#include <limits>

#include "AgentJsonFile.h"
#include "AgentRecords.h"

using namespace Agentic;
using brantel::test::AgentStoreTest;
using brantel::test::readBytes;
using brantel::test::readDocument;

namespace {

// EXPECT is used because gtest's ASSERT macros need a function that returns void. Broken JSON is
// therefore reported and the test goes on with an empty object, which is also what a root that is
// not an object gives.
QJsonObject parse(const char* json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

// Pins the whole written form. QJsonObject equality covers the keys of both sides, so a key added
// to a record, dropped or renamed fails here until the expected text follows.
TEST(AgentRecords, ADefaultResultWritesEveryKeyWithItsDefault) {
    // A default message is the same for the user and the assistant, so one object is inserted
    // under both keys. Its run_id is null while thread_id is an empty string, because the former
    // is one of the nullable texts.
    const QJsonObject message = parse(R"({"body":"","created_at_utc":"","id":"","payload":{},"role":"","run_id":null,
        "thread_id":""})");
    QJsonObject expected = parse(R"({
      "ok": false,
      "definition": {"allowed_tools": [], "answer_contract": {}, "blocked_without_approval": [],
        "description": "Read-only repository analyst grounded in local Corvane evidence.",
        "id": "corvane_repository_analyst_v001", "model_name": null, "name": "Corvane Repository Analyst",
        "provider": "openai", "scope": "local_repository", "system_prompt": ""},
      "thread": {"agent_id": "", "created_at_utc": "", "id": "", "repo_path": "", "title": "", "updated_at_utc": ""},
      "run": {"agent_id": "", "correlation_id": null, "error_summary": null, "final_output_json": {},
        "final_output_markdown": "", "finished_at_utc": null, "id": "", "metadata": {}, "model_name": "",
        "provider": "", "repo_path": "", "response_id": null, "started_at_utc": "", "status": "pending",
        "thread_id": "", "trigger_type": "interactive"},
      "steps": [], "tool_traces": [], "prompt_artifacts": [], "approval_events": [],
      "evidence": {"created_at_utc": "", "evidence_type": "transparency", "human_oversight_required": false, "id": "",
        "payload": {}, "purpose": "", "risk_level": "standard", "run_id": ""},
      "answer_markdown": "", "provider_id": "", "run_directory": "", "error_message": null, "warnings": [],
      "tool_results": {}
    })");
    expected.insert("user_message", message);
    expected.insert("assistant_message", message);
    EXPECT_EQ(AgentRunResult().toJson(), expected);
}

// The same number is read into a 32-bit step index and a 64-bit duration, which treat fractions
// and large values differently.
TEST(AgentRecords, NumbersReadOnlyInTheirRange) {
    // The value is raw JSON text, so a row can hold a quoted number or null as well as a number.
    struct Case {
        const char* value;
        qint32 stepIndex;
        qint64 duration;
    };
    // The step index takes whole numbers that fit 32 bits and otherwise falls to 0, as for 2.5 and
    // 3000000000. The duration cuts a fraction towards zero, so -1.5 gives -1, and stops at the
    // ends of its range, as 1e300 shows. The last row would come back as 9007199254740992 if it
    // were read through a double.
    const Case cases[] = {
        {"3", 3, 3},
        {"2.5", 0, 2},
        {"\"3\"", 0, 0},
        {"3000000000", 0, 3000000000},
        {"1234.9", 0, 1234},
        {"-1.5", 0, -1},
        {"\"5\"", 0, 0},
        {"-7", -7, -7},
        {"null", 0, 0},
        {"1e300", 0, std::numeric_limits<qint64>::max()},
        {"-1e300", 0, std::numeric_limits<qint64>::min()},
        {"9007199254740993", 0, 9007199254740993}, // past 2^53, kept exactly
    };
    for (const Case& c : cases) {
        const QByteArray step = QByteArray(R"({"step_index":)") + c.value + "}";
        const QByteArray trace = QByteArray(R"({"duration_ms":)") + c.value + "}";
        EXPECT_EQ(AgentStep::fromJson(parse(step.constData())).step_index, c.stepIndex) << c.value;
        EXPECT_EQ(AgentToolTrace::fromJson(parse(trace.constData())).duration_ms, c.duration) << c.value;
    }
    AgentToolTrace trace;
    trace.duration_ms = 1234;
    // The comma right after the digits shows that the duration is written as a plain integer,
    // without fraction or exponent.
    EXPECT_EQ(QJsonDocument(trace.toJson()).toJson(QJsonDocument::Compact).contains("\"duration_ms\":1234,"), true);
}

// Wrong types do not make a read fail. The value falls back to a default that depends on the
// field, and the fields around it are still read.
TEST(AgentRecords, MistypedValuesGiveTheFallbacks) {
    const AgentDefinition definition =
        AgentDefinition::fromJson(parse(R"({"allowed_tools":["a",1,null,"b"],"blocked_without_approval":"x",
            "id":5,"name":null,"answer_contract":[1],"model_name":null})"));
    // Entries that are not strings become empty strings instead of being skipped, so the list
    // keeps its length and the later entries their positions.
    EXPECT_EQ(definition.allowed_tools, (QStringList{"a", "", "", "b"}));
    EXPECT_TRUE(definition.blocked_without_approval.isEmpty());
    // A wrong or null value gives the record's own default and not an empty text; for model_name
    // that default is empty.
    EXPECT_EQ(definition.id, "corvane_repository_analyst_v001");
    EXPECT_EQ(definition.name, "Corvane Repository Analyst");
    EXPECT_TRUE(definition.answer_contract.isEmpty());
    EXPECT_EQ(definition.model_name, "");

    // Covers a wrong type at several levels at once: a number among the steps, an object where an
    // array belongs, and a text "true" where a boolean belongs. The second argument is the run
    // directory to use when the JSON names none.
    const AgentRunResult result = AgentRunResult::fromJson(
        parse(R"({"steps":[5],"approval_events":{"id":"e"},"tool_traces":"x","warnings":[1,"w"],
            "run":{"final_output_markdown":"from run","provider":"openai_responses"},"answer_markdown":null,
            "ok":"true","evidence":{"risk_level":3}})"),
        "/store/runs/r");
    // An ASSERT, since the lines below read the first step. The number 5 is not dropped but read
    // as an empty object, so it still takes up a place.
    ASSERT_EQ(result.steps.size(), 1);
    EXPECT_EQ(result.steps[0], AgentStep::fromJson({}));
    EXPECT_EQ(result.steps[0].status, "") << "a step read without status has none";
    EXPECT_EQ(result.steps[0].step_index, 0);
    EXPECT_TRUE(result.approval_events.isEmpty());
    EXPECT_TRUE(result.tool_traces.isEmpty());
    EXPECT_EQ(result.warnings, (QStringList{"", "w"}));
    // The top-level answer is null and there is no provider_id, so both are taken from the run.
    EXPECT_EQ(result.answer_markdown, "from run");
    EXPECT_EQ(result.provider_id, "openai_responses");
    EXPECT_EQ(result.run_directory, "/store/runs/r");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.evidence.risk_level, "standard");
    // Unlike a step, a run read without a status gets its default, "pending".
    EXPECT_EQ(result.run.status, "pending");
    EXPECT_EQ(result.run.trigger_type, "interactive");
    EXPECT_EQ(result.definition, AgentDefinition());

    // The counterpart to the null answer above: what counts is whether the value is a string, so
    // an answer that was stored empty is not replaced by the run's text.
    const AgentRunResult empty =
        AgentRunResult::fromJson(parse(R"({"answer_markdown":"","run":{"final_output_markdown":"x"}})"), "");
    EXPECT_EQ(empty.answer_markdown, "") << "an empty string stays empty";
    // Approval events are kept as raw JSON. Unknown keys and even the bare 7 come back unchanged,
    // while a step that is not an object turns into a default one.
    const QJsonArray events{QJsonObject{{"id", "e1"}, {"anything", QJsonArray{1, 2}}}, 7};
    EXPECT_EQ(AgentRunResult::fromJson(QJsonObject{{"approval_events", events}}, "").toJson()["approval_events"], events);
}

// Trimming happens when the record is written. A text of blanks becomes null and reads back as
// empty, so for these fields a round trip does not keep outer blanks.
TEST(AgentRecords, NullableTextsAreTrimmedOrNull) {
    AgentRun run;
    run.response_id = "  resp  ";
    run.error_summary = " \n\t ";
    run.final_output_markdown = "  kept  ";
    const QJsonObject json = run.toJson();
    EXPECT_EQ(json["response_id"], QJsonValue("resp"));
    EXPECT_TRUE(json["error_summary"].isNull());
    EXPECT_TRUE(json["correlation_id"].isNull());
    // The answer text is not one of the nullable fields, and its outer blanks survive.
    EXPECT_EQ(json["final_output_markdown"], QJsonValue("  kept  "));
    const AgentRun back = AgentRun::fromJson(json);
    EXPECT_EQ(back.response_id, "resp");
    EXPECT_EQ(back.error_summary, "");

    AgentRunResult result;
    result.error_message = "   ";
    // The rule holds inside nested records too, here the run_id of a message.
    result.assistant_message.run_id = " r ";
    EXPECT_TRUE(result.toJson()["error_message"].isNull());
    EXPECT_EQ(result.toJson()["assistant_message"].toObject()["run_id"], QJsonValue("r"));
}

// The values are chosen to come back equal: nullable texts have no outer blanks, since those would
// be trimmed, while the answer has some to show that it is left alone. A field added to a record
// should get a value other than its default here, or the round trip cannot notice that it is lost.
AgentRunResult filledResult() {
    AgentRunResult result;
    result.ok = true;
    result.definition.model_name = "gpt-5.5";
    result.definition.allowed_tools = {"repository.get_summary"};
    result.definition.blocked_without_approval = {"commit", ""};
    result.definition.system_prompt = "prompt ü";
    result.definition.answer_contract = QJsonObject{{"sections", QJsonArray{"direct_answer"}}};
    // Filled by position, so the order of the record's fields matters: swapping two strings in the
    // declaration would still compile and put the values in the wrong places.
    result.thread = {"thread-1", "agent", "/r", "r", "2025-03-04T05:06:07.089Z", "2025-03-04T05:06:08.000Z"};
    result.run.id = "run-1";
    result.run.agent_id = "agent";
    result.run.thread_id = "thread-1";
    result.run.repo_path = "/r";
    result.run.status = "completed";
    result.run.provider = "local_evidence";
    result.run.model_name = "m";
    result.run.response_id = "resp";
    result.run.correlation_id = "corr";
    result.run.started_at_utc = "2025-03-04T05:06:07.089Z";
    result.run.finished_at_utc = "2025-03-04T05:06:09.000Z";
    result.run.error_summary = "warned";
    result.run.final_output_markdown = "  answer  ";
    result.run.final_output_json = QJsonObject{{"provider_raw", QJsonObject{{"x", 1}}}};
    result.run.metadata = QJsonObject{{"server", "http://127.0.0.1:8765"}};
    result.user_message = {"m1", "thread-1", "run-1", "user", "Why?\n", "2025-03-04T05:06:07.089Z", {}};
    result.assistant_message = {"m2", "thread-1", "run-1", "assistant", "Because.", "t", QJsonObject{{"provider", "p"}}};
    AgentStep step;
    step.id = "s1";
    step.run_id = "run-1";
    step.step_index = 2;
    step.step_type = "tool_call";
    step.name = "repository.get_summary";
    step.status = "failed";
    step.finished_at_utc = "t";
    step.error_summary = "no git";
    step.input = QJsonObject{{"repo_path", "/r"}};
    step.output = QJsonObject{{"ok", false}};
    // The same step twice shows that the list is not freed of duplicates.
    result.steps = {step, step};
    AgentToolTrace trace;
    trace.id = "t1";
    trace.step_id = "s1";
    trace.tool_name = "repository.get_summary";
    trace.duration_ms = 12;
    trace.result_summary = "{}";
    trace.result = QJsonObject{{"git_command", QJsonObject{{"git_args", QJsonArray{"-C", "/r"}}}}};
    result.tool_traces = {trace};
    result.prompt_artifacts = {{"a1", "run-1", "system_prompt", "text", "hash", "t", QJsonObject{{"k", "v"}}}};
    result.approval_events = {QJsonObject{{"id", "evt-1"}, {"data", QJsonObject{{"approval_id", "commit"}}}}};
    result.evidence.id = "e1";
    result.evidence.purpose = "Answer.";
    result.evidence.human_oversight_required = true;
    result.evidence.payload = QJsonObject{{"used_tools", QJsonArray{"a"}}};
    result.answer_markdown = "  answer  ";
    result.provider_id = "local_evidence";
    result.run_directory = "/store/runs/run-1";
    result.error_message = "none";
    result.warnings = {"w1", ""};
    result.tool_results = QJsonObject{{"repository.get_summary", QJsonObject{{"branch", "main"}}}};
    return result;
}

TEST_F(AgentStoreTest, AFilledResultSurvivesTheFileRoundTrip) {
    const AgentRunResult result = filledResult();
    // The folders a and b do not exist yet; the writer has to create them.
    const QString path = home->path() + "/a/b/result.json";
    ASSERT_TRUE(writeAgentJsonFile(path, result.toJson()));
    // The directory passed in differs from the stored one, so equality also shows that a
    // run_directory in the file wins over the argument.
    EXPECT_EQ(AgentRunResult::fromJson(readJsonObjectFile(path), "/elsewhere"), result);
    EXPECT_TRUE(readBytes(path).endsWith("}\n"));
    EXPECT_TRUE(readBytes(path).contains("\n    \"answer_markdown\"")) << "indented by four spaces";
}

TEST_F(AgentStoreTest, TheJsonWriterMakesFoldersAndReportsWhatItCouldNotReplace) {
    const QString folder = home->path() + "/x/y";
    ASSERT_TRUE(writeAgentJsonFile(folder + "/array.json", QJsonArray{1, "a"}));
    EXPECT_EQ(readDocument(folder + "/array.json").array(), (QJsonArray{1, "a"}));
    // A JSON document has an array or an object at its root, so a bare text has no place there.
    // The writer still reports success, and reading the file back as an object gives an empty one.
    ASSERT_TRUE(writeAgentJsonFile(folder + "/string.json", QJsonValue("text")));
    EXPECT_EQ(readDocument(folder + "/string.json").object(), QJsonObject());
    EXPECT_TRUE(readJsonObjectFile(folder + "/array.json").isEmpty()) << "an array is no object";

    // A plain file now stands where the next path needs a folder, so the folder cannot be made and
    // the write has to return false.
    brantel::test::writeBytes(home->path() + "/plain", "x");
    EXPECT_FALSE(writeAgentJsonFile(home->path() + "/plain/inside.json", QJsonObject{{"a", 1}}));
    EXPECT_FALSE(QFileInfo::exists(home->path() + "/plain/inside.json"));
    // The failed write must leave the file that was in the way as it was.
    EXPECT_EQ(readBytes(home->path() + "/plain"), "x");
}

} // namespace
