#include "CustomTreeWidget.h"
#include "KanbanView.h"
#include "TaskCardWidget.h"
#include "TaskDetailsDialog.h"

#include "AppTestSupport.h"
#include "CollabServerFixture.h"
#include "KanbanBoardFake.h"
#include "ScriptedPrompts.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include <optional>

namespace kanban_drag_test {

using brantel::collab::CustomTreeWidget;
using brantel::collab::KanbanView;
using brantel::collab::TaskCardWidget;
using brantel::test::CollabServer;
using brantel::test::KanbanBoardFake;

// Where the scripted pointer goes: a column's viewport at a point, or outside every column.
struct Stop {
    CustomTreeWidget* column = nullptr;
    QPoint at;
};

// Delivers a drag as the platform would: enter and move on each column the path reaches (a move
// right after each enter), leave when it goes on, and a drop on the last one when asked. Returns
// the action the drop took, IgnoreAction when none did.
Qt::DropAction deliverDrag(const QMimeData* data, Qt::DropActions actions, const QList<Stop>& path, bool drop,
                           const std::function<void()>& atLastStop = {}) {
    QWidget* over = nullptr;
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
    QPoint at;
    for (const Stop& stop : path) {
        QWidget* target = stop.column ? stop.column->viewport() : nullptr;
        at = stop.at;
        if (target != over) {
            if (over && accepted) {
                QDragLeaveEvent leave;
                QApplication::sendEvent(over, &leave);
            }
            over = target;
            accepted = false;
            if (target) {
                QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &enter);
                accepted = enter.isAccepted();
                action = enter.dropAction();
            }
        }
        if (target && accepted) {
            QDragMoveEvent move(at, actions, data, Qt::LeftButton, Qt::NoModifier);
            move.setDropAction(action);
            move.setAccepted(true);
            QApplication::sendEvent(target, &move);
            accepted = move.isAccepted();
        }
    }
    if (atLastStop)
        atLastStop();
    if (!over || !accepted)
        return Qt::IgnoreAction;
    if (!drop) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(over, &leave);
        return Qt::IgnoreAction;
    }
    QDropEvent dropped(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    dropped.setDropAction(action);
    QApplication::sendEvent(over, &dropped);
    return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
}

// The columns' drag runner for one test: it follows the path and records what the drag carried.
class ScriptedDrag {
public:
    ScriptedDrag() {
        brantel::collab::setKanbanDragRunner([this](QDrag* drag, Qt::DropActions actions) {
            ++runs;
            payload = drag->mimeData()->data("application/json");
            formats = drag->mimeData()->formats();
            supported = actions;
            hotSpot = drag->hotSpot();
            imageSize = drag->pixmap().size();
            const Qt::DropAction taken =
                deliverDrag(drag->mimeData(), actions, pathAtStart ? pathAtStart() : path, drop, atLastStop);
            drag->deleteLater();
            return result ? *result : taken;
        });
    }
    ~ScriptedDrag() { brantel::collab::setKanbanDragRunner({}); }

    QList<Stop> path;
    // A path computed when the drag runs, once the dragged row has left its column.
    std::function<QList<Stop>()> pathAtStart;
    bool drop = true;
    std::optional<Qt::DropAction> result; // what another program's drop would answer
    std::function<void()> atLastStop;
    int runs = 0;
    QByteArray payload;
    QStringList formats;
    Qt::DropActions supported;
    QPoint hotSpot;
    QSize imageSize;
};

class KanbanDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.valid());
        const QString project = board.addProject("Alpha");
        todo = board.addColumn(project, "To Do");
        doing = board.addColumn(project, "Doing");
        done = board.addColumn(project, "Done");
        for (const char* title : {"a1", "a2", "a3"})
            board.addTask(todo, title, QStringLiteral("about ") + title);
        for (const char* title : {"b1", "b2"})
            board.addTask(doing, title);
        other = board.addProject("Beta");
        board.addColumn(other, "Inbox");
        view = std::make_unique<KanbanView>();
        view->resize(1200, 700);
        view->show();
        QApplication::processEvents();
    }

    CustomTreeWidget* column(int index) const { return view->columnWidgets().value(index); }

    static QStringList titles(const CustomTreeWidget* widget) {
        QStringList found;
        for (int i = 0; i < widget->topLevelItemCount(); ++i)
            found << (widget->cardAt(i) ? widget->cardAt(i)->task().title : QStringLiteral("<placeholder>"));
        return found;
    }

    // A point in the upper or lower half of a row of the column, in viewport coordinates.
    static QPoint onRow(CustomTreeWidget* widget, int row, bool upper) {
        const QRect rect = widget->visualItemRect(widget->topLevelItem(row));
        return QPoint(rect.center().x(), upper ? rect.top() + 2 : rect.bottom() - 2);
    }
    static QPoint below(CustomTreeWidget* widget) { return QPoint(20, widget->viewport()->height() - 5); }

    // Presses the drag handle of a card, as the user starts a move.
    static void pressHandle(TaskCardWidget* card) {
        QTest::mousePress(card->findChild<QPushButton*>("dragHandle"), Qt::LeftButton);
    }

    // Runs action once the next request to path has come and its reply is held.
    void onceHeld(const QByteArray& path, std::function<void()> action) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(server.fake.get(), &brantel::test::HttpFake::requestReceived, [=, this] {
            if (server.fake->requests().last().path != path)
                return;
            QObject::disconnect(*connection);
            QTimer::singleShot(0, action);
        });
    }

    QList<QJsonObject> moves() const {
        QList<QJsonObject> bodies;
        for (const auto& request : server.requestsTo("/api/tasks/move"))
            bodies << CollabServer::bodyOf(request);
        return bodies;
    }

    brantel::test::OffscreenApp app;
    CollabServer server;
    KanbanBoardFake board{*server.fake};
    brantel::test::ScriptedPrompts prompts;
    QString todo, doing, done, other;
    std::unique_ptr<KanbanView> view;
};

