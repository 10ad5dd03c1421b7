// The server road of the panel: a question run on the agent server, its events on the live
// card, the loading of its record and output, its completion into a saved run, the replies that
// belong to approvals, and every failure, down to the fallback to the in-process analyst. No
// run is left waiting: a stream that ends early or goes silent is followed by a look at the run.
#include "AgentChatWidget.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "AgentIdentifiers.h"
#include "AgentIntent.h"
#include "AgentJobRunner.h"
#include "AgentLabels.h"
#include "AgentLiveCommit.h"
#include "AgentLivePush.h"
#include "AgentLiveStage.h"
#include "AgentPathRules.h"
#include "AgentPolicy.h"
#include "AgentRunDisplay.h"
#include "AgentRuntimeService.h"
#include "AgentServerClient.h"
#include "AgentServerEvents.h"
#include "AgentSettings.h"

namespace Agentic {

namespace {

// These texts are compared with the operation argument of handleServerRequestFailed, so they must
// stay equal, letter for letter, to what the client sends there. A name that no longer matches
// drops through every branch, and its failure is ignored.
const QLatin1String createRunOperation("createRun");
const QLatin1String fetchRunOperation("fetchRun");
const QLatin1String fetchArtifactsOperation("fetchArtifacts");
const QLatin1String fetchArtifactOperation("fetchArtifact");
const QLatin1String submitApprovalOperation("submitApproval");

// Gives the server address a single spelling for the saved run: a base ending in "api//" comes
// back ending in "api". An address made of slashes alone ends as empty text, which stops the loop.
QString baseUrlText(const AgentServerClient& client)
{
    QString text = client.displayBaseUrl().toString();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

// The text for the live action the action names, else the last one.
QString byAction(const QString& action, const char* commit, const char* push, const char* unstage, const char* stage,
                 const char* other)
{
    if (action == QLatin1String(commitCurrentChangesAction))
        return QString::fromUtf8(commit);
    if (action == QLatin1String(pushCurrentBranchAction))
        return QString::fromUtf8(push);
    if (action == QLatin1String(unstageAddedFilesAction))
        return QString::fromUtf8(unstage);
    if (action == QLatin1String(stageMissingFilesAction))
        return QString::fromUtf8(stage);
    // Any action outside the four live ones lands here, which is why the callers pass their
    // record-only wording as the last text.
    return QString::fromUtf8(other);
}

// What a live request of the server is checked against at approval: the state of the
// repository when its card was shown.
QString serverRequestState(const QString& repo, const PendingApproval& pending)
{
    // A commit's state depends on whether untracked files belong to it, so the flag of the request
    // goes along. A push looks at the whole repository, and the remaining actions look at their
    // listed paths alone.
    if (pending.action == QLatin1String(commitCurrentChangesAction))
        return commitRepositoryState(repo, pending.include_untracked);
    if (pending.action == QLatin1String(pushCurrentBranchAction))
        return pushRepositoryState(repo);
    return indexPathsState(repo, pending.action, stringListToJsonArray(pending.paths));
}

} // namespace

// Starts a run in its first phase: serverPrompt is set while serverRunId is still empty, and
// handleServerRunCreated takes that pair to mean that a creation reply is awaited. Everything left
// by the previous run is dropped first, because completeServerRun would otherwise join old output
// or old flags to the new run.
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
    serverDecisionEvents = QJsonArray();
    runFetched = outputReady = terminalSeen = false;
    serverRecoveryFetch = false;
    // The rows belong to the previous live card. Emptying the map before the new card is appended
    // makes updateLiveToolRow build fresh rows there instead of updating labels of the old one.
    liveToolRows.clear();
    // inputHeld reads this flag, so the prompt stays disabled even when something else calls
    // setRunActive(false) while the server run is going.
    serverRunHoldsInput = true;
    // Address and token are read again for each question, so a changed setting takes effect with
    // the next run and not only with a new panel.
    serverClient->setBaseUrl(QUrl(agentServerUrl()));
    serverClient->setToken(agentServerToken());
    appendLiveRunCard();
    statusLabel->setText(QStringLiteral("Connecting to AgentServer at %1...").arg(serverClient->displayBaseUrl().toString()));

