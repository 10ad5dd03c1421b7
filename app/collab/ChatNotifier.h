#pragma once

#include <QString>

#include <functional>

namespace brantel::collab {

// Shows the discussion chat's desktop notices. The main window fills it with its tray icon when
// the platform has one; otherwise (and before) a notice is an info-log line "<title>: <text>".
using ChatNotifier = std::function<void(const QString& title, const QString& text)>;

// Replaces how notices are shown; an empty function restores the info-log line. GUI thread.
void setChatNotifier(ChatNotifier notifier);
void notifyChat(const QString& title, const QString& text);
// The info-log line "<title>: <text>".
void logChatNotice(const QString& title, const QString& text);

} // namespace brantel::collab