TEST_F(KanbanDragTest, ACardDroppedOnAnotherColumnMovesThereAndTheNextBuildShowsIt) {
    ASSERT_EQ(view->columnWidgets().size(), 3);
    ScriptedDrag drag;
    drag.atLastStop = [&] { EXPECT_EQ(titles(column(1)), QStringList({"b1", "<placeholder>", "b2"})); };
    drag.pathAtStart = [&] {
        return QList<Stop>{{column(0), QPoint(20, 20)}, {nullptr, {}}, {column(1), onRow(column(1), 1, true)}};
    };
    pressHandle(column(0)->cardAt(1));
    ASSERT_EQ(drag.runs, 1);
    EXPECT_EQ(drag.supported, Qt::MoveAction);
    EXPECT_EQ(drag.formats, QStringList({"application/json"}));
    EXPECT_EQ(drag.hotSpot, QPoint(drag.imageSize.width() / 2, drag.imageSize.height() / 2));
    const QJsonObject payload = QJsonDocument::fromJson(drag.payload).object();
    EXPECT_EQ(payload.value("title"), "a2");
    EXPECT_EQ(payload.value("description"), "about a2");
    EXPECT_EQ(payload.value("height"), drag.imageSize.height());
    EXPECT_FALSE(payload.contains("archived"));

    ASSERT_EQ(moves().size(), 1);
    EXPECT_EQ(moves()[0].value("uuid"), payload.value("uuid"));
    EXPECT_EQ(moves()[0].value("column_uuid"), doing);
    EXPECT_EQ(moves()[0].value("task_order"), 1);
    EXPECT_EQ(titles(column(0)), QStringList({"a1", "a3"}));
    EXPECT_EQ(titles(column(1)), QStringList({"b1", "a2", "b2"}));
    EXPECT_EQ(column(1)->cardAt(1)->task().order, 1);
    // The other columns took no placeholder.
    EXPECT_EQ(titles(column(2)), QStringList());

    auto* selector = view->findChild<QComboBox*>("projectSelector");
    selector->setCurrentIndex(1);
    selector->setCurrentIndex(0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(titles(column(1)), QStringList({"b1", "a2", "b2"}));
    EXPECT_EQ(board.titles(todo), QStringList({"a1", "a3"}));
}

TEST_F(KanbanDragTest, AMoveWithinItsColumnCountsWithoutTheDraggedRowAndTheEndAppends) {
    ScriptedDrag drag;
    const auto dragFirstRow = [&](CustomTreeWidget* source, std::function<QList<Stop>()> path) {
        drag.pathAtStart = std::move(path);
        source->setCurrentItem(source->topLevelItem(0));
        source->startMoveDrag();
    };
    // Without a1 the column holds a2, a3: the lower half of a3 puts it at 2.
    QStringList shown;
    drag.atLastStop = [&] { shown = titles(column(0)); };
    dragFirstRow(column(0), [&] { return QList<Stop>{{column(0), onRow(column(0), 1, false)}}; });
    EXPECT_EQ(shown, QStringList({"a2", "a3", "<placeholder>"}));
    ASSERT_EQ(moves().size(), 1);
    EXPECT_EQ(moves()[0].value("column_uuid"), todo);
    EXPECT_EQ(moves()[0].value("task_order"), 2);
    EXPECT_EQ(titles(column(0)), QStringList({"a2", "a3", "a1"}));
    EXPECT_EQ(board.titles(todo), QStringList({"a2", "a3", "a1"}));

    // Put back where it was: the request names its own column and the index it had.
    dragFirstRow(column(0), [&] { return QList<Stop>{{column(0), onRow(column(0), 0, true)}}; });
    EXPECT_EQ(moves().last().value("task_order"), 0);
    EXPECT_EQ(titles(column(0)), QStringList({"a2", "a3", "a1"}));

    // Below the last row of another column, or on an empty one: the end.
    const auto end = [&] { return QList<Stop>{{column(2), below(column(2))}}; };
    dragFirstRow(column(0), end);
    EXPECT_EQ(moves().last().value("task_order"), 0);
    dragFirstRow(column(1), end);
    EXPECT_EQ(moves().last().value("task_order"), 1);
    EXPECT_EQ(titles(column(2)), QStringList({"a2", "b1"}));
    EXPECT_EQ(board.titles(done), QStringList({"a2", "b1"}));
}

TEST_F(KanbanDragTest, ARefusedMoveAndEveryDropNoColumnTookPutTheCardBackWithANewCard) {
    struct Case {
        const char* name;
        bool refuse;
        bool drop;
        std::optional<Qt::DropAction> otherProgram;
        int movesSent;
    };
    const Case cases[] = {
        {"refused by the server", true, true, std::nullopt, 1},
        {"released outside every column", false, false, std::nullopt, 0},
        {"taken by another program", false, false, Qt::MoveAction, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = moves().size();
        if (c.refuse)
            board.refuseNext("/api/tasks/move");
        ScriptedDrag drag;
        drag.path = {{column(1), onRow(column(1), 0, true)}, {nullptr, {}}};
        if (c.drop)
            drag.path = {{column(1), onRow(column(1), 0, true)}};
        drag.drop = c.drop;
        drag.result = c.otherProgram;
        const QPointer<TaskCardWidget> old = column(0)->cardAt(1);
        pressHandle(old);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(moves().size() - before, c.movesSent);
        EXPECT_EQ(titles(column(0)), QStringList({"a1", "a2", "a3"}));
        EXPECT_EQ(titles(column(1)), QStringList({"b1", "b2"}));
        EXPECT_TRUE(old.isNull());
        ASSERT_NE(column(0)->cardAt(1), nullptr);
        EXPECT_EQ(column(0)->cardAt(1)->task().description, "about a2");
    }
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(board.titles(todo), QStringList({"a1", "a2", "a3"}));
}

TEST_F(KanbanDragTest, ThePlaceholderFollowsThePointerAndLeavingRemovesIt) {
    CustomTreeWidget* target = column(0);
    const auto placeholderAt = [target] { return target->indexOfTopLevelItem(target->dropPlaceholder()); };
    const auto placeholderHeight = [target] {
        QWidget* widget = target->itemWidget(target->dropPlaceholder(), 0);
        return widget ? widget->height() : -1;
    };
    QMimeData withHeight;
    withHeight.setData("application/json", R"({"uuid": "x", "height": 57})");
    QMimeData withoutHeight;
    withoutHeight.setData("application/json", R"({"uuid": "x"})");
    struct Case {
        const QMimeData* data;
        int row;
        bool upper;
        int index;
        int height;
    };
    const Case cases[] = {{&withHeight, 1, true, 1, 57},
                          {&withHeight, 1, false, 2, 57},
                          {&withoutHeight, 0, true, 0, 10},
                          {&withoutHeight, 2, false, 3, 10}};
    for (const Case& c : cases) {
        const QPoint at = onRow(target, c.row, c.upper);
        deliverDrag(c.data, Qt::MoveAction, {{target, at}}, false, [&] {
            EXPECT_EQ(placeholderAt(), c.index) << c.row << c.upper;
            EXPECT_EQ(placeholderHeight(), c.height);
            // Moving on within the placeholder's own row changes nothing.
            QWidget* before = target->itemWidget(target->dropPlaceholder(), 0);
            const QRect own = target->visualItemRect(target->dropPlaceholder());
            QDragMoveEvent move(own.center(), Qt::MoveAction, c.data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &move);
            EXPECT_EQ(placeholderAt(), c.index);
            EXPECT_EQ(target->itemWidget(target->dropPlaceholder(), 0), before);
        });
        EXPECT_EQ(placeholderAt(), -1);
    }
    EXPECT_EQ(titles(target), QStringList({"a1", "a2", "a3"}));
}

TEST_F(KanbanDragTest, DataOtherThanATaskObjectIsIgnored) {
    CustomTreeWidget* target = column(1);
    QMimeData text;
    text.setText("b1");
    EXPECT_EQ(deliverDrag(&text, Qt::MoveAction, {{target, onRow(target, 0, true)}}, true), Qt::IgnoreAction);
    // Dropped without an enter the column still ignores it.
    QDropEvent textDrop(QPointF(20, 20), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target->viewport(), &textDrop);
    EXPECT_FALSE(textDrop.isAccepted());

    QMimeData array;
    array.setData("application/json", R"([{"uuid": "t-1", "height": 40}])");
    bool placed = false;
    EXPECT_EQ(deliverDrag(&array, Qt::MoveAction, {{target, onRow(target, 0, true)}}, true,
                          [&] { placed = target->indexOfTopLevelItem(target->dropPlaceholder()) == 0; }),
              Qt::IgnoreAction);
    EXPECT_TRUE(placed);
    EXPECT_EQ(titles(target), QStringList({"b1", "b2"}));
    EXPECT_TRUE(moves().isEmpty());
}

TEST_F(KanbanDragTest, ACardInEditModeLeavesItWhenItsColumnStartsADrag) {
    TaskCardWidget* card = column(0)->cardAt(0);
    card->findChild<QPushButton*>("editButton")->click();
    ASSERT_TRUE(card->isInEditMode());
    ScriptedDrag drag;
    bool editing = true;
    drag.atLastStop = [&] { editing = column(0)->activeCard() != nullptr; };
    pressHandle(column(0)->cardAt(2));
    EXPECT_FALSE(editing);
    EXPECT_EQ(drag.runs, 1);
    // Nothing took the drop: the card is back in its place.
    EXPECT_EQ(titles(column(0)), QStringList({"a1", "a2", "a3"}));
    // An empty selection starts no drag.
    column(0)->clearSelection();
    column(0)->startMoveDrag();
    EXPECT_EQ(drag.runs, 1);
}

TEST_F(KanbanDragTest, TheDragOverAColumnWithItsPlaceholderIsPictured) {
    ScriptedDrag drag;
    drag.drop = false;
    QImage picture;
    drag.atLastStop = [&] {
        QApplication::processEvents();
        picture = view->grab().toImage();
    };
    drag.pathAtStart = [&] { return QList<Stop>{{column(1), onRow(column(1), 1, true)}}; };
    column(0)->setCurrentItem(column(0)->topLevelItem(0));
    column(0)->startMoveDrag();
    ASSERT_FALSE(picture.isNull());
    const QString folder = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
    QDir().mkpath(folder);
    EXPECT_TRUE(picture.save(folder + QStringLiteral("/kanban-drag.png")));
}

// A keystroke's update goes out without waiting in the field's own signal: the card can be
// archived, deleted or dragged away while the reply is held, and the late reply reaches nothing
// (a wait inside the signal let the card's deferred delete free the field under it).
TEST_F(KanbanDragTest, ACardArchivedDeletedOrDraggedAwayWhileItsUpdateIsHeldGoesSafely) {
    for (const char* action : {"archiveButton", "deleteButton", "drag"}) {
        SCOPED_TRACE(action);
        const QPointer<TaskCardWidget> card = column(0)->cardAt(0);
        ASSERT_TRUE(card);
        const QString uuid = card->task().uuid;
        card->findChild<QPushButton*>("editButton")->click();
        board.holdNext("/api/tasks/update");
        bool acted = false;
        ScriptedDrag drag;
        drag.path = {{column(1), onRow(column(1), 0, true)}};
        onceHeld("/api/tasks/update", [&] {
            if (QByteArray(action) == "drag")
                pressHandle(card);
            else
                card->findChild<QPushButton*>(action)->click();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            acted = true;
            server.fake->release(0);
        });
        auto* title = card->findChild<QLineEdit*>("titleEdit");
        title->setCursorPosition(title->text().size());
        QTest::keyClick(title, Qt::Key_Z);
        // The keystroke returned before the reply came.
        EXPECT_FALSE(acted);
        for (int round = 0; round < 4000 && !acted; ++round)
            QTest::qWait(5);
        ASSERT_TRUE(acted);
        // The card's update request goes with the card: once it is gone, no reply can show a box.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return card.isNull();
            },
            20000));
        EXPECT_TRUE(prompts.shown.isEmpty());
        EXPECT_EQ(CollabServer::bodyOf(server.requestsTo("/api/tasks/update").last()).value("uuid"), uuid);
    }
    EXPECT_EQ(board.titles(todo), QStringList());
    EXPECT_EQ(board.titles(doing), QStringList({"a3z", "b1", "b2"}));
}

