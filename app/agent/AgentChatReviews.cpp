// Reviews of approval artifacts: the text stored with an approval, or a download from the
// agent server.
#include "AgentChatWidget.h"

#include <QLabel>

#include "AgentRunDialogs.h"
#include "AgentServerClient.h"

namespace Agentic {

// The qualified name picks the free function in the namespace. Unqualified, the lookup would stop
// at this member, which has the same name.
void AgentChatWidget::showApprovalArtifactDialog(const QString& artifactLabel, const QByteArray& content)
{
    Agentic::showApprovalArtifactDialog(this, statusLabel, artifactLabel, content);
}

// Stored text opens at once; otherwise the artifact is requested from the server, which needs both
// ids, and the dialog has to wait for the reply.
void AgentChatWidget::reviewSavedApprovalArtifact(const QString& runId, const QString& artifactId,
                                                  const QString& artifactLabel, const QString& inlineMarkdown,
                                                  const QString& action)
{
    if (!inlineMarkdown.trimmed().isEmpty()) {
        showApprovalArtifactDialog(artifactLabel, inlineMarkdown.toUtf8());
        return;
    }
    if (runId.trimmed().isEmpty() || artifactId.trimmed().isEmpty()) {
        statusLabel->setText(QStringLiteral("No saved approval artifact is available."));
        return;
    }
    // The review is recorded before the request goes out, so that a reply can be matched to it.
    // There is one set of these fields: a newer review replaces the older, and
    // forgetArtifactReview clears them on a repository switch or a local run.
    reviewArtifactRunId = runId;
    reviewArtifactId = artifactId;
    reviewArtifactTitle = artifactLabel;
    reviewArtifactAction = action;
    reviewFromCard = false;
    statusLabel->setText(QStringLiteral("Loading saved approval artifact..."));
    serverClient->fetchArtifact(runId, artifactId);
}

// The same two ways for an approval still open for a decision, except that loading progress is
// written on the approval's own card.
void AgentChatWidget::reviewApprovalArtifact(const PendingApproval& pending, QLabel* cardStatus)
{
    // An id with a dot is taken for a file name: "plan.md" would title the dialog itself, while
    // "a17" gives way to the action's default file name.
    const bool named = pending.artifact_id.contains(QLatin1Char('.'));
    if (!pending.proposal_markdown.trimmed().isEmpty()) {
        showApprovalArtifactDialog(named ? pending.artifact_id : defaultApprovalArtifactFile(pending.action),
                                   pending.proposal_markdown.toUtf8());
        return;
    }
    if (pending.run_id.trimmed().isEmpty() || pending.artifact_id.trimmed().isEmpty()) {
        statusLabel->setText(QStringLiteral("No approval artifact is available to preview."));
        return;
    }
    reviewArtifactRunId = pending.run_id;
    reviewArtifactId = pending.artifact_id;
    // Left empty when the id is no file name, unlike the stored text above, which gets the default
    // name at once.
    reviewArtifactTitle = named ? pending.artifact_id : QString();
    reviewArtifactAction = pending.action;
    reviewFromCard = true;
    reviewCardStatus = cardStatus;
    // The label is optional; without it the download still starts, with no loading text. An action
    // matching none of the four named here is described as a proposed patch.
    if (cardStatus) {
        const QString& action = pending.action;
        cardStatus->setText(action == QLatin1String(commitCurrentChangesAction) ? QStringLiteral("Loading commit plan preview...")
                                     : action == QLatin1String(pushCurrentBranchAction)  ? QStringLiteral("Loading push plan preview...")
                                     : action == QLatin1String(unstageAddedFilesAction)  ? QStringLiteral("Loading unstage plan preview...")
                                     : action == QLatin1String(stageMissingFilesAction)  ? QStringLiteral("Loading stage plan preview...")
                                                                                         : QStringLiteral("Loading proposed patch preview..."));
    }
    serverClient->fetchArtifact(pending.run_id, pending.artifact_id);
}

} // namespace Agentic
