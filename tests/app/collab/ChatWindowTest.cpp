// The discussion chat as a user meets it: its picture under the X display, and the local AI
// participant on the real inference library with a generated model.

#include "DiscussionChatWidget.h"
#include "LocalChatModel.h"
#include "SettingsStores.h"
#include "SharedLlamaModel.h"
#include "Themes.h"

#include "CollabServerFixture.h"
#include "LocalModelFixture.h"
#include "PixelCount.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QListView>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <memory>

namespace chat_window_test {

using brantel::collab::DiscussionChatWidget;
using brantel::test::CollabServer;
using brantel::test::HttpRequest;

QJsonObject message(int id, const char* sender, const char* content) {
    return {{"id", id}, {"sender", sender}, {"content", content}, {"timestamp", "2024-05-01T14:05:30.000Z"}};
}

QColor over(const QColor& fill, const QColor& background) {
    const double a = fill.alphaF();
    return QColor(int(fill.red() * a + background.red() * (1 - a) + 0.5), int(fill.green() * a + background.green() * (1 - a) + 0.5),
                  int(fill.blue() * a + background.blue() * (1 - a) + 0.5));
}

// A model that answers with fixed pieces, for the picture.
class FixedModel : public brantel::collab::LocalChatModel {
public:
    bool load() override { return true; }
    QString answer(const QString&, const PieceHandler& onPiece) override {
        onPiece("Looks good to me; ");
        onPiece("the parser change is covered by the new test.");
        return QString();
    }
};

// Own, other, AI and AI review rows in a shown window, kept as tests/artifacts/discussion-chat.png.
TEST(ChatWindowPicture, ShowsOwnOtherAiAndReviewRowsInTheirColours) {
    brantel::test::TempHome home;
    static int argc = 1;
    static char name[] = "brantel_app_collab_chat_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    brantel::applyDarkTheme();
    CollabServer server;
    ASSERT_TRUE(server.valid());
    server.fake->route("POST", "/api/chat/init", CollabServer::json(R"({"session_uuid": "s-1"})"));
    server.fake->route("GET", "/api/chat/channels", CollabServer::json(R"([{"id": "1", "title": "General", "uuid": "s-1"}])"));
    server.fake->route("POST", "/api/chat/message", CollabServer::json(R"({"status": "success"})"));
    const QJsonArray first{message(1, "ada@example.com", "I moved the date parsing into its own reader. Could you look?"),
                           message(2, "dev@example.com", "Sure, looking now.")};
    server.fake->route("POST", "/api/chat/messages", [&](const HttpRequest& request) {
        const int latest = CollabServer::bodyOf(request).value("latest_message_id").toInt();
        return CollabServer::json(latest == 0 ? QJsonDocument(QJsonObject{{"messages", first}}).toJson().constData()
                                              : R"({"messages": []})");
    });
    FixedModel model;
    brantel::collab::setLocalChatModel(&model);
    DiscussionChatWidget::setIntervalsForTesting({50, 50});
    {
        DiscussionChatWidget chat(nullptr, "abc1234def", "/work/engine");
        chat.resize(720, 820);
        ASSERT_TRUE(QTest::qWaitFor([&] { return chat.messageCount() == 2; }, 20000));
        chat.findChild<QTextEdit*>("messageInput")->setPlainText("Can the AI check it too?");
        chat.findChild<QPushButton*>("sendButton")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestsTo("/api/chat/message").size() == 2; }, 20000));
        chat.addAIReview(QJsonObject{
            {"security_status", "warning"},
            {"security", QJsonArray{QJsonObject{{"issue", "Token in a test fixture"},
                                                {"description", "A literal token is checked in."},
                                                {"severity", "warning"}}}},
            {"optimization", QJsonArray{QJsonObject{{"issue", "Repeated parse"}, {"suggestion", "Parse the date once."}}}},
            {"timestamp", "2024-05-01T14:07:00.000"}});
        ASSERT_EQ(chat.messageCount(), 5);
        QTest::qWait(300);
        const QImage picture = chat.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(picture.isNull());
        const QString folder = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
        QDir().mkpath(folder);
        EXPECT_TRUE(picture.save(folder + QStringLiteral("/discussion-chat.png")));

        // Both bubble colours over the list's background, and the review's warning headline.
        auto* list = chat.findChild<QListView*>("messageListView");
        const QPoint corner = list->mapTo(&chat, QPoint(list->width() / 2, list->height() - 3));
        const QColor background = picture.pixelColor(corner * picture.devicePixelRatio());
        EXPECT_GT(brantel::test::countPixelsNear(picture, over(QColor(0, 120, 212, 125), background), 4), 400) << background.name().toStdString();
        EXPECT_GT(brantel::test::countPixelsNear(picture, over(QColor(90, 90, 90, 100), background), 4), 400);
        EXPECT_GT(brantel::test::countPixelsNear(picture, QColor("#FFD700"), 24), 10);
    }
    DiscussionChatWidget::setIntervalsForTesting({});
    brantel::collab::setLocalChatModel(nullptr);
}