// A, B, then A again while the first A's task query waits: the resumed rebuild stops, and the
// board shows A's columns once.
TEST_F(KanbanDragTest, ARebuildOvertakenWhileItsQueryWaitsAddsNoColumns) {
    auto* selector = view->findChild<QComboBox*>("projectSelector");
    selector->setCurrentIndex(1);
    board.holdNext("/api/tasks/query");
    bool switched = false;
    onceHeld("/api/tasks/query", [&] {
        selector->setCurrentIndex(1);
        selector->setCurrentIndex(0);
        switched = true;
        server.fake->release(0);
    });
    selector->setCurrentIndex(0);
    ASSERT_TRUE(switched);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList names;
    for (CustomTreeWidget* widget : view->columnWidgets())
        names << widget->column().name;
    EXPECT_EQ(names, QStringList({"To Do", "Doing", "Done"}));
    EXPECT_EQ(titles(column(0)), QStringList({"a1", "a2", "a3"}));
}

// A column of many tasks: cards are made for the rows in view, and only for them, in slices after
// the show, and for more rows as the column scrolls; a card made after the show is as tall as one
// made before it. A card is made with its drag handle only; its other buttons come when the pointer
// is over it, or when it is asked for.
TEST_F(KanbanDragTest, ALongColumnMakesCardsForTheRowsInViewAtTheirHeight) {
    const QString big = board.addProject("Big");
    const QString many = board.addColumn(big, "Many");
    for (int i = 0; i < 200; ++i)
        board.addTask(many, QStringLiteral("t%1").arg(i), QStringLiteral("about t%1").arg(i));
    delete view.release();
    view = std::make_unique<KanbanView>();
    view->resize(1200, 700);
    view->show();
    auto* selector = view->findChild<QComboBox*>("projectSelector");
    selector->setCurrentIndex(selector->findText("Big"));
    CustomTreeWidget* column = view->columnWidgets().value(0);
    ASSERT_NE(column, nullptr);
    ASSERT_EQ(column->topLevelItemCount(), 200);
    const auto settle = [&] {
        for (int round = 0; round < 2000 && column->cardsPending(); ++round)
            QTest::qWait(2);
        QApplication::processEvents();
        QApplication::processEvents();
    };
    settle();
    const int shown = column->builtCards();
    EXPECT_GT(shown, 1);
    EXPECT_LT(shown, 40) << "only the rows in view have cards";
    const auto cardsMatchTheView = [column] {
        for (int row = 0; row < column->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = column->topLevelItem(row);
            const bool inView = column->visualItemRect(item).intersects(column->viewport()->rect());
            EXPECT_EQ(column->itemWidget(item, 0) != nullptr, inView) << "row " << row;
        }
    };
    cardsMatchTheView();
    auto* pointed = qobject_cast<TaskCardWidget*>(column->itemWidget(column->topLevelItem(2), 0));
    ASSERT_NE(pointed, nullptr);
    const auto buttons = [pointed] {
        QStringList names;
        for (const QPushButton* button : pointed->findChildren<QPushButton*>())
            if (!button->isHidden())
                names << button->objectName();
        return (QStringList{QString::number(pointed->findChildren<QPushButton*>().size())} + names).join(' ').toStdString();
    };
    EXPECT_EQ(buttons(), "1 dragHandle");
    const int rowHeight = column->visualItemRect(column->topLevelItem(2)).height();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(pointed, &enter);
    EXPECT_EQ(buttons(), "7 dragHandle editButton detailsButton chatButton deleteButton archiveButton aiReviewButton");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pointed, &leave);
    EXPECT_EQ(buttons(), "7 dragHandle");
    QApplication::processEvents();
    EXPECT_EQ(column->visualItemRect(column->topLevelItem(2)).height(), rowHeight);
    // The first card was made before the show, the second after it: the same height.
    EXPECT_EQ(column->topLevelItem(1)->sizeHint(0).height(), column->topLevelItem(0)->sizeHint(0).height());
    column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
    settle();
    EXPECT_GT(column->builtCards(), shown);
    EXPECT_NE(qobject_cast<TaskCardWidget*>(column->itemWidget(column->topLevelItem(199), 0)), nullptr);
    // A card asked for is made at once, whole, and the export reads every task without its card.
    EXPECT_EQ(column->taskAt(100)->title, "t100");
    EXPECT_EQ(column->cardAt(100)->task().title, "t100");
    EXPECT_EQ(column->cardAt(100)->findChildren<QPushButton*>().size(), 7);
}

