// Runs of the panel: prompt submission, in-process runs on their own thread, the server road
// with its fallback to the in-process analyst, and the completion of a server run.
#include "AgentChatWidget.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AgentApprovalEvidence.h"
#include "AgentIdentifiers.h"
#include "AgentIntent.h"
#include "AgentJobRunner.h"
#include "AgentPathRules.h"
#include "AgentRunDisplay.h"
#include "AgentRuntimeService.h"
#include "AgentServerClient.h"
#include "AgentSettings.h"
#include "Log.h"

namespace Agentic {

void AgentChatWidget::submitPrompt()
{
    startRun(promptEdit ? promptEdit->toPlainText() : QString(), true);
}

void AgentChatWidget::startRun(const QString& text, bool clearPromptBox)
{
    const QString prompt = text.trimmed();
    if (prompt.isEmpty())
        return;
    // The Ask button's enabled state is the panel's one record of a run under way.
    if (askButton && !askButton->isEnabled()) {
        statusLabel->setText(QStringLiteral("Wait for the current run to finish before starting another one."));
        return;
    }
    if (conversationContainer->property("emptyState").toBool())
        clearEmptyState();
    appendQuestionCard(prompt, QString());
    if (clearPromptBox && promptEdit)
        promptEdit->clear();
    setRunActive(true);
    if (agentRuntimeMode() == QLatin1String("native_direct"))
        startLocalRun(prompt, QStringLiteral("Using native direct repository agent runtime."));
    else
        startServerRun(prompt);
}

void AgentChatWidget::forgetPendingApproval()
{
    pendingApproval = PendingApproval();
    approvalCard = ApprovalCard();
}

void AgentChatWidget::forgetArtifactReview()
{
    reviewArtifactId.clear();
    reviewArtifactRunId.clear();
    reviewArtifactTitle.clear();
    reviewArtifactAction.clear();
    reviewFromCard = false;
}

void AgentChatWidget::startLocalRun(const QString& prompt, const QString& statusText)
{
    forgetPendingApproval();
    forgetArtifactReview();
    statusLabel->setText(statusText);
    setRunActive(true);
    const quint64 serial = ++localRunSerial;
    const QString runRepositoryPath = repositoryPath;
    // The settings documents add entries as they are read and have no lock: the worker gets a
    // snapshot taken here, on the GUI thread.
    const AgentSettingsSnapshot settings = takeAgentSettingsSnapshot();
    runAgentJob(
        this,
        [settings, runRepositoryPath, prompt] {
            // A proposal is checked, at approval, against the state its evidence showed: taken
            // on the turn's thread right after the status and diff tools.
            return AgentRuntimeService::runTurn(settings, runRepositoryPath, prompt, approvalEvidenceHook(prompt));
        },
        [this, serial, runRepositoryPath, prompt](const AgentRunResult& result) {
            finishLocalRun(serial, runRepositoryPath, result, prompt);
        });
}

void AgentChatWidget::finishLocalRun(quint64 serial, const QString& runRepositoryPath, const AgentRunResult& result,
                                     const QString& prompt)
{
    const bool newest = serial == localRunSerial;
    // A run of another repository stays in that repository's saved runs; the conversation shown
    // now and the run of its own that may be under way are not its to change.
    if (cleanPathText(runRepositoryPath) != repositoryPath) {
        if (newest)
            setRunActive(false);
        return;
    }
    appendAssistantCard(result);
    if (!newest)
        return;
    statusLabel->setText(QStringLiteral("Run completed: %1").arg(agentRunMetaText(result)));
    if (isUnstageAddedFilesRequest(prompt))
        proposeNativeUnstage(result, prompt);
    else if (isCommitRequest(prompt))
        proposeNativeCommit(result, prompt);
    else if (isPushRequest(prompt))
        proposeNativePush(result, prompt);
    else if (isStageMissingFilesRequest(prompt))
        return proposeNativeStage(result, prompt); // gives the input back once its scope is read
    setRunActive(false);
}

void AgentChatWidget::startServerRun(const QString& prompt)
{
    serverRunId.clear();
    serverPrompt = prompt;
    assistantArtifactId.clear();
    forgetPendingApproval();
    forgetArtifactReview();
    assistantOutput.clear();
    serverRun = QJsonObject();
    serverEvents = QJsonArray();
    runFetched = outputReady = terminalSeen = false;
    liveToolRows.clear();
    serverClient->setBaseUrl(QUrl(agentServerUrl()));
    serverClient->setToken(agentServerToken());
    // The server road comes with the agent server's client; this build's client answers every
    // request with a failure, and the failed creation runs the question in process.
    serverClient->createRun(QJsonObject{{QStringLiteral("client_run_id"), newLowerUuid()},
                                        {QStringLiteral("repo_path"), repositoryPath},
                                        {QStringLiteral("workflow"), agentWorkflowForPrompt(prompt)},
                                        {QStringLiteral("user_prompt"), prompt}});
}

AgentRunResult AgentChatWidget::runResultFromServerRun(const QJsonObject& run, const QString& output) const
{
    // The least form until the agent server's events are read: the run's id, status and times,
    // the output as the answer, and the approval events the stream carried.
    AgentRunResult result;
    result.run.id = run.value(QStringLiteral("id")).toString(serverRunId);
    result.run.status = run.value(QStringLiteral("status")).toString();
    result.run.repo_path = repositoryPath;
    result.run.started_at_utc = run.value(QStringLiteral("started_at_utc")).toString();
    result.run.finished_at_utc = run.value(QStringLiteral("finished_at_utc")).toString();
    result.run.final_output_markdown = output;
    result.thread.repo_path = repositoryPath;
    result.thread.title = repositoryDisplayName(repositoryPath);
    result.user_message.body = serverPrompt;
    result.answer_markdown = output;
    result.provider_id = QStringLiteral("agent_server");
    result.ok = result.run.status == QLatin1String("completed");
    result.approval_events = approvalEventsOf(serverEvents);
    return result;
}

void AgentChatWidget::completeServerRun()
{
    if (!terminalSeen || !runFetched || !outputReady)
        return;
    AgentRunResult result = runResultFromServerRun(serverRun, assistantOutput);
    result.run_directory = AgentRuntimeService::saveRunBundle(result);
    appendAssistantCard(result);
    const bool waiting = result.run.status == QLatin1String("waiting_for_approval");
    if (waiting && approvalCard.frame) {
        conversationLayout->removeWidget(approvalCard.frame);
        conversationLayout->addWidget(approvalCard.frame);
        scheduleScrollToBottom(approvalCard.frame);
    }
    statusLabel->setText((waiting ? QStringLiteral("Run paused for approval: %1") : QStringLiteral("Run completed: %1"))
                             .arg(agentRunMetaText(result)));
    setRunActive(false);
    serverRunId.clear();
    serverPrompt.clear();
    assistantArtifactId.clear();
    assistantOutput.clear();
    serverRun = QJsonObject();
    serverEvents = QJsonArray();
    runFetched = outputReady = terminalSeen = false;
}

void AgentChatWidget::handleServerRequestFailed(QString operation, QString errorMessage, int httpStatus, QJsonObject)
{
    const QString failure = httpStatus >= 1 ? QStringLiteral("%1 failed (%2): %3").arg(operation).arg(httpStatus).arg(errorMessage)
                                            : QStringLiteral("%1 failed: %2").arg(operation, errorMessage);
    const bool fetch = operation == QLatin1String("fetchRun") || operation == QLatin1String("fetchArtifacts") ||
                       operation == QLatin1String("fetchArtifact");
    if (operation == QLatin1String("createRun") && !serverPrompt.trimmed().isEmpty()) {
        if (liveRunCard.summary)
            liveRunCard.summary->setText(QStringLiteral("AgentServer unavailable. Using local Corvane runtime."));
        statusLabel->setText(QStringLiteral("AgentServer unavailable; using local Corvane runtime."));
        const QString prompt = serverPrompt;
        serverPrompt.clear();
        serverRunId.clear();
        startLocalRun(prompt, QStringLiteral("Running local Corvane repository analyst..."));
    } else if (operation == QLatin1String("fetchArtifact") && !reviewArtifactId.isEmpty()) {
        const bool fromCard = reviewFromCard;
        forgetArtifactReview();
        if (fromCard && approvalCard.status)
            approvalCard.status->setText(QStringLiteral("Could not load the proposed patch preview: %1").arg(failure));
        statusLabel->setText(failure);
    } else if (fetch && terminalSeen) {
        if (operation == QLatin1String("fetchRun")) {
            runFetched = true;
        } else {
            assistantOutput = QStringLiteral("The server run finished, but Corvane could not load the assistant output "
                                             "artifact.\n\n") +
                              failure;
            outputReady = true;
        }
        statusLabel->setText(failure);
        completeServerRun();
    } else if (operation == QLatin1String("submitApproval")) {
        if (approvalCard.approve)
            approvalCard.approve->setEnabled(true);
        if (approvalCard.reject)
            approvalCard.reject->setEnabled(true);
        if (approvalCard.status)
            approvalCard.status->setText(QStringLiteral("Could not record decision: %1").arg(failure));
        statusLabel->setText(failure);
    } else {
        statusLabel->setText(failure);
        setRunActive(false);
    }
}

// The agent server's successful replies come with its client; this build's client sends none.
void AgentChatWidget::handleServerRunCreated(QString, QJsonObject)
{
    Vantorel::Log::info("Agent server runs are not available yet\n");
}

void AgentChatWidget::handleServerEvent(QString, QJsonObject)
{
    Vantorel::Log::info("Agent server events are not available yet\n");
}

void AgentChatWidget::handleServerRunFetched(QString, QJsonObject)
{
    Vantorel::Log::info("Agent server runs are not available yet\n");
}

void AgentChatWidget::handleServerArtifactsFetched(QString, QJsonArray)
{
    Vantorel::Log::info("Agent server artifacts are not available yet\n");
}

void AgentChatWidget::handleServerArtifactFetched(QString, QString, QByteArray, QString)
{
    Vantorel::Log::info("Agent server artifacts are not available yet\n");
}

void AgentChatWidget::handleServerApprovalSubmitted(QString, QString, QJsonObject)
{
    Vantorel::Log::info("Agent server approvals are not available yet\n");
}

void AgentChatWidget::handleServerStreamFailed(QString runId, QString errorMessage, int httpStatus, QJsonObject)
{
    if (runId != serverRunId)
        return;
    statusLabel->setText(QStringLiteral("Event stream interrupted%1: %2")
                             .arg(httpStatus >= 1 ? QStringLiteral(" (%1)").arg(httpStatus) : QString(), errorMessage));
    serverClient->fetchRun(runId);
}

} // namespace Agentic
