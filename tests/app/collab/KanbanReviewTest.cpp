/*
 * Checks the AI review dialog by what it sends to a loopback HTTP fake and what its fields show
 * afterwards. The fixture points the shared AI settings at the fake; a test then routes a reply,
 * builds a dialog, which sends its request without being shown, and waits for the effect. Settings
 * and route therefore have to be ready before a dialog is built. The fake keeps its list of
 * requests for a whole test, so counts add up over several dialogs. The last test goes the longer
 * way, from a card on a board through the dialog to the stored task.
 */
#include "CustomTreeWidget.h"
#include "KanbanAIReviewDialog.h"
#include "KanbanView.h"
#include "TaskCardWidget.h"

#include "AppTestSupport.h"
#include "CollabServerFixture.h"
#include "DicVar.h"
#include "HttpFake.h"
#include "KanbanBoardFake.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

namespace kanban_review_test {

using brantel::collab::KanbanAIReviewDialog;
using brantel::collab::KanbanTask;
using brantel::test::HttpFake;
using brantel::test::HttpRequest;
using brantel::test::HttpResponse;

// The review dialog against a loopback fake that plays the local model server.
class KanbanReviewTest : public ::testing::Test {
protected:
    // The fake has to listen before its base URL is put into the settings. The fixture's members,
    // the temporary home among them, are constructed before this runs, so the settings load after
    // that home is set up.
    void SetUp() override {
        brantel::loadSettingsStores();
        ASSERT_TRUE(model.listen());
        setAi("ai_model", "Llama Server");
        setAi("local_llm_address", (model.baseUrl() + "/v1/chat/completions").toUtf8().constData());
        task.title = "fix login";
        task.description = "cant login";
        // Texts from an earlier review differ from the card's own, so a test can tell which pair a
        // field shows. The suggestion fields start with these.
        task.cleanedTitle = "earlier title";
        task.cleanedDescription = "earlier text";
    }
    static void setAi(const char* key, const char* value) {
        brantel::credentialsDocument.getVar("AI")->get(key)->setString(value);
    }
    // Reads a field by object name whichever of the two widget kinds it is: line edits are tried
    // first, then text edits. The name must belong to one of them.
    static QString field(QDialog& dialog, const char* name) {
        if (auto* line = dialog.findChild<QLineEdit*>(name))
            return line->text();
        return dialog.findChild<QTextEdit*>(name)->toPlainText();
    }
    static QStringList suggestion(QDialog& dialog) {
        return {field(dialog, "newTitleEdit"), field(dialog, "newDescriptionEdit"), field(dialog, "explanationView")};
    }
    // A chat-completions reply whose choices carry these contents.
    static HttpResponse choices(const QList<QJsonValue>& contents) {
        // The contents are JSON values rather than strings so that a case can also pass something
        // that is not text, such as the number 3.
        QJsonArray list;
        for (const QJsonValue& content : contents)
            list.append(QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", content}}}});
        return HttpResponse(200, "application/json", QJsonDocument(QJsonObject{{"choices", list}}).toJson());
    }
    // The model's answer is JSON held as text inside the reply's JSON, so it is serialized here
    // and then quoted once more when it becomes a choice's content.
    static QString answer(const char* title, const char* description, const char* explanation) {
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"cleaned_title", title},
                                                           {"cleaned_description", description},
                                                           {"explanation", explanation}})
                                     .toJson());
    }
    // Waits for the dialog's one request and its reply.
    bool answered(KanbanAIReviewDialog& dialog, const QStringList& before) {
        // A recorded request does not mean that its reply has been read, so the texts must have
        // changed as well. Because the count is compared with 1, this fits only the first dialog
        // of a test, and a reply equal to the initial texts would run into the timeout.
        return QTest::qWaitFor([&] { return model.requests().size() == 1 && suggestion(dialog) != before; }, 20000);
    }

    // Members are constructed in this order and destroyed in reverse, so the temporary home
    // outlasts the application and the fake.
    brantel::test::TempHome home;
    brantel::test::OffscreenApp app;
    brantel::test::ScriptedPrompts prompts;
    HttpFake model;
    KanbanTask task;
};