// Requests held by the server while the board changes under them: a move held while the project
// is switched, then an update held while a column is deleted and the board closed. The replies
// come late and touch nothing that has gone; the board then shows the server's state.
TEST_F(KanbanDragTest, HeldRepliesReachNothingThatWentWhileTheyWaited) {
    auto* selector = view->findChild<QComboBox*>("projectSelector");
    board.holdNext("/api/tasks/move");
    ScriptedDrag drag;
    drag.path = {{column(1), onRow(column(1), 0, true)}};
    bool switched = false;
    onceHeld("/api/tasks/move", [&] {
        ASSERT_EQ(server.fake->heldCount(), 1);
        selector->setCurrentIndex(1);
        switched = true;
        server.fake->release(0);
    });
    pressHandle(column(0)->cardAt(0));
    ASSERT_TRUE(switched);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->columnWidgets().size(), 1);
    EXPECT_EQ(board.titles(doing), QStringList({"a1", "b1", "b2"}));

    selector->setCurrentIndex(0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TaskCardWidget* card = column(0)->cardAt(0);
    card->findChild<QPushButton*>("editButton")->click();
    board.holdNext("/api/tasks/update");
    bool closed = false;
    onceHeld("/api/tasks/update", [&] {
        ASSERT_EQ(server.fake->heldCount(), 1);
        prompts.answer(QString("Delete"));
        column(0)->findChild<QPushButton*>("menuButton")->click();
        view->close();
        closed = true;
        server.fake->release(0);
    });
    auto* title = card->findChild<QLineEdit*>("titleEdit");
    title->setCursorPosition(title->text().size());
    QTest::keyClick(title, Qt::Key_X);
    for (int round = 0; round < 4000 && !closed; ++round)
        QTest::qWait(5);
    ASSERT_TRUE(closed);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CollabServer::bodyOf(server.requestsTo("/api/tasks/update").last()).value("title"), "a2x");
    EXPECT_EQ(board.column(todo), nullptr);
    // No box: nothing failed.
    EXPECT_TRUE(prompts.shown.size() == 1 && prompts.shown[0].kind == "menu");

    // A new board shows what the server keeps now.
    view = std::make_unique<KanbanView>();
    EXPECT_EQ(view->columnWidgets().size(), 2);
    EXPECT_EQ(titles(column(0)), QStringList({"a1", "b1", "b2"}));
}

