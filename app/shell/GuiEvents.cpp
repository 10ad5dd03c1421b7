/*
 * Pumps pending events during waits on the GUI thread, and holds work back until a window has been
 * exposed. afterFirstFrame() either runs its FirstFrame object at once or lets an expose event and
 * a timer compete; whichever comes first queues the work on the window.
 */
#include "GuiEvents.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

#include "QueuedCall.h"

namespace brantel {

void processGuiEvents() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

namespace {

// Watches the window's native window for its first expose, then lets the work run once.
class FirstFrame : public QObject {
public:
    FirstFrame(QWidget* window, std::function<void()> work) : QObject(window), work(std::move(work)) {}
    void run()
    {
        if (!work)
            return;
        // Queued: after the expose's paint and the input already waiting.
        brantel::invokeQueued(parent(), [work = std::move(work)] { work(); });
        // The expose and the timer can both get here before the deferred deletion; a moved-from
        // function is not sure to be empty, so clearing it makes the second run() return early.
        work = nullptr;
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose) {
            auto* native = qobject_cast<QWindow*>(watched);
            if (native && native->isExposed())
                run();
        }
        return false;
    }

private:
    std::function<void()> work;
};

} // namespace

void afterFirstFrame(QWidget* window, std::function<void()> work) {
    auto* first = new FirstFrame(window, std::move(work));
    QWindow* native = window->windowHandle();
    if (!window->isVisible() || !native || native->isExposed()) {
        first->run();
        return;
    }
    native->installEventFilter(first);
    // With first as context, the timer is dropped once first is deleted.
    QTimer::singleShot(2000, first, [first] { first->run(); });
}

} // namespace brantel