// Tokens of context for a turn of a model that never ends its replies: its turn fills them, which
// takes seconds here, long after its first pieces have come.
constexpr int longTurnContext = 2048;

// The real inference library with a generated model answers on a worker.
class ChatLocalModelTest : public brantel::test::LocalModelTest {
protected:
    ChatLocalModelTest() {
        DiscussionChatWidget::setIntervalsForTesting({100, 100});
        if (!server.valid())
            return;
        server.fake->route("POST", "/api/chat/init", CollabServer::json(R"({"session_uuid": "s-1"})"));
        server.fake->route("GET", "/api/chat/channels", CollabServer::json(R"([{"id": "1", "title": "General", "uuid": "s-1"}])"));
        server.fake->route("POST", "/api/chat/message", CollabServer::json(R"({"status": "success"})"));
        server.fake->route("POST", "/api/chat/messages", CollabServer::json(R"({"messages": []})"));
    }
    ~ChatLocalModelTest() override {
        // A turn of a closed chat ends on its own; it must not run into this fixture's teardown.
        EXPECT_TRUE(QTest::qWaitFor([] { return !DiscussionChatWidget::localAnswersRunning(); }, 180000));
        DiscussionChatWidget::setIntervalsForTesting({});
    }

    QList<QJsonObject> answers() const {
        QList<QJsonObject> found;
        for (const HttpRequest& request : server.requestsTo("/api/chat/message"))
            if (CollabServer::bodyOf(request).contains("agent"))
                found << CollabServer::bodyOf(request);
        return found;
    }

    CollabServer server;
};