TEST_F(KanbanReviewTest, TheRequestCarriesTheModelAndBothMessagesAndNothingElseIsSentOnOtherBackEnds) {
    model.route("POST", "/v1/chat/completions", choices({answer("Fix login", "Users cannot log in.", "Clearer.")}));
    {
        KanbanAIReviewDialog dialog(task);
        EXPECT_EQ(dialog.windowTitle(), "AI Review Suggestions");
        EXPECT_EQ(dialog.size(), QSize(700, 800));
        EXPECT_EQ(field(dialog, "originalTitleEdit"), "fix login");
        // The initial texts are taken before the wait starts to run the event loop, so they serve
        // as the state to compare with.
        ASSERT_TRUE(answered(dialog, suggestion(dialog)));
        EXPECT_EQ(suggestion(dialog), QStringList({"Fix login", "Users cannot log in.", "Clearer."}));
    }
    const QJsonObject body = QJsonDocument::fromJson(model.requests()[0].body).object();
    // No model name has been set in this test, so this is the default.
    EXPECT_EQ(body.value("model"), "qwen2.5-coder-7b-instruct");
    EXPECT_EQ(body.value("temperature").toDouble(), 0.7);
    EXPECT_EQ(body.value("max_tokens"), 1000);
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("role"), "system");
    // Only the end of the system message is checked: the shape of the answer that the model is
    // asked for.
    EXPECT_TRUE(messages[0].toObject().value("content").toString().endsWith(
        "'explanation': '<why these improvements were made>' }"));
    EXPECT_EQ(messages[1].toObject().value("content").toString(),
              "Original Card: \n   - **Title**: fix login\n   - **Description**: cant login\n\n"
              "     **Rewrite this Kanban card for clarity, grammar, and readability while preserving the original "
              "meaning.**\n     **Ensure the description is easy to understand and actionable.**\n"
              "     **Return the response in JSON format:**");
    EXPECT_FALSE(model.requests()[0].headers.contains("authorization"));

    // An empty model name is sent as it is.
    setAi("model_name", "");
    {
        KanbanAIReviewDialog dialog(task);
        // The count includes the first dialog's request, so 2 means that this dialog has sent its
        // own.
        ASSERT_TRUE(model.waitForRequests(2));
    }
    EXPECT_EQ(QJsonDocument::fromJson(model.requests()[1].body).object().value("model"), "");

    // Another back-end (letter case counts) or no address: nothing goes out, the fields keep
    // their texts and the explanation says why.
    const std::pair<const char*, const char*> cases[] = {{"llama server", "The AI review runs on"},
                                                         {"OpenAI", "The AI review runs on"},
                                                         {"Llama Server", "Llama server address not defined"}};
    // The address stays empty for all three cases. The first two still report the back-end, which
    // shows that it is checked before the address; only the exact name gets as far as the address
    // message.
    setAi("local_llm_address", "");
    for (const auto& [backEnd, said] : cases) {
        setAi("ai_model", backEnd);
        KanbanAIReviewDialog dialog(task);
        ASSERT_TRUE(brantel::test::waitForRepliesHandled(dialog)) << "a request sent would have been answered";
        EXPECT_EQ(field(dialog, "newTitleEdit"), "earlier title") << backEnd;
        EXPECT_TRUE(field(dialog, "explanationView").startsWith(said)) << backEnd;
    }
    // Still the two requests from the dialogs above.
    EXPECT_EQ(model.requests().size(), 2);
}

