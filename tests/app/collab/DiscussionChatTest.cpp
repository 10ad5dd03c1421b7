/*
 * Drives a DiscussionChatWidget against a TLS fake server and a scripted local model, and checks
 * its rows, requests, notices and cancelled turns. The fixture installs the process-wide hooks
 * (intervals, model, notifier) and answers each message fetch from a queue of batches, or with an
 * empty list once the queue has run out. A test queues batches, opens the chat, which starts a
 * session and then polls, and takes a later fetch as proof that an earlier reply was handled.
 * Model turns run on another thread, beside the test's event loop.
 */
#include "ChatNotifier.h"
#include "DiscussionChatWidget.h"
#include "LocalChatModel.h"
#include "ServerClient.h"
#include "SettingsStores.h"
#include "StoredReviews.h"
#include "StrText.h"

#include "AppTestSupport.h"
#include "CollabServerFixture.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHostAddress>
#include <QJsonArray>
#include <QLabel>
#include <QMap>
#include <QMutex>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <deque>
#include <memory>

namespace discussion_chat_test {

using brantel::collab::DiscussionChatWidget;
using brantel::test::CollabServer;
using brantel::test::HttpRequest;
using brantel::test::HttpResponse;

// A local model with fixed pieces and timing, recording when each turn ran.
class ScriptedModel : public brantel::collab::LocalChatModel {
public:
    // This and the other public settings are read without the lock, so a test sets them before it
    // sends a message.
    bool loaded = true;
    QStringList pieces{"Hel", "lo"};
    // Milliseconds slept before each piece. With the two default pieces, 200 makes a turn last at
    // least 400 ms, time enough for a test to act during it.
    int pieceMs = 0;
    bool load() override { return loaded; }
    // Runs through all its pieces without looking at any cancel flag. Each piece carries the
    // prompt, so a row's text tells which turn wrote it: the prompt one gives Hel(one) and
    // lo(one).
    QString answer(const QString& prompt, const PieceHandler& onPiece) override {
        {
            // The lock covers the log entry alone. Held through the sleeps, it would block
            // turnLog() until the turn was over.
            QMutexLocker lock(&mutex);
            turns << "start " + prompt;
        }
        for (const QString& piece : pieces) {
            QThread::msleep(pieceMs);
            onPiece(piece + "(" + prompt + ")");
        }
        QMutexLocker lock(&mutex);
        turns << "end " + prompt;
        return QString();
    }
    // A cancelled turn stops between two pieces, as a model that can stop would.
    QString answer(const QString& prompt, const PieceHandler& onPiece, const std::atomic<bool>& cancel) override {
        // By default the base class takes the call and leads back to the two-argument answer
        // above, so such a turn runs to its end.
        if (!stopsOnCancel)
            return LocalChatModel::answer(prompt, onPiece, cancel);
        {
            QMutexLocker lock(&mutex);
            turns << "start " + prompt;
        }
        // Up to 1000 pieces of 5 ms make at least five seconds, enough to close a chat during the
        // turn. The bound ends the turn even when no cancel arrives, and the log then says end.
        for (int piece = 0; piece < 1000 && !cancel.load(); ++piece) {
            QThread::msleep(5);
            onPiece(QStringLiteral("."));
        }
        QMutexLocker lock(&mutex);
        turns << (cancel.load() ? "cancelled " : "end ") + prompt;
        return QString();
    }
    // Returns a copy taken under the lock, so the test can compare it while a turn may still be
    // adding entries.
    QStringList turnLog() {
        QMutexLocker lock(&mutex);
        return turns;
    }
    bool stopsOnCancel = false;

private:
    QMutex mutex;
    QStringList turns;
};

// Messages built here share one timestamp, so the order the tests expect comes from ids and
// batches, never from time.
QJsonObject message(int id, const char* sender, const char* content) {
    return {{"id", id}, {"sender", sender}, {"content", content}, {"timestamp", "2024-05-01T10:20:30.123456Z"}};
}

class DiscussionChatTest : public ::testing::Test {
protected:
    DiscussionChatTest() {
        DiscussionChatWidget::setIntervalsForTesting({40, 40});
        brantel::collab::setLocalChatModel(&model);
        brantel::collab::setChatNotifier([this](const QString& title, const QString& text) { notices << title + "|" + text; });
        // When the server did not start there may be no fake to set routes on. A constructor
        // cannot use ASSERT, so each test checks server.valid() as its first step.
        if (!server.valid())
            return;
        server.fake->route("POST", "/api/chat/init", CollabServer::json(R"({"session_uuid": "s-1"})"));
        server.fake->route("GET", "/api/chat/channels", CollabServer::json(R"([
            {"id": "1", "title": "General", "uuid": "s-1", "commit_id": "abc", "is_shared": false},
            {"id": "2", "title": "Review", "uuid": "s-2", "commit_id": "abc", "is_shared": true}])"));
        server.fake->route("POST", "/api/chat/message", CollabServer::json(R"({"status": "success"})"));
        // Each fetch takes one batch from the front. An empty queue still gets an answer, so
        // polling goes on and the waits below can count fetches.
        server.fake->route("POST", "/api/chat/messages", [this](const HttpRequest&) {
            if (batches.empty())
                return CollabServer::json(R"({"messages": []})");
            HttpResponse next = batches.front();
            batches.pop_front();
            return next;
        });
    }
    ~DiscussionChatTest() override {
        // Closing the chat first cancels its turn and ends its polling, so it starts nothing new
        // during the wait that follows.
        chat.reset();
        // A closed chat's turn ends on its own; the model it runs on goes with this fixture.
        EXPECT_TRUE(QTest::qWaitFor([] { return !DiscussionChatWidget::localAnswersRunning(); }, 60000));
        brantel::collab::setLocalChatModel(nullptr);
        brantel::collab::setChatNotifier({});
        DiscussionChatWidget::setIntervalsForTesting({});
    }