    // Blank entries are skipped and the rest trimmed, so a prompt that names no path leaves the
    // array empty and the request carries no requested_stage_paths key at all.
    QJsonArray stagePaths;
    for (const QString& path : parseExplicitGitAddRequest(prompt))
        if (!path.trimmed().isEmpty())
            stagePaths.append(path.trimmed());
    const QString workflow = agentWorkflowForPrompt(prompt);
    const QString style = agentCommitMessageStyle();
    QJsonObject metadata{{QStringLiteral("surface"), QStringLiteral("ask_repository")},
                         {QStringLiteral("client"), QStringLiteral("corvane_desktop")},
                         {QStringLiteral("intent"), workflow},
                         {QStringLiteral("commit_message_style"), style},
                         {QStringLiteral("commit_message_style_instruction"), agentCommitStyleInstruction(style)},
                         {QStringLiteral("commit_include_untracked"), requestIncludesUntrackedFiles(prompt)}};
    // This id is made here, before the server has given one of its own. The creation reply and a
    // creation failure are both matched against it, so it has to be stored before createRun is
    // called.
    serverClientRunId = newLowerUuid();
    QJsonObject body{{QStringLiteral("client_run_id"), serverClientRunId},
                     {QStringLiteral("workspace_mode"), QStringLiteral("local_worktree")},
                     {QStringLiteral("repo_path"), repositoryPath},
                     {QStringLiteral("workflow"), workflow},
                     {QStringLiteral("user_prompt"), prompt},
                     {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("stream_events"), true},
                                                                  {QStringLiteral("human_validation"), true},
                                                                  {QStringLiteral("desktop_owned_mutations"), true}}}};
    if (!stagePaths.isEmpty()) {
        metadata.insert(QStringLiteral("requested_stage_paths"), stagePaths);
        body.insert(QStringLiteral("requested_stage_paths"), stagePaths);
    }
    // The metadata goes in last because QJsonObject is copied on insert: paths added to the local
    // object after this line would not reach the request.
    body.insert(QStringLiteral("metadata"), metadata);
    serverClient->createRun(body);
}

// Hands the same question to the local analyst when no server run could be opened. With the prompt
// and both ids cleared, a late creation reply fails the first test of handleServerRunCreated and
// cannot start a second run beside the local one.
void AgentChatWidget::fallBackToLocalRun()
{
    if (liveRunCard.summary)
        liveRunCard.summary->setText(QStringLiteral("AgentServer unavailable. Using local Corvane runtime."));
    statusLabel->setText(QStringLiteral("AgentServer unavailable; using local Corvane runtime."));
    // The copy is needed because the member is cleared on the next line, before startLocalRun is
    // given the text.
    const QString prompt = serverPrompt;
    serverPrompt.clear();
    serverRunId.clear();
    serverClientRunId.clear();
    serverRunHoldsInput = false; // the local run holds it now
    startLocalRun(prompt, QStringLiteral("Running local Corvane repository analyst..."));
}

// Moves the run from waiting for an id to streaming. The id can be taken once only: as soon as
// serverRunId is set, a second reply for the same request is turned away.
void AgentChatWidget::handleServerRunCreated(QString clientRunId, QString runId, QJsonObject response)
{
    // Only the reply to the request this run waits for: an abandoned run's reply (another
    // repository's, or one replaced by a newer question) is not this run.
    if (serverPrompt.trimmed().isEmpty() || !serverRunId.isEmpty() || serverClientRunId.isEmpty() ||
        clientRunId != serverClientRunId)
        return;
    // A reply without a run id opens no stream: the run could never be followed.
    if (runId.trimmed().isEmpty()) {
        fallBackToLocalRun();
        return;
    }
    // The id has to be in place before the stream is opened, since handleServerEvent drops events
    // whose run id differs from serverRunId.
    serverRunId = runId;
    serverRun = response;
    if (liveRunCard.meta)
        liveRunCard.meta->setText(QStringLiteral("AgentServer  |  %1  |  queued").arg(runId));
    if (liveRunCard.summary)
        liveRunCard.summary->setText(QStringLiteral("Run accepted. Streaming repository evidence events..."));
    statusLabel->setText(QStringLiteral("AgentServer run queued. Streaming repository evidence..."));
    serverClient->connectEventStream(runId);
}

