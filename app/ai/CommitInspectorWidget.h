#pragma once

#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include <memory>

#include "CommitIdentity.h"

class QCheckBox;
class QLineEdit;
class QMimeData;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTimer;
class QToolButton;

namespace brantel::collab {
class DiscussionChatWidget;
}

namespace brantel::ai {

// A text edit that takes only the plain text of what is pasted or dropped, so that a message
// beginning with a tag is never read as HTML.
class PlainTextEdit : public QTextEdit {
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;

protected:
    void insertFromMimeData(const QMimeData* source) override;
};

// A label that reports left-button presses.
class CommitClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A scroll area of chat bubbles, alternately at the right and the left edge.
class ChatView : public QScrollArea {
    Q_OBJECT
public:
    explicit ChatView(QWidget* parent = nullptr);
    // The bubble is reparented into the view.
    void addBubble(QWidget* bubble);
    QWidget* contentWidget() const { return content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content = nullptr;
    QList<QWidget*> bubbles;
};

// The commit panel beside the revision graph: one commit, or the new-commit, amend and
// stash-message forms, with the AI analysis and diff views below. Repository work is the
// explorer's: the panel validates the form and hands requests on through its signals. GUI thread
// only.
class CommitInspectorWidget : public QWidget {
    Q_OBJECT
public:
    explicit CommitInspectorWidget(QWidget* parent = nullptr);
    ~CommitInspectorWidget() override;

    // The product's intervals. Tests shorten them with setIntervalsForTesting.
    static constexpr int autoAiDelayMilliseconds = 650;
    static constexpr int typingStepMilliseconds = 5;
    struct Intervals {
        int autoAiDelay = autoAiDelayMilliseconds;
        int typingStep = typingStepMilliseconds;
        // The commit-message requests' wait; 0 takes commit_message_timeout_ms.
        int commitMessageTimeout = 0;
    };
    // Test-only: panels built afterwards use these; the default record restores the product's.
    static void setIntervalsForTesting(const Intervals& intervals);

    void clear();
    void setCommitDetails(const QString& repositoryPath, const QString& shortId, const QString& fullId,
                          const QString& authorName, const QString& authorEmail, const QString& message,
                          const QStringList& parentIds, int conflictCount);
    void showCommitEditor(bool editable);
    // The new-commit form of a repository's working tree ("00000000"), as every index refresh
    // hands it. When the panel shows that form already, the refresh leaves alone what the user
    // types there (the message with its cursor and undo history, an author or e-mail typed in)
    // and only the conflict count and the identity fields nobody edited follow; else the form is
    // filled anew (clear, setCommitDetails, showCommitEditor). Beside the fields it says when they
    // hold the repository's own identity.
    void showPendingCommit(const QString& repositoryPath, const RepositoryCommitIdentity& identity,
                           int conflictCount);
    void showAmendEditor();
    void showStashEditor(int index);
    void setDiffText(const QString& diffText, const QString& repositoryPath);
    // A diff filtered and laid into a document on another thread: the view takes the text of a
    // working tree's diff of thousands of files for a second of the GUI thread. Any thread; the
    // document belongs to the application's thread, with the diff view's font (diffFont, read
    // on the GUI thread).
    struct PreparedDiff {
        QString filtered;
        std::unique_ptr<QTextDocument> document;
    };
    static PreparedDiff prepareDiff(const QString& diffText, const QString& repositoryPath, const QFont& font);
    QFont diffFont() const;
    // As setDiffText, the view showing the prepared document.
    void setPreparedDiff(PreparedDiff prepared, const QString& repositoryPath);
    void setStagedFiles(const QStringList& files);
    void setAutomaticAiAllowed(bool allowed);
    // Unless the e-mail field is read-only: author and e-mail of a commit in the repository shown
    // (commitIdentityFor: its own configuration, then credentials.json "Credentials").
    void loadIdentityFromCredentials();
    // The new commit's identity in the fields, and beside them whether it is the repository's.
    void showCommitIdentity(const RepositoryCommitIdentity& ranked);
    void setGeneratedCommitMessage(const QString& text, bool animate);

