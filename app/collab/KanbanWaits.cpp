#include "KanbanWaits.h"

#include <QCoreApplication>
#include <QEvent>

#include "CustomTreeWidget.h"
#include "KanbanView.h"
#include "TaskCardWidget.h"

namespace brantel::collab {

bool WaitHold::holdsBack(const QEvent* event) {
    if (event->type() != QEvent::DeferredDelete || waits == 0)
        return false;
    asked = true;
    return true;
}

KanbanWait::KanbanWait(QWidget* widget) {
    for (QWidget* up = widget; up; up = up->parentWidget()) {
        WaitHold* hold = nullptr;
        if (auto* card = qobject_cast<TaskCardWidget*>(up))
            hold = &card->waitHold;
        else if (auto* column = qobject_cast<CustomTreeWidget*>(up))
            hold = &column->waitHold;
        else if (auto* board = qobject_cast<KanbanView*>(up))
            hold = &board->waitHold;
        if (!hold)
            continue;
        ++hold->waits;
        held.push_back({up, hold});
    }
}

KanbanWait::~KanbanWait() {
    for (const Held& each : held) {
        if (!each.widget || --each.hold->waits > 0 || !each.hold->asked)
            continue;
        each.hold->asked = false;
        // Qt takes the deleteLater held back here as still queued and drops a new one while other
        // events for the object are queued: those go first, as the object's release drops them.
        QCoreApplication::removePostedEvents(each.widget);
        each.widget->deleteLater();
    }
}

bool KanbanWait::releaseAsked() const {
    for (const Held& each : held)
        if (!each.widget || each.hold->asked)
            return true;
    return false;
}

} // namespace brantel::collab
