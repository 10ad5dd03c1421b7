#include "ChatNotifier.h"

#include "Log.h"
#include "StrText.h"

namespace brantel::collab {

namespace {

ChatNotifier& currentNotifier() {
    static ChatNotifier notifier;
    return notifier;
}

} // namespace

void setChatNotifier(ChatNotifier notifier) {
    currentNotifier() = std::move(notifier);
}

void notifyChat(const QString& title, const QString& text) {
    if (currentNotifier()) {
        currentNotifier()(title, text);
        return;
    }
    logChatNotice(title, text);
}

void logChatNotice(const QString& title, const QString& text) {
    Vantorel::Log::info(toStr(title + QStringLiteral(": ") + text + QLatin1Char('\n')));
}

} // namespace brantel::collab