void AgentChatWidget::handleServerEvent(QString runId, QJsonObject event)
{
    if (serverRunId.isEmpty() || runId != serverRunId)
        return;
    // The event is kept before it is handled. Handling a terminal event starts the requests that
    // lead to completeServerRun, which saves this list and then empties it.
    serverEvents.append(event);
    handleServerRunEvent(event);
}

// Shows one event on the live card and reacts to the kinds that change the run: an approval
// request, the announcement of the output artifact, and the end. Each label is tested before use
// because the card may lack it.
void AgentChatWidget::handleServerRunEvent(const QJsonObject& event)
{
    if (!liveRunCard.frame)
        appendLiveRunCard();
    const QString statusText = serverEventStatusText(event);
    if (liveRunCard.summary)
        liveRunCard.summary->setText(statusText);
    if (liveRunCard.meta)
        liveRunCard.meta->setText(QStringLiteral("%1  |  AgentServer  |  %2")
                                      .arg(formatAgentTimestamp(event.value(QLatin1String("timestamp")).toString()),
                                           serverEventType(event)));
    statusLabel->setText(statusText);
    updateLiveToolRow(event);
    const QString type = serverEventType(event);
    const QJsonObject data = serverEventData(event);
    if (type == QLatin1String(approvalRequestedType)) {
        // takeServerRequestState works on pendingApproval and approvalCard, so the request has to
        // be presented before its repository state is taken.
        presentApprovalRequest(event);
        takeServerRequestState();
    } else if (type == QLatin1String("artifact.created") &&
               data.value(QLatin1String("filename")).toString() == QLatin1String("assistant_output.md")) {
        // Remembering the id here spares a request later: fetchServerOutput can then ask for the
        // artifact directly instead of listing the artifacts first.
        assistantArtifactId = data.value(QLatin1String("artifact_id")).toString();
    }
    // The flag lets one terminal event through, so a repeated one does not load everything twice.
    // It is set before fetchRun because handleServerRunFetched reads a reply without it as a look
    // at a broken stream.
    if (isTerminalRunEvent(event) && !terminalSeen) {
        terminalSeen = true;
        if (liveRunCard.summary)
            liveRunCard.summary->setText(QStringLiteral("Run finished. Loading assistant output..."));
        // The record and the output are requested side by side and may arrive in either order.
        // completeServerRun is called after each and acts when both are there.
        serverClient->fetchRun(serverRunId);
        fetchServerOutput();
    }
    // One pending scroll for however many events arrive in a burst.
    if (!serverScrollPending) {
        serverScrollPending = true;
        QTimer::singleShot(0, this, [this] {
            serverScrollPending = false;
            scheduleScrollToBottom();
        });
    }
}

// Without a known artifact id the list is requested first, and handleServerArtifactsFetched then
// finds the id and asks for the content. Both roads end with outputReady set, whether the loading
// works or fails.
void AgentChatWidget::fetchServerOutput()
{
    if (assistantArtifactId.isEmpty())
        serverClient->fetchArtifacts(serverRunId);
    else
        serverClient->fetchArtifact(serverRunId, assistantArtifactId);
}

