#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include "AgentApprovals.h"
#include "AgentRecords.h"
#include "AgentStore.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QVBoxLayout;

namespace Agentic {

class AgentServerClient;

// The "Ask Repository" panel: a header with the repository in scope, four starter prompts, the
// conversation of question and answer cards, and the composer. A question runs in process on a
// thread of its own (or, by the runtime setting, on the agent server, which falls back to the
// in-process run) and ends in an answer card; switching the repository shows its saved runs.
// Everything a model, a server or a saved file wrote is shown as text, never as markup.
// GUI thread only. Its members spread over AgentChatWidget.cpp (tree, scope, scrolling),
// AgentChatCards.cpp, AgentChatRuns.cpp, AgentChatApprovals.cpp, AgentChatRecordedApprovals.cpp,
// AgentChatHistory.cpp and AgentChatReviews.cpp.
class AgentChatWidget : public QWidget {
    Q_OBJECT
public:
    explicit AgentChatWidget(QWidget* parent = nullptr);
    ~AgentChatWidget() override;

    // Switches the panel to a repository (cleaned; blank means none) and shows its saved runs;
    // the same repository again only scrolls to the end.
    void setRepositoryPath(const QString& path);
    // Scrolls the conversation to its end now and as late layout moves it (0, 40, 140, 280 ms).
    void scrollToLatest();

signals:
    void repositoryMutationCompleted(QString repoPath, QString action, QString resultId);

private slots:
    void submitPrompt();
    void useStarterPrompt();
    // The create reply with the client_run_id of the request it answers.
    void handleServerRunCreated(QString clientRunId, QString runId, QJsonObject response);
    void handleServerEvent(QString runId, QJsonObject event);
    void handleServerRunFetched(QString runId, QJsonObject run);
    void handleServerArtifactsFetched(QString runId, QJsonArray artifacts);
    void handleServerArtifactFetched(QString runId, QString artifactId, QByteArray content, QString contentType);
    void handleServerApprovalSubmitted(QString runId, QString approvalId, QJsonObject response);
    // The client's failure report with the run and artifact or approval id it was about.
    void handleServerRequestFailed(QString operation, QString runId, QString itemId, QString errorMessage,
                                   int httpStatus, QJsonObject response);
    void handleServerStreamFailed(QString runId, QString errorMessage, int httpStatus, QJsonObject response);
    void handleServerStreamEnded(QString runId);

private:
    friend struct AgentChatWidgetProbe; // tests

    // Tree and scope (AgentChatWidget.cpp).
    void buildTree();
    void updateScope();
    // True takes the input away; false gives it back unless a run of the shown repository still
    // holds it (inputHeld).
    void setRunActive(bool active);
    bool inputHeld() const;
    // Late layout passes move the end: the conversation scrolls again after each of these delays.
    static constexpr int scrollPassDelaysMs[] = {0, 40, 140, 280};
    void scheduleScrollToBottom(QWidget* target = nullptr);

    // Cards (AgentChatCards.cpp).
    void appendAssistantCard(const AgentRunResult& result) { appendAssistantCard(result, result.tool_traces.size(), false); }
    // A saved run's card holds only what it shows; its Details read the whole run from the bundle.
    void appendAssistantCard(const AgentRunResult& shown, qsizetype toolCount, bool savedInBundle);
    void showEmptyState();
    void appendLiveRunCard();
    void appendQuestionCard(const QString& prompt, const QString& timeText);
    void clearEmptyState();

    // Runs (AgentChatRuns.cpp).
    void startRun(const QString& prompt, bool clearPromptBox);
    void startLocalRun(const QString& prompt, const QString& statusText);
    void finishLocalRun(quint64 serial, const QString& runRepositoryPath, const AgentRunResult& result,
                        const QString& prompt);
    void forgetPendingApproval();
    void forgetArtifactReview();
    // The server road (AgentChatServer.cpp).
    void startServerRun(const QString& prompt);
    void fallBackToLocalRun();
    void handleServerRunEvent(const QJsonObject& event);
    void updateLiveToolRow(const QJsonObject& event);
    void fetchServerOutput();
    void takeServerRequestState();
    void completeServerRun();
    // Approvals (AgentChatApprovals.cpp): the live card, the decision and its events, the
    // proposals (a pasted `git add` is inspected off the GUI thread). The recorded cards of saved runs
    // are in AgentChatRecordedApprovals.cpp.
    void presentApprovalRequest(const QJsonObject& event);
    // The decision on the card's request; a card other than the live one only says it was
    // superseded.
    void recordApprovalDecision(bool approved, QFrame* card);
    void recordApprovalDecision(bool approved) { recordApprovalDecision(approved, approvalCard.frame); }
    // Approve is open on the live card only while no approved action runs and its state is in.
    void refreshApprovalButtons();
    // Sends the decision event's decision to the agent server when the request came from there.
    void submitDecision(const PendingApproval& pending, const QJsonObject& decisionEvent, QFrame* card);
    // After a failed submission: a "Send Decision Again" button on the decided card.
    void offerDecisionResend(const QString& key);
    // A saved decision the agent server has not taken yet, on the card that shows it again.
    void offerSavedDecisionResend(QFrame* card, QLabel* status, QPushButton* review, const QJsonObject& decisionEvent);
    void storeApprovalEvent(const QJsonObject& event);
    // Puts a changed decision event in place of the one stored with its id, or takes it out:
    // where storeApprovalEvent put it (the server run's kept events, else the run's bundle).
    void replaceStoredApprovalEvent(const QJsonObject& event, bool remove);
    // The decision events whose approved action runs now, in this process (GUI thread).
    static bool isApprovalDecisionRunning(const QString& eventId);
    void appendRecordedApprovalCard(const QJsonObject& event, const QJsonObject& decision, const QString& prompt);
    void proposeNativeUnstage(const AgentRunResult& result, const QString& prompt);
    void proposeNativeCommit(const AgentRunResult& result, const QString& prompt);
    void proposeNativePush(const AgentRunResult& result, const QString& prompt);
    void proposeNativeStage(const AgentRunResult& result, const QString& prompt);

