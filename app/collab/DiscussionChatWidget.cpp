// The discussion chat window: layout, the user's actions, the refresh timer, the commit switch,
// the AI review rows and the local AI participant. The exchange with the server is in
// DiscussionChatExchange.cpp.

#include "DiscussionChatWidget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "CollaborationRequests.h"
#include "GuiEvents.h"
#include "IconFont.h"
#include "InviteDialog.h"
#include "LocalChatModel.h"
#include "Log.h"
#include "MessageDelegate.h"
#include "MessageModel.h"
#include "QueuedCall.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "TraceNetworkAccessManager.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace brantel::collab {

namespace {

// The local-model turns running on their workers, process-wide (GUI thread). The library runs a
// turn to its end whatever its cancel says, so nobody waits for one: a closed chat or the
// program's quit cancels it, after which it hands nothing more back, and it ends on its own.
struct TurnLink {
    std::atomic<bool> cancel{false}; // read by the model between its pieces
    std::mutex lock;                  // a post and a cancel never overlap
    bool open = true;

    void close() {
        cancel.store(true);
        std::lock_guard<std::mutex> guard(lock);
        open = false;
    }
};

struct ChatWorker {
    QPointer<QThread> thread;
    std::shared_ptr<TurnLink> link;
    const DiscussionChatWidget* owner;
};

std::vector<ChatWorker>& chatWorkers() {
    static std::vector<ChatWorker> running;
    return running;
}

// Cancels the owner's turns (every turn for null) without waiting for them.
void cancelChatWorkers(const DiscussionChatWidget* owner) {
    for (ChatWorker& worker : chatWorkers())
        if (!owner || worker.owner == owner) {
            worker.link->close();
            worker.owner = nullptr;
        }
}

DiscussionChatWidget::Intervals& testIntervals() {
    static DiscussionChatWidget::Intervals intervals;
    return intervals;
}

int refreshIntervalMs() {
    return testIntervals().refreshMs > 0 ? testIntervals().refreshMs : 3000;
}

int answerDelayMs() {
    return testIntervals().answerDelayMs > 0 ? testIntervals().answerDelayMs : 1000;
}

const char* const chatHeaderButtonStyle =
    "QPushButton { border: none; background-color: transparent; color: lightgray; }"
    "QPushButton:hover { color: #1e90ff; }"
    "QPushButton:pressed { color: #0077cc; }";

// The last section of the repository path. A trailing "/" is no empty section, and a backslash
// is a character of a Linux file name, not a separator.
QString repositoryNameOf(const QString& path) {
    const QString trimmed = path.trimmed();
    return trimmed.isEmpty() ? QString() : QFileInfo(QDir::cleanPath(trimmed)).fileName();
}

} // namespace

DiscussionChatWidget::DiscussionChatWidget(QWidget* parent, const QString& commitId, const QString& path)
    : QWidget(parent), commit(commitId), repoPath(path), repoName(repositoryNameOf(path)),
      network(new QNetworkAccessManager(this)) {
    setObjectName(QStringLiteral("DiscussionChatWidget"));
    buildLayout();
    showServerState();
    initSession();
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    show();
    connect(sendButton, &QPushButton::clicked, this, &DiscussionChatWidget::onSendClicked);
    connect(shareButton, &QPushButton::clicked, this, &DiscussionChatWidget::onShareClicked);
    connect(updateButton, &QPushButton::clicked, this, &DiscussionChatWidget::onUpdateClicked);
    connect(channelCombo, &QComboBox::currentIndexChanged, this, &DiscussionChatWidget::handleChannelChanged);
    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &DiscussionChatWidget::fetchMessages);
    refreshTimer->start(refreshIntervalMs());
}