    // Whether the stored diff is worth sending to an AI provider.
    bool hasValidDiff() const;
    // The host allows it and AI auto_commit_ai_on_diff reads true (created "true" when missing).
    bool isAutomaticAiEnabled();

    // The requests and handlers of the AI composer.
    void requestCommitMessage(const QString& provider);
    void requestSecurityAnalysis();
    void fetchStoredAnalysis(const QString& commitId, const QString& sender);
    void showAiProviderMenu(const QPoint& position);
    // Drops the review request in flight, if any.
    void abortAnalysisReply();
    // A provider's review answer: checked, then saved, shown and uploaded; else the failure shown.
    void finishAnalysis(const QString& text, const QString& provider, int tokens);
    // The local model's whole review answer: its last fenced block is what stays in the view.
    void showLocalAnalysisResult(const QString& text);
    // Inserts a review at the analysis view's cursor (nothing is cleared).
    void renderAnalysisHtml(const QJsonObject& review);
    void setSecurityStatus(const QString& text);
    void saveAnalysisFile(const QString& commitId, const QJsonObject& review);
    void uploadAnalysis(const QString& commitId, const QJsonObject& review, const QString& sender, int tokens);

    enum class Editor { NewCommit, ReadOnly, Amend, Stash };
    Editor editor() const { return shownEditor; }
    int shownStashIndex() const { return stashIndex; }
    QStringList stagedFiles() const { return staged; }
    QString diffText() const { return diff; }
    int conflictCount() const { return conflicts; }
    QString fullSha() const { return fullCommitId; }
    // The new-commit message typed for a repository outlives the refreshes that clear the panel,
    // and comes back while that repository is shown; a commit that succeeded ends it.
    void forgetDraft();

    QString repositoryPath;

signals:
    void commitMessageReady(QString message, QString author, QString email);
    void ammendMessageReady(QString message, QString author, QString email);
    void stashReady();
    void stashMessageReady(int stashIndex, QString message);
    void undoCommitReady();
    void animationStartRequested();
    void animationStopRequested();

public slots:
    void copyFullShaToClipboard();
    void analyzeCommitForSecurity();
    void generateCommitMessage();
    void commit();
    void ammend();
    void undoCommit();
    void onMessageNetworkReply(QNetworkReply* reply);
    void onAnalyweNetworkReply(QNetworkReply* reply);
    void onAnalyweNetworkError(QNetworkReply* reply);
    void onCommitNetworkReply(QNetworkReply* reply);
    void onAuthorChanged(const QString& text);
    void onEmailChanged(const QString& text);
    void runAutoAiForCurrentDiff();
    // Whether an automatic run waits for the input to settle (its delay runs).
    bool automaticRunPending() const;
    // Whether a generated message is still being typed into the editor.
    bool typingMessage() const;
    void renderNextGeneratedCommitMessageCharacter();

private:
    void buildTree();
    void connectTree();
    void showAnalysisView(bool analysis);
    void openDiscussionChat();
    void autoAiToggled(bool on);
    void copyDiffToClipboard();
    // Puts a message still being typed into the editor whole; then forgets it.
    void finishTyping();
    void stopTyping();
    void restartAutoTimerIfValid();
    void runLocalCommitMessage(const QString& source);
    // The overflow of a commit-message request: the chunked fallback when splitting is on, else
    // the text with a hint in the editor and a box.
    void handleContextLengthError(const QString& provider, const QString& source, const QString& message);
    void runChunkedCommitMessage(const QPointer<QObject>& run, const QString& provider, const QString& source,
                                 const QString& message);
    // The token of a commit-message request starting now for the repository shown.
    QObject* beginMessageRun();
    // A request asked for another repository than the one shown ends unseen: its reply is
    // aborted, a local run's answer dropped and the chunked fallback stopped.
    void dropMessageOfAnotherRepository();
    bool messageLandsHere() const;
    int messageTimeoutMs() const;
    void startLocalReview();
    void onStoredAnalysisReply(QNetworkReply* reply, QNetworkAccessManager* network, const QString& commitId,
                               const QString& path);
    // The program's identity changed: the new-commit form shows it, unless the user typed there.
    void identityChanged();
    // The identity fields nobody edited take the identity's values; the note beside them follows.
    void followIdentity(const RepositoryCommitIdentity& identity);