    // One call makes one reply. Splitting messages over two batches matters, because the first
    // batch of a session raises no notices.
    void batch(const QJsonArray& messages) {
        batches.push_back(HttpResponse(200, "application/json", QJsonDocument(QJsonObject{{"messages", messages}}).toJson()));
    }
    // Waits until every scripted batch has been fetched and one more fetch answered after it.
    bool fetched() {
        // An empty queue only says that the last batch was taken, not that the chat has read it.
        // The chat sends no fetch while another is active, so by the second further request the
        // reply before it has been dealt with.
        return QTest::qWaitFor([&] { return batches.empty(); }, 20000) && waitForFetches(2);
    }
    bool waitForFetches(qsizetype more) {
        // The target counts from the requests already recorded, so fetches made before the call do
        // not satisfy it.
        const qsizetype target = server.requestsTo("/api/chat/messages").size() + more;
        return QTest::qWaitFor([&] { return server.requestsTo("/api/chat/messages").size() >= target; }, 20000);
    }
    QStringList rows() const {
        QStringList texts;
        for (int row = 0; row < chat->messageCount(); ++row)
            texts << chat->messageText(row).replace('\n', ": ");
        return texts;
    }
    void open(const QString& commit = "abc1234", const QString& path = "/work/engine") {
        // When a chat is already open, the new widget is built before the assignment destroys the
        // old one, so both exist for a moment.
        chat = std::make_unique<DiscussionChatWidget>(nullptr, commit, path);
    }
    // The uuid comes from the init reply, so this wait also shows that the init has been answered.
    bool inSession(const QString& uuid = "s-1") {
        return QTest::qWaitFor([&] { return chat->sessionUuid() == uuid; }, 20000);
    }
    QComboBox* combo() const { return chat->findChild<QComboBox*>("channelComboBox"); }

    // Members are destroyed in reverse order: the chat goes before the server and the model it
    // uses, and the application goes last.
    brantel::test::OffscreenApp app;
    ScriptedModel model;
    CollabServer server;
    std::deque<HttpResponse> batches;
    QStringList notices;
    std::unique_ptr<DiscussionChatWidget> chat;