DiscussionChatWidget::~DiscussionChatWidget() {
    // Its answer is cancelled; the turn ends on its own and hands nothing back.
    cancelChatWorkers(this);
    // Replies still in flight go with their managers now, while the members their handlers
    // touch still exist.
    for (QNetworkAccessManager* manager : {network, static_cast<QNetworkAccessManager*>(traceManager)}) {
        if (!manager)
            continue;
        for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>())
            QObject::disconnect(reply, nullptr, this, nullptr);
        QObject::disconnect(manager, nullptr, this, nullptr);
    }
    delete traceManager;
    delete network;
}

void DiscussionChatWidget::buildLayout() {
    iconFont = loadFontAwesomeFont();
    setStyleSheet(QStringLiteral("QWidget { font-size: 14px; }"));

    header = new QWidget(this);
    header->setStyleSheet(QStringLiteral("padding: 10px;"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setSpacing(0);
    title = new QLabel(QStringLiteral("Discussion Chat"), header);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #E5EAF3;"));
    updateButton = new QPushButton(QString(QChar(0xF05A)), header);
    updateButton->setObjectName(QStringLiteral("updateButton"));
    shareButton = new QPushButton(QString(QChar(0xF064)), header);
    shareButton->setObjectName(QStringLiteral("shareButton"));
    for (QPushButton* button : {updateButton, shareButton}) {
        button->setFont(iconFont);
        button->setStyleSheet(QString::fromLatin1(chatHeaderButtonStyle));
    }
    channelCombo = new QComboBox(header);
    channelCombo->setObjectName(QStringLiteral("channelComboBox"));
    channelCombo->setStyleSheet(QStringLiteral("background-color: transparent;"));
    channelCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    serverState = new QLabel(header);
    serverState->setObjectName(QStringLiteral("serverStateLabel"));
    serverState->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    headerLayout->addWidget(title);
    headerLayout->addWidget(updateButton);
    headerLayout->addWidget(channelCombo);
    headerLayout->addWidget(serverState);
    headerLayout->addWidget(shareButton);

    listView = new QListView(this);
    listView->setObjectName(QStringLiteral("messageListView"));
    messageModel = new MessageModel(this);
    listView->setModel(messageModel);
    delegate = new MessageDelegate(listView);
    listView->setItemDelegate(delegate);
    listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listView->setResizeMode(QListView::Adjust);
    listView->setWordWrap(true);
    listView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    listView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    listView->setSpacing(15);
    listView->setStyleSheet(QStringLiteral("QListView { border: none; padding: 0px; }"));

    inputBar = new QWidget(this);
    inputBar->setStyleSheet(QStringLiteral("padding: 10px;"));
    auto* inputLayout = new QHBoxLayout(inputBar);
    input = new QTextEdit(inputBar);
    input->setObjectName(QStringLiteral("messageInput"));
    input->setPlaceholderText(QStringLiteral("Write a comment..."));
    input->setFixedHeight(50);
    input->setStyleSheet(QStringLiteral("QTextEdit { border-radius: 8px; padding: 10px; }"));
    sendButton = new QPushButton(QStringLiteral("Send"), inputBar);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    sendButton->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 8px; padding: 8px 16px; }"
                                             "QPushButton:hover { background-color: #005A9E; }"
                                             "QPushButton:pressed { background-color: #004377; }"));
    inputLayout->addWidget(input);
    inputLayout->addWidget(sendButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header, 0);
    layout->addWidget(listView, 1);
    layout->addWidget(inputBar, 0);
}

bool DiscussionChatWidget::showServerState() {
    const QString refusal = collaborationServerRefusal();
    serverState->setText(refusal);
    serverState->setVisible(!refusal.isEmpty());
    channelCombo->setVisible(refusal.isEmpty());
    sendButton->setEnabled(refusal.isEmpty());
    return refusal.isEmpty();
}

bool DiscussionChatWidget::localAnswersRunning() {
    for (const ChatWorker& worker : chatWorkers())
        if (worker.thread && worker.thread->isRunning())
            return true;
    return false;
}

