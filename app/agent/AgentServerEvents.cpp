/*
 * Turns the agent server's JSON events and run objects into what the desktop shows and stores. The
 * functions share no state; each builds its result from its arguments and reads events through
 * serverEventType and serverEventData. runResultFromServerRun brings the parts together by passing
 * one chosen event list to the model, tool trace and approval helpers. Missing or wrongly typed
 * fields become empty text, 0 or a fallback instead of an error.
 */
#include "AgentServerEvents.h"

#include <QSet>

#include "AgentApprovals.h"
#include "AgentIdentifiers.h"
#include "AgentRunDisplay.h"
#include "AgentStore.h"

namespace Agentic {

namespace {

// An absent key, null and a value of another type all read as empty text, so a caller that must
// tell "missing" from "empty" checks isString itself, as runResultFromServerRun does for the id.
QString textOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// A whole JSON number, else 0.
qint64 integerOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return 0;
    // JSON numbers arrive as doubles, so wholeness is tested by a round trip: 1200.0 stays 1200,
    // while 2.5 is cut to 2, no longer matches and gives 0.
    const double number = value.toDouble();
    return number == double(qint64(number)) ? qint64(number) : 0;
}

} // namespace

// Waiting for approval counts as terminal too. The comparison is exact, so other letter case or
// surrounding spaces make a status non-terminal.
bool isTerminalRunStatus(const QString& status)
{
    return status == QLatin1String("completed") || status == QLatin1String("failed") ||
           status == QLatin1String("cancelled") || status == QLatin1String("waiting_for_approval");
}

bool isTerminalRunEvent(const QJsonObject& event)
{
    const QString type = serverEventType(event);
    // Dropping the four characters of "run." lets the status list serve events too: "run.failed"
    // is judged as "failed", and "run.started" as "started", which is not terminal.
    return type.startsWith(QLatin1String("run.")) && isTerminalRunStatus(type.mid(4));
}

QString serverToolDisplayName(const QString& tool)
{
    const QString name = tool.trimmed();
    // Only the underscore that ends the prefix becomes a dot; 11 and 10 are the prefix lengths. So
    // "repository_read_file" gives "repository.read_file", whereas "git_diff_stat" gives
    // "git.diff.stat" through the last line.
    if (name.startsWith(QLatin1String("repository_")))
        return QStringLiteral("repository.") + name.mid(11);
    if (name.startsWith(QLatin1String("workspace_")))
        return QStringLiteral("workspace.") + name.mid(10);
    return QString(name).replace(QLatin1Char('_'), QLatin1Char('.'));
}

QString serverEventStatusText(const QJsonObject& event)
{
    const QString type = serverEventType(event);
    const QJsonObject data = serverEventData(event);
    const QString message = textOf(event, "message").trimmed();
    const QString tool = serverToolDisplayName(textOf(data, "tool"));
    // The tool texts need a name; a tool event without one falls through to its message or type at
    // the end.
    if (!tool.isEmpty()) {
        if (type == QLatin1String("tool.started"))
            return QStringLiteral("%1 started").arg(tool);
        if (type == QLatin1String("tool.completed")) {
            const qint64 duration = integerOf(data, "duration_ms");
            // Both values go into one arg call, so a "%1" inside the tool name is not taken for a
            // place marker. A missing, zero or fractional duration leaves the second value empty.
            return QStringLiteral("%1 completed%2")
                .arg(tool, duration >= 1 ? QStringLiteral(" \u00b7 %1").arg(formatAgentDuration(duration)) : QString());
        }
        if (type == QLatin1String("tool.failed"))
            return QStringLiteral("%1 failed").arg(tool);
    }
    if (type == QLatin1String("artifact.created")) {
        const QJsonValue file = data.value(QLatin1String("filename"));
        return QStringLiteral("Saved %1").arg(file.isString() ? file.toString() : QStringLiteral("artifact"));
    }
    if (type == QLatin1String(approvalRequestedType)) {
        const QString action = textOf(data, "action");
        if (action == QLatin1String(commitCurrentChangesAction))
            return QStringLiteral("Approval required before creating a commit.");
        if (action == QLatin1String(pushCurrentBranchAction))
            return QStringLiteral("Approval required before pushing commits.");
        if (action == QLatin1String(unstageAddedFilesAction))
            return QStringLiteral("Approval required before unstaging staged additions.");
        if (action == QLatin1String(stageMissingFilesAction))
            return QStringLiteral("Approval required before staging approved paths.");
        // Reached for a missing or unknown action as well as for a patch, so a new action needs
        // its own branch above to get its own wording.
        return QStringLiteral("Approval required before any live patch action.");
    }
    if (type == QLatin1String(approvalReceivedType))
        return QStringLiteral("Approval decision recorded.");
    if (type == QLatin1String("run.waiting_for_approval"))
        return QStringLiteral("Run paused for Desktop approval.");
    // The server's own message counts only for types not worded above; the raw type replaces a
    // blank one.
    return message.isEmpty() ? type : message;
}