    // History (AgentChatHistory.cpp).
    void loadSavedRuns();
    void showSavedRuns(const QList<AgentSavedRunCard>& cards);
    void replayApprovalEvents(const AgentRunResult& run);

    // Reviews (AgentChatReviews.cpp).
    void reviewSavedApprovalArtifact(const QString& runId, const QString& artifactId, const QString& artifactLabel,
                                     const QString& inlineMarkdown, const QString& action);
    void reviewPendingApprovalArtifact() { reviewApprovalArtifact(pendingApproval, approvalCard.status); }
    void reviewApprovalArtifact(const PendingApproval& pending, QLabel* cardStatus);
    void showApprovalArtifactDialog(const QString& artifactLabel, const QByteArray& content);

    QString repositoryPath;

    QFrame* headerFrame = nullptr;
    QFrame* promptFrame = nullptr;
    QSplitter* contentSplitter = nullptr;
    QScrollArea* conversationScroll = nullptr;
    QWidget* conversationContainer = nullptr;
    QVBoxLayout* conversationLayout = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* scopeLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QPlainTextEdit* promptEdit = nullptr;
    QPushButton* askButton = nullptr;
    QList<QPushButton*> starterButtons;

    QString historyRepositoryPath;
    AgentServerClient* serverClient = nullptr;
    QString serverRunId;
    QString serverPrompt;
    // The create request's client_run_id: only its failure may fall back to the local runtime.
    QString serverClientRunId;
    // Decisions recorded while the run streams, before its bundle exists; saved with it.
    QJsonArray serverDecisionEvents;
    // The run is being looked at because its stream ended before a terminal event.
    bool serverRecoveryFetch = false;
    bool serverScrollPending = false;
    QString assistantArtifactId;
    PendingApproval pendingApproval;
    QString reviewArtifactId;
    QString reviewArtifactRunId;
    QString reviewArtifactTitle;
    QString reviewArtifactAction;
    bool reviewFromCard = false;
    // The label of the card whose plan is being loaded.
    QPointer<QLabel> reviewCardStatus;
    QString assistantOutput;
    QJsonObject serverRun;
    QJsonArray serverEvents;
    QString replayPendingEventId;
    bool runFetched = false;
    bool outputReady = false;
    bool terminalSeen = false;

    struct LiveRunCard {
        QFrame* frame = nullptr;
        QLabel* meta = nullptr;
        QLabel* summary = nullptr;
        QVBoxLayout* toolLayout = nullptr;
    } liveRunCard;
    QMap<QString, QLabel*> liveToolRows;

    struct ApprovalCard {
        QFrame* frame = nullptr;
        QLabel* status = nullptr;
        QPushButton* review = nullptr;
        QPushButton* approve = nullptr;
        QPushButton* reject = nullptr;
        QPlainTextEdit* commitMessage = nullptr;
        // The state a server request is checked against is still being read.
        bool awaitingState = false;
        // Approved and running, or decided: the decision buttons stay off.
        bool decided = false;
    } approvalCard;
    // An approved live action runs: every Approve waits for it.
    bool liveActionInFlight = false;
    // Decisions sent to the agent server and not yet answered, by run id and approval id: the
    // reply updates the card that was decided, and a failed one is sent again from it.
    struct SubmittedDecision {
        QString runId;
        QString approvalId;
        QString action;
        QJsonObject decision;
        // The stored decision event, marked sent when the server takes it.
        QJsonObject event;
        // Sent and not yet answered; false after a failure or for a decision saved unsent.
        bool inFlight = true;
        // The card's line when the decision was sent (the action's outcome), which the reply extends.
        QString outcome;
        QPointer<QFrame> card;
        QPointer<QLabel> status;
        QPointer<QPushButton> review;
    };
    QMap<QString, SubmittedDecision> submittedDecisions;
    // The newest approval card, kept past a run start, so that the next request can retire it
    // unless it is decided (its "decided" property).
    QPointer<QFrame> newestApprovalCard;
    // Decisions shown again from the store while their approved action runs: when it ends, the
    // saved runs are shown again with its outcome, and the status line says it (historyStatus).
    QSet<QString> redrawnRunningDecisions;
    QString historyStatus;

    // Each local run takes the next serial; only the newest run proposes a change, and a run
    // whose repository is no longer the panel's adds nothing to the conversation shown.
    quint64 localRunSerial = 0;
    // Local runs still under way, by serial: they hold their repository's input, and a history
    // shown again meanwhile shows their questions.
    struct LocalRunInFlight {
        QString repository;
        QString prompt;
        QString startedAt;
    };
    QMap<quint64, LocalRunInFlight> localRunsInFlight;
    // The history's listing is read: the input waits; only the newest listing is shown.
    bool historyLoading = false;
    quint64 historySerial = 0;
    // The run ids of the answers the conversation shows from the history.
    QList<QString> shownRunIds;
    // A server run of the shown repository holds the input until it ends or is given up.
    bool serverRunHoldsInput = false;
    // The repositories of an approved action and of a pasted `git add` being inspected.
    QString liveActionRepository;
    QString stageInspectionRepository;
};

// The last approval.received event for the approval id, or an empty object.
QJsonObject findApprovalDecisionEvent(const QJsonArray& events, const QString& approvalId);
// The id of the latest approval.requested event without a decision, or an empty text.
QString latestPendingApprovalEventId(const QJsonArray& events);

} // namespace Agentic
