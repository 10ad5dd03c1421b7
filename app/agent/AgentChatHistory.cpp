// The panel's repository and its saved runs.
#include "AgentChatWidget.h"

#include <QLabel>

#include "AgentPathRules.h"
#include "AgentRecordedApprovals.h"
#include "AgentRuntimeService.h"
#include "AgentServerClient.h"

namespace Agentic {

namespace {

// A run's approval events: its own, else those of the server events saved with it.
QJsonArray savedApprovalEvents(const AgentRunResult& run)
{
    if (!run.approval_events.isEmpty())
        return run.approval_events;
    return approvalEventsOf(run.run.final_output_json.value(QStringLiteral("events")).toArray());
}

} // namespace

QJsonObject findApprovalDecisionEvent(const QJsonArray& events, const QString& approvalId)
{
    QJsonObject decision;
    for (const QJsonValue& value : events) {
        const QJsonObject event = value.toObject();
        if (serverEventType(event) == QLatin1String(approvalReceivedType) && approvalIdOf(event) == approvalId)
            decision = event;
    }
    return decision;
}

QString latestPendingApprovalEventId(const QJsonArray& events)
{
    for (qsizetype i = events.size() - 1; i >= 0; --i) {
        const QJsonObject event = events.at(i).toObject();
        if (serverEventType(event) == QLatin1String(approvalRequestedType) &&
            findApprovalDecisionEvent(events, approvalIdOf(event)).isEmpty())
            return event.value(QStringLiteral("id")).toString();
    }
    return QString();
}

void AgentChatWidget::setRepositoryPath(const QString& path)
{
    const QString cleaned = cleanPathText(path);
    if (cleaned == repositoryPath && cleaned == historyRepositoryPath) {
        scheduleScrollToBottom();
        return;
    }
    serverRunId.clear();
    serverPrompt.clear();
    serverClient->disconnectEventStream();
    liveRunCard = LiveRunCard();
    liveToolRows.clear();
    approvalCard = ApprovalCard();
    // run_id, approval_id and artifact_id stay: a late decision reply is matched against them.
    const PendingApproval kept = pendingApproval;
    pendingApproval = PendingApproval();
    pendingApproval.run_id = kept.run_id;
    pendingApproval.approval_id = kept.approval_id;
    pendingApproval.artifact_id = kept.artifact_id;
    forgetArtifactReview();
    replayPendingEventId.clear();
    repositoryPath = cleaned;
    updateScope();
    loadSavedRuns();
}

void AgentChatWidget::loadSavedRuns()
{
    clearEmptyState();
    historyRepositoryPath = repositoryPath;
    replayPendingEventId.clear();
    if (repositoryPath.trimmed().isEmpty()) {
        showEmptyState();
        statusLabel->setText(QStringLiteral("Open or select a local repository before asking."));
        return;
    }
    const QList<AgentRunResult> runs = AgentRuntimeService::listSavedRuns(repositoryPath, 12);
    if (runs.isEmpty()) {
        showEmptyState();
        statusLabel->setText(QStringLiteral("No saved repository agent runs yet."));
        return;
    }
    replayPendingEventId = latestPendingApprovalEventId(savedApprovalEvents(runs.last()));
    for (const AgentRunResult& run : runs) {
        const QString question = run.user_message.body.trimmed();
        if (!question.isEmpty())
            appendQuestionCard(question, run.user_message.created_at_utc);
        appendAssistantCard(run);
        replayApprovalEvents(run);
    }
    replayPendingEventId.clear();
    statusLabel->setText(QStringLiteral("Loaded %1 saved repository run%2.")
                             .arg(runs.size())
                             .arg(runs.size() == 1 ? QString() : QStringLiteral("s")));
    scheduleScrollToBottom();
}

void AgentChatWidget::replayApprovalEvents(const AgentRunResult& run)
{
    const QJsonArray events = savedApprovalEvents(run);
    if (events.isEmpty())
        return;
    const QString prompt = run.user_message.body.trimmed();
    for (const QJsonValue& value : events) {
        const QJsonObject event = value.toObject();
        if (serverEventType(event) != QLatin1String(approvalRequestedType))
            continue;
        const QJsonObject decision = findApprovalDecisionEvent(events, approvalIdOf(event));
        if (decision.isEmpty() && !replayPendingEventId.isEmpty() &&
            event.value(QStringLiteral("id")).toString() == replayPendingEventId)
            presentApprovalRequest(withOriginalPrompt(event, prompt));
        else
            appendRecordedApprovalCard(event, decision, prompt);
    }
}

} // namespace Agentic