// Keeps one row per tool on the live card: the first event of a tool adds its row, and later ones
// rewrite the text and colour. Events that are not tool events, or that name no tool, leave the
// card as it is.
void AgentChatWidget::updateLiveToolRow(const QJsonObject& event)
{
    const QString type = serverEventType(event);
    if (!type.startsWith(QLatin1String("tool.")) || !liveRunCard.toolLayout)
        return;
    const QString tool = serverEventData(event).value(QLatin1String("tool")).toString().trimmed();
    if (tool.isEmpty())
        return;
    QVBoxLayout* layout = liveRunCard.toolLayout;
    // The placeholder can only be the single item of an otherwise empty list, so it is looked for
    // at a count of one. The property tells it from a real tool row, which must stay.
    if (layout->count() == 1) {
        QWidget* only = layout->itemAt(0)->widget();
        if (only && only->property("placeholder").toBool()) {
            // Deleting the layout item does not delete its widget. The label is therefore hidden
            // at once, so that it does not show beside the first row, and destroyed when control
            // returns to the event loop.
            delete layout->takeAt(0);
            only->hide();
            only->deleteLater();
        }
    }
    // Rows are keyed by display name, not by the raw tool name, so two tools shown under the same
    // name share one row.
    const QString key = serverToolDisplayName(tool);
    QLabel* row = liveToolRows.value(key);
    if (!row) {
        row = plainLabel(QString(), QStringLiteral("LiveToolLabel"), layout->parentWidget());
        row->setWordWrap(true);
        layout->addWidget(row);
        liveToolRows.insert(key, row);
    }
    const LiveToolState state = liveToolStateOf(event);
    row->setStyleSheet(
        QStringLiteral("QLabel#LiveToolLabel { color: %1; font-size: 11px; font-weight: 800; }").arg(state.colour));
    row->setText(QStringLiteral("%1  [%2]").arg(key, state.state));
}

// The same reply serves two purposes, told apart by terminalSeen. After a terminal event it is one
// half of the normal completion; before one it is the look at a run whose stream broke off, and
// its status decides what follows.
void AgentChatWidget::handleServerRunFetched(QString runId, QJsonObject run)
{
    if (serverRunId.isEmpty() || runId != serverRunId)
        return;
    serverRun = run;
    if (!terminalSeen) {
        // The stream ended or fell silent before a terminal event: the run tells how it stands.
        serverRecoveryFetch = false;
        // The run had finished although its terminal event never arrived. This reply already is
        // the record, so runFetched is set here and only the output remains to be loaded.
        if (isTerminalRunStatus(run.value(QLatin1String("status")).toString())) {
            terminalSeen = true;
            runFetched = true;
            if (liveRunCard.summary)
                liveRunCard.summary->setText(QStringLiteral("Run finished. Loading assistant output..."));
            fetchServerOutput();
            return;
        }
        statusLabel->setText(QStringLiteral("Event stream ended before the run finished."));
        // The run is still going but can no longer be followed. Clearing its id makes later events
        // and replies for it fail their run check, and the hold is released before setRunActive,
        // which would otherwise keep the input disabled.
        serverRunId.clear();
        serverPrompt.clear();
        serverRunHoldsInput = false;
        setRunActive(false);
        return;
    }
    runFetched = true;
    completeServerRun();
}

void AgentChatWidget::handleServerArtifactsFetched(QString runId, QJsonArray artifacts)
{
    if (serverRunId.isEmpty() || runId != serverRunId)
        return;
    for (const QJsonValue& value : artifacts) {
        const QJsonObject artifact = value.toObject();
        // The first artifact with this filename wins and the search ends there. Its id is stored
        // before the request because handleServerArtifactFetched accepts only the content of that
        // id.
        if (artifact.value(QLatin1String("filename")).toString() == QLatin1String("assistant_output.md")) {
            assistantArtifactId = artifact.value(QLatin1String("id")).toString();
            serverClient->fetchArtifact(runId, assistantArtifactId);
            return;
        }
    }
    // A missing artifact still counts as output: the note takes its place and outputReady is set,
    // otherwise completeServerRun would wait for content that cannot come.
    assistantOutput = QStringLiteral("Run completed without an `assistant_output.md` artifact.");
    outputReady = true;
    completeServerRun();
}