// An address with a user and password logs only its host and path.
TEST_F(KanbanReviewTest, TheLoggedServerAddressHoldsNoUserInfo) {
    model.route("POST", "/v1/chat/completions", choices({answer("Fix login", "Users cannot log in.", "Clearer.")}));
    QString address = model.baseUrl() + "/v1/chat/completions";
    // The user info goes in right after the scheme, so host, port and path still lead to the fake
    // and the review is answered as usual.
    address.replace("://", "://reviewer:s3cret-pw@");
    setAi("local_llm_address", address.toUtf8().constData());
    // The capture starts before the dialog is built, since the address is logged while the request
    // is being made.
    brantel::test::InfoLogCapture log;
    {
        KanbanAIReviewDialog dialog(task);
        ASSERT_TRUE(answered(dialog, suggestion(dialog)));
    }
    const QStringList lines = log.lines();
    // The address line must be present first; without it, the absence of the password below would
    // prove nothing.
    ASSERT_TRUE(lines.join('\n').contains("Llama Server Address: " + model.baseUrl())) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains("s3cret-pw")) << lines.join('\n').toStdString();
}

TEST_F(KanbanReviewTest, TheRepliesFillTheFieldsFromTheLastValidChoice) {
    struct Case {
        const char* name;
        HttpResponse reply;
        QStringList shown;
    };
    // The explanation view starts with the earlier description too, hence the same text twice.
    const QStringList initial{"earlier title", "earlier text", "earlier text"};
    // Choices are read in order and each valid one overwrites all three fields, so the last wins.
    // Text that is not JSON, such as an object in single quotes, ends the reading with a message,
    // and "two" is never reached. Content that is not a string is skipped and the reading goes on.
    // A key missing from a valid answer empties its field: "solo" leaves the other two blank.
    const Case cases[] = {
        {"empty choices", choices({}), initial},
        {"the second choice wins", choices({answer("one", "1", "a"), answer("two", "2", "b")}), {"two", "2", "b"}},
        {"a first choice that is not JSON stops",
         choices({QJsonValue("{'cleaned_title': 'x'}"), answer("two", "2", "b")}),
         {"earlier title", "earlier text", "Invalid JSON format!"}},
        {"a fenced answer is read inside its fence",
         choices({QJsonValue("```json\n" + answer("fenced", "f", "why") + "```")}), {"fenced", "f", "why"}},
        {"only a title empties the others", choices({QJsonValue(R"({"cleaned_title": "solo"})")}), {"solo", "", ""}},
        {"a choice without content is passed over",
         choices({QJsonValue(3), answer("after", "a", "b")}), {"after", "a", "b"}},
        {"no choices", HttpResponse(200, "application/json", R"({"id": 1})"),
         {"earlier title", "earlier text", "'choices' array is missing or invalid in the LLaMA response"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Routing the same method and path again replaces the reply of the previous case.
        model.route("POST", "/v1/chat/completions", c.reply);
        // Requests of earlier cases stay in the list, so each case waits for one more than it
        // found.
        const qsizetype before = model.requests().size();
        KanbanAIReviewDialog dialog(task);
        ASSERT_TRUE(model.waitForRequests(before + 1));
        // Some cases leave the fields as they were, so waiting for a text to change would never
        // end. The wait is for the reply to be handled instead.
        ASSERT_TRUE(brantel::test::waitForRepliesHandled(dialog)) << "the reply has been read";
        EXPECT_EQ(suggestion(dialog), c.shown);
    }

    model.route("POST", "/v1/chat/completions", HttpResponse(500, "text/plain", "overloaded"));
    KanbanAIReviewDialog failing(task);
    // An HTTP error appears only in the explanation; the title keeps its earlier text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field(failing, "explanationView").startsWith("Error from Llama server: "); },
                                20000));
    EXPECT_EQ(field(failing, "newTitleEdit"), "earlier title");
}