    // Every reply to the chat's requests and to the process-wide ones (a review's upload) has
    // been handled.
    bool repliesHandled() const {
        // A chat that was never opened or is already reset counts as done; the application's own
        // requests are then still waited for.
        return (!chat || brantel::test::waitForRepliesHandled(*chat)) &&
               brantel::test::waitForRepliesHandled(*QCoreApplication::instance());
    }
};

TEST_F(DiscussionChatTest, AWidgetWithNoCommitAndNoPathSendsNothingUntilGivenOne) {
    ASSERT_TRUE(server.valid());
    chat = std::make_unique<DiscussionChatWidget>();
    chat->findChild<QTextEdit*>("messageInput")->setPlainText("hello");
    // The slot is called directly, so what is tested is its own check and not the state of the
    // button.
    chat->onSendClicked();
    ASSERT_TRUE(repliesHandled()) << "a request sent would have reached the server";
    EXPECT_TRUE(server.fake->requests().isEmpty());
    EXPECT_EQ(chat->messageCount(), 0);
    // Supplying the commit is what starts the session, so the init must be the first request the
    // server sees.
    chat->setCommit("abc1234", "/work/engine");
    ASSERT_TRUE(server.fake->waitForRequests(1));
    EXPECT_EQ(server.fake->requests().first().path, "/api/chat/init");
}

TEST_F(DiscussionChatTest, PendingChangesNameTheRepositoryWhileTheInitCarriesTheirId) {
    ASSERT_TRUE(server.valid());
    // The init sends the commit id as given, while the channel list's header and the fetch's body
    // send engine, the last part of the path, in its place.
    open("00000000", "/work/projects/engine");
    ASSERT_TRUE(inSession());
    ASSERT_TRUE(waitForFetches(1));
    // The channel list is asked for beside the first fetch and may reach the server after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo("/api/chat/channels").isEmpty(); }, 20000));
    const HttpRequest init = server.requestsTo("/api/chat/init").first();
    EXPECT_EQ(CollabServer::bodyOf(init), (QJsonObject{{"commit_id", "00000000"},
                                                       {"email", "dev@example.com"},
                                                       {"activation_code", "CODE-7"},
                                                       {"repository_name", "engine"}}));
    const HttpRequest channels = server.requestsTo("/api/chat/channels").first();
    EXPECT_EQ(channels.headers.value("x-commit-id"), "engine");
    EXPECT_EQ(channels.headers.value("authorization"), "Bearer CODE-7");
    EXPECT_EQ(channels.headers.value("x-user-email"), "dev@example.com");
    // The list is asked for with a GET that has no body, so there is no content whose type could
    // be named.
    EXPECT_FALSE(channels.headers.contains("content-type"));
    const HttpRequest fetch = server.requestsTo("/api/chat/messages").first();
    EXPECT_EQ(fetch.headers.value("connection"), "close");
    EXPECT_EQ(CollabServer::bodyOf(fetch), (QJsonObject{{"commit_id", "engine"},
                                                        {"latest_message_id", 0},
                                                        {"email", "dev@example.com"},
                                                        {"activation_code", "CODE-7"},
                                                        {"session_uuid", "s-1"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo()->count() == 2; }, 20000));
    EXPECT_EQ(combo()->itemText(1), "Review (Shared)");
    EXPECT_EQ(combo()->currentText(), "General");
}

TEST_F(DiscussionChatTest, NewMessagesShowOnceInOrderAndOnlyLaterBatchesNotify) {
    ASSERT_TRUE(server.valid());
    batch({message(4, "ada@example.com", "four")});
    // After the first batch the latest id is 4. From this one 3 is dropped as older, while 5 and 7
    // become rows and raise the latest id to 7.
    batch({message(5, "ada@example.com", "five"), message(3, "ada@example.com", "three"),
           message(7, "dev@example.com", "seven")});
    open();
    ASSERT_TRUE(inSession());
    ASSERT_TRUE(fetched());
    EXPECT_EQ(rows(), (QStringList{"Ada@example.com: four", "Ada@example.com: five", "Dev@example.com: seven"}));
    EXPECT_EQ(chat->latestMessageId(), 7);
    // The first batch of the session says nothing; later ones once per new message.
    EXPECT_EQ(notices, (QStringList{"New Chat Message|From: Ada@example.com\nfive",
                                    "New Chat Message|From: Dev@example.com\nseven"}));
    QList<int> sentIds;
    for (const HttpRequest& request : server.requestsTo("/api/chat/messages"))
        sentIds << CollabServer::bodyOf(request).value("latest_message_id").toInt();
    // Later polls go on sending 7, so only the first three are compared: 0 before any message, 4
    // after the first batch, 7 after the second.
    EXPECT_EQ(sentIds.mid(0, 3), (QList<int>{0, 4, 7}));
}

TEST_F(DiscussionChatTest, ATickDuringAHeldFetchSkipsAndSendsNothing) {
    ASSERT_TRUE(server.valid());
    HttpResponse held = CollabServer::json(R"({"messages": [{"id": 1, "sender": "ada@example.com", "content": "late"}]})");
    // A held reply stays at the fake until release(), so the chat's fetch remains active for as
    // long as the test needs.
    held.hold = true;
    batches.push_back(held);
    brantel::test::InfoLogCapture log;
    open();
    ASSERT_TRUE(server.fake->waitForHeld(1));
    // Two skip lines show that the timer kept ticking during the hold; the single request counted
    // next shows that those ticks sent nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.count("Previous request still active, skipping new request.\n") >= 2; }, 20000));
    EXPECT_EQ(server.requestsTo("/api/chat/messages").size(), 1);
    ASSERT_TRUE(server.fake->release());
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat->messageCount() == 1; }, 20000));
    // One more fetch proves that polling resumes once the held reply has been read.
    ASSERT_TRUE(waitForFetches(1));
}