// Artifact content arrives here for two askers. A plan or patch opened for review is tested first
// and may belong to any run, while the assistant output must match both the current run and its
// stored artifact id.
void AgentChatWidget::handleServerArtifactFetched(QString runId, QString artifactId, QByteArray content, QString)
{
    if (!reviewArtifactId.isEmpty() && runId == reviewArtifactRunId.trimmed() && artifactId == reviewArtifactId.trimmed()) {
        // The review fields are copied out before forgetArtifactReview resets them. The status
        // label is held through a QPointer, so a card destroyed in the meantime reads as null and
        // is skipped.
        const QString action = reviewArtifactAction;
        const QString title = reviewArtifactTitle.isEmpty() ? defaultApprovalArtifactFile(action) : reviewArtifactTitle;
        const bool fromCard = reviewFromCard;
        const QPointer<QLabel> cardStatus = reviewCardStatus;
        forgetArtifactReview();
        if (fromCard && cardStatus)
            cardStatus->setText(
                byAction(action, "Commit plan loaded. Approve only when the message and scope look right.",
                         "Push plan loaded. Approve only when the remote target looks right.",
                         "Unstage plan loaded. Approve only when the staged-added scope looks right.",
                         "Stage plan loaded. Approve only when the approved-path scope looks right.",
                         "Patch preview loaded. Decision controls remain record-only."));
        showApprovalArtifactDialog(title, content);
        return;
    }
    if (serverRunId.isEmpty() || runId != serverRunId || artifactId != assistantArtifactId.trimmed())
        return;
    assistantOutput = QString::fromUtf8(content).trimmed();
    outputReady = true;
    completeServerRun();
}

void AgentChatWidget::handleServerApprovalSubmitted(QString runId, QString approvalId, QJsonObject response)
{
    // The reply belongs to the card that was decided, whichever card is live now.
    const auto found = submittedDecisions.find(runId + QLatin1Char('\n') + approvalId);
    if (found == submittedDecisions.end())
        return;
    // The entry is copied before the erase, which makes the iterator invalid. Everything below
    // works on the copy.
    const SubmittedDecision submitted = *found;
    submittedDecisions.erase(found);
    // The store keeps the decision as taken: no card offers to send it again.
    QJsonObject taken = submitted.event;
    QJsonObject takenData = serverEventData(taken);
    // Only an event that already carries the submission mark is rewritten. One without it is left
    // in the store as it is.
    if (takenData.contains(QLatin1String(serverSubmissionKey))) {
        takenData.insert(QLatin1String(serverSubmissionKey), QStringLiteral("sent"));
        taken.insert(QStringLiteral("data"), takenData);
        replaceStoredApprovalEvent(taken, false);
    }
    const QString& action = submitted.action;
    // A flag missing from the response counts as false, so the card claims an applied action only
    // when the server says so explicitly.
    const auto applied = [&](const char* flag) { return response.value(QLatin1String(flag)).toBool(false); };
    if (submitted.status) {
        // The outcome the card showed when the decision was sent, not a failure or retry line since.
        const QString current = submitted.outcome;
        QString text;
        // Applied and merely recorded decisions read differently. With the outcome "Committed."
        // and apply_live_commit true, the card shows "Committed. AgentServer recorded the commit
        // approval."; with the flag false, the outcome is replaced by the plain recorded line.
        if (action == QLatin1String(commitCurrentChangesAction))
            text = applied("apply_live_commit") ? current + QStringLiteral(" AgentServer recorded the commit approval.")
                                                : QStringLiteral("Commit decision recorded on AgentServer.");
        else if (action == QLatin1String(pushCurrentBranchAction))
            text = applied("apply_live_push") ? current + QStringLiteral(" AgentServer recorded the push approval.")
                                              : QStringLiteral("Push decision recorded on AgentServer.");
        else if (action == QLatin1String(unstageAddedFilesAction))
            text = applied("apply_live_unstage") ? current + QStringLiteral(" AgentServer recorded the unstage approval.")
                                                 : QStringLiteral("Unstage decision recorded on AgentServer.");
        else if (action == QLatin1String(stageMissingFilesAction))
            text = applied("apply_live_stage") ? current + QStringLiteral(" AgentServer recorded the stage approval.")
                                               : QStringLiteral("Stage decision recorded on AgentServer.");
        else
            text = QStringLiteral("Decision recorded on AgentServer. No live patch was applied.");
        submitted.status->setText(text);
    }
    if (submitted.review)
        submitted.review->setEnabled(true);
    // findChildren also reaches buttons nested deeper in the card, so the resend property is what
    // keeps the others visible. Only the offer to send the decision again goes away.
    if (submitted.card)
        for (QPushButton* button : submitted.card->findChildren<QPushButton*>())
            if (button->property("resend").toBool())
                button->hide();
    statusLabel->setText(byAction(action, "Commit approval decision recorded on AgentServer.",
                                  "Push approval decision recorded on AgentServer.",
                                  "Unstage approval decision recorded on AgentServer.",
                                  "Stage approval decision recorded on AgentServer.",
                                  "Approval decision recorded. Patch application remains disabled."));
}

