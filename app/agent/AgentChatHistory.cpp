// The panel's repository and its saved runs.
#include "AgentChatWidget.h"

#include <QLabel>

#include <algorithm>
#include <utility>

#include "AgentJobRunner.h"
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
    serverClientRunId.clear();
    serverRunHoldsInput = false;
    serverClient->disconnectEventStream();
    liveRunCard = LiveRunCard();
    liveToolRows.clear();
    // A late decision reply finds its submission in submittedDecisions; nothing of the request
    // stays pending for the next repository.
    forgetPendingApproval();
    forgetArtifactReview();
    replayPendingEventId.clear();
    historyStatus.clear();
    repositoryPath = cleaned;
    updateScope();
    loadSavedRuns();
}

void AgentChatWidget::loadSavedRuns()
{
    clearEmptyState();
    historyRepositoryPath = repositoryPath;
    replayPendingEventId.clear();
    shownRunIds.clear();
    redrawnRunningDecisions.clear();
    const quint64 serial = ++historySerial;
    if (repositoryPath.trimmed().isEmpty()) {
        historyLoading = false;
        showEmptyState();
        statusLabel->setText(QStringLiteral("Open or select a local repository before asking."));
        return;
    }
    // The store is read off the GUI thread (every saved run of the store is parsed to find this
    // repository's); the input waits for the cards, and a switch meanwhile drops the listing.
    historyLoading = true;
    setRunActive(false);
    statusLabel->setText(QStringLiteral("Loading saved repository runs..."));
    const QString repo = repositoryPath;
    runAgentJob(
        this, [repo] { return AgentRuntimeService::listSavedRunCards(repo, 12); },
        [this, serial, repo](const QList<AgentSavedRunCard>& cards) {
            if (serial != historySerial || repo != repositoryPath)
                return;
            historyLoading = false;
            showSavedRuns(cards);
            setRunActive(false);
        });
}

void AgentChatWidget::showSavedRuns(const QList<AgentSavedRunCard>& cards)
{
    // A local run that ended while the listing was read may have added its answer already.
    clearEmptyState();
    shownRunIds.clear();
    // Questions of this repository still being answered: their answers come when they end.
    QList<LocalRunInFlight> running;
    for (const LocalRunInFlight& run : localRunsInFlight) {
        const bool saved = std::any_of(cards.cbegin(), cards.cend(), [&run](const AgentSavedRunCard& card) {
            return card.shown.user_message.body.trimmed() == run.prompt && card.shown.run.started_at_utc >= run.startedAt;
        });
        if (cleanPathText(run.repository) == repositoryPath && !saved)
            running.append(run);
    }
    const auto showRunning = [this, &running] {
        for (const LocalRunInFlight& run : running)
            appendQuestionCard(run.prompt, QString());
    };
    if (cards.isEmpty() && !running.isEmpty()) {
        showRunning();
        statusLabel->setText(QStringLiteral("The repository analyst is still answering."));
        return;
    }
    if (cards.isEmpty()) {
        showEmptyState();
        statusLabel->setText(QStringLiteral("No saved repository agent runs yet."));
        return;
    }
    replayPendingEventId = latestPendingApprovalEventId(savedApprovalEvents(cards.last().shown));
    for (const AgentSavedRunCard& card : cards) {
        const AgentRunResult& run = card.shown;
        const QString question = run.user_message.body.trimmed();
        if (!question.isEmpty())
            appendQuestionCard(question, run.user_message.created_at_utc);
        appendAssistantCard(run, card.tool_count, true);
        shownRunIds.append(run.run.id);
        replayApprovalEvents(run);
    }
    replayPendingEventId.clear();
    showRunning();
    // Shown again for an approved action that ended: the status line keeps its outcome.
    const QString outcome = std::exchange(historyStatus, QString());
    statusLabel->setText(!outcome.isEmpty() ? outcome
                                            : QStringLiteral("Loaded %1 saved repository run%2.")
                                                  .arg(cards.size())
                                                  .arg(cards.size() == 1 ? QString() : QStringLiteral("s")));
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
