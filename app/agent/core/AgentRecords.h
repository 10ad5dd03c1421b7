#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// What the agent keeps about a run, as plain values with one JSON object form each. The fields
// are named after their JSON keys. Readers never fail: a missing or mistyped key gives the
// field's default (or an empty text where the reader names no fallback).
namespace Agentic {

inline constexpr const char* defaultAgentDefinitionId = "corvane_repository_analyst_v001";

struct AgentDefinition {
    QString id = QString::fromLatin1(defaultAgentDefinitionId);
    QString name = QStringLiteral("Corvane Repository Analyst");
    QString description = QStringLiteral("Read-only repository analyst grounded in local Corvane evidence.");
    QString scope = QStringLiteral("local_repository");
    QString provider = QStringLiteral("openai");
    QString model_name;
    QStringList allowed_tools;
    QStringList blocked_without_approval;
    QString system_prompt;
    QJsonObject answer_contract;

    QJsonObject toJson() const;
    static AgentDefinition fromJson(const QJsonObject& object);
    bool operator==(const AgentDefinition&) const = default;
};

struct AgentThread {
    QString id;
    QString agent_id;
    QString repo_path;
    QString title;
    QString created_at_utc;
    QString updated_at_utc;

    QJsonObject toJson() const;
    static AgentThread fromJson(const QJsonObject& object);
    bool operator==(const AgentThread&) const = default;
};

struct AgentRun {
    QString id;
    QString agent_id;
    QString thread_id;
    QString repo_path;
    QString trigger_type = QStringLiteral("interactive");
    QString status = QStringLiteral("pending");
    QString provider;
    QString model_name;
    QString response_id;
    QString correlation_id;
    QString started_at_utc;
    QString finished_at_utc;
    QString error_summary;
    QString final_output_markdown;
    QJsonObject final_output_json;
    QJsonObject metadata;

    QJsonObject toJson() const;
    static AgentRun fromJson(const QJsonObject& object);
    bool operator==(const AgentRun&) const = default;
};

struct AgentMessage {
    QString id;
    QString thread_id;
    QString run_id;
    QString role;
    QString body;
    QString created_at_utc;
    QJsonObject payload;

    QJsonObject toJson() const;
    static AgentMessage fromJson(const QJsonObject& object);
    bool operator==(const AgentMessage&) const = default;
};

struct AgentPromptArtifact {
    QString id;
    QString run_id;
    QString artifact_type;
    QString content_text;
    QString content_hash;
    QString created_at_utc;
    QJsonObject content_json;

    QJsonObject toJson() const;
    static AgentPromptArtifact fromJson(const QJsonObject& object);
    bool operator==(const AgentPromptArtifact&) const = default;
};

struct AgentStep {
    QString id;
    QString run_id;
    qint32 step_index = 0;
    QString step_type;
    QString name;
    QString status = QStringLiteral("completed");
    QString started_at_utc;
    QString finished_at_utc;
    QString error_summary;
    QJsonObject input;
    QJsonObject output;

    QJsonObject toJson() const;
    static AgentStep fromJson(const QJsonObject& object);
    bool operator==(const AgentStep&) const = default;
};

struct AgentToolTrace {
    QString id;
    QString run_id;
    QString step_id;
    QString tool_name;
    QString status = QStringLiteral("completed");
    qint64 duration_ms = 0;
    QString started_at_utc;
    QString finished_at_utc;
    QString result_summary;
    QString error_summary;
    QJsonObject arguments;
    QJsonObject result;

    QJsonObject toJson() const;
    static AgentToolTrace fromJson(const QJsonObject& object);
    bool operator==(const AgentToolTrace&) const = default;
};

struct AgentEvidence {
    QString id;
    QString run_id;
    QString evidence_type = QStringLiteral("transparency");
    QString purpose;
    QString risk_level = QStringLiteral("standard");
    bool human_oversight_required = false;
    QString created_at_utc;
    QJsonObject payload;

    QJsonObject toJson() const;
    static AgentEvidence fromJson(const QJsonObject& object);
    bool operator==(const AgentEvidence&) const = default;
};

// The outcome of one run, local or server-backed; result.json holds it whole. approval_events
// are kept as the objects they are (id, run_id, type, timestamp, message, data).
struct AgentRunResult {
    bool ok = false;
    AgentDefinition definition;
    AgentThread thread;
    AgentRun run;
    AgentMessage user_message;
    AgentMessage assistant_message;
    QList<AgentStep> steps;
    QList<AgentToolTrace> tool_traces;
    QList<AgentPromptArtifact> prompt_artifacts;
    QJsonArray approval_events;
    AgentEvidence evidence;
    QString answer_markdown;
    QString provider_id;
    QString run_directory;
    QString error_message;
    QStringList warnings;
    QJsonObject tool_results;
    // What the evidence hook of a local turn wrote about the repository's state, for the
    // approval that may follow. In memory only: it has no JSON form and is in no bundle file.
    QString repository_state;

    QJsonObject toJson() const;
    // runDirectory is the fallback of run_directory; answer_markdown and provider_id fall back
    // to the run's final_output_markdown and provider.
    static AgentRunResult fromJson(const QJsonObject& object, const QString& runDirectory);
    bool operator==(const AgentRunResult&) const = default;
};

QJsonArray agentMessagesToJson(const QList<AgentMessage>& messages);
QJsonArray agentPromptArtifactsToJson(const QList<AgentPromptArtifact>& artifacts);
QJsonArray agentStepsToJson(const QList<AgentStep>& steps);
QJsonArray agentToolTracesToJson(const QList<AgentToolTrace>& traces);

// Null when the text is blank, else the trimmed text.
QJsonValue jsonTextOrNull(const QString& text);
// One text per element; an element that is not a string gives an empty text.
QStringList jsonStringList(const QJsonArray& array);
QJsonArray stringListToJsonArray(const QStringList& texts);

} // namespace Agentic
