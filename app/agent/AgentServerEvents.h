#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "AgentRecords.h"

// What the chat panel reads of the agent server's events and runs: the one-line status of an
// event, the desktop's dotted tool names, a tool row's state, the model, tool traces, and the
// conversion of a finished server run into the run record every run ends in. Pure: any thread.
namespace Agentic {

// "run.completed", "run.failed", "run.cancelled" or "run.waiting_for_approval".
bool isTerminalRunEvent(const QJsonObject& event);
bool isTerminalRunStatus(const QString& status);

// "repository_x" becomes "repository.x", "workspace_x" "workspace.x"; any other name has every
// "_" replaced by "."; trimmed first.
QString serverToolDisplayName(const QString& tool);

// The one-line description of an event shown on the live card and the status line.
QString serverEventStatusText(const QJsonObject& event);

// A tool row's state and colour for a "tool." event: "running" in #8ED1FC, "completed" (with
// " · " and the duration from 1 ms on) in #7EE787, "failed" in #FF7B72.
struct LiveToolState {
    QString state;
    QString colour;
};
LiveToolState liveToolStateOf(const QJsonObject& event);

// The trimmed model of the first run.started event that names one.
QString modelFromServerEvents(const QJsonArray& events);
// One trace per tool (by display name), in the order of each tool's first event, ending in the
// state of its last event.
QList<AgentToolTrace> toolTracesFromServerEvents(const QJsonArray& events, const QString& runId);

// What the conversion takes besides the run object and the assistant text.
struct ServerRunContext {
    QString serverRunId;
    QString repositoryPath;
    QString serverPrompt;
    QJsonArray streamedEvents;
    // The server's address without user-info, trailing "/" removed.
    QString baseUrl;
};
AgentRunResult runResultFromServerRun(const QJsonObject& run, const QString& assistantText, const ServerRunContext& context);

// The approval events with those of `kept` appended that `events` lacks (by "id").
QJsonArray mergedApprovalEvents(const QJsonArray& events, const QJsonArray& kept);

} // namespace Agentic