TEST_F(ChatLocalModelTest, TheAnswerStreamsIntoItsRowWhileTheWindowKeepsAnswering) {
    ASSERT_TRUE(server.valid());
    setBackend("CPU");
    useModel(brantel::tools::TinyGgufEnding::ByChance, 2048);
    ASSERT_NE(brantel::loadSharedLlamaModel(), nullptr); // loading is the GUI thread's part
    DiscussionChatWidget chat(nullptr, "abc1234def", "/work/engine");
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.sessionUuid() == "s-1"; }, 20000));
    auto* input = chat.findChild<QTextEdit*>("messageInput");

    QElapsedTimer clock;
    clock.start();
    QList<qint64> ticks;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks << clock.elapsed(); });
    timer.start(50);
    // A long message: the model reads it on its worker while this thread goes on. The test model
    // ends a reply at its first token now and then, and an empty answer is not published: such a
    // turn is asked again.
    bool typedDuringTheAnswer = false;
    const auto answered = [&] {
        return chat.messageCount() > 0 && chat.messageText(chat.messageCount() - 1) != "AI\n...";
    };
    for (int sends = 1; sends <= 5 && !answered(); ++sends) {
        input->setPlainText(
            QString("Please review the date reader and say whether it handles every case. ").repeated(18));
        chat.findChild<QPushButton*>("sendButton")->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return chat.localAnswerPending() && chat.messageCount() == 2 * sends; }, 20000));
        QTest::keyClicks(input, "ok");
        EXPECT_EQ(input->toPlainText(), "ok");
        typedDuringTheAnswer = typedDuringTheAnswer || chat.localAnswerPending();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.localAnswerPending(); }, 60000));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers().size() == 1; }, 5000))
        << "five empty answers in a row";
    timer.stop();
    qint64 largest = 0;
    for (qsizetype i = 1; i < ticks.size(); ++i)
        largest = std::max(largest, ticks[i] - ticks[i - 1]);
    // Measured, not assumed: the worker's turn never holds the window for long.
    EXPECT_LT(largest, 400) << ticks.size() << " ticks in " << clock.elapsed() << " ms; typed during the answer: "
                            << typedDuringTheAnswer;
    const QString streamed = chat.messageText(chat.messageCount() - 1);
    ASSERT_TRUE(streamed.startsWith("AI\n"));
    EXPECT_NE(streamed, "AI\n...");
    const QJsonObject answer = answers().first();
    EXPECT_EQ("AI\n" + answer.value("message").toString(), streamed);
    EXPECT_EQ(answer.value("agent").toString(), "local-ai@localhost");
    EXPECT_EQ(answer.value("commit_id").toString(), "abc1234def");
    EXPECT_EQ(answer.value("session_uuid").toString(), "s-1");
}

TEST_F(ChatLocalModelTest, TwoSendsWithinASecondGetTwoAnswersOneAfterTheOther) {
    ASSERT_TRUE(server.valid());
    setBackend("CPU");
    useModel(brantel::tools::TinyGgufEnding::ByChance, 2048);
    ASSERT_NE(brantel::loadSharedLlamaModel(), nullptr);
    DiscussionChatWidget chat(nullptr, "abc1234def", "/work/engine");
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.sessionUuid() == "s-1"; }, 20000));
    auto* input = chat.findChild<QTextEdit*>("messageInput");
    auto* send = chat.findChild<QPushButton*>("sendButton");
    input->setPlainText("first question");
    send->click();
    input->setPlainText("second question");
    send->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return chat.messageCount() == 4 && !chat.localAnswerPending(); }, 60000))
        << answers().size() << " answers published, " << chat.messageCount()
        << " rows, the last: " << chat.messageText(chat.messageCount() - 1).toStdString()
        << "; an answer pending: " << chat.localAnswerPending();
    EXPECT_TRUE(chat.messageText(2).startsWith("AI\n"));
    EXPECT_TRUE(chat.messageText(3).startsWith("AI\n"));
    // The test model ends a reply at its first token now and then: such an empty answer keeps
    // its row's "..." and is not published. The others are published each with its own streamed
    // text; each publication has a connection of its own, so they may arrive in either order.
    QStringList spoken;
    for (int row : {2, 3})
        if (chat.messageText(row) != "AI\n...")
            spoken << chat.messageText(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers().size() == spoken.size(); }, 5000)) << answers().size();
    QStringList published;
    for (const QJsonObject& answer : answers())
        published << "AI\n" + answer.value("message").toString();
    spoken.sort();
    published.sort();
    EXPECT_EQ(published, spoken);
}

enum class ChatEnd { Close, Quit };

void PrintTo(ChatEnd end, std::ostream* out) {
    *out << (end == ChatEnd::Close ? "Close" : "Quit");
}

class ChatEndDuringAnAnswer : public ChatLocalModelTest, public ::testing::WithParamInterface<ChatEnd> {};

