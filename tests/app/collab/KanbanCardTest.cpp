/*
 * Exercises the cards and columns of a board: hovering, editing, saving, archiving, deleting,
 * adding, the column menu and resizing. A change typically travels one way: a test clicks a button
 * or types, the widget sends a request to the fake server, and the reply's status decides whether
 * the card or column changes. Successful replies are the default for changes to existing tasks and
 * columns; a test that needs a refusal replaces the route just before the step. Recorded requests
 * add up over a whole test, so counts include earlier steps.
 */
#include "CustomTreeWidget.h"
#include "KanbanView.h"
#include "TaskCardWidget.h"
#include "TaskDetailsDialog.h"

#include "AppTestSupport.h"
#include "CollabServerFixture.h"
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEnterEvent>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace kanban_card_test {

using brantel::collab::AutoResizingTextEdit;
using brantel::collab::CustomTreeWidget;
using brantel::collab::KanbanView;
using brantel::collab::TaskCardWidget;
using brantel::collab::TaskDetailsDialog;
using brantel::test::CollabServer;
using brantel::test::HttpRequest;
using brantel::test::HttpResponse;

// The single project is shared, so its display name "Alpha (Shared)" differs from its stored name,
// which the column deletion test relies on. Three columns let that test remove the middle one and
// check both neighbours.
const char* const board = R"({"projects": [
    {"name": "Alpha", "uuid": "p-1", "is_shared": true, "columns": [{"name": "To Do", "uuid": "c-1", "order": 0},
                                                 {"name": "Done", "uuid": "c-2", "order": 1},
                                                 {"name": "Later", "uuid": "c-3", "order": 2}]}]})";

const char* const cardButtons[] = {"dragHandle",  "editButton",    "detailsButton", "chatButton",
                                   "deleteButton", "archiveButton", "aiReviewButton"};

class KanbanCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.valid());
        const HttpResponse ok = CollabServer::json(R"({"status": "success"})");
        server.fake->route("POST", "/api/projects/query_all", CollabServer::json(board));
        // Echoes the requested column into the tasks: for c-2 the first is titled "c-2 first" and
        // has the uuid c-2first, so a request can be traced back to its card.
        server.fake->route("POST", "/api/tasks/query", [](const HttpRequest& request) {
            const QString column = CollabServer::bodyOf(request).value("uuid").toString();
            QJsonArray tasks;
            for (const char* title : {"first", "second"})
                tasks.append(QJsonObject{{"title", column + ' ' + title}, {"uuid", column + title},
                                         {"description", "about " + column}});
            return HttpResponse(200, "application/json",
                                QJsonDocument(QJsonObject{{"status", "success"}, {"tasks", tasks}}).toJson());
        });
        // Archive, update and rename are routed for PUT, both deletions for POST; a request with
        // the other method would not match these routes.
        for (const char* path : {"/api/tasks/archive", "/api/tasks/update", "/api/kanban/columns/rename"})
            server.fake->route("PUT", path, ok);
        for (const char* path : {"/api/tasks/delete", "/api/kanban/columns/delete"})
            server.fake->route("POST", path, ok);
    }

    CustomTreeWidget* column(int index) const { return view->columnWidgets().value(index); }

    // A row that lost its card turns into the marker text, so the comparison fails readably
    // instead of dereferencing null.
    static QStringList titles(const CustomTreeWidget* widget) {
        QStringList found;
        for (int i = 0; i < widget->topLevelItemCount(); ++i)
            found << (widget->cardAt(i) ? widget->cardAt(i)->task().title : QStringLiteral("<no card>"));
        return found;
    }

    // click() works on a hidden button as long as it is enabled, so tests can press card buttons
    // without hovering first.
    static void click(QWidget* card, const char* name) { card->findChild<QPushButton*>(name)->click(); }

    brantel::test::OffscreenApp app;
    CollabServer server;
    brantel::test::ScriptedPrompts prompts;
    // Declared last and so destroyed first, while the application, server and prompts still exist.
    // A pointer lets tests set routes before the view loads.
    std::unique_ptr<KanbanView> view;
};