// A drag start lets the waiting events run once when a card of its column leaves edit mode: the
// dragged card, or the whole board, may go in them. The drag then starts nothing, and what went
// is freed once the start is over.
class DragStartGone : public KanbanDragTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DragStartGone, TheDragStartsNothing) {
    const bool closeBoard = GetParam();
    const QPointer<KanbanView> window = view.get();
    if (closeBoard)
        view.release();
    TaskCardWidget* editing = window->columnWidgets().value(0)->cardAt(0);
    editing->findChild<QPushButton*>("editButton")->click();
    ASSERT_TRUE(editing->isInEditMode());
    const QPointer<TaskCardWidget> dragged = window->columnWidgets().value(0)->cardAt(1);
    ASSERT_FALSE(dragged.isNull());
    ScriptedDrag drag;
    drag.path = {{window->columnWidgets().value(1), QPoint(20, 20)}};
    // Queued before the press: the drag start's own event round runs it.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            if (closeBoard) {
                window->setAttribute(Qt::WA_DeleteOnClose);
                window->close();
            } else {
                dragged->findChild<QPushButton*>("deleteButton")->click();
            }
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        },
        Qt::QueuedConnection);
    pressHandle(dragged);
    for (int round = 0; round < 20; ++round) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(5);
    }
    EXPECT_EQ(drag.runs, 0);
    EXPECT_TRUE(dragged.isNull());
    EXPECT_TRUE(moves().isEmpty());
    if (closeBoard) {
        EXPECT_TRUE(window.isNull());
    } else {
        ASSERT_FALSE(window.isNull());
        EXPECT_EQ(titles(column(0)), QStringList({"a1", "a3"}));
        EXPECT_EQ(board.titles(todo), QStringList({"a1", "a3"}));
    }
}

INSTANTIATE_TEST_SUITE_P(KanbanDrag, DragStartGone, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WhileTheBoardIsClosed" : "WhileTheCardIsDeleted");
                         });

// Each kanban request that waits, held by the server while the card, its column or the board goes
// away: by the user's own roads (the card's Delete or Archive, the column's Delete or a switch of
// project, the board window closed, which frees it). The late reply reaches nothing that went,
// the request still takes effect on the server, and whatever went is freed once the waits are
// over.
enum class Road { Archive, Delete, Details, Create, Rename, DeleteColumn, AddColumn, Drop };
enum class Gone { Card, Column, Board };
struct HeldRow {
    const char* name;
    Road road;
    Gone gone;
};
void PrintTo(const HeldRow& row, std::ostream* out) {
    *out << row.name;
}