TEST_F(DiscussionChatTest, ACommitSwitchAbortsAHeldFetchWhoseMessagesNeverShow) {
    ASSERT_TRUE(server.valid());
    HttpResponse held = CollabServer::json(R"({"messages": [{"id": 9, "sender": "ada@example.com", "content": "late"}]})");
    held.hold = true;
    batches.push_back(held);
    open();
    ASSERT_TRUE(server.fake->waitForHeld(1));
    chat->setCommit("def5678", "/work/engine");
    // The fetch was aborted: the fake sees its client gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.fake->heldCount() == 0; }, 20000));
    server.fake->release();
    ASSERT_TRUE(inSession());
    batch({message(2, "ada@example.com", "fresh")});
    ASSERT_TRUE(fetched());
    // This row also shows that the aborted reply left no id behind: with 9 as the latest id, the
    // fresh message with id 2 would have been dropped as old.
    EXPECT_EQ(rows(), QStringList{"Ada@example.com: fresh"});
    EXPECT_EQ(CollabServer::bodyOf(server.requestsTo("/api/chat/init").last()).value("commit_id").toString(), "def5678");
}

TEST_F(DiscussionChatTest, AChannelListWithoutTheSessionShowsItsFirstChannelAndFetchesStay) {
    ASSERT_TRUE(server.valid());
    // s-9 belongs to neither listed channel. The box then shows the first one, but filling it must
    // not count as a choice, or the session would change to s-1.
    server.fake->route("POST", "/api/chat/init", CollabServer::json(R"({"session_uuid": "s-9"})"));
    open();
    ASSERT_TRUE(inSession("s-9"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo()->count() == 2; }, 20000));
    EXPECT_EQ(combo()->currentText(), "General");
    // These fetches are counted after the list has been shown, so the last of them tells which
    // session is used from then on.
    ASSERT_TRUE(waitForFetches(2));
    EXPECT_EQ(chat->sessionUuid(), "s-9");
    EXPECT_EQ(CollabServer::bodyOf(server.requestsTo("/api/chat/messages").last()).value("session_uuid").toString(), "s-9");
}