TEST_F(KanbanCardTest, HoverShowsTheButtonsAndOneCardPerColumnIsInEditMode) {
    view = std::make_unique<KanbanView>();
    TaskCardWidget* first = column(0)->cardAt(0);
    TaskCardWidget* second = column(0)->cardAt(1);
    ASSERT_TRUE(first && second);
    // Counts buttons not explicitly hidden; isVisible() would not do, since the board is not shown
    // in this test.
    const auto shownButtons = [first] {
        int count = 0;
        for (const char* name : cardButtons)
            count += first->findChild<QPushButton*>(name)->isHidden() ? 0 : 1;
        return count;
    };
    EXPECT_EQ(shownButtons(), 1);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(first, &enter);
    EXPECT_EQ(shownButtons(), 7);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(first, &leave);
    EXPECT_EQ(shownButtons(), 1);

    // Outside edit mode the fields take no clicks and no keys.
    auto* title = first->findChild<QLineEdit*>("titleEdit");
    EXPECT_TRUE(title->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(title->focusPolicy(), Qt::NoFocus);

    click(first, "editButton");
    EXPECT_TRUE(first->isInEditMode());
    EXPECT_FALSE(title->testAttribute(Qt::WA_TransparentForMouseEvents));
    click(second, "editButton");
    EXPECT_FALSE(first->isInEditMode());
    EXPECT_TRUE(second->isInEditMode());
    EXPECT_EQ(column(0)->activeCard(), second);
    // Another column has an active card of its own.
    click(column(1)->cardAt(0), "editButton");
    EXPECT_TRUE(second->isInEditMode());
    EXPECT_TRUE(server.requestsTo("/api/tasks/update").isEmpty());

    prompts.shown.clear();
    click(first, "chatButton");
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Action");
    EXPECT_EQ(prompts.shown[0].text, "Chat button clicked!");
}

// Timeline: "a" sends the first update, whose reply is held; "bcd" is typed meanwhile; the release
// lets the card go on. The three keys then make one further request with the complete title, so
// two are recorded, not four.
TEST_F(KanbanCardTest, KeystrokesDuringAHeldUpdateFoldIntoOneFollowUpWithTheFullTitle) {
    view = std::make_unique<KanbanView>();
    TaskCardWidget* card = column(0)->cardAt(0);
    click(card, "editButton");
    auto* title = card->findChild<QLineEdit*>("titleEdit");
    title->setCursorPosition(title->text().size());
    // The first update is held; while the card waits for it, three more keys come, then the reply.
    int updates = 0;
    bool typed = false;
    server.fake->route("PUT", "/api/tasks/update", [&](const HttpRequest&) {
        HttpResponse reply = CollabServer::json(R"({"status": "success"})");
        reply.hold = ++updates == 1;
        // The zero timer fires on a later turn of the event loop, after this handler has returned
        // the held reply, so the keys arrive while the card is waiting. Typing here directly would
        // come before the reply is on hold.
        if (reply.hold)
            QTimer::singleShot(0, [&] {
                QTest::keyClicks(title, "bcd");
                typed = true;
                server.fake->release(0);
            });
        return reply;
    });
    QTest::keyClick(title, Qt::Key_A);
    // The update goes out without waiting in the keystroke's handler.
    EXPECT_FALSE(typed);
    // qWait() runs the event loop that timers and sockets depend on. Up to 2000 rounds of 5 ms
    // bound the wait to roughly ten seconds, and the loop ends early once both requests are there.
    for (int round = 0; round < 2000 && !(typed && server.requestsTo("/api/tasks/update").size() == 2); ++round)
        QTest::qWait(5);
    ASSERT_TRUE(typed);
    const QList<HttpRequest> sent = server.requestsTo("/api/tasks/update");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(CollabServer::bodyOf(sent[0]).value("title"), "c-1 firsta");
    EXPECT_EQ(CollabServer::bodyOf(sent[1]).value("title"), "c-1 firstabcd");
    EXPECT_EQ(CollabServer::bodyOf(sent[1]).value("uuid"), "c-1first");
    EXPECT_EQ(card->task().title, "c-1 firstabcd");
}

TEST_F(KanbanCardTest, AnAcceptedSuggestionAndTheDetailsDialogEachSendOneUpdate) {
    view = std::make_unique<KanbanView>();
    TaskCardWidget* card = column(0)->cardAt(0);
    click(card, "editButton");
    card->applySuggestion("Clean title", "Clean text");
    QList<HttpRequest> sent = server.requestsTo("/api/tasks/update");
    // The request is checked without waiting, so applySuggestion() must have sent title and
    // description together before returning, unlike a keystroke.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(CollabServer::bodyOf(sent[0]).value("title"), "Clean title");
    EXPECT_EQ(CollabServer::bodyOf(sent[0]).value("description"), "Clean text");
    EXPECT_EQ(card->findChild<QLineEdit*>("titleEdit")->text(), "Clean title");
    EXPECT_EQ(card->task().description, "Clean text");

    // A click on the row opens the card's details dialog, out of edit mode; Save sends its six values.
    prompts.onExec = [](QDialog* dialog) {
        auto* details = qobject_cast<TaskDetailsDialog*>(dialog);
        ASSERT_NE(details, nullptr);
        // The last argument is a null date, which has to travel as an empty string; the start date
        // leaves as "2024-05-01".
        details->setFields("From dialog", "Body", "High", "Done", QDate(2024, 5, 1), QDate());
        details->saveTask();
    };
    column(0)->onTaskClicked(column(0)->topLevelItem(0), 0);
    EXPECT_FALSE(card->isInEditMode());
    sent = server.requestsTo("/api/tasks/update");
    ASSERT_EQ(sent.size(), 2);
    const QJsonObject body = CollabServer::bodyOf(sent[1]);
    EXPECT_EQ(body.value("uuid"), "c-1first");
    EXPECT_EQ(body.value("title"), "From dialog");
    EXPECT_EQ(body.value("priority"), "High");
    EXPECT_EQ(body.value("start_date"), "2024-05-01");
    EXPECT_EQ(body.value("due_date"), "");
    EXPECT_EQ(card->task().status, "Done");
    EXPECT_EQ(card->findChild<AutoResizingTextEdit*>("descriptionEdit")->toPlainText(), "Body");

    // A refused update changes nothing on the card.
    server.fake->route("PUT", "/api/tasks/update", CollabServer::json(R"({"status": "error", "message": "No"})"));
    prompts.shown.clear();
    card->applySuggestion("Refused", "Refused");
    EXPECT_EQ(card->task().title, "From dialog");
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.last().title, "Update Task Failed");
}

