/*
 * Turns the agent's record structs into JSON objects and back. Each toJson lists its keys by hand,
 * and the matching fromJson starts from a default-constructed record and overwrites it field by
 * field through small readers that check the JSON type before using a value. AgentRunResult nests
 * the other records and must rebuild its run before the fields that fall back to it. No state is
 * shared between calls. A key renamed on one side must be renamed on the other, or its value
 * silently reads as the default on the next load.
 */
#include "AgentRecords.h"

#include <cmath>
#include <limits>

namespace Agentic {

namespace {

// The fallback replaces a missing, null or mistyped value, but not an empty string: "" in the
// document stays "". A null written by jsonTextOrNull therefore comes back as empty text when no
// fallback is given.
QString textOf(const QJsonObject& object, const char* key, const QString& fallback = QString()) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

// QJsonValue::toObject gives an empty object for anything that is not an object, so a nested
// fromJson can be called on the result without a check.
QJsonObject objectOf(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toObject();
}

// A value that is not an array gives an empty list. Inside an array, a mistyped element still
// takes its place as an empty text, so the length matches the document.
QStringList textListOf(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isArray() ? jsonStringList(value.toArray()) : QStringList();
}

// Only a JSON true gives true; the number 1 or the string "true" reads as false.
bool boolOf(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toBool(false);
}

// A whole number within the 32-bit range; anything else 0.
qint32 stepIndexOf(const QJsonObject& object) {
    // JSON has a single number type, so the value arrives as a double and is checked before it is
    // narrowed.
    const QJsonValue value = object.value(QLatin1String("step_index"));
    if (!value.isDouble())
        return 0;
    // 3.0 gives 3, while 2.5 and 2147483648 both give 0. The range test must come before the cast,
    // because converting a double outside the target range is undefined behaviour. NaN also ends
    // as 0, since it is unequal to its own floor.
    const double number = value.toDouble();
    if (number != std::floor(number) || number < double(std::numeric_limits<qint32>::min()) ||
        number > double(std::numeric_limits<qint32>::max()))
        return 0;
    return qint32(number);
}

// Any number, truncated toward zero; numbers past the 64-bit range stop at its ends.
qint64 durationOf(const QJsonObject& object) {
    const QJsonValue value = object.value(QLatin1String("duration_ms"));
    if (!value.isDouble())
        return 0;
    // Truncation comes first, so 1250.9 becomes 1250 and -0.5 becomes 0.
    const double number = std::trunc(value.toDouble());
    // The literal 9223372036854775807.0 has no exact double and rounds up to 2^63, one past the
    // largest qint64. That is why the test is >= and not >: a number equal to it could not be
    // cast.
    if (number >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    // -2^63 is exact as a double and is itself the smallest qint64, so equality gives the right
    // result here.
    if (number <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    // Whole numbers are kept exactly when the document held them as integers.
    const qint64 exact = value.toInteger(qint64(number));
    // The integer read is used only when it agrees with the truncated double. For 9007199254740993
    // the double is 9007199254740992, the integer read still holds the final 3, and it rounds to
    // the same double, so the exact value is returned. For 1250.9 toInteger has no whole number to
    // give and returns its default, 1250.
    return double(exact) == number ? exact : qint64(number);
}

// Record needs a static fromJson that takes an object. A value that is not an array gives an empty
// list.
template <typename Record>
QList<Record> recordListOf(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    QList<Record> records;
    if (!value.isArray())
        return records;
    const QJsonArray array = value.toArray();
    records.reserve(array.size());
    // An element that is not an object becomes an empty object and so a record of fallback values.
    // It is not skipped, which keeps the count and order of the saved array.
    for (const QJsonValue& element : array)
        records.append(Record::fromJson(element.toObject()));
    return records;
}

// The writing counterpart of recordListOf: order is kept, and an empty list gives an empty array,
// not null.
template <typename Record>
QJsonArray recordsToJson(const QList<Record>& records) {
    QJsonArray array;
    for (const Record& record : records)
        array.append(record.toJson());
    return array;
}

} // namespace

// Used for the optional texts of the records. The trimming shows after a round trip: " abc " is
// written as "abc" and read back without its spaces.
QJsonValue jsonTextOrNull(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

// Positions are kept: ["a", 5, "b"] gives "a", "", "b". Dropping the bad element would shift the
// ones behind it.
QStringList jsonStringList(const QJsonArray& array) {
    QStringList texts;
    texts.reserve(array.size());
    for (const QJsonValue& element : array)
        texts.append(element.isString() ? element.toString() : QString());
    return texts;
}

// Unlike jsonTextOrNull, this neither trims nor drops anything, so blank and repeated texts
// survive a round trip through jsonStringList.
QJsonArray stringListToJsonArray(const QStringList& texts) {
    QJsonArray array;
    for (const QString& text : texts)
        array.append(text);
    return array;
}

// A blank model_name is written as null, while the other texts are written as they are, even when
// empty.
QJsonObject AgentDefinition::toJson() const {
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"description", description},
                       {"scope", scope},
                       {"provider", provider},
                       {"model_name", jsonTextOrNull(model_name)},
                       {"allowed_tools", stringListToJsonArray(allowed_tools)},
                       {"blocked_without_approval", stringListToJsonArray(blocked_without_approval)},
                       {"system_prompt", system_prompt},
                       {"answer_contract", answer_contract}};
}

// The fallbacks are the member initialisers of the fresh record, so they stay defined in one
// place, the struct. An empty object thus gives the built-in definition, but an explicit "" for id
// or name replaces the default with empty text.
AgentDefinition AgentDefinition::fromJson(const QJsonObject& object) {
    AgentDefinition definition;
    definition.id = textOf(object, "id", definition.id);
    definition.name = textOf(object, "name", definition.name);
    definition.description = textOf(object, "description", definition.description);
    definition.scope = textOf(object, "scope", definition.scope);
    definition.provider = textOf(object, "provider", definition.provider);
    definition.model_name = textOf(object, "model_name");
    definition.allowed_tools = textListOf(object, "allowed_tools");
    definition.blocked_without_approval = textListOf(object, "blocked_without_approval");
    definition.system_prompt = textOf(object, "system_prompt");
    definition.answer_contract = objectOf(object, "answer_contract");
    return definition;
}

// All six fields are plain texts here, so an unset one is written as "" and not as null.
QJsonObject AgentThread::toJson() const {
    return QJsonObject{{"id", id},
                       {"agent_id", agent_id},
                       {"repo_path", repo_path},
                       {"title", title},
                       {"created_at_utc", created_at_utc},
                       {"updated_at_utc", updated_at_utc}};
}

AgentThread AgentThread::fromJson(const QJsonObject& object) {
    AgentThread thread;
    thread.id = textOf(object, "id");
    thread.agent_id = textOf(object, "agent_id");
    thread.repo_path = textOf(object, "repo_path");
    thread.title = textOf(object, "title");
    thread.created_at_utc = textOf(object, "created_at_utc");
    thread.updated_at_utc = textOf(object, "updated_at_utc");
    return thread;
}

// The four optional texts become null when blank. model_name does not: it is written as plain text
// here, whereas AgentDefinition writes a blank one as null.
QJsonObject AgentRun::toJson() const {
    return QJsonObject{{"id", id},
                       {"agent_id", agent_id},
                       {"thread_id", thread_id},
                       {"repo_path", repo_path},
                       {"trigger_type", trigger_type},
                       {"status", status},
                       {"provider", provider},
                       {"model_name", model_name},
                       {"response_id", jsonTextOrNull(response_id)},
                       {"correlation_id", jsonTextOrNull(correlation_id)},
                       {"started_at_utc", started_at_utc},
                       {"finished_at_utc", jsonTextOrNull(finished_at_utc)},
                       {"error_summary", jsonTextOrNull(error_summary)},
                       {"final_output_markdown", final_output_markdown},
                       {"final_output_json", final_output_json},
                       {"metadata", metadata}};
}

// Only trigger_type and status have a fallback other than empty, so a run saved without them reads
// as "interactive" and "pending".
AgentRun AgentRun::fromJson(const QJsonObject& object) {
    AgentRun run;
    run.id = textOf(object, "id");
    run.agent_id = textOf(object, "agent_id");
    run.thread_id = textOf(object, "thread_id");
    run.repo_path = textOf(object, "repo_path");
    run.trigger_type = textOf(object, "trigger_type", run.trigger_type);
    run.status = textOf(object, "status", run.status);
    run.provider = textOf(object, "provider");
    run.model_name = textOf(object, "model_name");
    run.response_id = textOf(object, "response_id");
    run.correlation_id = textOf(object, "correlation_id");
    run.started_at_utc = textOf(object, "started_at_utc");
    run.finished_at_utc = textOf(object, "finished_at_utc");
    run.error_summary = textOf(object, "error_summary");
    run.final_output_markdown = textOf(object, "final_output_markdown");
    run.final_output_json = objectOf(object, "final_output_json");
    run.metadata = objectOf(object, "metadata");
    return run;
}

// A message may belong to a thread without belonging to a run, in which case run_id is written as
// null.
QJsonObject AgentMessage::toJson() const {
    return QJsonObject{{"id", id},
                       {"thread_id", thread_id},
                       {"run_id", jsonTextOrNull(run_id)},
                       {"role", role},
                       {"body", body},
                       {"created_at_utc", created_at_utc},
                       {"payload", payload}};
}

AgentMessage AgentMessage::fromJson(const QJsonObject& object) {
    AgentMessage message;
    message.id = textOf(object, "id");
    message.thread_id = textOf(object, "thread_id");
    message.run_id = textOf(object, "run_id");
    message.role = textOf(object, "role");
    message.body = textOf(object, "body");
    message.created_at_utc = textOf(object, "created_at_utc");
    message.payload = objectOf(object, "payload");
    return message;
}

// The hash is stored as given; it is neither computed nor compared with content_text in either
// direction.
QJsonObject AgentPromptArtifact::toJson() const {
    return QJsonObject{{"id", id},
                       {"run_id", run_id},
                       {"artifact_type", artifact_type},
                       {"content_text", content_text},
                       {"content_hash", content_hash},
                       {"created_at_utc", created_at_utc},
                       {"content_json", content_json}};
}

AgentPromptArtifact AgentPromptArtifact::fromJson(const QJsonObject& object) {
    AgentPromptArtifact artifact;
    artifact.id = textOf(object, "id");
    artifact.run_id = textOf(object, "run_id");
    artifact.artifact_type = textOf(object, "artifact_type");
    artifact.content_text = textOf(object, "content_text");
    artifact.content_hash = textOf(object, "content_hash");
    artifact.created_at_utc = textOf(object, "created_at_utc");
    artifact.content_json = objectOf(object, "content_json");
    return artifact;
}

// step_index is written as a number, and stepIndexOf accepts the whole qint32 range, so each value
// written here is read back unchanged.
QJsonObject AgentStep::toJson() const {
    return QJsonObject{{"id", id},
                       {"run_id", run_id},
                       {"step_index", step_index},
                       {"step_type", step_type},
                       {"name", name},
                       {"status", status},
                       {"started_at_utc", started_at_utc},
                       {"finished_at_utc", jsonTextOrNull(finished_at_utc)},
                       {"error_summary", jsonTextOrNull(error_summary)},
                       {"input", input},
                       {"output", output}};
}

// Does not use the struct's initial status as a fallback, unlike AgentRun::fromJson. The step's
// place in the run comes from step_index as saved, not from its position in the array.
AgentStep AgentStep::fromJson(const QJsonObject& object) {
    AgentStep step;
    step.id = textOf(object, "id");
    step.run_id = textOf(object, "run_id");
    step.step_index = stepIndexOf(object);
    step.step_type = textOf(object, "step_type");
    step.name = textOf(object, "name");
    step.status = textOf(object, "status"); // a missing status reads as empty, not "completed"
    step.started_at_utc = textOf(object, "started_at_utc");
    step.finished_at_utc = textOf(object, "finished_at_utc");
    step.error_summary = textOf(object, "error_summary");
    step.input = objectOf(object, "input");
    step.output = objectOf(object, "output");
    return step;
}

// duration_ms goes in as a 64-bit integer, which is what lets durationOf recover large values
// exactly. The times beside it are separate texts and are not checked against it.
QJsonObject AgentToolTrace::toJson() const {
    return QJsonObject{{"id", id},
                       {"run_id", run_id},
                       {"step_id", jsonTextOrNull(step_id)},
                       {"tool_name", tool_name},
                       {"status", status},
                       {"duration_ms", duration_ms},
                       {"started_at_utc", started_at_utc},
                       {"finished_at_utc", jsonTextOrNull(finished_at_utc)},
                       {"result_summary", jsonTextOrNull(result_summary)},
                       {"error_summary", jsonTextOrNull(error_summary)},
                       {"arguments", arguments},
                       {"result", result}};
}

// As with a step, a missing status reads as empty although a newly constructed trace starts as
// "completed".
AgentToolTrace AgentToolTrace::fromJson(const QJsonObject& object) {
    AgentToolTrace trace;
    trace.id = textOf(object, "id");
    trace.run_id = textOf(object, "run_id");
    trace.step_id = textOf(object, "step_id");
    trace.tool_name = textOf(object, "tool_name");
    trace.status = textOf(object, "status");
    trace.duration_ms = durationOf(object);
    trace.started_at_utc = textOf(object, "started_at_utc");
    trace.finished_at_utc = textOf(object, "finished_at_utc");
    trace.result_summary = textOf(object, "result_summary");
    trace.error_summary = textOf(object, "error_summary");
    trace.arguments = objectOf(object, "arguments");
    trace.result = objectOf(object, "result");
    return trace;
}

// The oversight flag is written as a JSON boolean, the only form that boolOf reads as true.
QJsonObject AgentEvidence::toJson() const {
    return QJsonObject{{"id", id},
                       {"run_id", run_id},
                       {"evidence_type", evidence_type},
                       {"purpose", purpose},
                       {"risk_level", risk_level},
                       {"human_oversight_required", human_oversight_required},
                       {"created_at_utc", created_at_utc},
                       {"payload", payload}};
}

// evidence_type and risk_level fall back to "transparency" and "standard"; the remaining texts
// fall back to empty.
AgentEvidence AgentEvidence::fromJson(const QJsonObject& object) {
    AgentEvidence evidence;
    evidence.id = textOf(object, "id");
    evidence.run_id = textOf(object, "run_id");
    evidence.evidence_type = textOf(object, "evidence_type", evidence.evidence_type);
    evidence.purpose = textOf(object, "purpose");
    evidence.risk_level = textOf(object, "risk_level", evidence.risk_level);
    evidence.human_oversight_required = boolOf(object, "human_oversight_required");
    evidence.created_at_utc = textOf(object, "created_at_utc");
    evidence.payload = objectOf(object, "payload");
    return evidence;
}

// Nested records are written whole through their own toJson, and lists through the array functions
// below. repository_state is left out on purpose of its in-memory role, so a result that has one
// does not compare equal to its reloaded copy.
QJsonObject AgentRunResult::toJson() const {
    return QJsonObject{{"ok", ok},
                       {"definition", definition.toJson()},
                       {"thread", thread.toJson()},
                       {"run", run.toJson()},
                       {"user_message", user_message.toJson()},
                       {"assistant_message", assistant_message.toJson()},
                       {"steps", agentStepsToJson(steps)},
                       {"tool_traces", agentToolTracesToJson(tool_traces)},
                       {"prompt_artifacts", agentPromptArtifactsToJson(prompt_artifacts)},
                       {"approval_events", approval_events},
                       {"evidence", evidence.toJson()},
                       {"answer_markdown", answer_markdown},
                       {"provider_id", provider_id},
                       {"run_directory", run_directory},
                       {"error_message", jsonTextOrNull(error_message)},
                       {"warnings", stringListToJsonArray(warnings)},
                       {"tool_results", tool_results}};
}

// A missing nested object is passed on as an empty one, so each sub-record is still built, with
// its own fallbacks.
AgentRunResult AgentRunResult::fromJson(const QJsonObject& object, const QString& runDirectory) {
    AgentRunResult result;
    result.ok = boolOf(object, "ok");
    result.definition = AgentDefinition::fromJson(objectOf(object, "definition"));
    result.thread = AgentThread::fromJson(objectOf(object, "thread"));
    result.run = AgentRun::fromJson(objectOf(object, "run"));
    result.user_message = AgentMessage::fromJson(objectOf(object, "user_message"));
    result.assistant_message = AgentMessage::fromJson(objectOf(object, "assistant_message"));
    result.evidence = AgentEvidence::fromJson(objectOf(object, "evidence"));
    // The run must already be read at this point. With no answer_markdown in the document, the
    // run's final output is used; an answer saved as "" stays empty, because only a missing or
    // mistyped value triggers the fallback.
    result.answer_markdown = textOf(object, "answer_markdown", result.run.final_output_markdown);
    result.provider_id = textOf(object, "provider_id", result.run.provider);
    // The saved directory wins over the argument, even when the bundle was loaded from somewhere
    // else.
    result.run_directory = textOf(object, "run_directory", runDirectory);
    result.error_message = textOf(object, "error_message");
    result.warnings = textListOf(object, "warnings");
    result.tool_results = objectOf(object, "tool_results");
    // The events are kept as raw JSON with no check of their fields, so readers of them must cope
    // with missing data. A value that is not an array gives an empty one.
    result.approval_events = object.value(QLatin1String("approval_events")).toArray();
    result.steps = recordListOf<AgentStep>(object, "steps");
    result.tool_traces = recordListOf<AgentToolTrace>(object, "tool_traces");
    result.prompt_artifacts = recordListOf<AgentPromptArtifact>(object, "prompt_artifacts");
    return result;
}

// The template above is local to this file, so callers elsewhere reach it through these named
// functions, one per record type.
QJsonArray agentMessagesToJson(const QList<AgentMessage>& messages) {
    return recordsToJson(messages);
}

QJsonArray agentPromptArtifactsToJson(const QList<AgentPromptArtifact>& artifacts) {
    return recordsToJson(artifacts);
}

QJsonArray agentStepsToJson(const QList<AgentStep>& steps) {
    return recordsToJson(steps);
}

QJsonArray agentToolTracesToJson(const QList<AgentToolTrace>& traces) {
    return recordsToJson(traces);
}

} // namespace Agentic