// Sorts a failed request by what was waiting for it, from the most specific case down. Review
// loads and decisions are settled before the test for the current run, because they may belong to
// an earlier one.
void AgentChatWidget::handleServerRequestFailed(QString operation, QString runId, QString itemId, QString errorMessage,
                                                int httpStatus, QJsonObject)
{
    // With status 500 and message "timeout" a failed fetchRun reads "fetchRun failed (500):
    // timeout"; with status 0, where there was no HTTP answer, it reads "fetchRun failed:
    // timeout". The message is filled in last, so a percent sign followed by a digit inside it is
    // not taken for a placeholder.
    const QString failure = httpStatus >= 1 ? QStringLiteral("%1 failed (%2): %3").arg(operation).arg(httpStatus).arg(errorMessage)
                                            : QStringLiteral("%1 failed: %2").arg(operation, errorMessage);
    const bool currentRun = !serverRunId.isEmpty() && runId == serverRunId;
    if (operation == createRunOperation) {
        // Only the creation this run is waiting for falls back; an earlier run's is past.
        if (!serverPrompt.trimmed().isEmpty() && serverRunId.isEmpty() && runId == serverClientRunId)
            fallBackToLocalRun();
        return;
    }
    if (operation == fetchArtifactOperation && !reviewArtifactId.isEmpty() && runId == reviewArtifactRunId.trimmed() &&
        itemId == reviewArtifactId.trimmed()) {
        const bool fromCard = reviewFromCard;
        const QPointer<QLabel> cardStatus = reviewCardStatus;
        forgetArtifactReview();
        if (fromCard && cardStatus)
            cardStatus->setText(QStringLiteral("Could not load the proposed patch preview: %1").arg(failure));
        statusLabel->setText(failure);
        return;
    }
    if (operation == submitApprovalOperation) {
        // The decision is recorded here and, when applied, done: only its submission can be
        // repeated, never another decision on the same request.
        const QString key = runId + QLatin1Char('\n') + itemId;
        const auto found = submittedDecisions.find(key);
        if (found == submittedDecisions.end())
            return;
        // The entry stays in the map, unlike after a success, so that a repeated submission and
        // its reply still find the card and the decision.
        found->inFlight = false;
        if (found->status)
            found->status->setText(QStringLiteral("Could not record decision: %1").arg(failure));
        offerDecisionResend(key);
        statusLabel->setText(failure);
        return;
    }
    // An artifact failure counts here only for the assistant output, and the run must still be the
    // current one. Anything else has nobody waiting for it.
    const bool fetch = operation == fetchRunOperation || operation == fetchArtifactsOperation ||
                       (operation == fetchArtifactOperation && itemId == assistantArtifactId.trimmed());
    if (!fetch || !currentRun)
        return;
    if (!terminalSeen) {
        // The look at a run whose stream ended early failed: the input goes back.
        serverRecoveryFetch = false;
        statusLabel->setText(failure);
        serverRunHoldsInput = false;
        setRunActive(false);
        return;
    }
    // A failed record still sets runFetched, and the run is completed with what serverRun already
    // holds, at least the creation response. Without this the run would hold the input for good.
    if (operation == fetchRunOperation) {
        runFetched = true;
    } else {
        // The failure text becomes the answer of the run, so the saved bundle and the card tell
        // why there is no output.
        assistantOutput =
            QStringLiteral("The server run finished, but Corvane could not load the assistant output artifact.\n\n") +
            failure;
        outputReady = true;
    }
    statusLabel->setText(failure);
    completeServerRun();
}

void AgentChatWidget::handleServerStreamFailed(QString runId, QString errorMessage, int httpStatus, QJsonObject)
{
    if (serverRunId.isEmpty() || runId != serverRunId)
        return;
    statusLabel->setText(QStringLiteral("Event stream interrupted%1: %2")
                             .arg(httpStatus >= 1 ? QStringLiteral(" (%1)").arg(httpStatus) : QString(), errorMessage));
    // Before a terminal event the fetch is a recovery look, and the flag keeps
    // handleServerStreamEnded from starting a second one. After a terminal event the reply simply
    // feeds the normal completion.
    serverRecoveryFetch = !terminalSeen;
    serverClient->fetchRun(runId);
}

