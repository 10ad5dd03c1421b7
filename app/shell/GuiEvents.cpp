#include "GuiEvents.h"

#include <QCoreApplication>
#include <QThread>

namespace brantel {

void processGuiEvents() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace brantel