// The library runs a turn to its end whatever the cancel says. Closing the chat during its answer,
// or quitting, returns at once (the GUI thread is not held for the turn), and the turn ends on its
// own without touching the chat: nothing of it is published or shown.
TEST_P(ChatEndDuringAnAnswer, ReturnsAtOnceAndTheTurnEndsOnItsOwn) {
    ASSERT_TRUE(server.valid());
    setBackend("CPU");
    // A model that never ends a reply, with room for a long one: the turn lasts seconds.
    useModel(brantel::tools::TinyGgufEnding::Never, longTurnContext);
    ASSERT_NE(brantel::loadSharedLlamaModel(), nullptr);
    auto chat = std::make_unique<DiscussionChatWidget>(nullptr, "abc1234def", "/work/engine");
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat->sessionUuid() == "s-1"; }, 20000));
    chat->findChild<QTextEdit*>("messageInput")->setPlainText("Tell me everything about the date reader.");
    chat->findChild<QPushButton*>("sendButton")->click();
    // The first pieces have streamed in: the library is inside the turn.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return chat->messageCount() == 2 && chat->messageText(1).size() > QString("AI\n...").size() + 20; }, 60000))
        << chat->messageText(chat->messageCount() - 1).toStdString();
    ASSERT_TRUE(DiscussionChatWidget::localAnswersRunning());

    QElapsedTimer clock;
    clock.start();
    qint64 quitMs = 0;
    if (GetParam() == ChatEnd::Quit) {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
        quitMs = clock.elapsed();
    }
    chat.reset();
    const qint64 endMs = clock.elapsed();
    const bool stillAnswering = DiscussionChatWidget::localAnswersRunning();
    std::cout << "[ figure ] " << ::testing::PrintToString(GetParam()) << ": the quit took " << quitMs
              << " ms, the quit and the close " << endMs << " ms; the turn still ran: " << stillAnswering << std::endl;
    // A hang check: each wait of a stopping chat was 5 s, and the turn lasts longer.
    EXPECT_LT(endMs, 2500);
    EXPECT_TRUE(stillAnswering) << "the turn should outlast the close";

    ASSERT_TRUE(QTest::qWaitFor([] { return !DiscussionChatWidget::localAnswersRunning(); }, 180000));
    std::cout << "[ figure ] the turn ended " << clock.elapsed() - endMs << " ms after the close" << std::endl;
    // What the ended turn posted is delivered now; the chat and its network manager are gone, so
    // a request it made would have been made by then.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers().isEmpty()) << "a cancelled turn is published";
}

INSTANTIATE_TEST_SUITE_P(Chat, ChatEndDuringAnAnswer, ::testing::Values(ChatEnd::Close, ChatEnd::Quit),
                         [](const ::testing::TestParamInfo<ChatEnd>& info) {
                             return ::testing::PrintToString(info.param);
                         });

TEST_F(ChatLocalModelTest, WithoutAModelOnlyTheInfoLineAppears) {
    ASSERT_TRUE(server.valid());
    setBackend("CPU");
    brantel::credentialsDocument.getVar("AI")->get("guff_file")->setString(models.filePath("missing.gguf").toUtf8().constData());
    DiscussionChatWidget chat(nullptr, "abc1234def", "/work/engine");
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.sessionUuid() == "s-1"; }, 20000));
    chat.findChild<QTextEdit*>("messageInput")->setPlainText("anyone?");
    chat.findChild<QPushButton*>("sendButton")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.count("Local Llama not loaded, please load model at Settings->Credentials->AI\n") == 1; }, 20000));
    // The turn's end, and all it posted, delivered: a publish would be a request made by now.
    // Once the chat's messages in flight (the user's own, and any answer) have reached the
    // server, the server's record is the whole story.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.localAnswerPending() && !DiscussionChatWidget::localAnswersRunning(); },
                                20000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QNetworkReply* reply : chat.findChildren<QNetworkReply*>())
                if (reply->url().path().endsWith("/api/chat/message"))
                    return false;
            return true;
        },
        20000));
    EXPECT_EQ(chat.messageCount(), 1);
    EXPECT_TRUE(answers().isEmpty());
}

} // namespace chat_window_test