void AgentChatWidget::handleServerStreamEnded(QString runId)
{
    // A stream that ends quietly before the run's terminal event: look at the run.
    if (serverRunId.isEmpty() || runId != serverRunId || terminalSeen || serverRecoveryFetch)
        return;
    serverRecoveryFetch = true;
    serverClient->fetchRun(runId);
}

// Records the repository as it stood when a live approval was shown, so that approval can later
// tell whether it has changed. Nothing is done when a state is already known, the action is not a
// live one, or no repository is set.
void AgentChatWidget::takeServerRequestState()
{
    const PendingApproval pending = pendingApproval;
    if (!pending.repository_state.isEmpty() || !isLiveApprovalAction(pending.action) || repositoryPath.isEmpty())
        return;
    // Approve waits for the state the card was shown on; without one it would refuse as stale.
    approvalCard.awaitingState = true;
    refreshApprovalButtons();
    QPointer<QFrame> card = approvalCard.frame;
    const QString repo = repositoryPath;
    // The job gets its own copies of the path and the request, so a change of repository or of
    // pendingApproval while it runs does not alter what it looks at.
    runAgentJob(
        this, [repo, pending] { return serverRequestState(repo, pending); },
        [this, pending, card](const QString& state) {
            // The answer counts only for the card and request it was started for. If the card is
            // gone or another request has replaced it, the late state must not be written into the
            // new one.
            if (!card || card != approvalCard.frame || pendingApproval.approval_id != pending.approval_id ||
                pendingApproval.run_id != pending.run_id)
                return;
            if (pendingApproval.repository_state.isEmpty())
                pendingApproval.repository_state = state;
            approvalCard.awaitingState = false;
            refreshApprovalButtons();
        });
}

// The meeting point of a finished run: each handler that delivers a part calls it, and it returns
// until the terminal sign, the record and the output are all present. The flags are cleared at the
// end, so a further call does not save the run again.
void AgentChatWidget::completeServerRun()
{
    if (!terminalSeen || !runFetched || !outputReady)
        return;
    AgentRunResult result = runResultFromServerRun(
        serverRun, assistantOutput, {serverRunId, repositoryPath, serverPrompt, serverEvents, baseUrlText(*serverClient)});
    // Decisions made while the run streamed had no bundle to go to.
    result.approval_events = mergedApprovalEvents(result.approval_events, serverDecisionEvents);
    // Saving comes after the merge, so the bundle contains the decisions made during the stream,
    // and before the card, so that the card is built from a result that knows its directory.
    result.run_directory = AgentRuntimeService::saveRunBundle(result);
    appendAssistantCard(result);
    const bool waiting = result.run.status == QLatin1String("waiting_for_approval");
    if (waiting && approvalCard.frame) {
        // removeWidget only takes the card out of the layout without destroying it. Adding it
        // again puts it below the answer just appended, so the open decision is the last thing in
        // the conversation.
        conversationLayout->removeWidget(approvalCard.frame);
        conversationLayout->addWidget(approvalCard.frame);
        scheduleScrollToBottom(approvalCard.frame);
    }
    statusLabel->setText((waiting ? QStringLiteral("Run paused for approval: %1") : QStringLiteral("Run completed: %1"))
                             .arg(agentRunMetaText(result)));
    // The hold has to be released first, because setRunActive asks inputHeld and would leave the
    // prompt disabled.
    serverRunHoldsInput = false;
    setRunActive(false);
    // The ids are cleared only after the result and the status text have been built from them.
    // submittedDecisions is left alone, so the reply to a decision still finds its card after the
    // run is closed.
    serverRunId.clear();
    serverPrompt.clear();
    serverClientRunId.clear();
    assistantArtifactId.clear();
    assistantOutput.clear();
    serverRun = QJsonObject();
    serverEvents = QJsonArray();
    serverDecisionEvents = QJsonArray();
    runFetched = outputReady = terminalSeen = false;
    serverRecoveryFetch = false;
}

} // namespace Agentic