TEST_F(DiscussionChatTest, AnotherChannelEmptiesTheRowsAndLoadsItsOwnMessages) {
    ASSERT_TRUE(server.valid());
    batch({message(3, "ada@example.com", "general")});
    open();
    ASSERT_TRUE(inSession());
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo()->count() == 2; }, 20000));
    ASSERT_TRUE(fetched());
    ASSERT_EQ(rows(), QStringList{"Ada@example.com: general"});
    // The channel in use: nothing changes.
    combo()->setCurrentIndex(0);
    EXPECT_EQ(chat->messageCount(), 1);

    // Both ids lie below General's 3. They show only because the switch sets the latest id back to
    // 0; otherwise they would be dropped as old.
    batch({message(1, "bob@example.com", "review one"), message(2, "bob@example.com", "review two")});
    combo()->setCurrentIndex(1);
    // Checked without a wait: the rows, the session and the latest id change within the index
    // change itself, before any reply.
    EXPECT_EQ(chat->messageCount(), 0);
    EXPECT_EQ(chat->sessionUuid(), "s-2");
    EXPECT_EQ(chat->latestMessageId(), 0);
    ASSERT_TRUE(fetched());
    EXPECT_EQ(rows(), (QStringList{"Bob@example.com: review one", "Bob@example.com: review two"}));
    // Each channel has delivered no more than its first batch with messages, and a session's first
    // batch does not notify.
    EXPECT_TRUE(notices.isEmpty()) << notices.join(',').toStdString();
    QJsonObject first;
    for (const HttpRequest& request : server.requestsTo("/api/chat/messages"))
        if (first.isEmpty() && CollabServer::bodyOf(request).value("session_uuid").toString() == "s-2")
            first = CollabServer::bodyOf(request);
    EXPECT_EQ(first.value("latest_message_id").toInt(), 0);
}

// Someone else's message takes the id after ours first: both show, each once.
TEST_F(DiscussionChatTest, ASentMessageShowsOnceWhateverIdTheServerGivesIt) {
    ASSERT_TRUE(server.valid());
    // Without a model no answer row can appear among the rows counted here.
    model.loaded = false;
    brantel::test::InfoLogCapture log;
    batch({message(7, "ada@example.com", "seven")});
    open();
    ASSERT_TRUE(inSession());
    ASSERT_TRUE(fetched());
    auto* input = chat->findChild<QTextEdit*>("messageInput");
    // Text that is only whitespace counts as empty: no row is added and no message is sent.
    input->setPlainText("   \n ");
    chat->findChild<QPushButton*>("sendButton")->click();
    EXPECT_EQ(chat->messageCount(), 1);
    EXPECT_TRUE(server.requestsTo("/api/chat/message").isEmpty());

    // The text is trimmed before use, so both the row and the request carry hi.
    input->setPlainText("  hi \n");
    chat->findChild<QPushButton*>("sendButton")->click();
    EXPECT_TRUE(input->toPlainText().isEmpty());
    // The server gives 8 to the other message and 9 to ours. The copy with id 9 is matched to the
    // row already shown and adds none, but it still raises the latest id to 9.
    batch({message(8, "ada@example.com", "yo"), message(9, "dev@example.com", "hi")});
    ASSERT_TRUE(fetched());
    // Our row was added on the click and so stands before yo. It keeps the address as stored,
    // while fetched senders appear with a capital first letter.
    EXPECT_EQ(rows(), (QStringList{"Ada@example.com: seven", "dev@example.com: hi", "Ada@example.com: yo"}));
    EXPECT_EQ(chat->latestMessageId(), 9);
    // The copy of our own message brings no notice, only the other one does.
    EXPECT_EQ(notices, QStringList{"New Chat Message|From: Ada@example.com\nyo"});
    ASSERT_EQ(server.requestsTo("/api/chat/message").size(), 1);
    EXPECT_EQ(CollabServer::bodyOf(server.requestsTo("/api/chat/message").first()),
              (QJsonObject{{"commit_id", "abc1234"},
                           {"message", "hi"},
                           {"user_id", 0},
                           {"email", "dev@example.com"},
                           {"activation_code", "CODE-7"},
                           {"session_uuid", "s-1"}}));
    // No model: the info line is the only trace of the AI participant.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.count("Local Llama not loaded, please load model at Settings->Credentials->AI\n") == 1; }, 20000));
    EXPECT_EQ(chat->messageCount(), 3);
}