class HeldKanbanRequest : public KanbanDragTest, public ::testing::WithParamInterface<HeldRow> {
protected:
    // Of the board window, which a row may let free itself.
    CustomTreeWidget* column(int index) const { return window->columnWidgets().value(index); }

    static QByteArray heldPath(Road road) {
        switch (road) {
        case Road::Archive:
            return "/api/tasks/archive";
        case Road::Delete:
            return "/api/tasks/delete";
        case Road::Details:
            return "/api/tasks/update";
        case Road::Create:
            return "/api/tasks/create";
        case Road::Rename:
            return "/api/kanban/columns/rename";
        case Road::DeleteColumn:
            return "/api/kanban/columns/delete";
        case Road::AddColumn:
            return "/api/kanban/columns/create";
        case Road::Drop:
            return "/api/tasks/move";
        }
        return {};
    }

    // What the user does to the road's card (To Do's second), its column (To Do) or the board
    // while the request is held.
    void takeAway(Gone gone, Road road) {
        switch (gone) {
        case Gone::Card:
            // A card that the road took out of its column already (a drag) has no other way out.
            if (road == Road::Delete)
                column(0)->cardAt(1)->findChild<QPushButton*>("archiveButton")->click();
            else
                column(0)->cardAt(1)->findChild<QPushButton*>("deleteButton")->click();
            break;
        case Gone::Column:
            // A column whose rename or Delete is held goes with a switch of project: its Delete
            // would name it by the name the server no longer has.
            if (road == Road::DeleteColumn || road == Road::Rename) {
                window->findChild<QComboBox*>("projectSelector")->setCurrentIndex(1);
            } else {
                prompts.answer(QString("Delete"));
                column(0)->findChild<QPushButton*>("menuButton")->click();
            }
            break;
        case Gone::Board:
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->close();
            break;
        }
        // As the waiting loop would go on to do.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void startRoad(Road road) {
        switch (road) {
        case Road::Archive:
            column(0)->cardAt(1)->findChild<QPushButton*>("archiveButton")->click();
            break;
        case Road::Delete:
            column(0)->cardAt(1)->findChild<QPushButton*>("deleteButton")->click();
            break;
        case Road::Details:
            prompts.onExec = [](QDialog* dialog) {
                auto* details = qobject_cast<brantel::collab::TaskDetailsDialog*>(dialog);
                ASSERT_NE(details, nullptr);
                details->setFields("a2 renamed", "about a2", "High", "Done", QDate(), QDate());
                details->saveTask();
            };
            column(0)->cardAt(1)->findChild<QPushButton*>("detailsButton")->click();
            break;
        case Road::Create:
            prompts.onExec = [](QDialog* dialog) {
                auto* details = qobject_cast<brantel::collab::TaskDetailsDialog*>(dialog);
                ASSERT_NE(details, nullptr);
                details->setFields("a4", "", "Important", "Pending Review", QDate(), QDate());
                details->saveTask();
            };
            column(0)->findChild<QPushButton*>("addTaskButton")->click();
            break;
        case Road::Rename:
            prompts.answer(QString("Rename"));
            prompts.answer(QString("Waiting"));
            column(0)->findChild<QPushButton*>("menuButton")->click();
            break;
        case Road::DeleteColumn:
            prompts.answer(QString("Delete"));
            column(0)->findChild<QPushButton*>("menuButton")->click();
            break;
        case Road::AddColumn:
            prompts.answer(QString("Later"));
            window->findChild<QPushButton*>("addColumnButton")->click();
            break;
        case Road::Drop: {
            drag.path = {{column(1), onRow(column(1), 0, true)}};
            pressHandle(column(0)->cardAt(1));
            break;
        }
        }
    }

    ScriptedDrag drag;
    QPointer<KanbanView> window;
};

