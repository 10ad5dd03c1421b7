/*
 * Carries one question from the prompt to a saved run bundle, gathering everything in a single
 * AgentRunResult. The allowed tools run first, their results are rendered into the context, a
 * provider answers from it, and the messages, steps and evidence are recorded around that answer.
 * The helpers append to the same result and take the run id from it, so the id must be set before
 * any of them is called. The bundle is written last, because it can hold only what the result
 * contains by then.
 */
#include "AgentRuntimeService.h"

#include <QDateTime>

#include <memory>

#include "AgentIdentifiers.h"
#include "AgentPathInspection.h"
#include "AgentPathRules.h"
#include "AgentPolicy.h"
#include "AgentTools.h"
#include "OpenAIAgentProvider.h"

namespace Agentic {

namespace {

// The UTC time comes first, so ids sort by start time; the eight uuid characters tell apart runs
// begun in the same millisecond. The id has 32 characters: 4 for "run-", 19 for the time, a hyphen
// and 8.
QString newRunId() {
    return QStringLiteral("run-%1-%2")
        .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz")), newLowerUuid().left(8));
}

// The index is one more than the number of stored steps, so with four stored the new one gets 5.
// The caller must append the step before it asks for another, or both carry the same index. Status
// and times are left to the caller.
AgentStep newStep(AgentRunResult& result, const QString& type, const QString& name) {
    AgentStep step;
    step.id = newLowerUuid();
    step.run_id = result.run.id;
    step.step_index = qint32(result.steps.size() + 1);
    step.step_type = type;
    step.name = name;
    return step;
}

// The provider's name needs only to begin with "OpenAI", in any case. A key that is blank or the
// text "(null)" counts as no key, and the turn is then answered locally.
bool choosesOpenAI(const AgentSettingsSnapshot& settings) {
    const QString key = settings.openAIKey.trimmed();
    return settings.providerName.startsWith(QLatin1String("OpenAI"), Qt::CaseInsensitive) && !key.isEmpty() &&
           key != QLatin1String("(null)");
}

// Runs one tool and records its two steps and its trace.
void runToolStep(AgentRunResult& result, const QString& name, const QString& repoPath) {
    AgentStep call = newStep(result, QStringLiteral("tool_call"), name);
    call.status = QStringLiteral("running");
    call.started_at_utc = currentUtcTimestamp();
    call.input = QJsonObject{{"repo_path", repoPath}};
    // Taken before the append, so it is the zero-based slot the call step lands in: with two steps
    // stored it is 2, while the step's own step_index is 3.
    const qsizetype callIndex = result.steps.size();
    result.steps.append(call);

    // The tool is handed the results of those that ran before it, so the order of the allowed
    // tools matters.
    const AgentToolExecution execution = executeAgentTool(name, repoPath, result.tool_results);
    const QString finishedAt = currentUtcTimestamp();
    // Stored for a failed tool as well, so the context and the local provider find an entry under
    // its name either way; the failure itself shows in the warning, the trace and the steps.
    result.tool_results.insert(name, execution.result);
    if (!execution.ok)
        result.warnings.append(QStringLiteral("%1 unavailable: %2").arg(name, execution.error));

    AgentToolTrace trace;
    trace.id = newLowerUuid();
    trace.run_id = result.run.id;
    // Ties the trace to the call step; the tool_result step that follows has an id of its own.
    trace.step_id = call.id;
    trace.tool_name = name;
    trace.status = execution.ok ? QStringLiteral("completed") : QStringLiteral("failed");
    trace.duration_ms = execution.duration_ms;
    trace.started_at_utc = call.started_at_utc;
    trace.finished_at_utc = finishedAt;
    trace.result_summary = execution.summary;
    trace.error_summary = execution.error;
    trace.arguments = execution.arguments;
    trace.result = execution.result;
    result.tool_traces.append(trace);

    // The reference holds only until the next append to the steps, which may move them, so the
    // call step is completed before the answer step is added.
    AgentStep& finishedCall = result.steps[callIndex];
    finishedCall.status = trace.status;
    finishedCall.finished_at_utc = finishedAt;
    finishedCall.output = execution.result;
    finishedCall.error_summary = execution.error;

    // Marks the moment the result arrived, so it starts and ends at the same time; the tool's
    // duration is in the trace.
    AgentStep answer = newStep(result, QStringLiteral("tool_result"), name);
    answer.status = trace.status;
    answer.started_at_utc = finishedAt;
    answer.finished_at_utc = finishedAt;
    answer.input = execution.arguments;
    answer.output = execution.result;
    answer.error_summary = execution.error;
    result.steps.append(answer);
}

// Keeps the full text once, in the artifact. The step carries just its hash, which is enough to
// match the two without storing a long prompt twice.
void addPromptArtifact(AgentRunResult& result, const QString& type, const QString& text, const QJsonObject& json) {
    AgentPromptArtifact artifact;
    artifact.id = newLowerUuid();
    artifact.run_id = result.run.id;
    artifact.artifact_type = type;
    artifact.content_text = text;
    artifact.content_hash = sha256Hex(text);
    artifact.created_at_utc = currentUtcTimestamp();
    artifact.content_json = json;
    result.prompt_artifacts.append(artifact);

    AgentStep step = newStep(result, type, type);
    step.started_at_utc = artifact.created_at_utc;
    step.finished_at_utc = artifact.created_at_utc;
    step.output = QJsonObject{{"hash", artifact.content_hash}};
    result.steps.append(step);
}

// Writes the bundle; when the store cannot take it, the run says so instead of naming a folder.
void saveBundle(AgentRunResult& result) {
    // The folder name and the warning are set after the write, so they reach the caller through
    // the returned result and are not part of what was written.
    result.run_directory = AgentRuntimeService::writeRunBundle(result);
    if (result.run_directory.isEmpty())
        result.warnings.append(QStringLiteral("Run bundle could not be saved."));
}

} // namespace

AgentRunResult AgentRuntimeService::runTurn(const AgentSettingsSnapshot& settings, const QString& repoPath,
                                            const QString& prompt, const AgentEvidenceHook& evidenceHook) {
    AgentRunResult result;
    const QString modelName = settings.openAIModelName;
    result.definition = defaultDefinition();
    // The model name goes in before ensureDefinitionFile and the run read the definition.
    result.definition.model_name = modelName;
    ensureDefinitionFile(result.definition);

    const QString repo = cleanPathText(repoPath);
    const QString question = prompt.trimmed();
    const QString startedAt = currentUtcTimestamp();
    result.thread = loadOrCreateThread(result.definition, repo);

    // A reference into the result: what is set through it later, such as the final status, lands
    // in the record that is saved.
    AgentRun& run = result.run;
    run.id = newRunId();
    run.agent_id = result.definition.id;
    run.thread_id = result.thread.id;
    run.repo_path = repo;
    run.provider = settings.providerName;
    run.model_name = modelName;
    run.status = QStringLiteral("running");
    run.started_at_utc = startedAt;
    run.correlation_id = newLowerUuid();

    AgentMessage& user = result.user_message;
    user.id = newLowerUuid();
    user.thread_id = result.thread.id;
    user.run_id = run.id;
    user.role = QStringLiteral("user");
    user.body = question;
    user.created_at_utc = startedAt;

    // The repository is tested first, so a call that lacks both repository and prompt reports only
    // the missing repository. Both values are already cleaned or trimmed, so a prompt of blanks
    // counts as empty.
    const QString refusal = repo.isEmpty()       ? QStringLiteral("No repository is selected.")
                            : question.isEmpty() ? QStringLiteral("Prompt cannot be empty.")
                                                 : QString();
    if (!refusal.isEmpty()) {
        result.error_message = refusal;
        run.status = QStringLiteral("failed");
        run.error_summary = refusal;
        run.finished_at_utc = currentUtcTimestamp();
        saveBundle(result);
        return result;
    }

    for (const QString& tool : result.definition.allowed_tools) {
        runToolStep(result, tool, repo);
        // The hook runs inside the loop, before the remaining tools, which keeps the state it
        // reads close in time to the diff the answer is based on. An empty std::function would
        // throw when called, hence the test; without a hook repository_state stays as it was.
        if (tool == QLatin1String("repository.get_live_diff") && evidenceHook)
            result.repository_state = evidenceHook(repo, question, result.tool_results);
    }

    const QString instructions = agentPolicyPrompt(result.definition);
    const QString context = renderAgentContext(result.definition, repo, result.tool_results, settings.commitMessageStyle);
    addPromptArtifact(result, QStringLiteral("system_prompt"), instructions, QJsonObject());
    addPromptArtifact(result, QStringLiteral("rendered_context"), context, result.tool_results);
    // The artifact holds the question alone. The workflow requirements added to the request's
    // input below are not recorded in it.
    addPromptArtifact(result, QStringLiteral("user_prompt"), question, QJsonObject());

    AgentProviderRequest request;
    request.model = modelName;
    request.instructions = instructions;
    // For a pasted `git add`, the workflow requirements run git again for each path, so building
    // the input can block too.
    request.input = context + QStringLiteral("\n\nCurrent user question:\n") + question +
                    workflowRequirementsText(question, repo, settings.commitMessageStyle);
    request.user = QStringLiteral("corvane-local-user");
    request.max_output_tokens = 1400;
    request.metadata = QJsonObject{{"agent_id", result.definition.id}, {"run_id", run.id.left(64)}};

    AgentProviderResult answer;
    if (choosesOpenAI(settings)) {
        OpenAIAgentProvider openAI(settings.openAIKey, settings.openAIBaseUrl);
        answer = openAI.respond(request);
        if (!answer.ok)
            result.warnings.append(QStringLiteral("OpenAI response unavailable: %1").arg(answer.error));
    }
    // Covers a turn that never asked OpenAI as well as one whose call failed. The local answer
    // replaces the failed one whole, so the OpenAI error lives on in the warning only.
    if (!answer.ok) {
        LocalEvidenceAgentProvider local(result.tool_results);
        answer = local.respond(request);
    }
    const QString answeredAt = currentUtcTimestamp();

    result.provider_id = answer.provider_id;
    result.answer_markdown = answer.output_text;
    // Replaces the configured provider name with the id of the provider that really answered,
    // which differs after a fallback.
    run.provider = answer.provider_id;
    run.final_output_markdown = answer.output_text;
    // A provider that names no model leaves the configured name in place.
    if (!answer.model.isEmpty())
        run.model_name = answer.model;
    run.response_id = answer.response_id;
    run.final_output_json = QJsonObject{{"provider_raw", answer.raw}, {"tool_results", result.tool_results}};

    AgentStep response = newStep(result, QStringLiteral("model_response"), QStringLiteral("assistant_response"));
    response.status = answer.ok ? QStringLiteral("completed") : QStringLiteral("failed");
    response.started_at_utc = answeredAt;
    response.finished_at_utc = answeredAt;
    // The step stores a hash of the answer; the text itself is in the run and in the assistant
    // message.
    response.output = QJsonObject{{"provider", answer.provider_id},
                                  {"response_id", answer.response_id},
                                  {"output_hash", sha256Hex(answer.output_text)}};
    response.error_summary = answer.error;
    result.steps.append(response);

    AgentMessage& assistant = result.assistant_message;
    assistant.id = newLowerUuid();
    assistant.thread_id = result.thread.id;
    assistant.run_id = run.id;
    assistant.role = QStringLiteral("assistant");
    assistant.body = answer.output_text;
    assistant.created_at_utc = currentUtcTimestamp();
    assistant.payload = QJsonObject{{"provider", answer.provider_id}, {"response_id", answer.response_id}};

    AgentEvidence& evidence = result.evidence;
    evidence.id = newLowerUuid();
    evidence.run_id = run.id;
    evidence.purpose = QStringLiteral("Interactive Corvane repository analyst response");
    evidence.created_at_utc = currentUtcTimestamp();
    // The tool list is the whole allowed list, including tools that failed; how each one ended is
    // in the traces.
    evidence.payload = QJsonObject{{"repo_path", repo},
                                   {"used_tools", stringListToJsonArray(result.definition.allowed_tools)},
                                   {"provider", answer.provider_id},
                                   {"local_evidence", true}};

    // Success depends on the final answer alone. A failed tool or a fallback from OpenAI leaves
    // the run "completed" and shows up as a warning.
    result.ok = answer.ok;
    run.status = answer.ok ? QStringLiteral("completed") : QStringLiteral("failed");
    run.error_summary = answer.error;
    run.finished_at_utc = currentUtcTimestamp();
    // The thread takes the run's finish time, and both are set before the save so that the bundle
    // carries them.
    result.thread.updated_at_utc = run.finished_at_utc;
    saveBundle(result);
    return result;
}

} // namespace Agentic