LiveToolState liveToolStateOf(const QJsonObject& event)
{
    const QString type = serverEventType(event);
    if (type == QLatin1String("tool.completed")) {
        const qint64 duration = integerOf(serverEventData(event), "duration_ms");
        return {duration < 1 ? QStringLiteral("completed")
                             : QStringLiteral("completed \u00b7 %1").arg(formatAgentDuration(duration)),
                QStringLiteral("#7EE787")};
    }
    if (type == QLatin1String("tool.failed"))
        return {QStringLiteral("failed"), QStringLiteral("#FF7B72")};
    return {QStringLiteral("running"), QStringLiteral("#8ED1FC")};
}

QString modelFromServerEvents(const QJsonArray& events)
{
    for (const QJsonValue& value : events) {
        const QJsonObject event = value.toObject();
        if (serverEventType(event) != QLatin1String("run.started"))
            continue;
        // A run.started event with a blank or missing model does not end the search; a later one
        // may still name it.
        const QString model = textOf(serverEventData(event), "model").trimmed();
        if (!model.isEmpty())
            return model;
    }
    return QString();
}

QList<AgentToolTrace> toolTracesFromServerEvents(const QJsonArray& events, const QString& runId)
{
    QList<AgentToolTrace> traces;
    for (const QJsonValue& value : events) {
        const QJsonObject event = value.toObject();
        const QString type = serverEventType(event);
        const QJsonObject data = serverEventData(event);
        if (!type.startsWith(QLatin1String("tool.")) || textOf(data, "tool").trimmed().isEmpty())
            continue;
        const QString name = serverToolDisplayName(textOf(data, "tool"));
        auto trace = std::find_if(traces.begin(), traces.end(), [&](const AgentToolTrace& t) { return t.tool_name == name; });
        if (trace == traces.end()) {
            AgentToolTrace fresh;
            // The id and arguments come from the first event seen for the tool, whatever its type,
            // so a list that begins with tool.completed still yields a trace.
            fresh.id = textOf(event, "id");
            fresh.run_id = runId;
            fresh.tool_name = name;
            fresh.arguments = data;
            fresh.result = data;
            traces.append(fresh);
            // append may move the list's storage and invalidate iterators, so the new row is
            // located again.
            trace = traces.end() - 1;
        }
        if (type == QLatin1String("tool.started")) {
            trace->status = QStringLiteral("running");
            trace->started_at_utc = textOf(event, "timestamp");
        } else if (type == QLatin1String("tool.completed")) {
            trace->status = QStringLiteral("completed");
            trace->finished_at_utc = textOf(event, "timestamp");
            trace->duration_ms = integerOf(data, "duration_ms");
            trace->result_summary = textOf(event, "message");
            trace->result = data;
        } else if (type == QLatin1String("tool.failed")) {
            trace->status = QStringLiteral("failed");
            trace->finished_at_utc = textOf(event, "timestamp");
            trace->duration_ms = integerOf(data, "duration_ms");
            trace->error_summary = textOf(data, "error");
            trace->result = data;
        }
    }
    return traces;
}

