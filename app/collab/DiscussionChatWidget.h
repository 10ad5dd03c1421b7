#pragma once

#include <QFont>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QListView;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTextEdit;
class QTimer;

namespace brantel::collab {

class MessageDelegate;
class MessageModel;
class TraceNetworkAccessManager;

// The discussion of one commit on the collaboration server, or of the repository as a whole
// when it has no commit: a header (title, update button, channel combo, share button), the
// messages as bubbles and AI review panels, and an input bar. It opens a session
// ("/api/chat/init"), lists the channels ("/api/chat/channels"), fetches new messages every 3
// seconds ("/api/chat/messages"), publishes what the user writes ("/api/chat/message") and lets
// the local model answer each sent message one second later, the answer streaming into its row
// from a worker thread. Rows added here stay until the server's copy of them arrives, which is
// then not shown again. Without a usable server address the channel list gives way to the
// reason and Send stays disabled. GUI thread.
class DiscussionChatWidget : public QWidget {
    Q_OBJECT
public:
    explicit DiscussionChatWidget(QWidget* parent = nullptr, const QString& commitId = QString(),
                                  const QString& repoPath = QString());
    ~DiscussionChatWidget() override;

    // Switches to another commit: rows, session and fetches of the old one go.
    void setCommit(const QString& commitId, const QString& repoPath);
    void addAIReview(const QJsonObject& analysis);

    // Shows the new messages of a message fetch's reply body (what the fetch handler does once
    // the transport succeeded): rows whose id is not above the latest are skipped, and so is the
    // server's copy of a row added here.
    void showMessages(const QByteArray& body);

    // Posts one message; "agent" only when the agent address is not empty.
    void publishMessage(const QString& email, const QString& agent, const QString& sessionUuid,
                        const QString& commitId, const QString& message, int userId);

    // "commit id", or the repository name for no commit and the pending changes ("00000000").
    QString targetId() const;
    QString commitId() const { return commit; }
    QString repositoryName() const { return repoName; }
    QString repositoryPath() const { return repoPath; }
    QString sessionUuid() const { return session; }
    int latestMessageId() const { return latestId; }
    // The rows as the user reads them: sender, a line feed, content.
    int messageCount() const;
    QString messageText(int row) const;
    // True while the local model answers or answers wait their turn.
    bool localAnswerPending() const { return answering || !answerQueue.isEmpty(); }
    // True while a turn of the local model runs on its worker, for any chat, closed ones
    // included: the library cannot stop a turn, so it ends on its own. GUI thread.
    static bool localAnswersRunning();

    // The local AI participant's address (settings.json "chat_agent_address", by default
    // "local-ai@localhost").
    static QString agentAddress();

    // The message refresh (3000 ms) and the wait from a send to the local AI's answer (1000 ms);
    // tests shorten them, zero keeps a value as it is in the product.
    struct Intervals {
        int refreshMs = 0;
        int answerDelayMs = 0;
    };
    static void setIntervalsForTesting(Intervals intervals);

public slots:
    void onSendClicked();
    void onShareClicked();
    void onUpdateClicked();
    void onMessagesFetched(QNetworkReply* reply);
    void fetchChannels(QComboBox* comboBox);
    void handleChannelChanged(int index);
    void initSession();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // One answer of the local model, from its send to its publication.
    struct Answer {
        QString sessionUuid;
        QString message;
        QString targetId; // of the send, whatever the widget shows meanwhile
        quint64 generation = 0;
        int row = -1; // its placeholder row, -1 when the widget moved on
        QString text;
    };
    // A row added here whose server copy has not come back yet.
    struct Unechoed {
        QString sender;
        QString content;
    };

    void buildLayout();
    void fetchMessages();
    void onInitSessionReply(QNetworkReply* reply);
    void onChannelsReply(QNetworkReply* reply, QComboBox* comboBox);
    void onPublishReply(QNetworkReply* reply);
    void askLocalAI(const QString& sessionUuid, const QString& userMessage, const QString& target);
    void startNextAnswer();
    void onAnswerPiece(quint64 turn, const QString& piece);
    void onAnswerDone(quint64 turn, const QString& status);
    // Shows the address rule's refusal in place of the channel list; true when requests may go.
    bool showServerState();
    void scrollToEnd();
    void rowChanged(int row);
    void dropTraceManager();

    QString commit;
    QString repoPath;
    QString repoName;
    QString session;
    int latestId = 0;
    quint64 switches = 0;   // commit switches: late session and channel replies are dropped
    quint64 generation = 0; // commit switches and channel changes: late rows are dropped

    QWidget* header = nullptr;
    QLabel* title = nullptr;
    QPushButton* updateButton = nullptr;
    QComboBox* channelCombo = nullptr;
    QLabel* serverState = nullptr;
    QPushButton* shareButton = nullptr;
    QListView* listView = nullptr;
    MessageModel* messageModel = nullptr;
    MessageDelegate* delegate = nullptr;
    QWidget* inputBar = nullptr;
    QTextEdit* input = nullptr;
    QPushButton* sendButton = nullptr;
    QFont iconFont;
    QTimer* refreshTimer = nullptr;

    QNetworkAccessManager* network = nullptr; // init, channels and publish
    TraceNetworkAccessManager* traceManager = nullptr; // message fetches, made at the first one
    QList<QPointer<QNetworkReply>> pendingFetches;
    QList<Unechoed> unechoed;

    QList<Answer> answerQueue;
    Answer current;
    quint64 currentTurn = 0;
    bool answering = false;
};

} // namespace brantel::collab