TEST_F(DiscussionChatTest, AnswersComeOneAfterAnotherInTheirRowsAndArePublishedOnce) {
    ASSERT_TRUE(server.valid());
    // Each turn lasts at least 2 x 150 = 300 ms, so the second message is sent while the first is
    // still unanswered and its turn has to queue.
    model.pieceMs = 150;
    open();
    ASSERT_TRUE(inSession());
    auto* input = chat->findChild<QTextEdit*>("messageInput");
    auto* send = chat->findChild<QPushButton*>("sendButton");
    input->setPlainText("one");
    send->click();
    input->setPlainText("two");
    send->click();
    // Four requests are two typed messages and two published answers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestsTo("/api/chat/message").size() == 4; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat->localAnswerPending(); }, 20000));
    EXPECT_EQ(model.turnLog(), (QStringList{"start one", "end one", "start two", "end two"}));
    // Both messages were sent before any answer had finished, so they come first; each answer then
    // fills a row of its own.
    EXPECT_EQ(rows(), (QStringList{"dev@example.com: one", "dev@example.com: two", "AI: Hel(one)lo(one)",
                                   "AI: Hel(two)lo(two)"}));
    // Each publication has a connection of its own: they may arrive in any order.
    QMap<QString, QJsonObject> published;
    // The map sorts its keys, with capitals before small letters, so the comparison below does not
    // depend on the order of arrival.
    for (const HttpRequest& request : server.requestsTo("/api/chat/message"))
        published.insert(CollabServer::bodyOf(request).value("message").toString(), CollabServer::bodyOf(request));
    EXPECT_EQ(published.keys(), (QStringList{"Hel(one)lo(one)", "Hel(two)lo(two)", "one", "two"}));
    const QJsonObject answer = published.value("Hel(one)lo(one)");
    // An answer is published under the user's account, and only the agent key tells it from a
    // typed message, which has none.
    EXPECT_EQ(answer.value("agent").toString(), "local-ai@localhost");
    EXPECT_EQ(answer.value("email").toString(), "dev@example.com");
    EXPECT_EQ(answer.value("session_uuid").toString(), "s-1");
    EXPECT_FALSE(published.value("one").contains("agent"));

    // The server's copies of both answers and both messages show nothing new.
    batch({message(1, "dev@example.com", "one"), message(2, "dev@example.com", "two"),
           message(3, "local-ai@localhost", "Hel(one)lo(one)"), message(4, "local-ai@localhost", "Hel(two)lo(two)"),
           message(5, "ada@example.com", "thanks")});
    ASSERT_TRUE(fetched());
    // Four rows were there and thanks makes five: the other four entries of the batch matched rows
    // already shown.
    EXPECT_EQ(chat->messageCount(), 5);
    EXPECT_EQ(chat->messageText(4), "Ada@example.com\nthanks");
}