TEST_F(KanbanCardTest, ArchiveAndDeleteRemoveTheRowAndARefusedArchiveKeepsIt) {
    view = std::make_unique<KanbanView>();
    CustomTreeWidget* todo = column(0);
    server.fake->route("PUT", "/api/tasks/archive", CollabServer::json(R"({"status": "error"})", 500));
    prompts.shown.clear();
    click(todo->cardAt(0), "archiveButton");
    EXPECT_EQ(titles(todo), QStringList({"c-1 first", "c-1 second"}));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Archive Task Failed");

    server.fake->route("PUT", "/api/tasks/archive", CollabServer::json(R"({"status": "success"})"));
    // A QPointer turns null when its object dies, which lets the end of the test tell a deleted
    // card from one merely removed from the tree.
    const QPointer<TaskCardWidget> archived = todo->cardAt(0);
    click(archived, "archiveButton");
    EXPECT_EQ(CollabServer::bodyOf(server.requestsTo("/api/tasks/archive").last()).value("uuid"), "c-1first");
    EXPECT_EQ(titles(todo), QStringList({"c-1 second"}));
    click(todo->cardAt(0), "deleteButton");
    EXPECT_EQ(CollabServer::bodyOf(server.requestsTo("/api/tasks/delete").value(0)).value("uuid"), "c-1second");
    EXPECT_EQ(todo->topLevelItemCount(), 0);
    // Carries out pending deleteLater() calls, which no event loop has handled so far, before the
    // pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(archived.isNull());
}