void DiscussionChatWidget::setIntervalsForTesting(Intervals intervals) {
    testIntervals() = intervals;
}

QString DiscussionChatWidget::agentAddress() {
    const QString stored = toQString(settingsDocument.getString("chat_agent_address", Vantorel::Str(""))).trimmed();
    return stored.isEmpty() ? QStringLiteral("local-ai@localhost") : stored;
}

QString DiscussionChatWidget::targetId() const {
    return commit.isEmpty() || commit == QLatin1String("00000000") ? repoName : commit;
}

int DiscussionChatWidget::messageCount() const {
    return messageModel->rowCount();
}

QString DiscussionChatWidget::messageText(int row) const {
    const QModelIndex index = messageModel->index(row);
    return index.data(MessageModel::SenderRole).toString() + QLatin1Char('\n') + index.data(Qt::DisplayRole).toString();
}

void DiscussionChatWidget::rowChanged(int row) {
    // The model says nothing of writes into a row; its size changes with its text.
    emit delegate->sizeHintChanged(messageModel->index(row));
    listView->viewport()->update();
}

void DiscussionChatWidget::scrollToEnd() {
    listView->viewport()->update();
    listView->scrollToBottom();
}

void DiscussionChatWidget::onSendClicked() {
    const QString text = input->toPlainText().trimmed();
    if (text.isEmpty() || repoName.isEmpty() || repoName == QLatin1String("(null)") || !showServerState())
        return;
    const QVariantMap item = channelCombo->currentData(Qt::UserRole).toMap();
    // Before the channel list has come, the message goes to the session itself.
    const QString channelUuid = channelCombo->count() > 0 ? item.value(QStringLiteral("uuid")).toString() : session;
    qDebug() << "Selected Item - ID:" << item.value(QStringLiteral("id")).toString() << ", UUID:" << channelUuid
             << ", Title:" << item.value(QStringLiteral("title")).toString();
    const QString email = accountText("email");
    messageModel->addMessage(email, text, QDateTime::currentDateTime(), 0);
    scrollToEnd();
    // The server's copy of this message is skipped when it comes, whatever id it takes.
    unechoed.append({email, text});
    processGuiEvents();
    const QString target = targetId();
    publishMessage(email, QString(), channelUuid, target, text, 0);
    input->clear();
    QTimer::singleShot(answerDelayMs(), this, [this, channelUuid, text, target] { askLocalAI(channelUuid, text, target); });
}

void DiscussionChatWidget::onShareClicked() {
    auto* dialog = new InviteDialog(nullptr, session, repoName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
}

void DiscussionChatWidget::onUpdateClicked() {
    fetchChannels(channelCombo);
}

void DiscussionChatWidget::setCommit(const QString& commitId, const QString& path) {
    refreshTimer->stop();
    messageModel->clear();
    session.clear();
    commit = commitId;
    repoPath = path;
    repoName = repositoryNameOf(path);
    latestId = 0;
    ++switches;
    ++generation;
    // Copies of the old discussion's rows never come in the new one.
    unechoed.clear();
    showServerState();
    initSession();
    dropTraceManager();
    refreshTimer->start(refreshIntervalMs());
}

void DiscussionChatWidget::dropTraceManager() {
    if (!traceManager)
        return;
    traceManager->clearAccessCache();
    // Deleting a reply aborts it; its messages never show.
    const QList<QPointer<QNetworkReply>> fetches = pendingFetches;
    pendingFetches.clear();
    for (const QPointer<QNetworkReply>& reply : fetches)
        delete reply.data();
    delete traceManager;
    traceManager = nullptr;
}

void DiscussionChatWidget::addAIReview(const QJsonObject& analysis) {
    messageModel->addAIReview(analysis);
    scrollToEnd();
}

void DiscussionChatWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every row's size depends on the width: lay them all out again.
    listView->reset();
}

