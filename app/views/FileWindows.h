#pragma once

#include <QString>

class QWidget;

namespace brantel::views {

// A read-only, non-wrapping text window scaled for the screen. Every window here is a top-level
// child of parent (closed with it) that deletes itself when closed; the window is returned, or
// null when a warning was shown instead.
QWidget* showTextWindow(QWidget* parent, const QString& title, const QString& text);
QWidget* viewFileWindow(QWidget* parent, const QString& fullPath, const QString& treePath);
QWidget* showFileHistoryWindow(QWidget* parent, const QString& treePath, const QString& historyText);
// A non-empty error gives the warning "Blame failed" instead of the window; an empty title is
// "Blame: " and the tree path.
QWidget* showFileBlameWindow(QWidget* parent, const QString& treePath, const QString& blameText,
                             const QString& error, const QString& title = QString());

// Starts the external code editor detached on the file; true when it could be started.
bool openWithCode(const QString& fullPath);

} // namespace brantel::views