TEST_F(KanbanCardTest, TheDescriptionGrowsBetweenItsLimitsAndPastesOnlyText) {
    AutoResizingTextEdit edit;
    edit.resize(200, 50);
    edit.adjustHeightToContent();
    EXPECT_EQ(edit.height(), 30);
    // 200 repeats of 21 characters make 4200, far more than fits at a width of 200, so the height
    // stops at the upper limit. No explicit call follows, so the change of text has to trigger the
    // resize.
    edit.setPlainText(QString("a long line of words ").repeated(200));
    EXPECT_EQ(edit.height(), 200);
    EXPECT_EQ(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    edit.setPlainText("kept");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QApplication::clipboard()->setImage(image);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.toPlainText(), "kept");
    QApplication::clipboard()->setText("more");
    // setPlainText() leaves the cursor at the start; without the move the result would be
    // "morekept". This second paste also shows that the shortcut works, so the image above was
    // really refused.
    edit.moveCursor(QTextCursor::End);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.toPlainText(), "keptmore");
}

TEST_F(KanbanCardTest, AddTaskAppendsTheCreatedTaskAtTheBottom) {
    // The reply brings a uuid and order 0 but no title. The card must therefore combine the typed
    // title with the uuid from the reply, and it goes to the bottom in spite of the 0.
    server.fake->route("POST", "/api/tasks/create",
                       CollabServer::json(R"({"status": "success", "task": {"uuid": "t-new", "order": 0}})"));
    view = std::make_unique<KanbanView>();
    CustomTreeWidget* todo = column(0);
    QString shownTitle;
    prompts.onExec = [&shownTitle](QDialog* dialog) {
        auto* details = qobject_cast<TaskDetailsDialog*>(dialog);
        ASSERT_NE(details, nullptr);
        // Read before setFields() overwrites it, to show that the dialog for a new task opens with
        // an empty title.
        shownTitle = dialog->findChild<QLineEdit*>() ? dialog->findChild<QLineEdit*>()->text() : "<none>";
        details->setFields("New task", "", "Important", "Pending Review", QDate(), QDate());
        details->saveTask();
    };
    todo->findChild<QPushButton*>("addTaskButton")->click();
    EXPECT_EQ(shownTitle, "");
    const QJsonObject created = CollabServer::bodyOf(server.requestsTo("/api/tasks/create").value(0));
    EXPECT_EQ(created.value("uuid"), "c-1");
    EXPECT_EQ(created.value("title"), "New task");
    EXPECT_EQ(titles(todo), QStringList({"c-1 first", "c-1 second", "New task"}));
    EXPECT_EQ(todo->cardAt(2)->task().uuid, "t-new");

    server.fake->route("POST", "/api/tasks/create", CollabServer::json(R"({"status": "error"})", 500));
    todo->findChild<QPushButton*>("addTaskButton")->click();
    EXPECT_EQ(todo->topLevelItemCount(), 3);

    // Cancelled: nothing is sent.
    prompts.onExec = nullptr;
    todo->findChild<QPushButton*>("addTaskButton")->click();
    EXPECT_EQ(server.requestsTo("/api/tasks/create").size(), 2);
}