// Closing the chat while its answer runs cancels the turn without waiting for it: a model that
// can stop does, on its own, and nothing of the turn is published. (The inference library
// cannot stop: ChatLocalModelTest closes a chat during its turn.)
TEST_F(DiscussionChatTest, ClosingTheChatCancelsItsAnswerWhichEndsOnItsOwn) {
    ASSERT_TRUE(server.valid());
    model.stopsOnCancel = true;
    open();
    ASSERT_TRUE(inSession());
    chat->findChild<QTextEdit*>("messageInput")->setPlainText("long");
    chat->findChild<QPushButton*>("sendButton")->click();
    // The turn must have begun before the chat is closed, or there would be no running answer to
    // cancel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.turnLog().contains("start long"); }, 20000));
    chat.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.turnLog().contains("cancelled long"); }, 20000)) << model.turnLog().join('|').toStdString();
    EXPECT_EQ(model.turnLog(), (QStringList{"start long", "cancelled long"}));
    // The model writes its last log entry before it returns, so the end of the turn needs a
    // separate wait.
    ASSERT_TRUE(QTest::qWaitFor([] { return !DiscussionChatWidget::localAnswersRunning(); }, 20000));
    // What the ended turn posted is delivered now; the chat and its network manager are gone, so
    // a request it made would have been made by then.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The typed message may well be among these requests; an answer would show itself by its agent
    // key.
    for (const HttpRequest& request : server.requestsTo("/api/chat/message"))
        EXPECT_FALSE(CollabServer::bodyOf(request).contains("agent"));
}

TEST_F(DiscussionChatTest, AnAnswerForASwitchedCommitKeepsItsTargetAndTouchesNoNewRow) {
    ASSERT_TRUE(server.valid());
    // Two pieces of 200 ms keep the answer running across the commit switch below.
    model.pieceMs = 200;
    open();
    ASSERT_TRUE(inSession());
    chat->findChild<QTextEdit*>("messageInput")->setPlainText("question");
    chat->findChild<QPushButton*>("sendButton")->click();
    // A single entry means that the turn has started and not yet ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.turnLog().size() == 1; }, 20000));
    chat->setCommit("fed9876", "/work/engine");
    EXPECT_EQ(chat->messageCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestsTo("/api/chat/message").size() == 2; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat->localAnswerPending(); }, 20000));
    // The answer is complete by now, and its text must not have made a row in the new commit's
    // empty list.
    EXPECT_EQ(chat->messageCount(), 0);
    // The last of the two requests is the published answer. It carries abc1234, the commit the
    // question was asked under, although the chat now shows fed9876.
    EXPECT_EQ(CollabServer::bodyOf(server.requestsTo("/api/chat/message").last()).value("commit_id").toString(), "abc1234");
}

TEST_F(DiscussionChatTest, WithoutAUsableServerTheChatSaysWhyAndKeepsSendDisabled) {
    ASSERT_TRUE(server.valid());
    const struct {
        QString address;
        const char* shown;
    } rows[] = {{QString(), "No collaboration server is configured."},
                {"http://collab.invalid", "The collaboration server address must use https."}};
    for (const auto& row : rows) {
        CollabServer::useAddress(row.address);
        open();
        auto* state = chat->findChild<QLabel*>("serverStateLabel");
        // isHidden() tells whether the label itself was hidden; isVisible() would also depend on
        // the chat's window being shown.
        EXPECT_FALSE(state->isHidden());
        EXPECT_EQ(state->text(), row.shown);
        EXPECT_TRUE(combo()->isHidden());
        EXPECT_FALSE(chat->findChild<QPushButton*>("sendButton")->isEnabled());
        chat->findChild<QTextEdit*>("messageInput")->setPlainText("hello");
        // Clicking a disabled button emits nothing, so the slot is called directly to show that it
        // refuses by itself.
        chat->onSendClicked();
        EXPECT_EQ(chat->messageCount(), 0);
    }
    ASSERT_TRUE(repliesHandled()) << "a request sent would have reached the server";
    EXPECT_TRUE(server.fake->requests().isEmpty());
    // Given an address, the next commit switch shows the channels again.
    CollabServer::useAddress(server.fake->baseUrl());
    chat->setCommit("abc1234", "/work/engine");
    // Checked without a wait: the address is judged during setCommit(), before the init can be
    // answered.
    EXPECT_TRUE(chat->findChild<QLabel*>("serverStateLabel")->isHidden());
    EXPECT_TRUE(chat->findChild<QPushButton*>("sendButton")->isEnabled());
}