    QLabel* titleLabel = nullptr;
    QPushButton* aiButton = nullptr;
    QPushButton* chatButton = nullptr;
    QPushButton* undoButton = nullptr;
    QLabel* shaLabel = nullptr;
    QPushButton* copyShaButton = nullptr;
    QLabel* authorLabel = nullptr;
    QLineEdit* authorEdit = nullptr;
    QLineEdit* emailEdit = nullptr;
    QLabel* identitySourceLabel = nullptr;
    // What showCommitIdentity put into the fields.
    RepositoryCommitIdentity shownIdentity;
    // The git configuration files behind the shown identity: a change there is shown at once.
    QFileSystemWatcher* identityFiles = nullptr;
    QString watchedRepository;
    void watchIdentityFiles();
    PlainTextEdit* messageEdit = nullptr;
    QToolButton* commitButton = nullptr;
    QPushButton* ammendButton = nullptr;
    QLabel* parentsLabel = nullptr;
    CommitClickableLabel* analysisLabel = nullptr;
    CommitClickableLabel* diffLabel = nullptr;
    QCheckBox* autoAiBox = nullptr;
    QPushButton* copyDiffButton = nullptr;
    QPushButton* analysisButton = nullptr;
    QTextEdit* analysisView = nullptr;
    QTextEdit* diffView = nullptr;
    // After a new diff is in the view: the automatic AI run and the stored analysis.
    void diffShown();
    // The prepared document the diff view shows, if it shows one; the view does not own it.
    QPointer<QTextDocument> preparedDocument;
    QLabel* securityStatusLabel = nullptr;

    QString fullCommitId;
    QString diff;
    QStringList staged;
    QString currentProvider;
    QString pendingMessageProvider;
    QString pendingMessageSource;
    // The commit-message request in flight; any other reply on the message manager is stale.
    QPointer<QNetworkReply> pendingMessageReply;
    // A local run or a chunked fallback is going on: no second commit-message job starts.
    bool messageJobRunning = false;
    // Lives while a commit-message request is wanted, for the repository it was asked for; the
    // chunked fallback's waits end when it goes.
    QPointer<QObject> messageRun;
    QString messageRepository;
    // Set while the automatic AI run asks: a missing address is then only logged.
    bool automaticMessageRun = false;
    QString pendingAnalysisProvider;
    QString autoAiKey;
    QString pendingGeneratedMessage;
    qint32 typingPosition = 0;
    bool stashMode = false;
    bool automaticAiAllowed = true;
    // Set while the automatic AI run asks for a review: a missing address is then only logged.
    bool automaticReview = false;
    // Counts local reviews; the pieces of a superseded one are dropped.
    quint64 localReviewGeneration = 0;
    qint32 stashIndex = -1;
    qint32 conflicts = 0;
    collab::DiscussionChatWidget* discussionChat = nullptr;
    QPointer<QNetworkReply> pendingAnalysisReply;
    QNetworkAccessManager* analysisNetwork = nullptr;
    QNetworkAccessManager* messageNetwork = nullptr;
    QTimer* autoTimer = nullptr;
    QTimer* typingTimer = nullptr;
    Editor shownEditor = Editor::ReadOnly;
    QString draftMessage;
    QString draftRepository;
};

} // namespace brantel::ai