// Fields of the run object take precedence; the context fills in the id, repository, prompt and
// events where the run lacks them. The message and evidence ids are newly made on each call, so
// converting the same run twice gives records that differ in those ids.
AgentRunResult runResultFromServerRun(const QJsonObject& run, const QString& assistantText, const ServerRunContext& context)
{
    AgentRunResult result;
    const QString runId = run.value(QLatin1String("id")).isString() ? textOf(run, "id") : context.serverRunId;
    const QString repository =
        run.value(QLatin1String("repo_path")).isString() ? textOf(run, "repo_path") : context.repositoryPath;
    QJsonArray events = run.value(QLatin1String("events")).toArray();
    // The run's own list wins; events gathered from the stream stand in only when it is missing or
    // empty. The two are not merged.
    if (events.isEmpty())
        events = context.streamedEvents;

    result.definition = AgentStore::defaultDefinition();
    // Only "failed" clears ok: a run that is cancelled, waiting for approval or without a status
    // still counts as ok.
    result.ok = textOf(run, "status") != QLatin1String("failed");
    result.provider_id = QStringLiteral("agent_server");

    // The id depends only on the repository path, so runs of one repository share a thread.
    result.thread.id = QStringLiteral("server-thread-%1").arg(sha256Hex(repository).left(12));
    result.thread.agent_id = result.definition.id;
    result.thread.repo_path = repository;
    result.thread.title = repositoryDisplayName(repository);
    result.thread.created_at_utc = textOf(run, "created_at");
    result.thread.updated_at_utc = textOf(run, "updated_at");

    const QString runUrl = QStringLiteral("%1/v1/agent-runs/%2").arg(context.baseUrl, runId);
    result.run.id = runId;
    result.run.agent_id = result.definition.id;
    result.run.thread_id = result.thread.id;
    result.run.repo_path = repository;
    result.run.status = run.value(QLatin1String("status")).isString() ? textOf(run, "status") : QStringLiteral("completed");
    result.run.provider = QStringLiteral("agent_server");
    result.run.model_name = modelFromServerEvents(events);
    result.run.started_at_utc = textOf(run, "created_at");
    // Without a completed_at the last update time serves as the finish, and the assistant message
    // and the evidence take their times from it.
    result.run.finished_at_utc =
        run.value(QLatin1String("completed_at")).isString() ? textOf(run, "completed_at") : textOf(run, "updated_at");
    result.run.error_summary = textOf(run, "error");
    result.run.final_output_markdown = assistantText;
    result.run.final_output_json = run;
    result.run.metadata = QJsonObject{{QStringLiteral("agent_server_url"), runUrl},
                                      {QStringLiteral("workspace_mode"), textOf(run, "workspace_mode")}};

    result.user_message.id = newLowerUuid();
    result.user_message.thread_id = result.thread.id;
    result.user_message.run_id = runId;
    result.user_message.role = QStringLiteral("user");
    result.user_message.body = run.value(QLatin1String("user_prompt")).isString() ? textOf(run, "user_prompt")
                                                                                   : context.serverPrompt;
    result.user_message.created_at_utc = result.run.started_at_utc;

    result.assistant_message.id = newLowerUuid();
    result.assistant_message.thread_id = result.thread.id;
    result.assistant_message.run_id = runId;
    result.assistant_message.role = QStringLiteral("assistant");
    result.assistant_message.body = assistantText;
    result.assistant_message.created_at_utc = result.run.finished_at_utc;

    // The placeholder goes only into the answer; final_output_markdown and the assistant message
    // keep the text as received, even when blank.
    result.answer_markdown = assistantText.trimmed().isEmpty()
                                 ? QStringLiteral("The server run completed without returning assistant text.")
                                 : assistantText;
    result.error_message = textOf(run, "error");
    result.tool_traces = toolTracesFromServerEvents(events, runId);
    result.approval_events = approvalEventsOf(events);

    // These records describe artifacts without their content: content_text holds the file name and
    // content_json the server's whole entry.
    for (const QJsonValue& value : run.value(QLatin1String("artifacts")).toArray()) {
        const QJsonObject element = value.toObject();
        AgentPromptArtifact artifact;
        artifact.id = textOf(element, "id");
        artifact.run_id = runId;
        artifact.artifact_type = textOf(element, "content_type");
        artifact.content_text = textOf(element, "filename");
        artifact.created_at_utc = textOf(element, "created_at");
        artifact.content_json = element;
        result.prompt_artifacts.append(artifact);
    }
    result.run_directory = runUrl;

    result.evidence.id = newLowerUuid();
    result.evidence.run_id = runId;
    result.evidence.purpose = QStringLiteral("Server-backed Brantel Desktop repository agent response");
    result.evidence.created_at_utc = result.run.finished_at_utc;
    result.evidence.payload = QJsonObject{{QStringLiteral("server_run"), run},
                                          {QStringLiteral("events"), events},
                                          {QStringLiteral("local_evidence"), true}};
    return result;
}

// Appends to a copy of events, so their order stays and the kept ones follow. With ids a, b in
// events and b, c, c in kept, the result is a, b, c.
QJsonArray mergedApprovalEvents(const QJsonArray& events, const QJsonArray& kept)
{
    QJsonArray merged = events;
    QSet<QString> ids;
    for (const QJsonValue& value : events)
        ids.insert(value.toObject().value(QLatin1String("id")).toString());
    for (const QJsonValue& value : kept) {
        const QString id = value.toObject().value(QLatin1String("id")).toString();
        // Events without an id cannot be compared, so they are appended each time instead of being
        // taken for duplicates of one another.
        if (id.isEmpty() || !ids.contains(id)) {
            merged.append(value);
            ids.insert(id);
        }
    }
    return merged;
}

} // namespace Agentic
