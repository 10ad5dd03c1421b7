// Runs of the panel: prompt submission and in-process runs on their own thread (the server road
// is in AgentChatServer.cpp).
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
    reviewCardStatus = nullptr;
}

void AgentChatWidget::startLocalRun(const QString& prompt, const QString& statusText)
{
    forgetPendingApproval();
    forgetArtifactReview();
    statusLabel->setText(statusText);
    setRunActive(true);
    const quint64 serial = ++localRunSerial;
    const QString runRepositoryPath = repositoryPath;
    localRunsInFlight.insert(serial, {runRepositoryPath, prompt, currentUtcTimestamp()});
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
    localRunsInFlight.remove(serial);
    const bool newest = serial == localRunSerial;
    // A run of another repository stays in that repository's saved runs; the conversation shown
    // now and the run of its own that may be under way are not its to change: the input comes
    // back only when nothing of the shown repository runs.
    if (cleanPathText(runRepositoryPath) != repositoryPath) {
        setRunActive(false);
        return;
    }
    // A history shown again after the bundle was written already holds the answer.
    if (!shownRunIds.contains(result.run.id))
        appendAssistantCard(result);
    if (!newest) {
        setRunActive(false);
        return;
    }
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

} // namespace Agentic