TEST_F(KanbanCardTest, TheColumnMenuRenamesAndDeletesAndSetLimitChangesNothing) {
    view = std::make_unique<KanbanView>();
    CustomTreeWidget* todo = column(0);
    auto* menuButton = todo->findChild<QPushButton*>("menuButton");
    struct Case {
        QVariant answer; // a QString, or none for a cancelled dialog
        bool sent;
        const char* header;
    };
    const Case cases[] = {{QVariant(), false, "To Do"},
                          {QString(), false, "To Do"},
                          {QString("To Do"), false, "To Do"},
                          {QString("Doing"), true, "Doing"}};
    for (const Case& c : cases) {
        // Two prompts follow each other: the first answer picks the menu entry, the next one fills
        // in the name.
        prompts.answer(QString("Rename"));
        // A QVariant holding a null QString is still valid, so the second row queues an empty
        // answer, while the first queues none and the name dialog counts as cancelled.
        if (c.answer.isValid())
            prompts.answer(c.answer);
        const qsizetype before = server.requestsTo("/api/kanban/columns/rename").size();
        menuButton->click();
        EXPECT_EQ(server.requestsTo("/api/kanban/columns/rename").size() - before, c.sent ? 1 : 0) << c.header;
        EXPECT_EQ(todo->headerItem()->text(0), c.header);
    }
    const QJsonObject renamed = CollabServer::bodyOf(server.requestsTo("/api/kanban/columns/rename").value(0));
    EXPECT_EQ(renamed.value("uuid"), "c-1");
    EXPECT_EQ(renamed.value("name"), "Doing");

    server.fake->route("PUT", "/api/kanban/columns/rename", CollabServer::json(R"({"status": "error"})", 500));
    prompts.answer(QString("Rename"));
    prompts.answer(QString("Never"));
    menuButton->click();
    EXPECT_EQ(todo->headerItem()->text(0), "Doing");

    prompts.answer(QString("Set Limit Tasks"));
    menuButton->click();
    EXPECT_EQ(titles(todo).size(), 2);

    // Delete at once, with the display name as the project; the others keep their places.
    CustomTreeWidget* done = column(1);
    prompts.answer(QString("Delete"));
    done->findChild<QPushButton*>("menuButton")->click();
    const QJsonObject deleted = CollabServer::bodyOf(server.requestsTo("/api/kanban/columns/delete").value(0));
    EXPECT_EQ(deleted.value("project_name"), "Alpha (Shared)");
    EXPECT_EQ(deleted.value("column_name"), "Done");
    EXPECT_TRUE(done->isHidden());
    // The column is hidden at once but may be destroyed later; running the deferred deletions
    // first means that the list is checked in its final state.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(view->columnWidgets().size(), 2);
    EXPECT_EQ(view->columnWidgets()[0]->headerItem()->text(0), "Doing");
    EXPECT_EQ(view->columnWidgets()[1]->headerItem()->text(0), "Later");

    server.fake->route("POST", "/api/kanban/columns/delete", CollabServer::json(R"({"status": "error"})", 500));
    prompts.answer(QString("Delete"));
    // Index 1 is now "Later", since "Done" is gone. A refused deletion leaves both columns in
    // place.
    column(1)->findChild<QPushButton*>("menuButton")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->columnWidgets().size(), 2);
}

TEST_F(KanbanCardTest, WideningTheBoardWidensEveryCardAndKeepsTheHeaderButtonsAtTheRight) {
    view = std::make_unique<KanbanView>();
    for (int width : {900, 1500}) {
        view->resize(width, 600);
        // Hidden widgets may put off their layout, so the view is shown and the pending resize
        // events are processed before anything is measured.
        view->show();
        QApplication::processEvents();
        for (CustomTreeWidget* widget : view->columnWidgets()) {
            for (int i = 0; i < widget->topLevelItemCount(); ++i)
                EXPECT_EQ(widget->cardAt(i)->width(), widget->viewport()->width()) << width;
            auto* menu = widget->findChild<QPushButton*>("menuButton");
            auto* add = widget->findChild<QPushButton*>("addTaskButton");
            // QRect::right() is the last pixel inside the rectangle, x + width - 1. For a column
            // 300 wide the menu button ends at pixel 295 and the add button starts at 246.
            EXPECT_EQ(menu->geometry().right(), widget->width() - 5) << width;
            EXPECT_EQ(add->x(), widget->width() - 24 - 24 - 6) << width;
        }
    }
}

} // namespace kanban_card_test