// The one address rule, through a chat request, the shared client and a stored-review upload.
TEST_F(DiscussionChatTest, TheAccountGoesOnlyOverHttpsOrToThisMachine) {
    ASSERT_TRUE(server.valid());
    brantel::test::HttpFake plain4, plain6;
    ASSERT_TRUE(plain4.listen());
    ASSERT_TRUE(plain6.listenOn(QHostAddress::LocalHostIPv6));
    for (brantel::test::HttpFake* fake : {&plain4, &plain6, server.fake.get()}) {
        fake->route("POST", "/api/chat/init", CollabServer::json(R"({"session_uuid": "s-1"})"));
        fake->route("POST", "/api/x", CollabServer::json(R"({"status": "success"})"));
        fake->route("POST", "/api/ai-analysis/upload", CollabServer::json(R"({"status": "success"})"));
    }
    // A null fake marks an address that must be refused, and refusal then holds the exact text
    // expected. The other rows must get through to the fake they name.
    const struct {
        QString address;
        brantel::test::HttpFake* fake;
        QString refusal;
    } rows[] = {
        {QString(), nullptr, "No collaboration server is configured."},
        {plain4.baseUrl(), &plain4, {}},
        {plain6.baseUrl("[::1]"), &plain6, {}},
        {"http://collab.invalid", nullptr, "The collaboration server address must use https."},
        {server.fake->baseUrl(), server.fake.get(), {}},
    };
    // Each row sends as an account of its own, so that a late request of an earlier row tells
    // itself apart.
    const auto sentAs = [&](const QString& email) {
        // All three fakes are searched, so a request that went to the wrong one is found too. The
        // channel list carries the account in a header instead of a body, hence the second
        // comparison.
        for (brantel::test::HttpFake* fake : {&plain4, &plain6, server.fake.get()})
            for (const HttpRequest& request : fake->requests())
                if (CollabServer::bodyOf(request).value("email").toString() == email || request.headers.value("x-user-email") == email)
                    return true;
        return false;
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address.toStdString());
        const QString email = QStringLiteral("row-%1@example.com").arg(++number);
        brantel::accountSettings.setString("email", brantel::toStr(email));
        // The account and the address are in place before the chat opens, because it judges the
        // address while it is being created.
        CollabServer::useAddress(row.address);
        const qsizetype before = row.fake ? row.fake->requests().size() : 0;
        open();
        brantel::collab::ServerClient client;
        // post() hands back the reply itself, so this client's result is known at once, while the
        // chat and the upload have to be waited for.
        const QJsonObject reply =
            client.post(row.address + "/api/x", QJsonObject{{"email", email}, {"activation_code", "CODE-7"}});
        brantel::ai::uploadReview("abc123def4567890abc123def4567890abc12345", QJsonObject{{"security_status", "ok"}},
                                  "ai-review@brantel", 0);
        if (!row.fake) {
            EXPECT_TRUE(reply.isEmpty());
            // The shared client and the chat's label must give the same reason, word for word.
            EXPECT_EQ(client.lastError(), row.refusal);
            EXPECT_EQ(chat->findChild<QLabel*>("serverStateLabel")->text(), row.refusal);
            ASSERT_TRUE(repliesHandled()) << "a request sent would have reached its server";
            EXPECT_FALSE(sentAs(email));
            chat.reset();
            continue;
        }
        EXPECT_EQ(reply.value("status").toString(), "success") << client.lastError().toStdString();
        // Looks only at requests recorded since this row began and sent under its email, so
        // neither older traffic nor a late request of another row can satisfy it.
        const auto sent = [&](const char* path) {
            for (const HttpRequest& request : row.fake->requests().mid(before))
                if (request.path == path && CollabServer::bodyOf(request).value("email").toString() == email)
                    return true;
            return false;
        };
        // The chat's init and the upload are independent requests, so the wait asks for both
        // without expecting an order.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sent("/api/chat/init") && sent("/api/ai-analysis/upload"); }, 20000));
        EXPECT_TRUE(sent("/api/x"));
        // An open chat goes on polling. Closing it here keeps it from sending under the account
        // and address that the next row sets.
        chat.reset();
    }
}

} // namespace discussion_chat_test
