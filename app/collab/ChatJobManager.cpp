#include "ChatJobManager.h"

#include <QTimer>

namespace brantel::collab {

ChatJobManager::ChatJobManager(ClientManager* clientManager, QObject* parent)
    : QObject(parent), pullTimer(new QTimer(this)), clientManager(clientManager)
{
    connect(pullTimer, &QTimer::timeout, this, &ChatJobManager::pullUpdates);
}

void ChatJobManager::pullUpdates()
{
    // Pulling channel updates ("/api/chat/updates") is not built yet; nothing starts the timer.
}

} // namespace brantel::collab