void DiscussionChatWidget::askLocalAI(const QString& sessionUuid, const QString& userMessage, const QString& target) {
    if (!localChatModel().load()) {
        Vantorel::Log::info("Local Llama not loaded, please load model at Settings->Credentials->AI\n");
        return;
    }
    // One answer at a time, in the order of the sends.
    answerQueue.append({sessionUuid, userMessage, target, generation, -1, QString()});
    if (!answering)
        startNextAnswer();
}

void DiscussionChatWidget::startNextAnswer() {
    if (answerQueue.isEmpty())
        return;
    current = answerQueue.takeFirst();
    answering = true;
    const quint64 turn = ++currentTurn;
    if (current.generation == generation) {
        messageModel->addMessage(QStringLiteral("AI"), QStringLiteral("..."), QDateTime::currentDateTime(), 1);
        current.row = messageModel->rowCount() - 1;
        scrollToEnd();
    }
    // The turn runs on a worker under the model lock; clicks and keys go on meanwhile. Its pieces
    // and its end come back to this widget in order, only while it exists.
    const QPointer<DiscussionChatWidget> self(this);
    const auto post = [self, turn](std::function<void(DiscussionChatWidget*)> apply) {
        brantel::invokeQueued(
            QCoreApplication::instance(),
            [self, apply = std::move(apply)] {
                if (self)
                    apply(self.data());
            });
    };
    LocalChatModel* model = &localChatModel();
    const QString prompt = current.message;
    auto link = std::make_shared<TurnLink>();
    // Once the turn is cancelled nothing more is posted: the application and this widget may
    // go while the turn still runs.
    const auto postOpen = [link, post](std::function<void(DiscussionChatWidget*)> apply) {
        std::lock_guard<std::mutex> guard(link->lock);
        if (link->open)
            post(std::move(apply));
    };
    QThread* worker = QThread::create([model, prompt, postOpen, turn, link] {
        const QString status = model->answer(
            prompt,
            [postOpen, turn](const QString& piece) {
                postOpen([turn, piece](DiscussionChatWidget* chat) { chat->onAnswerPiece(turn, piece); });
            },
            link->cancel);
        postOpen([turn, status](DiscussionChatWidget* chat) { chat->onAnswerDone(turn, status); });
    });
    connect(worker, &QThread::finished, worker, [worker] {
        std::vector<ChatWorker>& running = chatWorkers();
        running.erase(std::remove_if(running.begin(), running.end(),
                                     [worker](const ChatWorker& entry) { return entry.thread == worker; }),
                      running.end());
        worker->deleteLater();
    });
    // The quit does not wait for the turn either (the program's end leaves without it).
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, worker, [link] { link->close(); });
    chatWorkers().push_back({worker, link, this});
    worker->start();
}

void DiscussionChatWidget::onAnswerPiece(quint64 turn, const QString& piece) {
    if (turn != currentTurn)
        return;
    qDebug() << "Generated response: " << piece.size() << "characters";
    current.text += piece;
    if (current.generation != generation)
        return;
    if (ChatMessage* row = messageModel->messageAt(current.row)) {
        row->content = current.text;
        rowChanged(current.row);
        scrollToEnd();
    }
}

void DiscussionChatWidget::onAnswerDone(quint64 turn, const QString& status) {
    if (turn != currentTurn)
        return;
    answering = false;
    if (!status.isEmpty()) {
        Vantorel::Log::info(toStr(QStringLiteral("The local AI could not answer: ") + status + QLatin1Char('\n')));
        if (current.generation == generation && current.text.isEmpty())
            if (ChatMessage* row = messageModel->messageAt(current.row)) {
                row->content = status;
                rowChanged(current.row);
            }
    } else if (!current.text.isEmpty()) {
        const QString agent = agentAddress();
        if (current.generation == generation)
            unechoed.append({agent, current.text});
        publishMessage(accountText("email"), agent, current.sessionUuid, current.targetId, current.text, 0);
    }
    startNextAnswer();
}

} // namespace brantel::collab
