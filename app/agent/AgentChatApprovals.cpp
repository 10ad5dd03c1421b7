// Approvals of the panel: the live approval card of a request, the decision on it (the live
// actions run off the GUI thread), the events it records, and the native proposals.
#include "AgentChatWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "AgentApprovalEvidence.h"
#include "AgentChangeSummaries.h"
#include "AgentCommitProposal.h"
#include "AgentIdentifiers.h"
#include "AgentIntent.h"
#include "AgentJobRunner.h"
#include "AgentLabels.h"
#include "AgentLiveCommit.h"
#include "AgentLivePush.h"
#include "AgentLiveStage.h"
#include "AgentPathRules.h"
#include "AgentPushProposal.h"
#include "AgentRecordedApprovals.h"
#include "AgentRuntimeService.h"
#include "AgentServerClient.h"
#include "AgentSettings.h"
#include "AgentStageProposal.h"
#include "AgentToolResults.h"

namespace Agentic {

namespace {

// The fixed texts of one kind of request; every action outside the four live ones is a patch.
struct ApprovalTexts {
    // An entry may be nullptr where no code path reads it for that kind of request. The entries
    // holding %1 are templates: the end of a live action fills in the result text on success or
    // the error on failure, so a new text in those places needs the placeholder too.
    const char* title;
    const char* reviewTip;
    const char* approveTip;
    const char* rejectTip;
    const char* shownStatus;
    const char* progress;
    const char* cardSuccess;
    const char* panelSuccess;
    const char* cardFailure;
    const char* panelFailure;
    const char* cardRejected;
    const char* panelRejected;
    const char* approvedEvent;
    const char* rejectedEvent;
    // The name its git work goes by while Quit waits for it.
    const char* gitWork;
};

// The third entry, the Approve tip, is null because presentApprovalRequest words it for a commit
// itself, depending on whether new files are included.
const ApprovalTexts commitTexts{
    "Commit Approval Required",
    "Open the commit plan artifact. No files will be changed.",
    nullptr,
    "Records rejection on AgentServer. No files will be changed.",
    "Commit approval requested. Review the message before creating the commit.",
    "Creating approved local commit...",
    "Commit created: %1",
    "Approved commit created: %1",
    "Commit failed: %1",
    "Approved commit failed: %1",
    "Commit rejected. No files were changed.",
    "Commit approval rejected.",
    "Commit approved by Desktop user and created locally.",
    "Commit rejected by Desktop user. No files were changed.",
    "agent's approved commit"};
const ApprovalTexts pushTexts{
    "Push Approval Required",
    "Open the push plan artifact. No remote changes will be made.",
    "Push unpublished commits after re-checking the branch and remote.",
    "Rejects the push. No commits will be published.",
    "Push approval requested. Review the target before publishing commits.",
    "Publishing approved commits after safety checks...",
    "Push completed: %1",
    "Approved push completed: %1",
    "Push failed: %1",
    "Approved push failed: %1",
    "Push rejected. No commits were published.",
    "Push approval rejected.",
    "Push approved by Desktop user and completed.",
    "Push rejected by Desktop user. No commits were published.",
    "agent's approved push"};
const ApprovalTexts stageTexts{
    "Stage Approval Required",
    "Open the stage plan artifact. No index changes will be made.",
    "Stage approved paths only. No commit will be created.",
    "Rejects the stage request. The Git index will not be changed.",
    "Stage approval requested. Review the approved paths before changing the index.",
    "Staging approved paths...",
    "Staged: %1",
    "Approved stage completed: %1",
    "Stage failed: %1",
    "Approved stage failed: %1",
    "Stage rejected. The Git index was not changed.",
    "Stage approval rejected.",
    "Stage approved by Desktop user and completed.",
    "Stage rejected by Desktop user. The Git index was not changed.",
    "agent's approved stage"};
const ApprovalTexts unstageTexts{
    "Unstage Approval Required",
    "Open the unstage plan artifact. No index changes will be made.",
    "Unstage approved newly added files only. Working tree files are not deleted.",
    "Rejects the unstage request. The Git index will not be changed.",
    "Unstage approval requested. Review the staged-added file count before changing the index.",
    "Unstaging approved newly added files...",
    "Unstaged: %1",
    "Approved unstage completed: %1",
    "Unstage failed: %1",
    "Approved unstage failed: %1",
    "Unstage rejected. The Git index was not changed.",
    "Unstage approval rejected.",
    "Unstage approved by Desktop user and completed.",
    "Unstage rejected by Desktop user. The Git index was not changed.",
    "agent's approved unstage"};
// The null entries belong to the live path. recordApprovalDecision returns from its record-only
// branch before it reads a progress, outcome or git work text, so a patch request gets by with its
// card texts and the two event messages.
const ApprovalTexts patchTexts{
    "Patch Approval Required",
    "Open the proposed.patch artifact. No files will be changed.",
    "Records approval on AgentServer. Corvane will not apply the patch in this slice.",
    "Records rejection on AgentServer. No files will be changed.",
    "Approval requested. Review-only controls are available.",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Patch approval recorded by Desktop user. No live patch was applied.",
    "Patch rejected by Desktop user. No files were changed.",
    nullptr};

// Hands out a reference to one of the constants above, which live as long as the program. That is
// what lets the callback of a live action capture the texts by reference and still read them long
// after the deciding method has returned.
const ApprovalTexts& textsOf(const QString& action) {
    if (action == QLatin1String(commitCurrentChangesAction))
        return commitTexts;
    if (action == QLatin1String(pushCurrentBranchAction))
        return pushTexts;
    if (action == QLatin1String(stageMissingFilesAction))
        return stageTexts;
    if (action == QLatin1String(unstageAddedFilesAction))
        return unstageTexts;
    return patchTexts;
}

// The tables hold UTF-8 literals. A null entry would come out as an empty string, not as a crash.
QString text(const char* fixed) {
    return QString::fromUtf8(fixed);
}

// A whole JSON number, or the fallback.
qint64 wholeOr(const QJsonValue& value, qint64 fallback) {
    // The round trip through qint64 rejects fractions: 3.0 gives 3, while 2.5 becomes 2, differs
    // from the original and gives the fallback. A number stored as a string such as "3" also gives
    // the fallback, since isDouble is false for it.
    return value.isDouble() && value.toDouble() == double(qint64(value.toDouble())) ? qint64(value.toDouble()) : fallback;
}

// Builds the first sentence of the card from the parsed request, taking just the file name and the
// target count from the event. The values go into one arg call with several arguments, which
// replaces the placeholders in a single pass, so a %1 inside a branch or file name is not
// substituted again.
QString statusSentence(const PendingApproval& pending, const QJsonObject& data) {
    const QString file = data.value(QLatin1String("artifact_filename")).isString()
                             ? data.value(QLatin1String("artifact_filename")).toString()
                             : defaultApprovalArtifactFile(pending.action);
    const QString& action = pending.action;
    if (action == QLatin1String(commitCurrentChangesAction))
        return QStringLiteral("Review `%1`, then approve to %2 and create a local commit.")
            .arg(file, pending.include_untracked ? QStringLiteral("stage tracked changes plus explicitly included new files")
                                                 : QStringLiteral("stage tracked changes only"));
    // Missing names are filled in for display here; pending itself keeps its empty remote or
    // branch, and that is what the push is later called with.
    if (action == QLatin1String(pushCurrentBranchAction))
        return QStringLiteral("Review `%1`, then approve to push local commits to `%2/%3`.")
            .arg(file, pending.remote.isEmpty() ? QStringLiteral("origin") : pending.remote,
                 pending.branch.isEmpty() ? QStringLiteral("current branch") : pending.branch);
    // The count of the event wins when it is a whole number; otherwise the number of listed paths
    // is shown. With three paths and no target_count the sentence says 3.
    const QString count = QString::number(wholeOr(data.value(QLatin1String("target_count")), pending.paths.size()));
    if (action == QLatin1String(stageMissingFilesAction))
        return QStringLiteral("Review `%1`, then approve to stage %2 approved path(s). No commit will be created.")
            .arg(file, count);
    if (action == QLatin1String(unstageAddedFilesAction))
        return QStringLiteral("Review `%1`, then approve to unstage %2 newly added file(s). No files will be deleted.")
            .arg(file, count);
    return QStringLiteral("Review `%1` before any mutation. This UI records your decision only; it does not apply "
                          "patches yet.")
        .arg(file);
}

// The decision's field for the live action's result text.
const char* resultFieldOf(const QString& action) {
    if (action == QLatin1String(commitCurrentChangesAction))
        return "commit_sha";
    if (action == QLatin1String(pushCurrentBranchAction))
        return "push_result";
    if (action == QLatin1String(unstageAddedFilesAction))
        return "unstage_result";
    // Stage is the remaining case. The caller has already returned for requests that are not live,
    // so a patch does not reach this line; a new live action needs a branch of its own above, or
    // its result is filed as a stage result.
    return "stage_result";
}

// The approved live action, run on the job's thread with copies. Every action is checked against
// the state its card was shown on; a request without one (revived from history, or whose state
// could not be read) refuses as stale.
bool applyLiveAction(const QString& repo, const PendingApproval& pending, const QString& message, QString& result,
                     QString& error) {
    // The state text was captured when the request was read, not now. It is handed to the apply
    // functions so that they can compare it with the repository as it is at the moment of the
    // change.
    const QString& state = pending.repository_state;
    const QString& action = pending.action;
    if (action == QLatin1String(commitCurrentChangesAction))
        return applyApprovedCommit(repo, state, message, pending.include_untracked, result, error);
    if (action == QLatin1String(pushCurrentBranchAction))
        return applyApprovedPush(repo, state, pending.remote, pending.branch, result, error);
    if (action == QLatin1String(unstageAddedFilesAction))
        return applyApprovedUnstage(repo, state, stringListToJsonArray(pending.paths), result, error);
    // The stage action is the fall-through, as in resultFieldOf. The function trusts its caller to
    // have ruled out patch requests with isLiveApprovalAction, because an unknown action would be
    // run as a stage here.
    return applyApprovedStage(repo, state, stringListToJsonArray(pending.paths), result, error);
}

// A decision is sent to the agent server only for a request of a server run with its run id: a
// record-only decision too, since a blank run id would post to "/v1/agent-runs//approvals/".
bool decisionIsSubmitted(const PendingApproval& pending) {
    // The run id is trimmed for the test, so an id of blanks counts as missing. Requests of a
    // native run fail the source test and their decisions stay local.
    return pending.source == QLatin1String("agent_server") && !pending.run_id.trimmed().isEmpty();
}

// The decision events whose approved action runs now; each leaves the set on the GUI thread when
// its action ends, also when no panel hears of it.
QSet<QString>& runningDecisions() {
    // The set is shared by every panel of the process and has no lock. It has to be read and
    // changed on the GUI thread, which is why the token that guards an entry is captured by the
    // finishing callback and not by the job.
    static QSet<QString> running;
    return running;
}

// Ties an entry of the set to a lifetime: the id is inserted on construction and removed on
// destruction. Copying is forbidden because the first copy to die would take the id out while the
// action still runs; callbacks that must be copyable share one token through a shared_ptr.
struct RunningDecision {
    explicit RunningDecision(QString eventId) : id(std::move(eventId)) { runningDecisions().insert(id); }
    ~RunningDecision() { runningDecisions().remove(id); }
    RunningDecision(const RunningDecision&) = delete;
    RunningDecision& operator=(const RunningDecision&) = delete;
    QString id;
};

// The stored decision of an approved action that has run: its result, the apply flag set, no
// longer running, and waiting for the agent server when it goes there.
QJsonObject appliedDecisionEvent(QJsonObject event, const char* applyFlag, const char* resultField,
                                 const QString& result, bool submitted) {
    // QJsonObject has value semantics, so data and decision are detached copies. The changes take
    // effect because decision is put back into data and data back into event at the end; leaving
    // out either insert would lose them silently.
    QJsonObject data = serverEventData(event);
    QJsonObject decision = data.value(QLatin1String("decision")).toObject();
    decision.insert(QLatin1String(resultField), result);
    decision.insert(QLatin1String(applyFlag), true);
    data.insert(QStringLiteral("decision"), decision);
    // The flag is kept twice, inside the decision and beside it, matching the layout
    // recordApprovalDecision gives the event. Both were false while the action ran and have to
    // change together.
    data.insert(QLatin1String(applyFlag), true);
    data.remove(QLatin1String(liveActionStateKey));
    // The submission mark was taken out while the action ran, since there was no outcome to send.
    // It comes back with the result, so a decision whose sending fails is still known in the store
    // as unsent.
    if (submitted)
        data.insert(QLatin1String(serverSubmissionKey), QStringLiteral("pending"));
    event.insert(QStringLiteral("data"), data);
    return event;
}

} // namespace

bool AgentChatWidget::isApprovalDecisionRunning(const QString& eventId)
{
    // An event without an id cannot be matched to a running action and counts as not running.
    return !eventId.isEmpty() && runningDecisions().contains(eventId);
}

void AgentChatWidget::presentApprovalRequest(const QJsonObject& event)
{
    // Everything a later decision works with is read from the event here and kept in
    // pendingApproval. The reference below is an alias of that member, so whatever must outlast
    // the next request has to be copied from it, as the button handlers do.
    pendingApproval = readPendingApproval(event, serverRunId, serverPrompt);
    const PendingApproval& pending = pendingApproval;
    const QJsonObject data = serverEventData(event);
    // Each request gets a card of its own: Approve on an older card would decide this one with
    // that card's message, so the older card is retired, also one a run start forgot. A decided
    // card keeps its outcome.
    if (QFrame* older = newestApprovalCard; older && !older->property("decided").toBool()) {
        // The buttons are recognised by their captions, so renaming Approve or Reject means
        // changing this loop too. Review and Re-run keep working on the older card, as they do not
        // decide the request.
        for (QPushButton* button : older->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Approve") || button->text() == QLatin1String("Reject"))
                button->setEnabled(false);
        if (auto* olderStatus = older->findChild<QLabel*>(QStringLiteral("ApprovalStatus")))
            olderStatus->setText(QStringLiteral("Superseded by a newer approval request."));
    }
    // Starts from an empty card state, so the decided mark and widget pointers of the previous
    // request do not carry over. recordApprovalDecision compares the clicked card with the frame
    // stored later in this method, which turns away clicks from older cards.
    approvalCard = ApprovalCard();
    const ApprovalTexts& texts = textsOf(pending.action);
    auto* card = new QFrame(conversationContainer);
    card->setObjectName(QStringLiteral("ApprovalCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(13, 12, 13, 12);
    layout->setSpacing(9);
    layout->addWidget(plainLabel(text(texts.title), QStringLiteral("AssistantTitle"), card));
    QLabel* status = plainLabel(statusSentence(pending, data), QStringLiteral("ApprovalStatus"), card);
    status->setWordWrap(true);
    layout->addWidget(status);
    const QJsonValue risk = data.value(QLatin1String("risk"));
    QLabel* meta = plainLabel(QStringLiteral("Approval id: %1  |  risk: %2")
                                  .arg(pending.approval_id, risk.isString() ? risk.toString()
                                                                            : QStringLiteral("live_repository_mutation")),
                              QStringLiteral("AssistantMeta"), card);
    meta->setWordWrap(true);
    layout->addWidget(meta);

    // Stays null for requests other than commits. recordApprovalDecision then falls back on the
    // message stored with the request.
    QPlainTextEdit* editor = nullptr;
    QString particulars;
    const bool commit = pending.action == QLatin1String(commitCurrentChangesAction);
    // A commit request without counts matches none of the branches below, so particulars stays
    // empty and the card simply has no summary label.
    if (commit && holdsCommitCounts(data)) {
        particulars = commitChangeSummaryText(data);
    } else if (pending.action == QLatin1String(pushCurrentBranchAction)) {
        QStringList warnings;
        // Entries that are not strings convert to an empty string and drop out together with blank
        // ones. For example, the array "  branch is behind ", "", 7 gives the single line "-
        // branch is behind".
        for (const QJsonValue& warning : data.value(QLatin1String("readiness_warnings")).toArray())
            if (!warning.toString().trimmed().isEmpty())
                warnings << QStringLiteral("- %1").arg(warning.toString().trimmed());
        if (!warnings.isEmpty())
            particulars = QStringLiteral("Validation warnings:\n%1").arg(warnings.join(QLatin1Char('\n')));
    } else if (pending.action == QLatin1String(stageMissingFilesAction)) {
        particulars = stageScopeSummary(data);
    } else if (pending.action == QLatin1String(unstageAddedFilesAction)) {
        particulars = unstageScopeSummary(data);
    }
    if (!particulars.isEmpty()) {
        // This label shares its object name with the status label, and other methods look the
        // status up by that name. The status label is therefore created first, and should stay
        // ahead of this one among the card's children.
        QLabel* label = plainLabel(particulars, QStringLiteral("ApprovalStatus"), card);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    if (commit) {
        editor = new QPlainTextEdit(card);
        editor->setObjectName(QStringLiteral("ApprovalCommitMessage"));
        editor->setPlaceholderText(QStringLiteral("Commit message..."));
        // The proposed message is just a starting point. The text in the editor at the moment of
        // the decision is what gets cleaned, recorded and committed.
        editor->setPlainText(pending.commit_message);
        editor->setFixedHeight(78);
        layout->addWidget(editor);
    }

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(7);
    const auto button = [card, buttons](const QString& caption, const QString& tip) {
        return addApprovalButton(buttons, card, caption, tip);
    };
    // Every button of the card acts on the request the card shows: its own plan, and a decision
    // only while it is the live card.
    QPointer<QLabel> ownStatus = status;
    // A copy, because pending refers to the member that the next request overwrites. Capturing the
    // reference would make Review on an older card open the plan of the newer request.
    const PendingApproval own = pending;
    QPushButton* review = button(QStringLiteral("Review"), text(texts.reviewTip));
    connect(review, &QPushButton::clicked, this, [this, own, ownStatus] { reviewApprovalArtifact(own, ownStatus); });
    if (!pending.original_prompt.isEmpty()) {
        QPushButton* rerun = button(QStringLiteral("Re-run"), QStringLiteral("Run the original repository prompt again to "
                                                                             "refresh the analysis and approval plan."));
        // The property is how recordApprovalDecision finds this button again to hold it back while
        // a live action runs.
        rerun->setProperty("rerun", true);
        const QString prompt = pending.original_prompt;
        connect(rerun, &QPushButton::clicked, this, [this, prompt] { startRun(prompt, false); });
    }
    const QString approveTip =
        commit ? (pending.include_untracked ? QStringLiteral("Create a local commit after approval. This includes "
                                                             "new/untracked files because the prompt explicitly requested them.")
                                            : QStringLiteral("Create a local commit after approval. New/untracked files "
                                                             "will not be added."))
               : text(texts.approveTip);
    QPushButton* approve = button(QStringLiteral("Approve"), approveTip);
    QPushButton* reject = button(QStringLiteral("Reject"), text(texts.rejectTip));
    // The handler passes its own card along, so the decision can be refused when that card is no
    // longer the live one. The raw pointer is sound here, as the button belongs to the card and
    // cannot be clicked once the card is gone.
    connect(approve, &QPushButton::clicked, this, [this, card] { recordApprovalDecision(true, card); });
    connect(reject, &QPushButton::clicked, this, [this, card] { recordApprovalDecision(false, card); });
    // offerDecisionResend relies on this shape: the button row is the last item of the card's
    // layout and the stretch is the last item of the row. Anything added after either of them
    // would break its search or its insert position.
    buttons->addStretch();
    layout->addLayout(buttons);

    // The values follow the order of the fields of ApprovalCard. The assignment has to come before
    // refreshApprovalButtons, which works on the buttons stored here.
    approvalCard = {card, status, review, approve, reject, editor};
    // Kept apart from approvalCard, so that the next request can still find and retire this card
    // after approvalCard has been reset.
    newestApprovalCard = card;
    conversationLayout->addWidget(card);
    refreshApprovalButtons(); // an approved action that still runs keeps Approve waiting
    statusLabel->setText(text(texts.shownStatus));
    scheduleScrollToBottom(card);
}

void AgentChatWidget::refreshApprovalButtons()
{
    // Approve waits for a running action, since two git sequences on one repository could disturb
    // each other. Reject depends on the decided mark alone, because rejecting does not touch the
    // repository and need not wait.
    if (approvalCard.approve)
        approvalCard.approve->setEnabled(!approvalCard.decided && !approvalCard.awaitingState && !liveActionInFlight);
    if (approvalCard.reject)
        approvalCard.reject->setEnabled(!approvalCard.decided);
}

// Sends a stored decision to the agent server and keeps what is needed to show the reply or to
// send again. Callers store the event first, so it survives a failed send, and set the card's
// status text first, because that text is captured here as the outcome. The card may be null when
// it was deleted meanwhile; the decision is sent all the same.
void AgentChatWidget::submitDecision(const PendingApproval& pending, const QJsonObject& decisionEvent, QFrame* card)
{
    if (!decisionIsSubmitted(pending))
        return;
    const QJsonObject decision = serverEventData(decisionEvent).value(QLatin1String("decision")).toObject();
    SubmittedDecision submitted{pending.run_id, pending.approval_id, pending.action, decision, decisionEvent,
                                true,           QString(),           card,           nullptr,  nullptr};
    if (card) {
        submitted.status = card->findChild<QLabel*>(QStringLiteral("ApprovalStatus"));
        if (submitted.status)
            submitted.outcome = submitted.status->text();
        // Found by caption again: the Review button in presentApprovalRequest has to keep this
        // exact text.
        for (QPushButton* button : card->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Review"))
                submitted.review = button;
    }
    // The newline keeps the two ids apart: run "a1" with approval "2" and run "a" with approval
    // "12" would otherwise share the key "a12". offerSavedDecisionResend builds the same key and
    // must stay in step. The entry goes in before the call, so it is already there when a reply
    // arrives.
    submittedDecisions.insert(pending.run_id.trimmed() + QLatin1Char('\n') + pending.approval_id.trimmed(), submitted);
    serverClient->submitApproval(pending.run_id, pending.approval_id, decision);
}

// Serves a card drawn from a saved event that still waits for the server. It finds or creates the
// entry for the decision, points it at the widgets of this card, and offers the resend button
// unless a send is already under way.
void AgentChatWidget::offerSavedDecisionResend(QFrame* card, QLabel* status, QPushButton* review,
                                               const QJsonObject& decisionEvent)
{
    const QJsonObject data = serverEventData(decisionEvent);
    const QString runId = decisionEvent.value(QLatin1String("run_id")).toString();
    const QString approvalId = approvalIdOf(decisionEvent);
    const QString key = runId.trimmed() + QLatin1Char('\n') + approvalId.trimmed();
    auto found = submittedDecisions.find(key);
    if (found == submittedDecisions.end()) {
        // Nothing is known to be on its way for a decision found just in the store, so the entry
        // starts with inFlight false and falls through to the resend offer. The status text is
        // saved as the outcome before the note about AgentServer is appended below.
        found = submittedDecisions.insert(key, {runId, approvalId, data.value(QLatin1String("action")).toString(),
                                                data.value(QLatin1String("decision")).toObject(), decisionEvent, false,
                                                status->text(), card, status, review});
    } else {
        // Sent from this panel before the card was drawn again: the reply comes to this card.
        found->outcome = status->text();
        found->card = card;
        found->status = status;
        found->review = review;
    }
    // A reply to the earlier send is still awaited and will be shown on this card. Offering a
    // resend now would invite sending the same decision twice.
    if (found->inFlight)
        return;
    status->setText(status->text() + QStringLiteral(" AgentServer has not recorded this decision yet."));
    offerDecisionResend(key);
}

void AgentChatWidget::offerDecisionResend(const QString& key)
{
    // Without an entry or a card there is nowhere to put the button. The entry itself is left
    // alone, so a card drawn later can take it over.
    const auto found = submittedDecisions.constFind(key);
    if (found == submittedDecisions.constEnd() || !found->card)
        return;
    QFrame* card = found->card;
    // A card gets one resend button at most: the handler below hides it after a click, and a
    // further failed send shows the same button again.
    for (QPushButton* button : card->findChildren<QPushButton*>())
        if (button->property("resend").toBool())
            return button->show();
    // The card's button row is its last layout item; the button goes before the row's stretch.
    QLayout* layout = card->layout();
    // The cast gives null when the last item is not a horizontal button row, and then no button is
    // added.
    auto* row = layout && layout->count() > 0 ? qobject_cast<QHBoxLayout*>(layout->itemAt(layout->count() - 1)->layout())
                                              : nullptr;
    if (!row)
        return;
    auto* resend = new QPushButton(QStringLiteral("Send Decision Again"), card);
    resend->setObjectName(QStringLiteral("ApprovalButton"));
    resend->setToolTip(QStringLiteral("Send the recorded decision to AgentServer again. The repository is not changed "
                                      "again."));
    resend->setProperty("resend", true);
    // The position is counted from the end. In a row of Review, Re-run, Approve, Reject and the
    // stretch, count is 5, so the button goes in at index 4 and the stretch moves to index 5.
    row->insertWidget(row->count() - 1, resend);
    // The key is captured instead of the entry, and looked up again on the click, because the
    // table may have changed since the button was made. The decision sent is the recorded one, so
    // nothing is approved anew and no git work starts.
    connect(resend, &QPushButton::clicked, this, [this, key, resend] {
        const auto again = submittedDecisions.find(key);
        if (again == submittedDecisions.end())
            return;
        again->inFlight = true;
        resend->hide();
        if (again->status)
            again->status->setText(QStringLiteral("Sending the decision to AgentServer again..."));
        serverClient->submitApproval(again->runId, again->approvalId, again->decision);
    });
}

void AgentChatWidget::storeApprovalEvent(const QJsonObject& event)
{
    // Lets callers pass on the result of a request builder unchecked: an empty event is dropped.
    if (event.isEmpty())
        return;
    const QString runId = event.value(QLatin1String("run_id")).toString();
    // The run's bundle does not exist yet: the event is saved with it. A bundle under the same id
    // now is another run's, from a server that handed the id out again.
    if (!serverRunId.isEmpty() && runId == serverRunId)
        serverDecisionEvents.append(event);
    else
        AgentRuntimeService::recordApprovalEvent(runId, event);
}

// Counterpart of storeApprovalEvent for an event already stored, matched by its id. Where to look
// is decided afresh from the current serverRunId: if the server run has ended since the event was
// stored, the event is sought in the saved bundle and no longer in the panel's list.
void AgentChatWidget::replaceStoredApprovalEvent(const QJsonObject& event, bool remove)
{
    const QString runId = event.value(QLatin1String("run_id")).toString();
    if (serverRunId.isEmpty() || runId != serverRunId) {
        if (remove)
            AgentRuntimeService::removeApprovalEvent(runId, event);
        else
            AgentRuntimeService::replaceApprovalEvent(runId, event);
        return;
    }
    const QString id = event.value(QLatin1String("id")).toString();
    for (qsizetype i = 0; i < serverDecisionEvents.size(); ++i) {
        if (serverDecisionEvents.at(i).toObject().value(QLatin1String("id")).toString() != id)
            continue;
        // Both cases leave the method right after the change, so the index is not used on the
        // shifted array. An id that is not in the list changes nothing.
        if (remove)
            serverDecisionEvents.removeAt(i);
        else
            serverDecisionEvents.replace(i, event);
        return;
    }
}

// Records one decision on the live card. Patch requests and rejections are stored and submitted at
// once. An approved live action is stored as running, carried out on a job thread, and then
// settled as applied or taken back. The checks come before any change, so a refused click leaves
// the card and the store as they were.
void AgentChatWidget::recordApprovalDecision(bool approved, QFrame* card)
{
    if (pendingApproval.approval_id.trimmed().isEmpty()) {
        statusLabel->setText(QStringLiteral("No active approval request to record."));
        return;
    }
    // A card decides its own request only: a newer request has its own card.
    if (!card || card != approvalCard.frame) {
        statusLabel->setText(QStringLiteral("This approval card was superseded by a newer approval request. Nothing "
                                            "was recorded or changed."));
        return;
    }
    // A second click on a card already decided is ignored without a message.
    if (approvalCard.decided)
        return;
    // The disabled Approve button normally prevents this; the check holds even if a click arrives
    // by another way. A rejection passes, and so does a patch approval, as neither changes the
    // repository.
    if (approved && isLiveApprovalAction(pendingApproval.action) && (liveActionInFlight || approvalCard.awaitingState)) {
        statusLabel->setText(QStringLiteral("Wait for the approved action to finish before approving another one."));
        return;
    }
    // Marked before any work starts, so a repeated click stops at the check above. The frame
    // carries the mark as well, because presentApprovalRequest reads it from there after
    // approvalCard has moved on to a newer card.
    approvalCard.decided = true;
    card->setProperty("decided", true);
    refreshApprovalButtons();
    // A copy is needed, since a newer request may replace pendingApproval while the action runs
    // and the callback must still finish this one.
    const PendingApproval pending = pendingApproval;
    const ApprovalTexts& texts = textsOf(pending.action);
    const bool commit = pending.action == QLatin1String(commitCurrentChangesAction);
    const bool live = isLiveApprovalAction(pending.action);
    const bool submitted = decisionIsSubmitted(pending);
    // Taken once, so the decision and its event carry the same time even when the action takes
    // long.
    const QString decidedAt = currentUtcTimestamp();
    QJsonObject decision{{"approved", approved},
                         {"action", pending.action},
                         {"artifact_key", pending.artifact_id},
                         {"surface", "corvane_desktop"},
                         {"decided_at", decidedAt}};
    // Chooses the name of the field that says whether the repository was changed. It starts as
    // false in the events built below, and appliedDecisionEvent turns it to true after the action
    // has succeeded.
    const char* applyFlag = commit                                                          ? "apply_live_commit"
                            : pending.action == QLatin1String(pushCurrentBranchAction)     ? "apply_live_push"
                            : pending.action == QLatin1String(unstageAddedFilesAction)     ? "apply_live_unstage"
                            : pending.action == QLatin1String(stageMissingFilesAction)     ? "apply_live_stage"
                                                                                           : "apply_live_patch";
    if (pending.action == QLatin1String(pushCurrentBranchAction)) {
        decision.insert(QStringLiteral("remote"), pending.remote);
        decision.insert(QStringLiteral("branch"), pending.branch);
        decision.insert(QStringLiteral("upstream"), pending.upstream);
    } else if (live && !commit) {
        decision.insert(QStringLiteral("paths"), stringListToJsonArray(pending.paths));
    }
    QString message;
    if (commit) {
        // Cleaned once and used for the record, the editor and the commit, so the recorded message
        // is the one git receives.
        message = cleanCommitMessage(approvalCard.commitMessage ? approvalCard.commitMessage->toPlainText()
                                                                : pending.commit_message);
        decision.insert(QStringLiteral("include_untracked"), pending.include_untracked);
        decision.insert(QStringLiteral("commit_message"), message);
    }
    // The approval.received event of the decision; one the agent server is to take waits for it
    // in the store ("server_submission"), so that it can be sent again from wherever it is shown.
    const auto decisionEvent = [pending, applyFlag, submitted](QJsonObject decision, bool applied, const QString& mode,
                                                               const QString& eventMessage) {
        // The decision parameter is a copy that hides the outer variable, so the flag and mode set
        // here do not leak into the object of the enclosing method.
        decision.insert(QLatin1String(applyFlag), applied);
        decision.insert(QStringLiteral("mode"), mode);
        QJsonObject data{{"approval_id", pending.approval_id},
                         {"action", pending.action},
                         {"decision", decision},
                         {QLatin1String(applyFlag), applied},
                         {"mode", mode}};
        if (submitted)
            data.insert(QLatin1String(serverSubmissionKey), QStringLiteral("pending"));
        return newApprovalEvent(pending.run_id, QLatin1String(approvalReceivedType), eventMessage, data,
                                decision.value(QLatin1String("decided_at")).toString());
    };
    // Becomes null when the card is destroyed, which may happen while the action runs. The
    // callback tests it before touching the card.
    QPointer<QFrame> frame = card;

    if (!live) {
        if (approvalCard.status)
            approvalCard.status->setText(approved ? QStringLiteral("Recording approval only. No live patch will be applied.")
                                                  : QStringLiteral("Recording rejection. No files will be changed."));
        const QJsonObject event = decisionEvent(decision, false, QStringLiteral("record_only"),
                                                text(approved ? texts.approvedEvent : texts.rejectedEvent));
        // Stored before it is submitted, so a decision that does not reach the server can be
        // offered for sending again.
        storeApprovalEvent(event);
        submitDecision(pending, event, frame);
        return;
    }
    if (!approved) {
        const QJsonObject event =
            decisionEvent(decision, false, QStringLiteral("rejected_by_user"), text(texts.rejectedEvent));
        storeApprovalEvent(event);
        if (approvalCard.status)
            approvalCard.status->setText(text(texts.cardRejected));
        statusLabel->setText(text(texts.panelRejected));
        // Comes after the status text is set, because submitDecision remembers that text as the
        // outcome of the card.
        submitDecision(pending, event, frame);
        return;
    }
    if (commit) {
        // Puts the cleaned text back, so that after a failed commit the editor shows what was
        // tried and another Approve starts from it.
        pendingApproval.commit_message = message;
        if (approvalCard.commitMessage)
            approvalCard.commitMessage->setPlainText(message);
    }
    if (approvalCard.status)
        approvalCard.status->setText(text(texts.progress));

    // The approval is stored before its action runs, marked running: wherever the request is
    // drawn again meanwhile it is approved, not open to a Reject. The action's thread puts the
    // outcome in its place (or takes it out when the action fails, as nothing was decided), so
    // the decision is kept when the panel closes or the program quits meanwhile. A decision kept
    // with a server run still streaming has no bundle yet: the panel settles it.
    const QString appliedMode = pending.source == QLatin1String("agent_server") ? QStringLiteral("desktop_applied")
                                                                               : QStringLiteral("native_direct_applied");
    // The apply flag is still false here, although the mode already names the applied form. The
    // event tells of an approval whose outcome is open.
    QJsonObject running = decisionEvent(decision, false, appliedMode, text(texts.approvedEvent));
    {
        QJsonObject data = serverEventData(running);
        // Nothing may be sent to the server before the outcome is known, so the submission mark is
        // replaced by the running mark. appliedDecisionEvent reverses this on success.
        data.remove(QLatin1String(serverSubmissionKey));
        data.insert(QLatin1String(liveActionStateKey), QStringLiteral("running"));
        running.insert(QStringLiteral("data"), data);
    }
    // Settles once, on the GUI thread, who writes the outcome. serverRunId may change while the
    // job runs, so the job gets this answer as a copy and does not read the member.
    const bool keptWithServerRun = !serverRunId.isEmpty() && pending.run_id == serverRunId;
    storeApprovalEvent(running);
    // Uses the id of the stored event, the same id by which the event is later replaced and
    // isApprovalDecisionRunning is asked. If the work never starts, the token dies with this
    // method and its callback.
    auto runningToken = std::make_shared<RunningDecision>(running.value(QLatin1String("id")).toString());
    const char* resultField = resultFieldOf(pending.action);

    // The git sequence runs off the GUI thread, on the repository and approval captured here; the
    // panel's input waits for it, Quit waits for it, and the outcome reaches only card widgets
    // that still exist.
    liveActionInFlight = true;
    // Set and cleared together with liveActionInFlight, both in the callback and in the branch
    // where the work could not start. A new way out of this method has to clear both.
    liveActionRepository = repositoryPath;
    setRunActive(true);
    // The user may switch repositories while the job runs. The job, the signal and the redraw
    // check work with this copy, so the action stays on the repository it was approved for.
    const QString repo = repositoryPath;
    // Carries the outcome from the job's thread to the GUI callback. On failure event stays empty
    // and error holds the reason.
    struct Outcome {
        bool ok = false;
        QString result;
        QString error;
        QJsonObject event; // the decision as it ran, when it did
    };
    QPointer<QLabel> status = approvalCard.status;
    // The card's Re-run would start a run beside the live action: it waits with the panel's input.
    QPointer<QPushButton> rerunButton;
    for (QPushButton* button : card->findChildren<QPushButton*>())
        if (button->property("rerun").toBool())
            rerunButton = button;
    if (rerunButton)
        rerunButton->setEnabled(false);
    // Takes two functions. The first runs as the job and captures values alone, without this, so
    // it does not depend on the panel still existing. The second runs for the panel and may touch
    // widgets and members.
    const bool started = runAgentGitWork(
        this, text(texts.gitWork),
        [repo, pending, message, running, keptWithServerRun, applyFlag, resultField, submitted] {
            Outcome outcome;
            outcome.ok = applyLiveAction(repo, pending, message, outcome.result, outcome.error);
            if (outcome.ok)
                outcome.event = appliedDecisionEvent(running, applyFlag, resultField, outcome.result, submitted);
            // The store is settled in the job itself, so the outcome is written even if the panel
            // has closed. An event kept with a streaming server run lives in a member of the
            // panel, which this thread must not touch; the callback handles that one.
            if (!keptWithServerRun) {
                if (outcome.ok)
                    AgentRuntimeService::replaceApprovalEvent(pending.run_id, outcome.event);
                else
                    AgentRuntimeService::removeApprovalEvent(pending.run_id, running);
            }
            return outcome;
        },
        [this, repo, pending, commit, &texts, frame, status, rerunButton, running, keptWithServerRun,
         runningToken](const Outcome& outcome) {
            // Cleared before refreshApprovalButtons below, which would otherwise keep Approve
            // disabled. This includes the Approve button of a newer card that arrived while the
            // action ran.
            liveActionInFlight = false;
            liveActionRepository.clear();
            if (keptWithServerRun)
                replaceStoredApprovalEvent(outcome.ok ? outcome.event : running, !outcome.ok);
            setRunActive(false); // a server run may still stream
            if (rerunButton)
                rerunButton->setEnabled(true);
            // Only the card still live gets its decision back; a newer card that waited may now
            // be approved.
            const bool stillLive = frame && frame == approvalCard.frame && pendingApproval.run_id == pending.run_id &&
                                   pendingApproval.approval_id == pending.approval_id;
            // A failed action decided nothing, so the card opens again for another Approve or a
            // Reject. Both copies of the mark are reset; a superseded card is left as it is.
            if (!outcome.ok && stillLive) {
                approvalCard.decided = false;
                frame->setProperty("decided", false);
            }
            refreshApprovalButtons();
            // A commit result is its hash, cut to the first 12 characters for display: a hash of
            // 40 characters loses the last 28. The signal and the stored event keep the full text.
            const QString shown = commit ? outcome.result.left(12) : outcome.result;
            if (status)
                status->setText(outcome.ok ? text(texts.cardSuccess).arg(shown) : text(texts.cardFailure).arg(outcome.error));
            statusLabel->setText(outcome.ok ? text(texts.panelSuccess).arg(shown)
                                            : text(texts.panelFailure).arg(outcome.error));
            if (outcome.ok) {
                emit repositoryMutationCompleted(repo, pending.action, outcome.result);
                // Follows the status update, as the text just shown is remembered with the
                // submission. A failed action sends nothing, since its decision was withdrawn.
                submitDecision(pending, outcome.event, frame);
            }
            // Drawn again from the store while it ran, or being listed: drawn once more, with its
            // outcome.
            if ((redrawnRunningDecisions.contains(runningToken->id) || historyLoading) && repo == repositoryPath) {
                // Hands the outcome sentence over before the saved runs are loaded again.
                historyStatus = statusLabel->text();
                loadSavedRuns();
            }
        });
    if (!started) { // the program quits: nothing runs, nothing was decided
        // Takes back the running mark stored above. The job did not run, so neither it nor the
        // callback will do this.
        replaceStoredApprovalEvent(running, true);
        liveActionInFlight = false;
        liveActionRepository.clear();
    }
}

void AgentChatWidget::proposeNativeCommit(const AgentRunResult& result, const QString& prompt)
{
    // The request is shown first and stored second, as in the other native proposals. Storing adds
    // it to the saved events of its run, where later decisions on it are recorded under the same
    // run id.
    const QJsonObject event = commitApprovalRequest(result, prompt, agentCommitMessageStyle());
    presentApprovalRequest(event);
    storeApprovalEvent(event);
}

void AgentChatWidget::proposeNativePush(const AgentRunResult& result, const QString& prompt)
{
    // The readiness is read from the tool results of the finished run, not from a fresh look at
    // the repository. With a blocking reason the method ends with a status message, and neither a
    // card nor a stored event comes into being.
    const PushReadiness readiness = readPushReadiness(result.tool_results);
    const QStringList blocking = pushBlockingReasons(readiness);
    if (!blocking.isEmpty()) {
        statusLabel->setText(QStringLiteral("Push approval was not requested: %1").arg(blocking.join(QLatin1Char(' '))));
        return;
    }
    const QJsonObject event = pushApprovalRequest(result, prompt, readiness);
    presentApprovalRequest(event);
    storeApprovalEvent(event);
}

void AgentChatWidget::proposeNativeUnstage(const AgentRunResult& result, const QString& prompt)
{
    const QJsonObject event = unstageApprovalRequest(result, prompt);
    // The request builder signals with an empty event that there is nothing to unstage. It has to
    // be caught here, because presentApprovalRequest would draw a card for it.
    if (event.isEmpty()) {
        statusLabel->setText(QStringLiteral("Unstage approval was not requested: no staged newly added files were found."));
        return;
    }
    presentApprovalRequest(event);
    storeApprovalEvent(event);
}

// Offers to stage either the paths named in the prompt or, when it names none, a scope worked out
// from the status snapshot of the run. The first way needs a job and ends later; the second ends
// at once. Both finish in the same offer function.
void AgentChatWidget::proposeNativeStage(const AgentRunResult& result, const QString& prompt)
{
    const QJsonObject snapshot = toolResultOf(result.tool_results, "repository.get_status_snapshot");
    const QStringList requested = parseExplicitGitAddRequest(prompt);
    // Captures result and prompt by value, since the job's callback may call it after this method
    // and its arguments are gone. An error is reported first, then an empty scope with its refusal
    // text; a card is made when neither applies. The input is released at the end in each case.
    const auto offer = [this, result, prompt](const QJsonObject& scope, const QString& error, const QString& state) {
        if (!error.isEmpty())
            statusLabel->setText(QStringLiteral("Stage approval was not requested: %1").arg(error));
        else if (scope.value(QLatin1String("paths")).toArray().isEmpty())
            statusLabel->setText(stageRefusalText(scope));
        else {
            const QJsonObject event = stageApprovalRequest(result, prompt, scope, state);
            presentApprovalRequest(event);
            storeApprovalEvent(event);
        }
        setRunActive(false);
    };
    // The automatic scope comes from the run's own snapshot, so the state recorded with that run
    // belongs to it. The inspected paths below come with the state read during their inspection
    // instead.
    if (requested.isEmpty())
        return offer(buildAutomaticStageScope(snapshot), QString(), result.repository_state);
    // The pasted paths are inspected in the live repository, two git runs each and no cap: off
    // the GUI thread, the input still waiting. A switch of repository meanwhile drops the offer.
    const QString repo = repositoryPath;
    // Compared again in the callback: a changed serial means the offer no longer belongs to the
    // current local run, even if the repository is the same.
    const quint64 serial = localRunSerial;
    stageInspectionRepository = repo;
    runAgentJob(
        this, [repo, snapshot, requested] { return inspectRequestedStageProposal(repo, snapshot, requested); },
        [this, repo, serial, offer](const RequestedStageProposal& proposal) {
            // Cleared before the check below, so that a dropped offer also leaves no inspection
            // marked as running.
            stageInspectionRepository.clear();
            // The offer is dropped without a message, but the input still has to be released here,
            // because offer, which does so otherwise, is skipped.
            if (repo != repositoryPath || serial != localRunSerial)
                return setRunActive(false);
            offer(proposal.scope, proposal.error, proposal.repositoryState);
        });
}

} // namespace Agentic
