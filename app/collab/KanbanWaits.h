#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class QEvent;

namespace brantel::collab {

// What a kanban widget (a card, a column, the board) keeps while nested waits run in frames that
// use it: a deferred delete that comes meanwhile (a rebuild, a Delete, the board window closed,
// which frees it) is held back and asked for again once the last of those waits is over.
class WaitHold {
public:
    // For the widget's event(): true for a deferred delete that waits for the end of the waits.
    bool holdsBack(const QEvent* event);

private:
    friend class KanbanWait;
    int waits = 0;
    bool asked = false;
};

// Keeps the card, the column and the board that widget is or lies in through a nested wait (a
// request, a dialog, a menu, a drag): the frames of that wait still use them when it returns.
class KanbanWait {
public:
    explicit KanbanWait(QWidget* widget);
    ~KanbanWait();
    KanbanWait(const KanbanWait&) = delete;
    KanbanWait& operator=(const KanbanWait&) = delete;

    // True when one of them was asked to go, or went, during the wait.
    bool releaseAsked() const;

private:
    struct Held {
        QPointer<QWidget> widget;
        WaitHold* hold;
    };
    std::vector<Held> held;
};

} // namespace brantel::collab
