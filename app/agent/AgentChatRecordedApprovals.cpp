// Recorded approval cards: a saved run's approval as it was proposed and decided, read-only.
// Review opens the saved plan; Re-run asks the saved prompt again. Nothing here changes the
// repository or records a decision.
#include "AgentChatWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AgentChangeSummaries.h"
#include "AgentLabels.h"
#include "AgentRecordedApprovals.h"
#include "AgentRunDisplay.h"
#include "AgentStageProposal.h"

namespace Agentic {

// Builds the card from the request event and its decision, which is an empty object when none was
// recorded. replayApprovalEvents sends requests here except the one still open for a decision,
// which gets a live card.
void AgentChatWidget::appendRecordedApprovalCard(const QJsonObject& event, const QJsonObject& decision,
                                                 const QString& prompt)
{
    const QJsonObject data = serverEventData(event);
    const QString action = recordedApprovalBodyAction(event);
    const QString runId = event.value(QLatin1String("run_id")).toString();
    const QString fileName = approvalArtifactFileName(data);
    // The key is what a download asks for, while the file name titles the dialog. A blank artifact
    // id falls back to the file name, so the two may be the same.
    const QString artifactKey = data.value(QLatin1String("artifact_id")).toString().trimmed().isEmpty()
                                    ? fileName
                                    : data.value(QLatin1String("artifact_id")).toString().trimmed();
    const QString markdown = data.value(QLatin1String("proposal_markdown")).toString();

    auto* card = new QFrame(conversationContainer);
    card->setObjectName(QStringLiteral("ApprovalCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(13, 12, 13, 12);
    layout->setSpacing(9);
    layout->addWidget(plainLabel(recordedApprovalTitle(event, decision), QStringLiteral("AssistantTitle"), card));
    // Returns the label so that the status line can be kept and handed on at the end; the other
    // callers ignore it.
    const auto wrapped = [card, layout](const QString& text, const char* objectName) {
        QLabel* label = plainLabel(text, QLatin1String(objectName), card);
        label->setWordWrap(true);
        layout->addWidget(label);
        return label;
    };
    // An approval whose action still runs (or ran while the program ended) is shown as approved:
    // nothing on the card decides it again.
    const QJsonObject decisionData = serverEventData(decision);
    // The saved state can say running after the program that ran the action has ended. Just a
    // decision that isApprovalDecisionRunning also confirms counts as still running; the flag
    // picks the status wording and the badge.
    const bool running = decisionData.value(QLatin1String(liveActionStateKey)).toString() == QLatin1String("running");
    const bool stillRunning = running && isApprovalDecisionRunning(decision.value(QLatin1String("id")).toString());
    // Notes which running decisions this history has drawn; loadSavedRuns empties the set before
    // each new listing.
    if (stillRunning)
        redrawnRunningDecisions.insert(decision.value(QLatin1String("id")).toString());
    QLabel* status = wrapped(running ? recordedApprovalRunningText(event, stillRunning)
                                     : recordedApprovalStatusText(event, decision),
                             "ApprovalStatus");
    // A decided approval shows when it was decided, an undecided one when it was requested.
    const QString time = (decision.isEmpty() ? event : decision).value(QLatin1String("timestamp")).toString();
    wrapped(QStringLiteral("%1  |  approval id: %2  |  risk: %3")
                .arg(formatAgentTimestamp(time), approvalIdOf(event), recordedApprovalRisk(event)),
            "AssistantMeta");

    // The message box is for commits that have a message, and the counts line above it appears
    // just when the event data holds counts. A push, or a commit without a message, matches no
    // branch and gets no extra text.
    const QString message = recordedCommitMessage(event, decision);
    if (action == QLatin1String(commitCurrentChangesAction) && !message.isEmpty()) {
        if (holdsCommitCounts(data))
            wrapped(commitChangeSummaryText(data), "ApprovalStatus");
        auto* box = new QPlainTextEdit(card);
        box->setObjectName(QStringLiteral("ApprovalCommitMessage"));
        box->setReadOnly(true);
        box->setPlainText(message);
        // The fixed height makes a long message scroll inside the box instead of stretching the
        // card.
        box->setFixedHeight(78);
        layout->addWidget(box);
    } else if (action == QLatin1String(unstageAddedFilesAction)) {
        wrapped(unstageScopeSummary(data), "ApprovalStatus");
    } else if (action == QLatin1String(stageMissingFilesAction)) {
        wrapped(stageScopeSummary(data), "ApprovalStatus");
    }

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(7);
    const auto button = [card, buttons](const QString& caption, const QString& tip) {
        return addApprovalButton(buttons, card, caption, tip);
    };
    QPushButton* review = button(QStringLiteral("Review"), QStringLiteral("Open the saved approval artifact. No files will be changed."));
    // The lambda keeps its own copies of the strings, since the event belongs to the caller and
    // the click comes later. Saved markdown opens directly; without it the run id and key are used
    // for a download.
    connect(review, &QPushButton::clicked, this, [this, runId, artifactKey, fileName, markdown, action] {
        reviewSavedApprovalArtifact(runId, artifactKey, fileName, markdown, action);
    });
    const QString savedPrompt = prompt.trimmed();
    if (!savedPrompt.isEmpty()) {
        QPushButton* rerun = button(QStringLiteral("Re-run"),
                                    QStringLiteral("Run the original repository prompt again to refresh this analysis."));
        // Passing false leaves a half-typed question in the prompt box. startRun refuses the click
        // with a status message while another run holds the input.
        connect(rerun, &QPushButton::clicked, this, [this, savedPrompt] { startRun(savedPrompt, false); });
    }
    // A missing level in the JSON reads as an empty object and ends as false, so this flag alone
    // cannot tell a rejection from no decision.
    const bool approved =
        serverEventData(decision).value(QLatin1String("decision")).toObject().value(QLatin1String("approved")).toBool(false);
    // The order matters: the empty decision is tested first, or it would read as Rejected. Running
    // comes before Approved, so an approved action shows Running while it lasts; if the program
    // ended during it, the badge reads Approved.
    QPushButton* badge = button(decision.isEmpty() ? QStringLiteral("Pending")
                                : stillRunning     ? QStringLiteral("Running")
                                : approved         ? QStringLiteral("Approved")
                                                   : QStringLiteral("Rejected"),
                                QString());
    // The badge is a button just for its look: it has no click handler and stays disabled.
    badge->setEnabled(false);
    buttons->addStretch();
    layout->addLayout(buttons);

    conversationLayout->addWidget(card);
    // A decision saved with its submission still pending gets a way to send it again. The call
    // needs the finished card, its status label and its Review button, so it comes after they are
    // built.
    if (decisionData.value(QLatin1String(serverSubmissionKey)).toString() == QLatin1String("pending"))
        offerSavedDecisionResend(card, status, review, decision);
    scheduleScrollToBottom(card);
}

} // namespace Agentic