TEST_P(HeldKanbanRequest, TheLateReplyReachesNothingThatWentAndItsRequestStillTakesEffect) {
    const HeldRow& row = GetParam();
    window = view.get();
    if (row.gone == Gone::Board)
        view.release(); // the window frees itself when closed
    const QString a2 = column(0)->taskAt(1)->uuid;
    const QPointer<CustomTreeWidget> todoColumn = column(0);
    const QPointer<TaskCardWidget> card = column(0)->cardAt(1);
    board.holdNext(heldPath(row.road));
    bool tookAway = false;
    onceHeld(heldPath(row.road), [&] {
        ASSERT_EQ(server.fake->heldCount(), 1);
        takeAway(row.gone, row.road);
        tookAway = true;
        server.fake->release(0);
    });
    startRoad(row.road);
    for (int round = 0; round < 4000 && !tookAway; ++round)
        QTest::qWait(5);
    ASSERT_TRUE(tookAway);
    for (int round = 0; round < 100; ++round) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(5);
    }

    // What went is freed; the rest stands.
    if (row.gone == Gone::Board) {
        EXPECT_TRUE(window.isNull());
    } else {
        ASSERT_FALSE(window.isNull());
        if (row.gone == Gone::Column || row.road == Road::DeleteColumn) {
            EXPECT_TRUE(todoColumn.isNull());
        }
    }
    if (row.gone == Gone::Card || row.road == Road::Archive || row.road == Road::Delete || row.road == Road::Drop) {
        EXPECT_TRUE(card.isNull());
    }
    // Nothing failed, but the Archive of a card whose Delete the server took already: no other box.
    for (const auto& shown : prompts.shown)
        if (shown.kind == "message") {
            EXPECT_TRUE(row.road == Road::Delete && row.gone == Gone::Card && shown.title == "Archive Task Failed")
                << shown.title.toStdString();
        }

    // The server took the held request, and what came after it.
    const bool columnDeleted = row.gone == Gone::Column && row.road != Road::Rename;
    const KanbanBoardFake::Task* task = board.task(a2);
    switch (row.road) {
    case Road::Archive:
    case Road::Details:
        if (row.gone == Gone::Board) {
            ASSERT_NE(task, nullptr);
            EXPECT_TRUE(row.road == Road::Archive ? task->archived : task->title == "a2 renamed");
        } else {
            EXPECT_EQ(task, nullptr);
        }
        break;
    case Road::Delete:
        EXPECT_EQ(task, nullptr);
        break;
    case Road::Create:
        EXPECT_EQ(board.column(todo) != nullptr, !columnDeleted);
        if (!columnDeleted) {
            EXPECT_TRUE(board.titles(todo).contains("a4"));
        }
        break;
    case Road::Rename:
        ASSERT_NE(board.column(todo), nullptr);
        EXPECT_EQ(board.column(todo)->name, "Waiting");
        break;
    case Road::DeleteColumn:
        EXPECT_EQ(board.column(todo), nullptr);
        break;
    case Road::AddColumn:
        EXPECT_EQ(board.projects[0].columns.size(), 4);
        break;
    case Road::Drop:
        EXPECT_EQ(board.titles(doing).value(0), "a2");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kanban, HeldKanbanRequest,
    ::testing::Values(HeldRow{"ArchiveWhileTheCardIsDeleted", Road::Archive, Gone::Card},
                      HeldRow{"ArchiveWhileTheColumnIsDeleted", Road::Archive, Gone::Column},
                      HeldRow{"ArchiveWhileTheBoardIsClosed", Road::Archive, Gone::Board},
                      HeldRow{"DeleteWhileTheCardIsArchived", Road::Delete, Gone::Card},
                      HeldRow{"DeleteWhileTheColumnIsDeleted", Road::Delete, Gone::Column},
                      HeldRow{"DeleteWhileTheBoardIsClosed", Road::Delete, Gone::Board},
                      HeldRow{"DetailsWhileTheCardIsDeleted", Road::Details, Gone::Card},
                      HeldRow{"DetailsWhileTheColumnIsDeleted", Road::Details, Gone::Column},
                      HeldRow{"DetailsWhileTheBoardIsClosed", Road::Details, Gone::Board},
                      HeldRow{"CreateWhileTheColumnIsDeleted", Road::Create, Gone::Column},
                      HeldRow{"CreateWhileTheBoardIsClosed", Road::Create, Gone::Board},
                      HeldRow{"RenameWhileTheColumnIsDeleted", Road::Rename, Gone::Column},
                      HeldRow{"RenameWhileTheBoardIsClosed", Road::Rename, Gone::Board},
                      HeldRow{"ColumnDeleteWhileTheProjectIsSwitched", Road::DeleteColumn, Gone::Column},
                      HeldRow{"ColumnDeleteWhileTheBoardIsClosed", Road::DeleteColumn, Gone::Board},
                      HeldRow{"AddColumnWhileTheBoardIsClosed", Road::AddColumn, Gone::Board},
                      HeldRow{"DropWhileTheSourceColumnIsDeleted", Road::Drop, Gone::Column},
                      HeldRow{"DropWhileTheBoardIsClosed", Road::Drop, Gone::Board}),
    [](const ::testing::TestParamInfo<HeldRow>& info) { return std::string(info.param.name); });

} // namespace kanban_drag_test