TEST_F(KanbanReviewTest, AcceptEmitsWhatTheFieldsShowAndAReleasedDialogTakesNoReply) {
    HttpResponse held = choices({answer("late", "late", "late")});
    // A held reply stays in the fake until it is released, which gives the test time to act while
    // the request is open.
    held.hold = true;
    model.route("POST", "/v1/chat/completions", held);
    // Allocated on the heap so that it can be deleted while its request is still waiting.
    auto* dialog = new KanbanAIReviewDialog(task);
    QSignalSpy accepted(dialog, &KanbanAIReviewDialog::aiReviewAccepted);
    QSignalSpy rejected(dialog, &KanbanAIReviewDialog::aiReviewRejected);
    dialog->show();
    // From here the request has reached the fake and is unanswered, so the click below falls
    // before any reply.
    ASSERT_TRUE(model.waitForHeld(1));
    // Before any reply: the initial texts.
    dialog->findChild<QPushButton*>()->click();
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted[0][0].toString(), "earlier title");
    EXPECT_EQ(accepted[0][1].toString(), "earlier text");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(rejected.size(), 0);
    delete dialog;
    model.release(0); // its client went with the dialog: the reply reaches nothing
    // Runs whatever is still queued in this thread, so a late call into the deleted dialog would
    // show up here.
    QCoreApplication::sendPostedEvents();

    model.route("POST", "/v1/chat/completions", choices({answer("a", "b", "c")}));
    KanbanAIReviewDialog second(task);
    QSignalSpy secondRejected(&second, &KanbanAIReviewDialog::aiReviewRejected);
    // The reject button is picked by its label, as the first button found above is the accepting
    // one.
    for (QPushButton* button : second.findChildren<QPushButton*>())
        if (button->text() == "Reject AI Suggestion")
            button->click();
    EXPECT_EQ(secondRejected.size(), 1);
}

// The card's AI Review button opens the dialog for its task; accepting sends one update.
TEST_F(KanbanReviewTest, TheCardsReviewButtonOpensTheDialogAndAnAcceptedSuggestionIsStored) {
    brantel::test::CollabServer server;
    ASSERT_TRUE(server.valid());
    brantel::test::KanbanBoardFake board(*server.fake);
    // Project, column and task exist before the view is built, so its first column already holds
    // the card.
    const QString column = board.addColumn(board.addProject("Alpha"), "To Do");
    const QString uuid = board.addTask(column, "fix login", "cant login");
    model.route("POST", "/v1/chat/completions", choices({answer("Fix login", "Users cannot log in.", "Clearer.")}));
    brantel::collab::KanbanView view;
    brantel::collab::TaskCardWidget* card = view.columnWidgets().value(0)->cardAt(0);
    ASSERT_NE(card, nullptr);
    QString original;
    // The hook is handed the dialog while the click below is still running, so it must be set
    // before that click. A failed ASSERT inside leaves only the lambda, not the test.
    prompts.onExec = [&](QDialog* dialog) {
        auto* review = qobject_cast<KanbanAIReviewDialog*>(dialog);
        ASSERT_NE(review, nullptr);
        EXPECT_EQ(review->parent(), nullptr);
        // Copied out so that it can be checked after the click has returned. It also shows that
        // the hook ran, as the string would otherwise be empty.
        original = field(*review, "originalTitleEdit");
        // Accepting emits what the fields show at that moment, so the suggestion has to arrive
        // first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return field(*review, "newTitleEdit") == "Fix login"; }, 20000));
        review->acceptReview();
    };
    card->findChild<QPushButton*>("aiReviewButton")->click();
    EXPECT_EQ(original, "fix login");
    // Checked without a wait: the update has reached the server by the time the click returns.
    // Below, the stored task and the card's own copy are compared separately.
    EXPECT_EQ(server.requestsTo("/api/tasks/update").size(), 1);
    EXPECT_EQ(board.task(uuid)->title, "Fix login");
    EXPECT_EQ(board.task(uuid)->description, "Users cannot log in.");
    EXPECT_EQ(card->task().title, "Fix login");
}

} // namespace kanban_review_test
